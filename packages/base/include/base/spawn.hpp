#pragma once
// Starting another program: the one way this program starts a process. A port to another platform
// replaces src/spawn.cpp.
//
// The program gets an argument vector, never a command line read by a shell of ours, and starts
// with a clean slate: every descriptor of ours above 2 is closed except those the request maps,
// its signal mask is empty and every signal has its default disposition. Standard input is
// /dev/null unless mapped; standard output and error are ours unless mapped.
//
// Any thread. The caller reaps the child (waitpid) when it has ended.

#include "base/result.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <system_error>
#include <vector>

namespace base {

// A descriptor of ours (`ours`) that the child gets as `theirs` (0 for its standard input, ...).
// Ours stays open here; the caller closes it when the child has it.
struct FdMapping {
  int ours = -1;
  int theirs = -1;
};

struct SpawnRequest {
  // argv[0] names the program: a path when it holds a "/", else a name looked up in our PATH.
  std::vector<std::string> argv;
  // The child's whole environment as NAME=value entries; none gives it ours.
  std::optional<std::vector<std::string>> environment;
  // The folder the child starts in; none: ours.
  std::optional<std::filesystem::path> working_folder;
  // The child leads a process group of its own, so that it and whatever it starts can be
  // signalled as one (kill(-pid, ...)).
  bool own_process_group = false;
  std::vector<FdMapping> descriptors;
};

// Starts the program and yields its process id, or why it could not be started: the system's
// error (ENOENT when the program or the working folder does not exist, ...). An empty argument
// vector, a text holding a NUL byte, a negative descriptor, one of theirs above 1023 and one of
// theirs given twice are refused (EINVAL) before anything is started.
Result<pid_t, std::error_code> spawn(const SpawnRequest& request);

} // namespace base
