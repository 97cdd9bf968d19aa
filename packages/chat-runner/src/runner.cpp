#include "trelm_chat_runner/runner.hpp"

#include "trelm_chat_runner/tunnel/run_loop.hpp"

namespace trelm_chat_runner {

boost::asio::awaitable<base::Result<void>> run_runner(const RunnerConfig& config,
                                                      std::shared_ptr<tools::Approver> approver,
                                                      RunnerExecutors executors) {
  tools::ToolSettings settings;
  settings.workspaces = config.workspaces;
  settings.shell_timeout = config.tuning.shell_timeout;
  settings.shell_output_grace = config.tuning.shell_output_grace;
  // The policy mirror starts as the default policy and lives as long as the run loop.
  auto context = std::make_shared<tools::ToolContext>(config.workspaces, executors.blocking);
  co_return co_await tunnel::run_tunnel(config, settings, context, approver,
                                        std::move(executors.tool_calls));
}

} // namespace trelm_chat_runner
