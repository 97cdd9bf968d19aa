#pragma once
// Everything that changes an open conversation's state, as one typed action each. The reducer
// (reducer.hpp) applies them; nothing else writes the state. Plain values; any thread.

#include "api/conversations.hpp"
#include "ui/chat/composer/chat_mode.hpp"
#include "ui/chat/realtime/chat_event.hpp"
#include "ui/chat/transcript/turn.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace ui::chat::conversation {

// The chat page's record of the conversation, as it is now (none: the page has none). The title,
// the visibility and the chosen model follow the record's own fields when those change: the
// member's choice of model stands while another field of the record moves.
struct RecordChanged {
  std::optional<api::ConversationView> record;
};

// The member's rename went through: the title (trimmed, not empty) as the service now stores it.
struct Renamed {
  std::string title;
};

// The service made the conversation private.
struct MadePrivate {};

// The member chose the model for the next message ("provider/model"; empty: none).
struct ModelChosen {
  std::string model;
};

// The member sends a message (the composer's send) with the chosen model: while no reply is
// pending and the trimmed text is not empty, their turn is appended, a reply is pending and the
// message is queued.
struct MemberSent {
  std::string text;
  composer::ChatMode mode = composer::ChatMode::Agent;
};

// A chat event from the socket ("title_updated" renames the conversation and leaves the turns).
struct EventReceived {
  realtime::ChatEvent event;
};

struct HistoryArrived {
  transcript::TurnList turns;
};
struct HistoryFailed {
  std::string error; // already cleaned for display
};

// The member approves or denies the approval that the card showed: the `ordinal`-th approval
// item of the transcript, which must still carry `approval_id` and be pending. Anything else (a
// second click, an approval decided meanwhile) decides nothing.
struct ApprovalDecided {
  std::size_t ordinal = 0;
  std::string approval_id;
  bool approve = false;
};

// The service cleared the conversation's messages. The exchange under way is not part of it: the
// member's message whose reply is pending (waiting to go out, or being answered) stays, with what
// came after it, so that its answer shows under it.
struct MessagesCleared {};

// The socket's life, as the bridge sees it.
struct SocketOpened {};
struct AttemptFailed {};
struct SocketClosed {}; // a connection that stood has ended
// The socket takes the oldest message of the outbox (the bridge then writes it).
struct OutgoingTaken {
  std::uint64_t seq = 0;
};
// The delivery wait `wait` (ConversationState::delivery_wait) ran out: the socket could not take
// the member's message for as long as the member may wait for it.
struct DeliveryOverdue {
  std::uint64_t wait = 0;
};
// The history wait `wait` (ConversationState::history_wait) ran out: the member's message waited
// for the history as long as it may.
struct HistoryOverdue {
  std::uint64_t wait = 0;
};
// The composer took back the text of an undelivered message.
struct DraftTaken {};
// A message of the member's that never went out, kept while they were away from the conversation,
// comes back for the composer to take.
struct DraftReturned {
  std::string text;
};

using Action =
    std::variant<RecordChanged, Renamed, MadePrivate, ModelChosen, MemberSent, EventReceived,
                 HistoryArrived, HistoryFailed, ApprovalDecided, MessagesCleared, SocketOpened,
                 AttemptFailed, SocketClosed, OutgoingTaken, DeliveryOverdue, HistoryOverdue,
                 DraftTaken, DraftReturned>;

} // namespace ui::chat::conversation
