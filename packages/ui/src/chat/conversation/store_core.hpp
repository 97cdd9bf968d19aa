#pragma once
// Inside the open conversation's store: what its handles share, and the hook that builds one over
// a state signal. The program's store owns its signal (use_conversation_store); the testing
// library's overload takes one its caller owns. UI thread only.

#include "ui/chat/conversation/store.hpp"

namespace ui::chat::conversation {

struct ConversationStore::Core {
  framework::Signal<ConversationState> state;
  framework::Memo<bool> sending;
  framework::Memo<bool> runner_online;
  framework::Memo<HistoryState> history;
  framework::Memo<std::optional<PendingApproval>> pending_approval;
  framework::Memo<std::optional<std::string>> title;
  framework::Memo<std::string> model;
  std::function<void()> wake;
};

// Hook: the store over `state`, created on the first render and provided as the context
// `ConversationStore`.
ConversationStore use_store_over(framework::Signal<ConversationState> state);

} // namespace ui::chat::conversation
