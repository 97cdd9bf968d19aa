#pragma once
// The model picker's cards: one button per offered model with its id, its policy eligibility, a
// description of well-known models, the context window, prices, capability icons and where it is
// hosted. Eligibility only marks a card; every card can be chosen.
//
// UI thread only (the builders make nodes); the helpers are pure.

#include "api/models.hpp"
#include "api/policy.hpp"
#include "framework/dom/node.hpp"
#include "framework/reactive/hooks.hpp"
#include "framework/reactive/signal.hpp"
#include "ui/i18n/chat_texts.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui::chat::model_picker {

// Whether the policy allows the model: each of its lists is empty or holds the model's
// jurisdiction, respectively provider, ignoring ASCII case.
bool model_policy_eligible(const api::PolicyView& policy, const api::ModelView& model);

// Whether the policy allows the first model with `id` in `models`; none without a policy or such
// a model.
std::optional<bool> model_eligibility(const std::optional<api::PolicyView>& policy,
                                      const std::vector<api::ModelView>& models,
                                      std::string_view id);

// The policy mark of a card or of the picker's trigger: eligible, or blocked by residency.
framework::Node policy_gate_mark(bool eligible, const i18n::ChatTexts& texts);

// A context window: "n/a" when unknown, "1.4M" from a million, "128k" from a thousand, else the
// count.
std::string format_token_count(std::optional<std::uint64_t> count);

// The one-line description of a well-known model, by its exact id.
std::optional<std::string_view> model_description(std::string_view id);

// A capability icon: "thinking" (a sparkle), "vision" (an eye), anything else (a wrench).
struct CapIcon {
  std::string cap;
  std::string label; // tooltip and accessible name

  bool operator==(const CapIcon&) const = default;
  framework::Node render() const;
};

struct ModelCardsInput {
  const std::vector<const api::ModelView*>& visible; // the cards, in order
  const std::string& selected;
  const std::optional<api::PolicyView>& policy;
  const std::vector<api::ModelView>& models; // the picker's whole list, for the gate mark
  const i18n::ChatTexts& texts;
  framework::Callback<void(std::string)> on_select;
  framework::Signal<bool> open; // closed when a card is chosen
};

// One card per visible model, keyed by its id. A click calls `on_select` with the id, then
// closes the popover.
std::vector<framework::Node> build_model_cards(const ModelCardsInput& input);

} // namespace ui::chat::model_picker
