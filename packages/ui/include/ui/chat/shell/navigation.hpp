#pragma once
// The in-app paths the chat pushes on the router. Pure; any thread.

#include <string>
#include <string_view>

namespace ui::chat::shell {

// The chat page with no conversation open.
inline constexpr std::string_view kChatAppPath = "/chat/app";

// "/chat/app/" and the id percent-encoded as one path segment, so an id holding "/", "?", "#" or
// "%" still opens that conversation and nothing else.
std::string conversation_path(std::string_view id);

} // namespace ui::chat::shell
