// The process spawner: what the child gets (its arguments whole, the descriptors it is given and no
// others, a fresh signal state, its folder, environment and process group) and what it refuses.

#include "base/spawn.hpp"
#include "base/unique_fd.hpp"

#include <array>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <test_support/files.hpp>
#include <unistd.h>

namespace {

using base::FdMapping;
using base::SpawnRequest;
using base::UniqueFd;

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

// A pipe whose ends a child would inherit if the spawner let it (no O_CLOEXEC).
Pipe inheritable_pipe() {
  std::array<int, 2> ends{-1, -1};
  EXPECT_EQ(::pipe(ends.data()), 0);
  return {UniqueFd(ends[0]), UniqueFd(ends[1])};
}

std::string read_all(int fd) {
  std::string text;
  std::array<char, 256> chunk{};
  for (ssize_t got = 0; (got = ::read(fd, chunk.data(), chunk.size())) > 0;) {
    text.append(chunk.data(), static_cast<std::size_t>(got));
  }
  return text;
}

std::string read_exactly(int fd, std::size_t size) {
  std::string text(size, '\0');
  std::size_t done = 0;
  for (ssize_t got = 0; done < size && (got = ::read(fd, text.data() + done, size - done)) > 0;) {
    done += static_cast<std::size_t>(got);
  }
  text.resize(done);
  return text;
}

int exit_status_of(pid_t pid) {
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, 0), pid);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::set<int> open_descriptors(pid_t pid) {
  std::set<int> fds;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
    fds.insert(std::stoi(entry.path().filename().string()));
  }
  return fds;
}

// The value of one line ("SigBlk:\t0000000000000000") of /proc/<pid>/status.
std::string status_field(pid_t pid, const std::string& name) {
  const std::string status = test_support::read_file("/proc/" + std::to_string(pid) + "/status");
  const auto at = status.find("\n" + name + ":\t");
  if (at == std::string::npos) {
    return "";
  }
  const auto start = at + name.size() + 3;
  return status.substr(start, status.find('\n', start) - start);
}

std::string link_of(pid_t pid, const std::string& entry) {
  return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/" + entry).string();
}

TEST(Spawn, GivesTheProgramItsArgumentsWholeThroughNoShell) {
  Pipe output = inheritable_pipe();
  const std::vector<std::string> texts = {"a b", "$(id)", "`id`", "'\"\\*;|&", ""};
  std::vector<std::string> argv = {"printf", "<%s>\\n"};
  argv.insert(argv.end(), texts.begin(), texts.end());
  auto started = base::spawn({.argv = argv, .descriptors = {{output.write.get(), 1}}});
  ASSERT_TRUE(started.ok()) << started.error().message();
  output.write.reset();
  EXPECT_EQ(read_all(output.read.get()), "<a b>\n<$(id)>\n<`id`>\n<'\"\\*;|&>\n<>\n");
  EXPECT_EQ(exit_status_of(*started), 0);
}

