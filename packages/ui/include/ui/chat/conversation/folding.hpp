#pragma once
// How chat events change an open conversation's transcript, and the approvals that wait for the
// member. Events only ever change the last turn or a turn they append; every changed turn is
// replaced by a new shared value, so the rows of the other turns stay equal by pointer. (The
// reducer, reducer.hpp, applies these.) Pure; any thread.

#include "ui/chat/realtime/chat_event.hpp"
#include "ui/chat/transcript/turn.hpp"

#include <cstddef>
#include <optional>
#include <string>

namespace ui::chat::conversation {

// The turn error shown when the socket ends before the answer did.
inline constexpr std::string_view kConnectionLost = "connection lost";

// The index of the turn that receives an event: the last turn when it is an open assistant turn
// (streaming, no request id, no error); otherwise a new open assistant turn appended for it.
std::size_t current_assistant_turn(transcript::TurnList& turns);

// Folds one event into the turns. "runner_status" and "title_updated" change nothing.
void reduce_chat_event(transcript::TurnList& turns, const realtime::ChatEvent& event);

// What the end of the socket does to the turns: an open last assistant turn is closed with the
// error "connection lost"; while a reply is pending and the member's message is the last turn
// (the answer never started), a closed assistant turn with that error is appended, so the message
// is not silently lost. Anything else stays. Returns whether the turns changed.
bool end_answer_on_lost_connection(transcript::TurnList& turns, bool reply_pending);

// The newest approval still pending: turns from the newest, items from the newest. `ordinal`
// says which approval item of the transcript it is (the first is 0): stored history holds no
// items, so it stays the same when history is put before the turns, and names this approval
// even when another one carries the same id.
struct PendingApproval {
  std::string approval_id;
  std::string tool;
  std::string summary;
  transcript::ApprovalStatus status = transcript::ApprovalStatus::Pending;
  std::size_t ordinal = 0;

  bool operator==(const PendingApproval&) const = default;
};
std::optional<PendingApproval> find_pending_approval(const transcript::TurnList& turns);

// Marks the `ordinal`-th approval item as approved or denied, in a new copy of its turn, when it
// carries `approval_id` and is still pending; otherwise changes nothing and returns false.
bool mark_approval_decided(transcript::TurnList& turns, std::size_t ordinal,
                           std::string_view approval_id, bool approve);

} // namespace ui::chat::conversation
