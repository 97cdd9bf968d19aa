#pragma once
// The runner's entry: builds the tool settings and the tool context once, then runs the run loop.

#include "base/result.hpp"
#include "trelm_chat_runner/runner_config.hpp"
#include "trelm_chat_runner/tools/gate.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <memory>
#include <stop_token>

namespace trelm_chat_runner {

// Where the runner's work runs besides the run loop itself.
struct RunnerExecutors {
  // Tool-call tasks (the runtime's worker threads).
  boost::asio::any_io_executor tool_calls;
  // Blocking file work of the tools.
  boost::asio::any_io_executor blocking;
  // Requested when the runtime shuts down: long file work ends early.
  std::stop_token stop;
};

// Runs until a session reports a fatal outcome and returns that error. Call it on an executor
// that runs one handler at a time.
boost::asio::awaitable<base::Result<void>> run_runner(const RunnerConfig& config,
                                                      std::shared_ptr<tools::Approver> approver,
                                                      RunnerExecutors executors);

} // namespace trelm_chat_runner
