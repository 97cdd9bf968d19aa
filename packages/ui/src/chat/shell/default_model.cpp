/*
 * Chooses the model a new conversation starts with. A fixed preference list is tried first, in its
 * own order. Failing that, a series of filters runs from strictest to loosest, and each picks the
 * cheapest passing model by summed input and output price. If every filter fails, the first model
 * listed is used, or nothing for an empty list.
 */
#include "ui/chat/shell/default_model.hpp"

#include <array>
#include <compare>
#include <functional>
#include <string_view>

namespace ui::chat::shell {
namespace {

using api::ModelView;

constexpr std::array<std::string_view, 3> kPreferred = {"mistral/mistral-small-latest",
                                                        "mistral/mistral-large-latest",
                                                        "mistral/mistral-medium-latest"};

bool is_priced(const ModelView& m) {
  // A not-a-number price compares false, so it counts as no price.
  return m.kind != "embedding" && (m.input_eur_per_mtok > 0 || m.output_eur_per_mtok > 0);
}

// Models that accept images are left out, even when they support tools.
bool is_tool_capable(const ModelView& m) {
  return is_priced(m) && m.supports_tools.value_or(false) && !m.supports_vision.value_or(false);
}

double cost(const ModelView& m) {
  return m.input_eur_per_mtok + m.output_eur_per_mtok;
}

// The cheapest model that passes `keep`, the first of equal cost winning.
const ModelView* cheapest(const std::vector<ModelView>& models,
                          const std::function<bool(const ModelView&)>& keep) {
  const ModelView* best = nullptr;
  for (const auto& m : models) {
    // strong_order ranks every double, not-a-number included. Only a strictly lower cost replaces
    // `best`, so of two models at 0.2 the one listed first stays.
    if (keep(m) && (!best || std::is_lt(std::strong_order(cost(m), cost(*best))))) {
      best = &m;
    }
  }
  return best;
}

} // namespace

std::optional<std::string> pick_default_model(const std::vector<ModelView>& models) {
  // Preference order beats list order: if the small and the large model are both present, the
  // small one is chosen even when it is listed later.
  for (std::string_view preferred : kPreferred) {
    for (const auto& m : models) {
      if (api::model_id(m) == preferred) {
        return std::string(preferred);
      }
    }
  }
  const auto scaleway = [](const ModelView& m) { return m.provider == "scaleway"; };
  // Example: with no preferred model present, a tool-capable EU-owned model at 0.3 wins over a
  // tool-capable model at 0.1, but only when no tool-capable scaleway model exists.
  const std::function<bool(const ModelView&)> stages[] = {
      [&](const ModelView& m) { return is_tool_capable(m) && scaleway(m); },
      [](const ModelView& m) { return is_tool_capable(m) && m.owner_is_eu; },
      [](const ModelView& m) { return is_tool_capable(m); },
      [&](const ModelView& m) { return is_priced(m) && scaleway(m); },
  };
  for (const auto& stage : stages) {
    if (const ModelView* chosen = cheapest(models, stage)) {
      return api::model_id(*chosen);
    }
  }
  if (models.empty()) {
    return std::nullopt;
  }
  return api::model_id(models.front());
}

} // namespace ui::chat::shell
