#pragma once
// The title shown for a conversation, wherever one is shown: the sidebar's rows, the open
// conversation's top bar, and the store's title after a title update. Pure; any thread.

#include <string>
#include <string_view>

namespace ui::chat::shell {

// The title with white space trimmed at both ends, or "New chat" when that is empty, holds « or »,
// or holds a placeholder word (a run of ASCII letters, digits and "_" whose last "_" has only
// capitals A-Z and "_" before it, at least one, and only digits after it, at least one: "ABC_12",
// "PERSON_NAME_3", "__7").
std::string conversation_display_title(std::string_view title);

} // namespace ui::chat::shell
