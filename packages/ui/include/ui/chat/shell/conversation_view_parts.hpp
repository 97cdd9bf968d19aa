#pragma once
// The conversation view's three parts as the open conversation places them: the transcript, the
// approval card and the composer, each given its share of the open conversation's state. Pure
// (it only builds the components' properties); UI thread, since it copies signal handles.

#include "api/records.hpp"
#include "framework/reactive/signal.hpp"
#include "ui/chat/approvals/approval_card.hpp"
#include "ui/chat/composer/composer.hpp"
#include "ui/chat/transcript/transcript.hpp"
#include "ui/chat/transcript/turn.hpp"

#include <optional>
#include <string>
#include <vector>

namespace ui::chat::shell {

// What the open conversation shares with its view.
struct ConversationHandles {
  framework::Signal<transcript::TurnList> turns;
  framework::Signal<bool> sending;
  framework::Signal<std::string> selected_model;
};

struct ConversationViewParts {
  transcript::Transcript transcript;
  approvals::ApprovalCard approval_card;
  composer::Composer composer;
};

// A read-only conversation reaches both the composer and the approval card: a member who may not
// write neither sends nor decides tool calls.
ConversationViewParts conversation_view_parts(const ConversationHandles& handles,
                                              std::vector<api::ModelView> models,
                                              std::optional<api::PolicyView> policy,
                                              bool read_only);

} // namespace ui::chat::shell
