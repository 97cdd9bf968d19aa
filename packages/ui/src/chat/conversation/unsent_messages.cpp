#include "ui/chat/conversation/unsent_messages.hpp"

#include "framework/reactive/hooks.hpp"
#include "ui/chat/conversation/draft_text.hpp"

#include <algorithm>

namespace ui::chat::conversation {
namespace {

std::optional<std::string> waiting_message(const ConversationState& state) {
  if (!state.unwritten_message) {
    return std::nullopt;
  }
  const auto found =
      std::find_if(state.outbox.begin(), state.outbox.end(),
                   [&](const Outgoing& out) { return out.seq == *state.unwritten_message; });
  if (found == state.outbox.end()) {
    return std::nullopt;
  }
  const auto* message = std::get_if<realtime::ClientMessage::UserMessage>(&found->message.kind);
  return message ? std::optional<std::string>(message->content) : std::nullopt;
}

// Lives as long as the open conversation: keeps what did not go out when it goes. Its tasks (the
// socket's among them) were stopped before, so nothing of it can still be written.
class KeptOnLeaving {
public:
  KeptOnLeaving(UnsentMessages unsent, std::string conversation_id, ConversationStore store)
      : unsent_(std::move(unsent)), conversation_id_(std::move(conversation_id)),
        store_(std::move(store)) {}
  KeptOnLeaving(const KeptOnLeaving&) = delete;
  KeptOnLeaving& operator=(const KeptOnLeaving&) = delete;
  ~KeptOnLeaving() {
    if (auto text = unsent_text(store_.peek())) {
      unsent_.keep(conversation_id_, *text);
    }
  }

private:
  UnsentMessages unsent_;
  std::string conversation_id_;
  ConversationStore store_;
};

} // namespace

UnsentMessages::UnsentMessages() : texts_(std::make_shared<std::map<std::string, std::string>>()) {}

void UnsentMessages::keep(const std::string& conversation_id, const std::string& text) const {
  auto [kept, added] = texts_->try_emplace(conversation_id, text);
  if (!added) {
    kept->second = joined_draft(std::move(kept->second), text);
  }
}

std::optional<std::string> UnsentMessages::take(const std::string& conversation_id) const {
  auto kept = texts_->find(conversation_id);
  if (kept == texts_->end()) {
    return std::nullopt;
  }
  std::string text = std::move(kept->second);
  texts_->erase(kept);
  return text;
}

UnsentMessages use_unsent_messages_provider() {
  return framework::provide_context(framework::use_hook([] { return UnsentMessages(); }));
}

std::optional<std::string> unsent_text(const ConversationState& state) {
  auto waiting = waiting_message(state);
  if (!state.returned_draft) {
    return waiting;
  }
  return waiting ? joined_draft(*state.returned_draft, *waiting) : *state.returned_draft;
}

void use_unsent_messages_kept(const std::string& conversation_id, const ConversationStore& store) {
  const auto unsent = framework::use_context<UnsentMessages>();
  // Given back in the conversation's first render, so that its composer, rendered after it, never
  // shows a free field without the text (a key typed there would replace it).
  framework::use_hook([&] {
    if (auto text = unsent.take(conversation_id)) {
      store.dispatch(DraftReturned{std::move(*text)});
    }
    return std::make_unique<KeptOnLeaving>(unsent, conversation_id, store);
  });
}

} // namespace ui::chat::conversation
