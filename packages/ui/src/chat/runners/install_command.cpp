/*
 * Decides whether any runner is usable and builds the shell command that installs a runner.
 */
#include "ui/chat/runners/install_command.hpp"

#include <algorithm>

namespace ui::chat::runners {

bool any_runner_online(const std::vector<api::ChatRunnerView>& runners) {
  return std::ranges::any_of(runners, [](const api::ChatRunnerView& runner) {
    return runner.online && runner.status == "active";
  });
}

// Wraps text in single quotes and writes each quote inside as '\'' (close, escaped quote, reopen),
// so it's becomes 'it'\''s'.
std::string shell_quote(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string install_command(std::string_view gateway_origin, std::string_view install_token) {
  // An empty origin, e.g. before the real one has loaded, falls back to kFallbackGatewayOrigin.
  const std::string_view origin = gateway_origin.empty() ? kFallbackGatewayOrigin : gateway_origin;
  return "TRELM_CHAT_CONTROL_URL=" + shell_quote(std::string(origin) + "/chat/runners/connect") +
         " \\\nTRELM_CHAT_INSTALL_TOKEN=" + shell_quote(install_token) +
         " \\\nTRELM_CHAT_WORKSPACES=$HOME \\\ntrelm-chat-runner";
}

} // namespace ui::chat::runners
