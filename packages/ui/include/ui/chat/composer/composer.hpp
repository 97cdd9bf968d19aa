#pragma once
// Where the member writes: the message field, the mode toggles, the model picker and Send. Sending
// appends the member's turn, sets `sending` and queues the message on the bridge's `ChatSender`,
// which must be provided above it.
//
// UI thread only.

#include "api/records.hpp"
#include "framework/dom/node.hpp"
#include "framework/reactive/signal.hpp"
#include "ui/chat/transcript/turn.hpp"

#include <optional>
#include <string>
#include <vector>

namespace ui::chat::composer {

struct Composer {
  std::vector<api::ModelView> models;
  std::optional<api::PolicyView> policy;
  framework::Signal<transcript::TurnList> turns;
  framework::Signal<bool> sending;
  framework::Signal<std::string> selected_model; // "provider/model", empty when none
  bool read_only = false;

  bool operator==(const Composer&) const = default;
  framework::Node render() const;
};

} // namespace ui::chat::composer
