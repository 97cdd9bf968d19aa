#pragma once
// One runner tool call run to its end the way the runner runs it (execute_tool on a runtime, file
// work on a pool for blocking work), and the median time of such calls: what the runner benches
// compare.

#include "bench_stats.hpp"
#include "trelm_chat_runner/tools/execute.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace bench_support {

class ToolCaller {
public:
  ToolCaller() = default;
  ToolCaller(const ToolCaller&) = delete;
  ToolCaller& operator=(const ToolCaller&) = delete;
  ~ToolCaller() { pool_.join(); }

  // The tool's outcome; none when the call did not complete.
  std::optional<trelm_chat_runner::tools::ToolOutcome>
  call(const std::filesystem::path& root, const std::string& tool, nlohmann::json args) {
    std::optional<trelm_chat_runner::tools::ToolOutcome> outcome;
    trelm_chat_runner::tools::ToolRun run{
        {root}, std::chrono::seconds(120), std::chrono::seconds(5), false, pool_.get_executor()};
    boost::asio::co_spawn(context_, task(std::move(run), tool, std::move(args)),
                          [&outcome](const std::exception_ptr&,
                                     std::optional<trelm_chat_runner::tools::ToolOutcome> result) {
                            outcome = std::move(result);
                          });
    context_.restart();
    context_.run();
    return outcome;
  }

private:
  static boost::asio::awaitable<std::optional<trelm_chat_runner::tools::ToolOutcome>>
  task(trelm_chat_runner::tools::ToolRun run, std::string tool, nlohmann::json args) {
    auto running =
        trelm_chat_runner::tools::execute_tool(std::move(run), std::move(tool), std::move(args));
    co_return co_await std::move(running);
  }

  boost::asio::io_context context_;
  boost::asio::thread_pool pool_{1};
};

// The median time of one call in microseconds over a few rounds, after one call that warms the
// file system's caches, on `Clock`; none when `call` fails (returns false).
template <class Clock = std::chrono::steady_clock, class Call>
std::optional<double> median_call_us(Call call) {
  if (!call()) {
    return std::nullopt;
  }
  std::vector<double> rounds;
  for (int round = 0; round < 9; ++round) {
    constexpr int kCalls = 5;
    const auto start = Clock::now();
    for (int i = 0; i < kCalls; ++i) {
      if (!call()) {
        return std::nullopt;
      }
    }
    const auto spent = Clock::now() - start;
    rounds.push_back(std::chrono::duration<double, std::micro>(spent).count() / kCalls);
  }
  return median(std::move(rounds));
}

} // namespace bench_support
