#pragma once
// The conversation view's three parts as the open conversation places them: the transcript, the
// approval card and the composer, each given the open conversation's store. Pure (it only builds
// the components' properties); UI thread, since it copies handles.

#include "api/records.hpp"
#include "ui/chat/approvals/approval_card.hpp"
#include "ui/chat/composer/composer.hpp"
#include "ui/chat/conversation/store.hpp"
#include "ui/chat/transcript/transcript.hpp"

#include <optional>
#include <string>
#include <vector>

namespace ui::chat::shell {

struct ConversationViewParts {
  transcript::Transcript transcript;
  approvals::ApprovalCard approval_card;
  composer::Composer composer;
};

// A read-only conversation reaches both the composer and the approval card: a member who may not
// write neither sends nor decides tool calls.
ConversationViewParts conversation_view_parts(const conversation::ConversationStore& store,
                                              std::vector<api::ModelView> models,
                                              std::optional<api::PolicyView> policy,
                                              bool read_only);

} // namespace ui::chat::shell
