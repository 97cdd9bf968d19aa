#pragma once
// The card of the newest approval that waits for the member: Approve or Deny decide that approval
// through the open conversation's store, which queues the decision for the service.
//
// A click decides only the approval the card showed when the member clicked, and only while it
// is still pending: a second click, or one on an approval decided meanwhile, decides nothing.
// Each approval gets a card of its own whose buttons ignore clicks for a moment after it appears,
// so that the second click of a double-click cannot decide the next approval, which the member
// never saw. The card follows the pending approval through the store's memo, so streamed tokens
// do not render it again.
//
// UI thread only.

#include "framework/dom/node.hpp"
#include "ui/chat/conversation/store.hpp"

#include <chrono>

namespace ui::chat::approvals {

// How long a newly shown approval's buttons ignore clicks (as browsers hold permission prompts).
inline constexpr std::chrono::milliseconds kApprovalArmDelay{600};

struct ApprovalCard {
  conversation::ConversationStore store;
  // A member who may not write to the conversation sees the card but cannot decide.
  bool read_only = false;

  bool operator==(const ApprovalCard&) const = default;
  framework::Node render() const;
};

} // namespace ui::chat::approvals
