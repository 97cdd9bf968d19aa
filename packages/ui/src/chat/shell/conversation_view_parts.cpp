#include "ui/chat/shell/conversation_view_parts.hpp"

namespace ui::chat::shell {

ConversationViewParts conversation_view_parts(const ConversationHandles& handles,
                                              std::vector<api::ModelView> models,
                                              std::optional<api::PolicyView> policy,
                                              bool read_only) {
  return ConversationViewParts{
      .transcript = {.turns = handles.turns, .sending = handles.sending},
      .approval_card = {.turns = handles.turns, .read_only = read_only},
      .composer = {.models = std::move(models),
                   .policy = std::move(policy),
                   .turns = handles.turns,
                   .sending = handles.sending,
                   .selected_model = handles.selected_model,
                   .read_only = read_only},
  };
}

} // namespace ui::chat::shell
