#pragma once
// The card of the newest approval that waits for the member: Approve or Deny decide that approval
// and send the decision through the bridge's `ChatSender`, which must be provided above it.
//
// UI thread only.

#include "framework/dom/node.hpp"
#include "framework/reactive/signal.hpp"
#include "ui/chat/transcript/turn.hpp"

namespace ui::chat::approvals {

struct ApprovalCard {
  framework::Signal<transcript::TurnList> turns;
  // A member who may not write to the conversation sees the card but cannot decide.
  bool read_only = false;

  bool operator==(const ApprovalCard&) const = default;
  framework::Node render() const;
};

} // namespace ui::chat::approvals
