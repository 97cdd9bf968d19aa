#pragma once
// How chat events change an open conversation's transcript, and the approval that waits for the
// member. Events only ever change the last turn or a turn they append; every changed turn is
// replaced by a new shared value, so the rows of the other turns stay equal by pointer.
//
// The functions over a `TurnList` are pure; `apply_chat_event` writes signals and so belongs to
// the UI thread.

#include "framework/reactive/signal.hpp"
#include "ui/chat/realtime/chat_event.hpp"
#include "ui/chat/transcript/turn.hpp"

#include <cstddef>
#include <optional>
#include <string>

namespace ui::chat::realtime {

// The turn error shown when the socket ends before the answer did.
inline constexpr std::string_view kConnectionLost = "connection lost";

// The index of the turn that receives an event: the last turn when it is an open assistant turn
// (streaming, no request id, no error); otherwise a new open assistant turn appended for it.
std::size_t current_assistant_turn(transcript::TurnList& turns);

// Folds one event into the turns. "runner_status" and "title_updated" change nothing.
void reduce_chat_event(transcript::TurnList& turns, const ChatEvent& event);

// Folds one event into the open conversation's state: "runner_status" sets `runner_online` only;
// every other event goes through `reduce_chat_event`, and "done" and "error" then clear `sending`.
void apply_chat_event(const framework::Signal<transcript::TurnList>& turns,
                      const framework::Signal<bool>& runner_online,
                      const framework::Signal<bool>& sending, const ChatEvent& event);

// What the end of the socket does to the turns: an open last assistant turn is closed with the
// error "connection lost"; while a reply is pending and the member's message is the last turn
// (the answer never started), a closed assistant turn with that error is appended, so the message
// is not silently lost. Anything else stays. Returns whether the turns changed.
bool end_answer_on_lost_connection(transcript::TurnList& turns, bool reply_pending);

// The newest approval still pending: turns from the newest, items from the newest.
struct PendingApproval {
  std::string approval_id;
  std::string tool;
  std::string summary;
  transcript::ApprovalStatus status = transcript::ApprovalStatus::Pending;

  bool operator==(const PendingApproval&) const = default;
};
std::optional<PendingApproval> find_pending_approval(const transcript::TurnList& turns);

} // namespace ui::chat::realtime
