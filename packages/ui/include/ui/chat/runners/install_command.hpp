#pragma once
// What the runner panel derives from its state: whether a runner is online, and the command that
// starts a standalone runner with a new install token. Pure; any thread.

#include "api/records.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace ui::chat::runners {

// True when some runner is online with the status "active" exactly.
bool any_runner_online(const std::vector<api::ChatRunnerView>& runners);

// The gateway origin used when the service has not named one (or named an empty one).
inline constexpr std::string_view kFallbackGatewayOrigin = "wss://<your-gateway>";

// `text` as one single-quoted shell word: a quote inside becomes '\''.
std::string shell_quote(std::string_view text);

// Four lines joined by "\n", each but the last ending in " \": the control URL (the origin, or the
// fallback when it is empty, then "/chat/runners/connect"), the install token, the workspace
// "$HOME", and "trelm-chat-runner". The service's values are single-quoted, so no text of theirs
// can become a command of its own.
std::string install_command(std::string_view gateway_origin, std::string_view install_token);

} // namespace ui::chat::runners
