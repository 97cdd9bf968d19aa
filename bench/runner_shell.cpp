// A shell command that writes far past the output cap: what reading (and dropping) its output
// costs the runner's process, on a runtime with as many threads as the runner's, against a plain
// loop of 8 KiB reads of the same stream on one thread. Both read what the same command writes
// (`head -c 512M /dev/zero`), whose own processor time counts in neither.
//
// Checks: the runner's processor time within 3x of the plain loop's (the median of five each).

#include "bench_main.hpp"
#include "bench_stats.hpp"
#include "trelm_chat_runner/tools/execute.hpp"

#include <array>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>
#include <cstdio>
#include <optional>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <test_support/files.hpp>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ; // NOLINT(readability-redundant-declaration): POSIX gives no header for it

namespace {

namespace fs = std::filesystem;
namespace asio = boost::asio;
namespace tools = trelm_chat_runner::tools;

constexpr const char* kCommand = "head -c 536870912 /dev/zero";
constexpr double kMaxRatio = 3;

// The processor time this process has spent, its threads together, in seconds.
double process_seconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Wrapped in an optional: co_spawn needs a result it can default-construct.
asio::awaitable<std::optional<tools::ToolOutcome>> shell_exec(tools::ToolRun run) {
  auto running =
      tools::execute_tool(std::move(run), "shell.exec", nlohmann::json{{"command", kCommand}});
  co_return co_await std::move(running);
}

// The command through "shell.exec" on a runtime like the runner's; the processor time it cost.
std::optional<double> through_the_runner(const fs::path& workspace) {
  asio::io_context io;
  auto work = asio::make_work_guard(io);
  asio::thread_pool blocking(2);
  std::vector<std::thread> threads;
  for (unsigned i = 0; i < std::max(2U, std::thread::hardware_concurrency()); ++i) {
    threads.emplace_back([&io] { io.run(); });
  }
  const double before = process_seconds();
  tools::ToolRun run{{workspace},
                     std::chrono::seconds(120),
                     std::chrono::seconds(5),
                     false,
                     blocking.get_executor()};
  auto outcome = asio::co_spawn(io, shell_exec(std::move(run)), asio::use_future).get();
  const double spent = process_seconds() - before;
  work.reset();
  for (auto& thread : threads) {
    thread.join();
  }
  blocking.join();
  if (!outcome || !outcome->ok() || outcome->value().at("exit_code") != 0) {
    return std::nullopt;
  }
  return spent;
}

// The command's output read to its end in 8 KiB pieces on this thread; the processor time it
// cost.
std::optional<double> plain_reads() {
  int pipe[2];
  if (::pipe(pipe) != 0) {
    return std::nullopt;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipe[0]);
  const char* argv[] = {"/bin/sh", "-c", kCommand, nullptr};
  pid_t child = 0;
  const double before = process_seconds();
  const int started =
      ::posix_spawn(&child, "/bin/sh", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe[1]);
  std::array<char, 8192> chunk{};
  while (started == 0 && ::read(pipe[0], chunk.data(), chunk.size()) > 0) {
  }
  const double spent = process_seconds() - before;
  ::close(pipe[0]);
  int status = 0;
  if (started != 0 || ::waitpid(child, &status, 0) != child || status != 0) {
    return std::nullopt;
  }
  return spent;
}

int check() {
  test_support::TempFolder workspace("trelm-bench-shell");
  std::vector<double> runner;
  std::vector<double> plain;
  for (int round = 0; round < 5; ++round) {
    const auto through = through_the_runner(workspace.path());
    const auto reads = plain_reads();
    if (!through || !reads) {
      std::printf("a command failed\n  FAILED\n");
      return 1;
    }
    runner.push_back(*through);
    plain.push_back(*reads);
  }
  const double runner_s = bench_support::median(runner);
  const double plain_s = bench_support::median(plain);
  const double ratio = runner_s / plain_s;
  const bool ok = ratio <= kMaxRatio;
  std::printf(
      "512 MiB of shell output past the cap: the runner's process %.3f s of processor time, "
      "a plain loop of 8 KiB reads %.3f s: %.2fx (limit %.0fx)\n  %s\n",
      runner_s, plain_s, ratio, kMaxRatio, ok ? "ok" : "FAILED");
  return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
  return bench_support::main_with_check(argc, argv, check);
}
