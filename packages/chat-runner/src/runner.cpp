#include "trelm_chat_runner/runner.hpp"

#include "freed_memory.hpp"
#include "trelm_chat_runner/tunnel/run_loop.hpp"

namespace trelm_chat_runner {

boost::asio::awaitable<base::Result<void>> run_runner(const RunnerConfig& config,
                                                      std::shared_ptr<tools::Approver> approver,
                                                      RunnerExecutors executors) {
  // Frames of up to 16 MiB from a service the runner cannot trust: what they held must go back.
  map_large_blocks_apart();
  tools::ToolSettings settings;
  settings.workspaces = config.workspaces;
  settings.shell_timeout = config.tuning.shell_timeout;
  settings.shell_output_grace = config.tuning.shell_output_grace;
  // The policy mirror starts as the default policy and lives as long as the run loop. The folder
  // that holds the runner's own files stays out of the tools' reach.
  auto context = std::make_shared<tools::ToolContext>(
      config.workspaces, executors.blocking, config.token_path.parent_path(), executors.stop);
  auto tool_calls = std::make_shared<tools::ToolCallQueue>(std::move(executors.tool_calls));
  co_return co_await tunnel::run_tunnel(config, settings, context, approver, tool_calls);
}

} // namespace trelm_chat_runner
