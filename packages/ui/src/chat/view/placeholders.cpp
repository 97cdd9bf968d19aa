// Placeholders of the conversation view's components until they are built: each renders only its
// root element, so the chat page can be put together around them.

#include "framework/framework.hpp"
#include "ui/chat/approvals/approval_card.hpp"
#include "ui/chat/composer/composer.hpp"
#include "ui/chat/transcript/transcript.hpp"

namespace ui::chat {

framework::Node transcript::Transcript::render() const {
  return framework::html::div().id("chat-transcript").cls("chat-transcript");
}

framework::Node approvals::ApprovalCard::render() const {
  return {};
}

framework::Node composer::Composer::render() const {
  return framework::html::div().cls("chat-composer");
}

} // namespace ui::chat
