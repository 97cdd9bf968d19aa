/*
 * Renders one transcript turn as a row. The header shows who spoke and, for assistant turns only,
 * the gate pills. Below it come the message, then one line per item, then a streaming caret and an
 * error alert when they apply. User text is shown as plain text, while assistant text goes through
 * the markdown renderer. An assistant turn with no text yet renders no message at all.
 */
#include "ui/chat/transcript/turn_row.hpp"

#include "chat/transcript/answer_markdown.hpp"
#include "framework/framework.hpp"
#include "ui/chat/transcript/gate_pills.hpp"
#include "ui/chat/transcript/item_rows.hpp"
#include "ui/i18n/hooks.hpp"

namespace ui::chat::transcript {
namespace {

using framework::Node;
namespace html = framework::html;

// A decided approval: the tool and the decision, without its summary or id.
Node decided_approval_line(const TurnItem::Approval& approval, const i18n::ChatTexts& texts) {
  // Only Approved counts as approved, so any other non-pending status is drawn with the "no" class
  // and the denied text.
  bool approved = approval.status == ApprovalStatus::Approved;
  return html::div()
      .cls(approved ? "chat-inline-gate ok" : "chat-inline-gate no")
      .child(Node(std::string(texts.awaiting_gate) + " "), html::code().text(approval.tool),
             Node(" \u00B7 " + std::string(approved ? texts.approved : texts.denied)));
}

// The item lines, keyed by the item's position among all of the turn's items.
std::vector<Node> item_lines(const std::vector<TurnItem>& items, const i18n::ChatTexts& texts) {
  // Pending approvals produce no line, so `lines` can be shorter than `items`. Each key still uses
  // the item's original index.
  std::vector<Node> lines;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // A kind letter is put before each key, so a tool at index 2 is keyed "t2". A tool and a
    // sub-agent therefore never share a key, even if the kind at an index changes.
    const std::string position = std::to_string(i);
    if (const auto* tool = std::get_if<TurnItem::Tool>(&items[i].value)) {
      lines.push_back(framework::keyed("t" + position, ToolRow{*tool}));
    } else if (const auto* sub = std::get_if<TurnItem::SubAgent>(&items[i].value)) {
      lines.push_back(framework::keyed("s" + position, SubAgentRow{*sub}));
    } else if (const auto& approval = std::get<TurnItem::Approval>(items[i].value);
               approval.status != ApprovalStatus::Pending) {
      // Only reached for an approval whose status is not Pending. The `std::get` above takes it
      // that an item that is neither tool nor sub-agent is an approval.
      lines.push_back(framework::keyed("a" + position, decided_approval_line(approval, texts)));
    }
  }
  return lines;
}

Node message(const framework::Shared<Turn>& turn) {
  if (turn->role == TurnRole::User) {
    return html::div().cls("chat-msg").text(std::string(turn->text));
  }
  if (turn->text.empty()) {
    // An assistant turn that has only items or an error so far gets an empty node in place of its
    // message.
    return Node();
  }
  return AnswerMarkdown{turn};
}

} // namespace

Node TurnRow::render() const {
  const auto& texts = i18n::use_chat_texts();
  const Turn& shown = *turn;
  const bool user = shown.role == TurnRole::User;
  auto row = html::div().cls(user ? "chat-turn user" : "chat-turn assistant");
  row.child(
      html::div()
          .cls("chat-turn-h")
          .child(html::span().cls("chat-who").text(std::string(user ? texts.you : texts.assistant)),
                 user ? Node() : Node(GatePills{turn})));
  row.child(message(turn));
  row.child(Node(item_lines(shown.items, texts)));
  // The caret only appears once some text has streamed in, so an empty streaming turn shows no
  // caret.
  if (shown.streaming && !shown.text.empty()) {
    row.child(html::span().cls("chat-caret").attr("aria-label", std::string(texts.streaming)));
  }
  if (shown.error) {
    row.child(html::div().cls("chat-turn-err").attr("role", "alert").text(*shown.error));
  }
  return row;
}

} // namespace ui::chat::transcript
