#pragma once
// The model selector in the composer's toolbar. Closed, a trigger with the selected model's id and
// its policy mark; open, a popover with a search field, one chip per provider and the cards of the
// models that pass both. Choosing a card reports its id through `on_select` and closes the
// popover; the search and the chip stay as they were while the picker lives.
//
// UI thread only.

#include "api/models.hpp"
#include "api/policy.hpp"
#include "framework/dom/node.hpp"
#include "framework/reactive/hooks.hpp"
#include "framework/reactive/signal.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui::chat::model_picker {

struct ChatModelPicker {
  std::string selected; // a model id ("provider/model"), empty when none
  std::vector<api::ModelView> models;
  std::string label; // the trigger's accessible name; empty: the text table's "Model"
  std::optional<api::PolicyView> policy; // none: no eligibility marks
  framework::Callback<void(std::string)> on_select;
  bool compact = false;

  bool operator==(const ChatModelPicker&) const = default;
  framework::Node render() const;
};

// The provider chip's value that shows every provider.
inline constexpr std::string_view kAllProviders = "all";

// The models of the chosen provider (or all) that match the query, in list order. `query` is
// already trimmed and lower-cased.
std::vector<const api::ModelView*> filter_models(const std::vector<api::ModelView>& models,
                                                 std::string_view filter_value,
                                                 std::string_view query);

// Whether the model's id, name, provider or provider display name, lower-cased, contains `query`;
// an empty query matches every model.
bool model_matches_query(std::string_view query, const api::ModelView& model);

// The distinct provider ids, sorted byte by byte.
std::vector<std::string> distinct_providers(const std::vector<api::ModelView>& models);

// One chip per provider, keyed by it, showing its display name; a click chooses it.
std::vector<framework::Node>
render_provider_chips(const std::vector<std::string>& providers, std::string_view filter_value,
                      const framework::Signal<std::string>& provider_filter);

} // namespace ui::chat::model_picker
