#pragma once
// How a text given back to the member joins one that is already there, wherever two meet: in the
// message field (what was typed meanwhile), in the store (a second message given back before the
// composer took the first), and in what the session keeps for a conversation left with a message
// that never went out. Pure; any thread.

#include <string>
#include <string_view>

namespace ui::chat::conversation {

// The given-back text, a blank line, then the later one; a later text of white space only adds
// nothing. Neither is dropped.
std::string joined_draft(std::string given_back, std::string_view later);

} // namespace ui::chat::conversation
