#include "ui/chat/approvals/approval_card.hpp"

#include "chat/icons.hpp"
#include "framework/framework.hpp"
#include "ui/chat/realtime/bridge.hpp"
#include "ui/chat/realtime/folding.hpp"
#include "ui/i18n/hooks.hpp"

namespace ui::chat::approvals {
namespace {

using framework::Node;
using realtime::ChatSender;
using realtime::ClientMessage;
using transcript::ApprovalStatus;
using transcript::Turn;
using transcript::TurnItem;
using transcript::TurnList;
namespace html = framework::html;

// Records the member's decision on the approval the card showed, then queues it for the service.
// The item is marked first; the card never learns whether the service received the decision.
void decide_approval(const framework::Signal<TurnList>& turns, const ChatSender& sender,
                     const std::string& approval_id, bool approve) {
  TurnList decided = turns.peek();
  if (!mark_approval_decided(decided, approval_id, approve)) {
    return;
  }
  turns.set(std::move(decided));
  sender.send(ClientMessage{ClientMessage::Approve{approval_id, approve}});
}

Node decision_button(std::string_view cls, std::string_view text, bool disabled,
                     std::function<void()> decide) {
  return html::button()
      .cls(std::string(cls))
      .attr("type", "button")
      .attr("disabled", disabled)
      .on_click(std::move(decide))
      .text(std::string(text));
}

} // namespace

bool mark_approval_decided(TurnList& turns, std::string_view approval_id, bool approve) {
  for (auto turn = turns.rbegin(); turn != turns.rend(); ++turn) {
    const auto& items = (*turn)->items;
    for (auto item = items.rbegin(); item != items.rend(); ++item) {
      const auto* approval = std::get_if<TurnItem::Approval>(&item->value);
      if (approval && approval->approval_id == approval_id &&
          approval->status == ApprovalStatus::Pending) {
        Turn changed = **turn;
        auto& marked = std::get<TurnItem::Approval>(
            changed.items[static_cast<std::size_t>(items.rend() - item - 1)].value);
        marked.status = approve ? ApprovalStatus::Approved : ApprovalStatus::Denied;
        *turn = framework::Shared<Turn>(std::move(changed));
        return true;
      }
    }
  }
  return false;
}

Node ApprovalCard::render() const {
  const auto& texts = i18n::use_chat_texts();
  auto sender = framework::use_hook([] { return framework::use_context<ChatSender>(); });
  auto pending = framework::use_memo(
      [turns = turns] { return realtime::find_pending_approval(turns.read()); });
  const auto shown = pending.get();
  if (!shown) {
    return Node();
  }
  auto decide = [turns = turns, sender, id = shown->approval_id,
                 read_only = read_only](bool approve) {
    return [turns, sender, id, approve, read_only] {
      if (!read_only) {
        decide_approval(turns, sender, id, approve);
      }
    };
  };
  auto body =
      html::div()
          .cls("chat-chamber-body")
          .child(
              html::div()
                  .cls("chat-chamber-h")
                  .child(html::span().cls("chat-chamber-k").text(std::string(texts.awaiting_gate)),
                         html::code().cls("chat-chamber-cmd").text(shown->tool)));
  if (!shown->summary.empty()) {
    body.child(html::div().cls("chat-chamber-sum").text(shown->summary));
  }
  body.child(html::div().cls("chat-chamber-note").text(std::string(texts.approval_needed)),
             html::div()
                 .cls("chat-chamber-actions")
                 .child(decision_button("btn-c", texts.deny, read_only, decide(false)),
                        decision_button("btn-c pri", texts.approve, read_only, decide(true))));
  return html::div()
      .cls("chat-chamber")
      .attr("role", "alertdialog")
      .attr("aria-label", std::string(texts.awaiting_gate))
      .child(html::div().cls("chat-chamber-lock").child(padlock_icon()), body);
}

} // namespace ui::chat::approvals
