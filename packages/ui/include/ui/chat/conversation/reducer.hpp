#pragma once
// The one place where an open conversation's state changes: each action applied to the current
// value, in place. Pure; any thread.

#include "ui/chat/conversation/actions.hpp"
#include "ui/chat/conversation/state.hpp"

namespace ui::chat::conversation {

// Applies `action` to `state`; false when it changed nothing (a refused or repeated action, or one
// no reader needs to know of).
//
// - RecordChanged: the title, the visibility and the model take the new record's values of the
//   fields that differ from the previous record's (a record that goes away leaves the visibility
//   and clears the title and the model).
// - Renamed, and EventReceived with "title_updated" (through the display rule): the new title,
//   once the record is known; before that, nothing. MadePrivate and ModelChosen set their field.
// - MemberSent: refused while a reply is pending or when the trimmed text is empty; otherwise
//   the member's turn (the trimmed text), `sending`, and a "user_message" with the chosen model
//   (none when empty) queued.
// - EventReceived: "runner_status" sets `runner_online`; any other event is folded into the turns
//   (reduce_chat_event), and "done" and "error" end the pending reply once the member's message
//   has gone out (not while it waits in the outbox).
// - HistoryArrived: the first one, unless superseded by a clear, is merged before the turns on
//   screen (merge_loaded_turns); the outbox opens. HistoryFailed keeps the error text and opens
//   the outbox too.
// - ApprovalDecided: marks exactly the approval it names and queues the decision, once.
// - MessagesCleared: no turns but the exchange under way (while a reply is pending, the member's
//   message and what came after it); a history still loading is dropped when it arrives.
// - SocketClosed: an answer under way ends with "connection lost" and the reply is no longer
//   pending, unless the member's message has not been written yet: it waits for the next
//   connection.
// - After every action: while the member's message is unwritten and the socket is not open, a
//   delivery wait runs (`delivery_wait`, a new number each time one starts); DeliveryOverdue for
//   the running wait withdraws the message, ends the reply with "connection lost" and returns its
//   text to the composer. While it is unwritten and the history is still loading, a history wait
//   runs (`history_wait`); HistoryOverdue for the running wait makes the history count as not
//   arrived (TimedOut): the outbox opens and a history arriving later is dropped.
// - DraftReturned: the text joins what waits for the composer (draft_text.hpp); DraftTaken takes
//   it.
bool reduce(ConversationState& state, const Action& action);

// The composer's send (MemberSent): refused while a reply is pending or when the trimmed text is
// empty; otherwise the member's turn, `sending`, and the "user_message" queued.
bool send_message(ConversationState& state, const MemberSent& sent);

// One chat event from the socket (EventReceived), but for "title_updated", which changes nothing
// here.
bool apply_chat_event(ConversationState& state, const realtime::ChatEvent& event);

} // namespace ui::chat::conversation
