/*
 * Builds the three view parts of one conversation from a single store. The transcript gets only
 * the store. The approval card and the composer also get the read-only flag. Only the composer
 * receives the models and the policy, which are moved in.
 */
#include "ui/chat/shell/conversation_view_parts.hpp"

namespace ui::chat::shell {

ConversationViewParts conversation_view_parts(const conversation::ConversationStore& store,
                                              std::vector<api::ModelView> models,
                                              std::optional<api::PolicyView> policy,
                                              bool read_only) {
  return ConversationViewParts{
      .transcript = {.store = store},
      .approval_card = {.store = store, .read_only = read_only},
      .composer = {.models = std::move(models),
                   .policy = std::move(policy),
                   .store = store,
                   .read_only = read_only},
  };
}

} // namespace ui::chat::shell
