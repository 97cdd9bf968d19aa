#pragma once
// The card of the newest approval that waits for the member: Approve or Deny decide that approval
// and send the decision through the bridge's `ChatSender`, which must be provided above it.
//
// Each button decides the approval it shows, and only while it is still pending: a second click,
// or a click that arrives after the card moved on, decides nothing and sends nothing. The card
// follows the pending approval through a memo, so streamed tokens do not render it again.
//
// UI thread only.

#include "framework/dom/node.hpp"
#include "framework/reactive/signal.hpp"
#include "ui/chat/transcript/turn.hpp"

#include <string_view>

namespace ui::chat::approvals {

struct ApprovalCard {
  framework::Signal<transcript::TurnList> turns;
  // A member who may not write to the conversation sees the card but cannot decide.
  bool read_only = false;

  bool operator==(const ApprovalCard&) const = default;
  framework::Node render() const;
};

// Marks the newest `Approval` item with `approval_id` that is still pending (turns from the last,
// items from the last) as approved or denied, in a new copy of its turn. False, changing nothing,
// when no such item is pending. Pure.
bool mark_approval_decided(transcript::TurnList& turns, std::string_view approval_id, bool approve);

} // namespace ui::chat::approvals
