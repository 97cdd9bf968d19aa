#pragma once
// The memory a bench's process takes, read from /proc/self/status, and the output of a child
// process that measures something in a process of its own (so nothing an earlier measure freed
// hides a peak).

#include <fstream>
#include <optional>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench_support {

// The kB a line of /proc/self/status gives ("VmRSS", "VmHWM").
inline long status_kb(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(key + ":")) {
      return std::stol(line.substr(key.size() + 1));
    }
  }
  return 0;
}

// Starts the peak of the process's memory (VmHWM) again from what it holds now.
inline void restart_peak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

// What `child` wrote to the pipe read through `read_fd` (closed here) once it exited; none when
// it failed or wrote nothing.
inline std::optional<std::string> child_output(pid_t child, int read_fd) {
  std::string out;
  char buffer[256];
  for (ssize_t got; (got = ::read(read_fd, buffer, sizeof buffer)) > 0;) {
    out.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(read_fd);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || out.empty()) {
    return std::nullopt;
  }
  return out;
}

} // namespace bench_support
