/*
 * Renders the chat's model picker: a trigger button showing the selected id, and a popover of
 * searchable, provider-filtered model cards. render creates three signals, for open state, search
 * text and provider filter. The trigger toggles open, and while open, popover rebuilds the
 * provider list, the trimmed lower-cased query and the filtered models on each render.
 * filter_models keeps the models that pass both the provider filter and the query, and
 * build_model_cards turns them into cards that close the popover when one is chosen.
 */
#include "ui/chat/model_picker/model_picker.hpp"

#include "base/text.hpp"
#include "framework/framework.hpp"
#include "ui/chat/model_picker/model_cards.hpp"
#include "ui/console/util.hpp"
#include "ui/i18n/hooks.hpp"

#include <algorithm>

namespace ui::chat::model_picker {
namespace {

using framework::Node;
namespace html = framework::html;
namespace svg = framework::svg;

// Only `text` is lower-cased, so `query` must already be lower-case. With text "Mistral", the
// query "mis" matches but "Mis" never does; popover lower-cases the query for this reason.
bool lower_contains(std::string_view text, std::string_view query) {
  return base::text::to_lower(text).find(query) != std::string::npos;
}

Node chevron() {
  return svg::svg()
      .cls("chat-mp-chev")
      .attr("viewBox", "0 0 24 24")
      .attr("fill", "none")
      .attr("stroke", "currentColor")
      .attr("stroke-width", "2")
      .child(svg::path()
                 .attr("d", "M6 9l6 6 6-6")
                 .attr("stroke-linecap", "round")
                 .attr("stroke-linejoin", "round"));
}

// The aria-label falls back to texts.model when picker.label is empty. The visible label is always
// the selected id.
Node trigger(const ChatModelPicker& picker, const framework::Signal<bool>& open,
             const i18n::ChatTexts& texts) {
  auto button =
      html::button()
          .cls("chat-mp-trigger")
          .attr("type", "button")
          .attr("aria-label", picker.label.empty() ? std::string(texts.model) : picker.label)
          .attr("aria-expanded", open.get() ? "true" : "false")
          .on_click([open] { open.set(!open.peek()); })
          .child(html::span().cls("chat-mp-trigger-label").text(picker.selected));
  // The gate mark appears only when a policy is set and the selected id is found in picker.models.
  if (auto eligible = model_eligibility(picker.policy, picker.models, picker.selected)) {
    button.child(policy_gate_mark(*eligible, texts));
  }
  return button.child(chevron());
}

// The picker's three pieces of state, filled by render and handed on to trigger, popover and the
// cards.
struct PickerState {
  framework::Signal<bool> open;
  framework::Signal<std::string> search;
  framework::Signal<std::string> provider_filter;
};

Node popover(const ChatModelPicker& picker, const PickerState& state,
             const i18n::ChatTexts& texts) {
  const std::vector<std::string> providers = distinct_providers(picker.models);
  // Trimmed and lower-cased once here, which meets the lower-case precondition of lower_contains.
  const std::string query = base::text::to_lower(base::text::trim(state.search.get()));
  const std::string filter_value = state.provider_filter.get();
  const std::vector<const api::ModelView*> visible =
      filter_models(picker.models, filter_value, query);

  auto pop = html::div()
                 .cls("chat-mp-pop")
                 .child(html::div()
                            .cls("chat-mp-pop-h")
                            .child(html::input()
                                       .cls("cinput chat-mp-search")
                                       .attr("type", "search")
                                       .attr("placeholder", std::string(texts.search_models))
                                       .value(state.search.get())
                                       .on_input([search = state.search](std::string value) {
                                         search.set(std::move(value));
                                       })));
  // With zero or one distinct provider the filter row is left out, so provider_filter keeps its
  // value.
  if (providers.size() >= 2) {
    pop.child(
        html::div()
            .cls("chat-mp-provs")
            .child(html::button()
                       .cls(filter_value == kAllProviders ? "chat-mp-prov on" : "chat-mp-prov")
                       .attr("type", "button")
                       .on_click([filter = state.provider_filter] {
                         // "All" resets the filter to kAllProviders, which filter_models treats as
                         // no provider restriction.
                         filter.set(std::string(kAllProviders));
                       })
                       .text(std::string(texts.all_providers)))
            .children(render_provider_chips(providers, filter_value, state.provider_filter)));
  }
  auto cards = html::div().cls("chat-mp-cards");
  // The empty message is added first. build_model_cards then adds nothing, because it iterates the
  // same empty visible list.
  if (visible.empty()) {
    cards.child(html::div().cls("chat-mp-empty").text(std::string(texts.no_models_match)));
  }
  // The full model list goes along with the visible subset, because each card's gate mark is
  // looked up by id in it.
  cards.children(build_model_cards({.visible = visible,
                                    .selected = picker.selected,
                                    .policy = picker.policy,
                                    .models = picker.models,
                                    .texts = texts,
                                    .on_select = picker.on_select,
                                    .open = state.open}));
  return pop.child(cards);
}

} // namespace

// The result points into `models`, so it is valid only while that vector is unchanged. Model order
// is kept, and the provider test is exact and case-sensitive unless the filter is kAllProviders.
std::vector<const api::ModelView*> filter_models(const std::vector<api::ModelView>& models,
                                                 std::string_view filter_value,
                                                 std::string_view query) {
  std::vector<const api::ModelView*> kept;
  for (const auto& model : models) {
    bool provider_ok = filter_value == kAllProviders || model.provider == filter_value;
    if (provider_ok && model_matches_query(query, model)) {
      kept.push_back(&model);
    }
  }
  return kept;
}

// An empty query matches every model. Otherwise a match in the id, the model name, the raw
// provider or the provider's display label is enough.
bool model_matches_query(std::string_view query, const api::ModelView& model) {
  return query.empty() || lower_contains(api::model_id(model), query) ||
         lower_contains(model.model, query) || lower_contains(model.provider, query) ||
         lower_contains(console::util::provider_label(model.provider), query);
}

// Sorting before std::unique is needed because unique only removes adjacent repeats: {"b","a","b"}
// becomes {"a","b"}. The comparison is case-sensitive, so "eu" and "EU" stay separate.
std::vector<std::string> distinct_providers(const std::vector<api::ModelView>& models) {
  std::vector<std::string> providers;
  providers.reserve(models.size());
  for (const auto& model : models) {
    providers.push_back(model.provider);
  }
  std::sort(providers.begin(), providers.end());
  providers.erase(std::unique(providers.begin(), providers.end()), providers.end());
  return providers;
}

// One chip per provider, keyed by provider name. A chip is on only when it equals the filter
// exactly, and clicking it sets the filter to that exact provider string.
std::vector<Node> render_provider_chips(const std::vector<std::string>& providers,
                                        std::string_view filter_value,
                                        const framework::Signal<std::string>& provider_filter) {
  std::vector<Node> chips;
  chips.reserve(providers.size());
  for (const auto& provider : providers) {
    chips.push_back(framework::keyed(
        provider, html::button()
                      .cls(filter_value == provider ? "chat-mp-prov on" : "chat-mp-prov")
                      .attr("type", "button")
                      .on_click([provider_filter, provider] { provider_filter.set(provider); })
                      .text(console::util::provider_label(provider))));
  }
  return chips;
}

Node ChatModelPicker::render() const {
  const auto& texts = i18n::use_chat_texts();
  // All three hooks are called unconditionally and in the same order on every render, before the
  // open check.
  PickerState state{.open = framework::use_signal(false),
                    .search = framework::use_signal(std::string()),
                    .provider_filter = framework::use_signal(std::string(kAllProviders))};
  auto root = html::div()
                  .cls(compact ? "chat-mp compact" : "chat-mp")
                  .child(trigger(*this, state.open, texts));
  // The popover and its filtering work are built only while open is true.
  if (state.open.get()) {
    root.child(popover(*this, state, texts));
  }
  return root;
}

} // namespace ui::chat::model_picker
