// Sixteen runner tool calls at once, through the runner's own queue of tool calls and its memory
// ceiling, the way a service that sends them side by side makes the runner run them: the most
// memory the process takes above what it held before, with every answer held until all sixteen
// are done (a session whose socket is slow), then serialised as the session writes it.
//
// Shapes: "**/x" over 102,400 folders (each call alone holds about 20 MB: sixteen held 320 MB
// before they shared one ceiling; a bigger tree only slows the benches that run after this one,
// while the system writes and then frees its folders), and "**/*"
// over 500 files at the bottom of 380 nested folders of 255-byte names (answers of 97 kB paths),
// or over 50 of them. Then what the file tools and the glob hold while they work: "fs.read" of
// "big/\uFFFD" over 20,000 names of 240 bytes that are no UTF-8 (each call keeps about 17 MB of
// names to match it), "fs.read" and "fs.write" (whose gate resolves the path before any approval)
// of a path through 5,400 links with 4 kB targets (22 MB of targets a call), and "fs.glob" of
// thousands of distinct bracket expressions down a chain as deep (a matcher each, 15 MB a call).
// After each shape the process's memory must come back near where it started.

#include "base/utf8.hpp"
#include "bench_main.hpp"
#include "process_memory.hpp"
#include "trelm_chat_runner/tools/call_queue.hpp"
#include "trelm_chat_runner/tools/gate.hpp"

#include <algorithm>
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
constexpr int kOddNames = 20'000;
constexpr int kLinks = 5'400;
// What sixteen calls may take above the process's start, whatever they do, and keep once they are
// answered.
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

