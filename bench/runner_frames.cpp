// Control frames as a service that sends what it likes can send them: a runner thread in a process
// of its own, its control tunnel on loopback to the stand-in's runner control in this process,
// which sends the frames. What the runner's process takes above what it held before it started,
// at its peak (VmHWM) and once the frames are answered (VmRSS), and whether its heartbeats kept
// their period meanwhile.
//
// Shapes: eight "tool_call" frames of the WebSocket client's largest size (16 MiB), whose
// arguments are 5.6 million empty objects (half a gigabyte once built), back to back; sixteen
// "fs.glob" calls whose arguments carry 220,000 empty objects each beside a real pattern (20 MB
// each once built), sent at once.

#include "bench_main.hpp"
#include "fake_service/runner_control.hpp"
#include "fake_service/server.hpp"
#include "process_memory.hpp"
#include "trelm_chat_runner/runner_thread.hpp"
#include "trelm_chat_runner/tunnel/messages.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <optional>
#include <string>
#include <test_support/files.hpp>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using fake_service::RunnerControl;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* kRunnerId = "0b7f6b0e-7d5e-4c53-9a57-2b1f7c9e4d21";
constexpr std::size_t kLargestFrame = std::size_t{16} << 20U;
constexpr auto kPeriod = 1s;
// What the runner's process may take above its start, whatever it is sent.
constexpr double kMaxAboveStartMb = 100;

// A "tool_call" frame: `args` is the arguments' text.
std::string call_frame(int number, const std::string& tool, const std::string& args) {
  char id[40];
  std::snprintf(id, sizeof id, "c0000000-0000-4000-8000-%012d", number);
  return std::string(R"({"type":"tool_call","data":{"id":")") + id + R"(","tool":")" + tool +
         R"(","args":)" + args + "}}";
}

// An array of `count` empty objects.
std::string empty_objects(std::size_t count) {
  std::string text = "[";
  text.reserve(3 * count + 2);
  for (std::size_t i = 0; i < count; ++i) {
    text += i > 0 ? ",{}" : "{}";
  }
  return text + "]";
}

// The largest frame the runner reads: its arguments as many empty objects as fit.
std::string largest_frame(int number) {
  const std::size_t around = call_frame(number, "fs.glob", "[]").size();
  return call_frame(number, "fs.glob", empty_objects((kLargestFrame - around) / 3));
}

double mb(long kb) {
  return static_cast<double>(kb) / 1024.0;
}

// What the runner's process measured of itself.
struct Measured {
  double peak_mb = 0;  // VmHWM above the start
  double after_mb = 0; // VmRSS above the start once the frames were answered
  double stop_seconds = 0;
};

// The runner's process: a runner thread with the runner's own tunnel, tools and ceiling,
// connected to `control_url`; it measures itself once the peer writes to `told`, then stops.
Measured run_runner(const std::string& control_url, const fs::path& folder, int told) {
  trelm_chat_runner::RunnerConfig config;
  config.control_url = control_url;
  config.token_path = folder / "config" / "runner-token";
  config.install_token = "inst-bench";
  config.workspaces = {folder / "work"};
  config.platform = "linux";
  config.tuning.heartbeat_period = kPeriod;
  // What the process inherited and had freed is not the runner's.
  ::malloc_trim(0);
  bench_support::restart_peak();
  const long start = bench_support::status_kb("VmRSS");
  auto handle = trelm_chat_runner::spawn_runner_thread(std::move(config));
  char done = 0;
  [[maybe_unused]] const auto got = ::read(told, &done, 1);
  Measured measured;
  measured.after_mb = mb(bench_support::status_kb("VmRSS") - start);

  measured.peak_mb = mb(bench_support::status_kb("VmHWM") - start);
  const auto asked = Clock::now();
  handle.stop();
  handle.wait_for_end(30s);
  measured.stop_seconds = std::chrono::duration<double>(Clock::now() - asked).count();
  return measured;
}

// What the peer saw of one shape.
struct Seen {
  int answered = 0; // calls that gave their tool's result
  int busy = 0;     // calls refused "runner busy"
  std::string other_error;
  double longest_beat_gap = 0; // seconds between heartbeats, the connection's opening first
  bool complete = false;
  Measured runner;
};

std::vector<std::string> results_of(const RunnerControl& control) {
  std::vector<std::string> results;
  for (const auto& frame : control.frames(0)) {
    if (frame.find(R"("type":"tool_result")") != std::string::npos) {
      results.push_back(frame);
    }
  }
  return results;
}

void count_results(const RunnerControl& control, Seen& seen) {
  for (const auto& result : results_of(control)) {
    if (result.find(R"("ok":true)") != std::string::npos) {
      ++seen.answered;
    } else if (result.find("runner busy: ") != std::string::npos) {
      ++seen.busy;
    } else if (seen.other_error.empty()) {
      seen.other_error = result;
    }
  }
}

double longest_beat_gap(const RunnerControl& control) {
  const auto frames = control.frames(0);
  const auto times = control.frame_times(0);
  auto previous = control.connection(0).opened_at;
  Clock::duration longest{};
  for (std::size_t i = 0; i < frames.size() && i < times.size(); ++i) {
    if (frames[i].find(R"("type":"heartbeat")") != std::string::npos) {
      longest = std::max(longest, times[i] - previous);
      previous = times[i];
    }
  }
  longest = std::max(longest, Clock::now() - previous);
  return std::chrono::duration<double>(longest).count();
}

