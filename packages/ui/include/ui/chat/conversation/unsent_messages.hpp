#pragma once
// What the member's signed-in session keeps of the messages they sent that never went out. When an
// open conversation's page goes (another conversation opened, New, sign-out) while the member's
// message still waits in its outbox (for the history, or for a socket that cannot take it), the
// message is not sent: its text is kept here under the conversation's id and comes back into that
// conversation's message field when the member opens it again during the program's run. So a
// message is either written to the socket or given back, never both and never neither: by the time
// the page's store is read for it, the page's socket task has been stopped.
//
//   use_unsent_messages_provider();         // the signed-in layout, below the session's key
//   use_unsent_messages_kept(id, store);    // the open conversation, after its store exists
//
// UI thread only (unsent_text is pure).

#include "ui/chat/conversation/state.hpp"
#include "ui/chat/conversation/store.hpp"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace ui::chat::conversation {

class UnsentMessages {
public:
  UnsentMessages();

  // Keeps `text` for `conversation_id`. A text kept for it already is joined by this one
  // (joined_draft: the earlier first), never replaced.
  void keep(const std::string& conversation_id, const std::string& text) const;
  // The text kept for `conversation_id`, which is kept no longer; none when there is none.
  std::optional<std::string> take(const std::string& conversation_id) const;

  // Handles compare by identity.
  bool operator==(const UnsentMessages&) const = default;

private:
  std::shared_ptr<std::map<std::string, std::string>> texts_;
};

// Hook of the signed-in layout: an empty store, created on the first render and provided to
// everything below as the context `UnsentMessages`. Mounted anew with each session, so it holds
// nothing of another member's.
UnsentMessages use_unsent_messages_provider();

// What of the member's has not gone out and has not reached the message field: a text given back
// that the composer has not taken yet, then the member's message waiting in the outbox (joined when
// both are there); none when neither is.
std::optional<std::string> unsent_text(const ConversationState& state);

// Hook of the open conversation `conversation_id`, whose store is `store`; needs `UnsentMessages`
// above it. In the conversation's first render, before its composer renders, a text kept for it is
// given back to the composer (the store's DraftReturned); when it goes, its `unsent_text` is kept.
void use_unsent_messages_kept(const std::string& conversation_id, const ConversationStore& store);

} // namespace ui::chat::conversation
