/*
 * Exposes the store the core builds over a caller-owned state signal, for tests that set state
 * directly.
 */
#include "ui/chat/conversation/store_over_state.hpp"

#include "chat/conversation/store_core.hpp"

namespace ui::chat::conversation {

ConversationStore use_conversation_store(framework::Signal<ConversationState> state) {
  return use_store_over(std::move(state));
}

} // namespace ui::chat::conversation
