#pragma once
// The open conversation's store over a state signal that the caller owns: for tests and benches
// that set a state up directly (a long transcript, a history already in) rather than by actions.
// The program's store owns its state and changes it only by actions (store.hpp).
//
// UI thread only.

#include "framework/reactive/signal.hpp"
#include "ui/chat/conversation/store.hpp"

namespace ui::chat::conversation {

// Hook: the store over `state`, created on the first render and provided to everything below as
// the context `ConversationStore`.
ConversationStore use_conversation_store(framework::Signal<ConversationState> state);

} // namespace ui::chat::conversation
