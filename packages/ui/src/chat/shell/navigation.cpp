/*
 * Builds a conversation's in-app path, with its id percent-encoded as a single path segment.
 */
#include "ui/chat/shell/navigation.hpp"

#include "base/url_path.hpp"

namespace ui::chat::shell {

std::string conversation_path(std::string_view id) {
  return std::string(kChatAppPath) + "/" + base::url::encode_path_segment(id);
}

} // namespace ui::chat::shell
