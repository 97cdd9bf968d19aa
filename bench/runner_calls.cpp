// Sixteen runner tool calls at once, through the runner's own queue of tool calls and its memory
// ceiling, the way a service that sends them side by side makes the runner run them: the most
// memory the process takes above what it held before, with every answer held until all sixteen
// are done (a session whose socket is slow), then serialised as the session writes it.
//
// Shapes: "**/x" over 102,400 folders (each call alone holds about 20 MB: sixteen held 320 MB
// before they shared one ceiling; a bigger tree only slows the benches that run after this one,
// while the system writes and then frees its folders), and "**/*"
// over 500 files at the bottom of 380 nested folders of 255-byte names (answers of 97 kB paths),
// or over 50 of them.

#include "bench_main.hpp"
#include "process_memory.hpp"
#include "trelm_chat_runner/tools/call_queue.hpp"
#include "trelm_chat_runner/tools/gate.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <test_support/files.hpp>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace asio = boost::asio;
namespace tools = trelm_chat_runner::tools;
using trelm_chat_runner::tunnel::RunnerDownMsg;
using trelm_chat_runner::tunnel::RunnerUpMsg;

constexpr int kCalls = 16;
constexpr std::size_t kGridSide = 320; // 102,400 folders
constexpr int kLongLevels = 380;
constexpr std::size_t kLongName = 255;
constexpr int kLongFiles = 500;
// What sixteen calls may take above the process's start, whatever they do.
constexpr double kMaxPeakAboveMb = 100;

// `side` folders of `side` folders each.
void make_grid(const fs::path& root) {
  for (std::size_t i = 0; i < kGridSide; ++i) {
    const fs::path row = root / ("d" + std::to_string(i));
    fs::create_directories(row);
    for (std::size_t j = 0; j < kGridSide; ++j) {
      ::mkdir((row / ("s" + std::to_string(j))).c_str(), 0755);
    }
  }
}