// Sends the frames as soon as the runner is accepted and waits until every one is answered.
void serve(RunnerControl& control, const std::vector<std::string>& frames, Seen& seen) {
  if (!control.wait_for_frames(0, 1, 30s)) {
    return;
  }
  for (const auto& frame : frames) {
    control.send(0, frame);
  }
  const auto deadline = Clock::now() + 120s;
  while (results_of(control).size() < frames.size() && Clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  seen.complete = results_of(control).size() == frames.size();
  count_results(control, seen);
  seen.longest_beat_gap = longest_beat_gap(control);
}

// One shape: the runner in a child process, the peer here, which makes the frames once the child
// has started, so that the child's memory holds none of them.
Seen run_shape(const std::function<std::vector<std::string>()>& make_frames,
               const fs::path& folder) {
  int to_child[2];
  int from_child[2];
  Seen seen;
  if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) {
    return seen;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(to_child[1]);
    ::close(from_child[0]);
    std::string url(256, '\0');
    const auto length = ::read(to_child[0], url.data(), url.size());
    url.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    const Measured measured = run_runner(url, folder, to_child[0]);
    const std::string line = std::to_string(measured.peak_mb) + " " +
                             std::to_string(measured.after_mb) + " " +
                             std::to_string(measured.stop_seconds);
    [[maybe_unused]] const auto written = ::write(from_child[1], line.data(), line.size());
    ::_exit(0);
  }
  ::close(to_child[0]);
  ::close(from_child[1]);
  {
    fake_service::Server server;
    RunnerControl control(server);
    control.script_hello([](std::size_t, const std::string&) {
      return std::optional<fake_service::HelloReply>(
          fake_service::HelloReply{{RunnerControl::hello_ok_frame(kRunnerId)},
                                   fake_service::HelloReply::Then::KeepOpen,
                                   kRunnerId});
    });
    if (server.start()) {
      const std::vector<std::string> frames = make_frames();
      const std::string url = server.websocket_origin() + fake_service::kRunnerControlPath;
      [[maybe_unused]] const auto sent = ::write(to_child[1], url.data(), url.size());
      serve(control, frames, seen);
    }
    [[maybe_unused]] const auto told = ::write(to_child[1], "x", 1);
    ::close(to_child[1]);
    const auto out = bench_support::child_output(child, from_child[0]);
    if (!out || std::sscanf(out->c_str(), "%lf %lf %lf", &seen.runner.peak_mb,
                            &seen.runner.after_mb, &seen.runner.stop_seconds) != 3) {
      seen.complete = false;
    }
  }
  return seen;
}

void print(const char* shape, std::size_t calls, const Seen& seen) {
  std::printf("%s: %zu calls, %d answered, %d refused \"runner busy\"%s%s; peak %.1f MB above the "
              "start, %.1f MB once answered (limit %.0f MB); longest heartbeat gap %.2f s "
              "(period %.0f s); stopped in %.2f s\n",
              shape, calls, seen.answered, seen.busy,
              seen.other_error.empty() ? "" : ", other: ", seen.other_error.substr(0, 200).c_str(),
              seen.runner.peak_mb, seen.runner.after_mb, kMaxAboveStartMb, seen.longest_beat_gap,
              std::chrono::duration<double>(kPeriod).count(), seen.runner.stop_seconds);
}

constexpr std::size_t kLargestFrames = 8;
constexpr std::size_t kGlobs = 16;

bool largest_frames_ok(const fs::path& folder) {
  const Seen seen = run_shape(
      [] {
        std::vector<std::string> frames;
        for (std::size_t i = 0; i < kLargestFrames; ++i) {
          frames.push_back(largest_frame(static_cast<int>(i)));
        }
        return frames;
      },
      folder);
  print("eight 16 MiB calls of 5.6 million {}, back to back", kLargestFrames, seen);
  const bool ok = seen.complete && seen.busy == static_cast<int>(kLargestFrames) &&
                  seen.runner.peak_mb < kMaxAboveStartMb &&
                  seen.runner.after_mb < kMaxAboveStartMb &&
                  seen.longest_beat_gap < 2 * std::chrono::duration<double>(kPeriod).count();
  std::printf("  %s\n", ok ? "ok" : "FAILED");
  return ok;
}

bool sixteen_globs_ok(const fs::path& folder) {
  const Seen seen = run_shape(
      [] {
        std::vector<std::string> frames;
        const std::string pad = empty_objects(220'000);
        for (std::size_t i = 0; i < kGlobs; ++i) {
          frames.push_back(call_frame(static_cast<int>(100 + i), "fs.glob",
                                      R"({"pattern":"**/*.txt","pad":)" + pad + "}"));
        }
        return frames;
      },
      folder);
  print("sixteen fs.glob calls of 220,000 {} each, at once", kGlobs, seen);
  const bool ok = seen.complete && seen.other_error.empty() && seen.answered > 0 &&
                  seen.runner.peak_mb < kMaxAboveStartMb;
  std::printf("  %s\n", ok ? "ok" : "FAILED");
  return ok;
}

int check() {
  test_support::TempFolder folder("trelm-bench-frames");
  fs::create_directories(folder.path() / "work" / "sub");
  for (int i = 0; i < 20; ++i) {
    std::ofstream(folder.path() / "work" / "sub" / ("f" + std::to_string(i) + ".txt")) << "x";
  }
  const bool largest = largest_frames_ok(folder.path());
  const bool globs = sixteen_globs_ok(folder.path());
  return largest && globs ? 0 : 1;
}

// Measuring the largest frame, as the session does for each frame on its strand.
void measure_largest_frame(benchmark::State& state) {
  const std::string frame = largest_frame(0);
  for (auto _ : state) {
    benchmark::DoNotOptimize(trelm_chat_runner::tunnel::measure_down_msg(frame));
  }
}
BENCHMARK(measure_largest_frame)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  return bench_support::main_with_check(argc, argv, check);
}
