#pragma once
// Stored messages as turns, and the loaded history combined with the turns already on screen.
// Pure; any thread.

#include "ui/chat/transcript/turn.hpp"

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace ui::chat::conversation {

// One stored message as a turn. Role: "assistant", "system" and "tool" give their roles, any other
// text the member's. Text: a string content as it is; an array's text parts joined with nothing
// between them; an object's "text" when it is a string, else its "output" (a string as it is, any
// other value as compact JSON with keys in order), else empty; anything else empty. An object's
// "request_id", "decision" and "use_case" are taken when they are strings. Never streaming.
transcript::Turn turn_from_message(std::string_view role, const nlohmann::json& content);

// The "text" member of every element that is an object whose "text" is a string, in order.
std::vector<std::string> content_text_parts(const nlohmann::json::array_t& parts);

// The turns to show once the history has loaded: the loaded history, then every turn on screen
// (none is lost, a reply still streaming stays last and open, and every item stays on the answer
// that produced it). The open conversation sends nothing before its history has arrived, so the
// history holds none of the member's exchanges on screen; an answer that arrived live before the
// history (the end of a reply started elsewhere) can be in it, and is known by its request id:
// the stored copy of such an answer (the newest stored answer with its id, one for each live
// answer) is left out, the one on screen stays. No other stored turn is left out, whatever
// request id it carries.
transcript::TurnList merge_loaded_turns(const transcript::TurnList& current,
                                        transcript::TurnList loaded);

} // namespace ui::chat::conversation