// kLongLevels folders of kLongName-byte names, each made from the one above (the path soon
// passes what the system takes whole), and kLongFiles files at the bottom.
void make_long_chain(const fs::path& root) {
  fs::create_directories(root);
  int folder = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  for (int level = 0; level < kLongLevels; ++level) {
    const std::string name(kLongName, static_cast<char>('a' + level % 26));
    ::mkdirat(folder, name.c_str(), 0755);
    const int below = ::openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ::close(folder);
    folder = below;
  }
  const int bottom = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int i = 0; i < kLongFiles; ++i) {
    const std::string name = std::to_string(100000 + i) + std::string(kLongName - 6, 'f');
    ::close(::openat(bottom, name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
  }
  ::close(bottom);
  ::close(folder);
}

asio::awaitable<tools::OutgoingMessage> take(std::shared_ptr<tools::OutgoingChannel> channel) {
  co_return co_await channel->async_receive(asio::use_awaitable);
}

// What sixteen calls at once did.
struct Outcome {
  double peak_mb = 0;      // the process's most above its start
  double ceiling_mb = 0;   // the most the runner's ceiling counted
  int answered = 0;        // calls that gave their matches
  std::string first_error; // the first error text, when some failed
  double seconds = 0;
};

// Runs the calls as the runner does: its queue, its blocking pool of 16 threads, its runtime.
Outcome sixteen_calls(const fs::path& root, const std::string& pattern) {
  bench_support::restart_peak();
  const long before = bench_support::status_kb("VmRSS");
  const auto started = std::chrono::steady_clock::now();
  Outcome outcome;
  {
    asio::io_context io;
    auto guard = asio::make_work_guard(io);
    asio::thread_pool blocking(tools::kMaxRunningToolCalls);
    std::vector<std::thread> workers;
    for (int i = 0; i < 2; ++i) {
      workers.emplace_back([&io] { io.run(); });
    }
    auto context =
        std::make_shared<tools::ToolContext>(std::vector<fs::path>{root}, blocking.get_executor());
    auto queue = std::make_shared<tools::ToolCallQueue>(io.get_executor());
    auto call_context = tools::session_call_context(
        tools::ToolSettings{{root}}, context, std::make_shared<tools::NoLocalApprover>(), false);
    call_context.outgoing = std::make_shared<tools::OutgoingChannel>(io, kCalls);
    {
      tools::SessionCalls calls(queue, {});
      for (int i = 0; i < kCalls; ++i) {
        calls.submit(call_context, RunnerDownMsg::ToolCall{base::Uuid::generate_v4(),
                                                           "fs.glob",
                                                           {{"pattern", pattern}},
                                                           std::nullopt});
      }
      std::vector<tools::OutgoingMessage> answers;
      for (int i = 0; i < kCalls; ++i) {
        answers.push_back(asio::co_spawn(io, take(call_context.outgoing), asio::use_future).get());
      }
      for (auto& answer : answers) {
        const auto& result = std::get<RunnerUpMsg::ToolResult>(answer.message.value);
        if (result.ok) {
          ++outcome.answered;
        } else if (outcome.first_error.empty()) {
          outcome.first_error = result.output.at("error").get<std::string>();
        }
        // Written as the session writes it, then gone.
        const std::string text = trelm_chat_runner::tunnel::serialize_up_msg(answer.message);
        answer = {};
      }
    }
    outcome.ceiling_mb = static_cast<double>(context->memory->peak()) / (1U << 20U);
    guard.reset();
    io.stop();
    for (auto& worker : workers) {
      worker.join();
    }
    blocking.join();
  }
  outcome.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  outcome.peak_mb = static_cast<double>(bench_support::status_kb("VmHWM") - before) / 1024.0;
  return outcome;
}

// The calls in a process of their own, so that nothing an earlier shape freed hides the peak.
std::optional<Outcome> sixteen_calls_apart(const fs::path& root, const std::string& pattern) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) {
    return std::nullopt;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    const Outcome outcome = sixteen_calls(root, pattern);
    const std::string line = std::to_string(outcome.peak_mb) + " " +
                             std::to_string(outcome.ceiling_mb) + " " +
                             std::to_string(outcome.answered) + " " +
                             std::to_string(outcome.seconds) + " " + outcome.first_error;
    [[maybe_unused]] const auto written = ::write(pipe_fds[1], line.data(), line.size());
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  const auto out = bench_support::child_output(child, pipe_fds[0]);
  if (!out) {
    return std::nullopt;
  }
  Outcome outcome;
  int used = 0;
  std::sscanf(out->c_str(), "%lf %lf %d %lf %n", &outcome.peak_mb, &outcome.ceiling_mb,
              &outcome.answered, &outcome.seconds, &used);
  outcome.first_error = out->substr(static_cast<std::size_t>(used));
  return outcome;
}

bool within_bound(const char* shape, const fs::path& root, const std::string& pattern) {
  const auto outcome = sixteen_calls_apart(root, pattern);
  if (!outcome) {
    std::printf("%s: the calls did not complete\n", shape);
    return false;
  }
  const bool ok = outcome->peak_mb < kMaxPeakAboveMb;
  std::printf("%s: %d x \"%s\" in %.1f s, %d answered%s%s; peak %.1f MB above the start (limit "
              "%.0f MB), the runner's ceiling counted at most %.1f MB %s\n",
              shape, kCalls, pattern.c_str(), outcome->seconds, outcome->answered,
              outcome->first_error.empty() ? "" : ", the others: ", outcome->first_error.c_str(),
              outcome->peak_mb, kMaxPeakAboveMb, outcome->ceiling_mb, ok ? "ok" : "TOO LARGE");
  return ok;
}

int check() {
  test_support::TempFolder folder("trelm-bench-calls");
  make_grid(folder.path() / "grid");
  make_long_chain(folder.path() / "long");
  const bool grid_ok = within_bound("102,400 folders", folder.path() / "grid", "**/x");
  const bool long_ok =
      within_bound("500 files below 380 folders of 255-byte names", folder.path() / "long", "**/*");
  // 50 of those files: answers of about 10 MB each, several of which fit at once.
  const bool some_ok = within_bound("50 of them", folder.path() / "long", "**/1000[0-4]*");
  return grid_ok && long_ok && some_ok ? 0 : 1;
}

void sixteen_globs(benchmark::State& state) {
  test_support::TempFolder folder("trelm-bench-calls");
  make_long_chain(folder.path() / "long");
  for (auto _ : state) {
    benchmark::DoNotOptimize(sixteen_calls(folder.path() / "long", "**/*"));
  }
}
BENCHMARK(sixteen_globs)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
  return bench_support::main_with_check(argc, argv, check);
}
