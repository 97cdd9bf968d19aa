/*
 * Renders the gate card for the newest pending approval of a conversation store.
 * `ApprovalCard::render` reads the store's pending approval and, when there is one, renders a
 * `ShownApproval` keyed by that approval's ordinal and id. Deny and Approve dispatch
 * `ApprovalDecided` with the ordinal and id of the approval as it was rendered, along with the
 * choice. A read-only card shows both buttons disabled and sends nothing.
 */
#include "ui/chat/approvals/approval_card.hpp"

#include "chat/icons.hpp"
#include "framework/framework.hpp"
#include "ui/chat/conversation/folding.hpp"
#include "ui/i18n/hooks.hpp"

namespace ui::chat::approvals {
namespace {

using framework::Node;
namespace html = framework::html;

// `disabled` here only greys the button out; whether a click may decide is settled inside the
// `decide` callback it is given.
Node decision_button(std::string_view cls, std::string_view text, bool disabled,
                     std::function<void()> decide) {
  return html::button()
      .cls(std::string(cls))
      .attr("type", "button")
      .attr("disabled", disabled)
      .on_click(std::move(decide))
      .text(std::string(text));
}

// The card of one approval: a new one (with buttons that ignore clicks for a moment) for every
// approval shown.
struct ShownApproval {
  conversation::ConversationStore store;
  conversation::PendingApproval approval;
  bool read_only = false;

  bool operator==(const ShownApproval&) const = default;
  Node render() const {
    const auto& texts = i18n::use_chat_texts();
    // Builds one click handler per choice. Each captures copies of the store and the shown
    // approval, so a click reports the ordinal and id this card was rendered with.
    auto decide = [store = store, shown = approval, read_only = read_only](bool approve) {
      return [store, shown, approve, read_only] {
        // A read-only card dispatches nothing, even if a click reaches the handler.
        if (!read_only) {
          store.dispatch(conversation::ApprovalDecided{shown.ordinal, shown.approval_id, approve});
        }
      };
    };
    auto body =
        html::div()
            .cls("chat-chamber-body")
            .child(
                html::div()
                    .cls("chat-chamber-h")
                    .child(
                        html::span().cls("chat-chamber-k").text(std::string(texts.awaiting_gate)),
                        html::code().cls("chat-chamber-cmd").text(approval.tool)));
    // The summary row appears only when the approval carries a summary.
    if (!approval.summary.empty()) {
      body.child(html::div().cls("chat-chamber-sum").text(approval.summary));
    }
    body.child(html::div().cls("chat-chamber-note").text(std::string(texts.approval_needed)),
               html::div()
                   .cls("chat-chamber-actions")
                   .ignore_clicks_for(kApprovalArmDelay)
                   .child(decision_button("btn-c", texts.deny, read_only, decide(false)),
                          decision_button("btn-c pri", texts.approve, read_only, decide(true))));
    return html::div()
        .cls("chat-chamber")
        .attr("role", "alertdialog")
        .attr("aria-label", std::string(texts.awaiting_gate))
        .child(html::div().cls("chat-chamber-lock").child(padlock_icon()), body);
  }
};

} // namespace

Node ApprovalCard::render() const {
  const auto shown = store.pending_approval().get();
  // With no pending approval, the card renders as an empty node.
  if (!shown) {
    return Node();
  }
  // The key joins the ordinal and the id. For example, ordinal 2 with id "a7" gives "2:a7", so
  // each approval has its own key.
  return framework::keyed(std::to_string(shown->ordinal) + ":" + shown->approval_id,
                          ShownApproval{store, *shown, read_only});
}

} // namespace ui::chat::approvals