TEST(Spawn, TheChildStartsWithACleanSlate) {
  test_support::TempFolder folder;
  test_support::write_file(folder.path() / "first", "");
  test_support::write_file(folder.path() / "second", "");
  // Descriptors of ours the child must not get, and two it gets crosswise.
  Pipe leaked = inheritable_pipe();
  Pipe input = inheritable_pipe();
  Pipe echoed = inheritable_pipe();
  const UniqueFd first(::open((folder.path() / "first").c_str(), O_RDONLY));
  const UniqueFd second(::open((folder.path() / "second").c_str(), O_RDONLY));
  // A blocked and an ignored signal, which the child must not inherit.
  sigset_t blocked;
  sigset_t before;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &before), 0);
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGUSR2, &ignore, &previous), 0);

  // cat waits on the pipe for as long as the test looks at it.
  auto started = base::spawn({.argv = {"cat"},
                              .environment = std::vector<std::string>{"ONLY=this", "EMPTY="},
                              .working_folder = folder.path(),
                              .own_process_group = true,
                              .descriptors = {{input.read.get(), 0},
                                              {echoed.write.get(), 1},
                                              {first.get(), second.get()},
                                              {second.get(), first.get()}}});
  ::sigaction(SIGUSR2, &previous, nullptr);
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  ASSERT_TRUE(started.ok()) << started.error().message();
  const pid_t pid = *started;
  // The spawner returns once the child has begun its exec, before the new program has set up its
  // environment; a line echoed back means cat is running.
  ASSERT_EQ(::write(input.write.get(), "up\n", 3), 3);
  EXPECT_EQ(read_exactly(echoed.read.get(), 3), "up\n");

  EXPECT_EQ(open_descriptors(pid), (std::set<int>{0, 1, 2, first.get(), second.get()}));
  EXPECT_EQ(link_of(pid, "fd/" + std::to_string(first.get())), (folder.path() / "second").string());
  EXPECT_EQ(link_of(pid, "fd/" + std::to_string(second.get())), (folder.path() / "first").string());
  EXPECT_EQ(status_field(pid, "SigBlk"), "0000000000000000");
  // glibc leaves its two internal signals (32 and 33) ignored in every child it starts.
  const std::uint64_t ignored = std::stoull(status_field(pid, "SigIgn"), nullptr, 16);
  EXPECT_EQ(ignored & ~(std::uint64_t{3} << 31U), 0U) << status_field(pid, "SigIgn");
  EXPECT_EQ(link_of(pid, "cwd"), folder.path().string());
  EXPECT_EQ(::getpgid(pid), pid);
  EXPECT_EQ(test_support::read_file("/proc/" + std::to_string(pid) + "/environ"),
            std::string("ONLY=this\0EMPTY=\0", 17));

  // Ended rather than waited for: a child holding the pipe's other end would never see its end.
  ::kill(pid, SIGKILL);
  EXPECT_EQ(::waitpid(pid, nullptr, 0), pid);
}

TEST(Spawn, WithoutOwnGroupOrMappingsTheChildSharesOursAndReadsNothing) {
  Pipe output = inheritable_pipe();
  // Standard input is /dev/null: cat ends at once with nothing written.
  auto started = base::spawn({.argv = {"cat"}, .descriptors = {{output.write.get(), 1}}});
  ASSERT_TRUE(started.ok()) << started.error().message();
  EXPECT_EQ(::getpgid(*started), ::getpgrp());
  output.write.reset();
  EXPECT_EQ(read_all(output.read.get()), "");
  EXPECT_EQ(exit_status_of(*started), 0);
}

TEST(Spawn, ReportsWhatCouldNotBeStarted) {
  test_support::TempFolder folder;
  struct Case {
    const char* what;
    SpawnRequest request;
    std::errc expected;
  };
  const Case cases[] = {
      {"no program", {.argv = {}}, std::errc::invalid_argument},
      {"a NUL byte", {.argv = {"printf", std::string("a\0b", 3)}}, std::errc::invalid_argument},
      {"a NUL byte in the environment",
       {.argv = {"true"}, .environment = std::vector<std::string>{std::string("A=\0", 3)}},
       std::errc::invalid_argument},
      {"a negative descriptor",
       {.argv = {"true"}, .descriptors = {{-1, 1}}},
       std::errc::invalid_argument},
      {"one descriptor mapped twice",
       {.argv = {"true"}, .descriptors = {{1, 5}, {2, 5}}},
       std::errc::invalid_argument},
      {"a descriptor too high",
       {.argv = {"true"}, .descriptors = {{1, 1024}}},
       std::errc::invalid_argument},
      {"a program not in PATH",
       {.argv = {"trelm-no-such-program"}},
       std::errc::no_such_file_or_directory},
      {"a missing program path",
       {.argv = {(folder.path() / "missing").string()}},
       std::errc::no_such_file_or_directory},
      {"a missing folder",
       {.argv = {"true"}, .working_folder = folder.path() / "missing"},
       std::errc::no_such_file_or_directory},
  };
  for (const Case& c : cases) {
    auto started = base::spawn(c.request);
    ASSERT_FALSE(started.ok()) << c.what;
    EXPECT_EQ(started.error(), c.expected) << c.what << ": " << started.error().message();
  }
  errno = 0;
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1); // nothing was left behind
  EXPECT_EQ(errno, ECHILD);
}

} // namespace