// "big/": kOddNames files of 240-byte names that are no UTF-8 (they list with U+FFFD), and the
// one that "\uFFFD" names.
void make_odd_names(const fs::path& root) {
  fs::create_directories(root / "big");
  const int folder = ::open((root / "big").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ::close(::openat(folder, "\xFF", O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
  for (int i = 0; i < kOddNames; ++i) {
    const std::string name = "\xFE" + std::string(233, 'n') + std::to_string(100000 + i);
    ::close(::openat(folder, name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
  }
  ::close(folder);
}

// "l/": kLinks links to the bottom of a chain of 16 folders of 250-byte names (4 kB targets); the
// text that makes a call resolve each of them in turn.
std::string make_links(const fs::path& root) {
  std::string chain = "c";
  for (int level = 0; level < 16; ++level) {
    chain += "/" + std::string(250, static_cast<char>('a' + level));
  }
  const int top = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  int folder = ::dup(top);
  for (std::size_t start = 0; start < chain.size();) {
    const std::size_t end = std::min(chain.find('/', start), chain.size());
    const std::string name = chain.substr(start, end - start);
    ::mkdirat(folder, name.c_str(), 0755);
    const int below = ::openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ::close(folder);
    folder = below;
    start = end + 1;
  }
  ::close(folder);
  ::mkdirat(top, "l", 0755);
  const int links = ::openat(top, "l", O_PATH | O_DIRECTORY | O_CLOEXEC);
  // Each part with a "\\" makes the folder it lies in (the link) be resolved; ".." leaves it.
  std::string text = "l/";
  for (int i = 0; i < kLinks; ++i) {
    const std::string name = "k" + std::to_string(i);
    ::symlinkat(("../" + chain).c_str(), links, name.c_str());
    text += name + "/\\/../";
  }
  ::close(links);
  ::close(top);
  return text + "x.txt";
}

// "deep/": a chain of folders "a", as deep as a pattern of distinct one-character bracket
// expressions "[!c]" (c any character but "a") fits in 64 kB; the pattern.
std::string make_bracket_chain(const fs::path& root) {
  std::string pattern = "deep";
  std::size_t components = 0;
  for (char32_t c = '0'; pattern.size() < 65536 - 8; ++c) {
    if (c == 'a' || c == '\\' || c == ']' || c == '/' || c == '!' || c == '^' ||
        (c >= 0x7F && c < 0xA0) || (c >= 0xD800 && c < 0xE000)) {
      continue;
    }
    pattern += "/[!";
    base::utf8::append(pattern, c);
    pattern += "]";
    ++components;
  }
  int folder = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ::mkdirat(folder, "deep", 0755);
  const int deep = ::openat(folder, "deep", O_PATH | O_DIRECTORY | O_CLOEXEC);
  ::close(folder);
  folder = deep;
  for (std::size_t level = 0; level < components; ++level) {
    ::mkdirat(folder, "a", 0755);
    const int below = ::openat(folder, "a", O_PATH | O_DIRECTORY | O_CLOEXEC);
    ::close(folder);
    folder = below;
  }
  ::close(folder);
  return pattern;
}

asio::awaitable<tools::OutgoingMessage> take(std::shared_ptr<tools::OutgoingChannel> channel) {
  co_return co_await channel->async_receive(asio::use_awaitable);
}

// What sixteen calls at once did.
struct Outcome {
  double peak_mb = 0;      // the process's most above its start
  double after_mb = 0;     // what it kept above its start once every answer was gone
  double ceiling_mb = 0;   // the most the runner's ceiling counted
  int stopped = 0;         // calls that found no room in the ceiling
  std::string first_other; // the first other answer (its result or its error)
  double seconds = 0;
};

// Runs the calls as the runner does: its queue, its blocking pool of 16 threads, its runtime.
Outcome sixteen_calls(const fs::path& root, const std::string& tool, const nlohmann::json& args) {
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
        calls.submit(call_context,
                     RunnerDownMsg::ToolCall{base::Uuid::generate_v4(), tool, args, std::nullopt});
      }
      std::vector<tools::OutgoingMessage> answers;
      for (int i = 0; i < kCalls; ++i) {
        answers.push_back(asio::co_spawn(io, take(call_context.outgoing), asio::use_future).get());
      }
      for (auto& answer : answers) {
        const auto& result = std::get<RunnerUpMsg::ToolResult>(answer.message.value);
        const std::string text =
            result.ok ? result.output.dump() : result.output.at("error").get<std::string>();
        if (!result.ok && text.ends_with("bytes held by the runner's tool calls")) {
          ++outcome.stopped;
        } else if (outcome.first_other.empty()) {
          outcome.first_other = text.substr(0, 80);
        }
        // Written as the session writes it, then gone.
        const std::string written = trelm_chat_runner::tunnel::serialize_up_msg(answer.message);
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
  outcome.after_mb = static_cast<double>(bench_support::status_kb("VmRSS") - before) / 1024.0;
  return outcome;
}

// The calls in a process of their own, so that nothing an earlier shape freed hides the peak.
std::optional<Outcome> sixteen_calls_apart(const fs::path& root, const std::string& tool,
                                           const nlohmann::json& args) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) {
    return std::nullopt;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    const Outcome outcome = sixteen_calls(root, tool, args);
    const std::string line =
        std::to_string(outcome.peak_mb) + " " + std::to_string(outcome.after_mb) + " " +
        std::to_string(outcome.ceiling_mb) + " " + std::to_string(outcome.stopped) + " " +
        std::to_string(outcome.seconds) + " " + outcome.first_other;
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
  std::sscanf(out->c_str(), "%lf %lf %lf %d %lf %n", &outcome.peak_mb, &outcome.after_mb,
              &outcome.ceiling_mb, &outcome.stopped, &outcome.seconds, &used);
  outcome.first_other = out->substr(static_cast<std::size_t>(used));
  return outcome;
}

bool within_bound(const char* shape, const fs::path& root, const std::string& tool,
                  const nlohmann::json& args) {
  const auto outcome = sixteen_calls_apart(root, tool, args);
  if (!outcome) {
    std::printf("%s: the calls did not complete\n", shape);
    return false;
  }
  const bool ok = outcome->peak_mb < kMaxPeakAboveMb && outcome->after_mb < kMaxPeakAboveMb;
  std::printf("%s: %d x %s in %.1f s, %d stopped for want of room%s%s; peak %.1f MB above the "
              "start, %.1f MB kept once answered (limit %.0f MB), the runner's ceiling counted "
              "at most %.1f MB %s\n",
              shape, kCalls, tool.c_str(), outcome->seconds, outcome->stopped,
              outcome->first_other.empty() ? "" : ", the others: ", outcome->first_other.c_str(),
              outcome->peak_mb, outcome->after_mb, kMaxPeakAboveMb, outcome->ceiling_mb,
              ok ? "ok" : "TOO LARGE");
  return ok;
}

nlohmann::json pattern(const std::string& text) {
  return {{"pattern", text}};
}

int check() {
  test_support::TempFolder folder("trelm-bench-calls");
  make_grid(folder.path() / "grid");
  make_long_chain(folder.path() / "long");
  const fs::path odd = folder.path() / "odd";
  make_odd_names(odd);
  const fs::path linked = folder.path() / "linked";
  fs::create_directories(linked);
  const std::string through = make_links(linked);
  const fs::path deep = folder.path() / "brackets";
  fs::create_directories(deep);
  const std::string brackets = make_bracket_chain(deep);
  const fs::path long_root = folder.path() / "long";
  const bool results[] = {
      within_bound("102,400 folders", folder.path() / "grid", "fs.glob", pattern("**/x")),
      within_bound("500 files below 380 folders of 255-byte names", long_root, "fs.glob",
                   pattern("**/*")),
      // 50 of those files: answers of about 10 MB each, several of which fit at once.
      within_bound("50 of them", long_root, "fs.glob", pattern("**/1000[0-4]*")),
      within_bound("\"big/\\uFFFD\" over 20,000 names that are no UTF-8", odd, "fs.read",
                   {{"path", "big/\uFFFD"}}),
      within_bound("a path through 5,400 links of 4 kB targets", linked, "fs.read",
                   {{"path", through}}),
      within_bound("the same path to write (the gate resolves it)", linked, "fs.write",
                   {{"path", through}, {"content", "x"}}),
      within_bound("distinct bracket expressions down a chain", deep, "fs.glob", pattern(brackets)),
  };
  return std::all_of(std::begin(results), std::end(results), [](bool ok) { return ok; }) ? 0 : 1;
}

void sixteen_globs(benchmark::State& state) {
  test_support::TempFolder folder("trelm-bench-calls");
  make_long_chain(folder.path() / "long");
  for (auto _ : state) {
    benchmark::DoNotOptimize(sixteen_calls(folder.path() / "long", "fs.glob", pattern("**/*")));
  }
}
BENCHMARK(sixteen_globs)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
  return bench_support::main_with_check(argc, argv, check);
}
