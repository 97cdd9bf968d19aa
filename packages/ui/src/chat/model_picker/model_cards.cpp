/*
 * Builds the model picker's clickable cards and the helpers the picker shares with them: policy
 * eligibility, the gate mark, token counts and fixed descriptions. build_model_cards turns each
 * visible model into a keyed button. The button's header holds the id and, when a policy is set, a
 * gate mark found by looking the id up again in the full model list. Below it come an optional
 * description and a meta row of context size, prices, capability icons and residency. Clicking a
 * card hands its id to on_select, then closes the popover through the shared open signal.
 */
#include "ui/chat/model_picker/model_cards.hpp"

#include "framework/framework.hpp"
#include "ui/console/util.hpp"
#include "ui/console/util_flag.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

namespace ui::chat::model_picker {
namespace {

using framework::Node;
namespace html = framework::html;
namespace svg = framework::svg;

// Ids are matched exactly and case-sensitively by model_description, and the first match wins, so
// a later entry with a repeated id would never be shown.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kDescriptions = {{
    {"openai/gpt-5.1",
     "Frontier OpenAI model. Requires US jurisdiction opt-in on your residency policy."},
    {"scaleway/mistral-small-latest",
     "Scaleway-hosted Mistral Small: EU-sovereign, priced for high-volume chat."},
    {"mistral/mistral-medium-latest",
     "Balanced Mistral tier: capable tools and lower cost than Large."},
    {"mistral/mistral-large-latest",
     "Flagship Mistral model with strong reasoning and tool support under EU residency."},
    {"mistral/mistral-small-latest",
     "Fast EU model for everyday chat and tool use. Reliable default for agentic turns."},
}};

// Only A to Z are folded, and bytes outside ASCII compare as they are. Sizes must match first, so
// "EU" equals "eu" but not "eu ".
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

// An empty allow-list means no restriction. Otherwise the value must equal one entry, ignoring
// ASCII case: with allowed {"EU"}, jurisdiction "eu" passes and "US" fails.
bool list_allows(const std::vector<std::string>& allowed, std::string_view value) {
  return allowed.empty() || std::any_of(allowed.begin(), allowed.end(), [&](const auto& entry) {
           return equal_ignoring_ascii_case(entry, value);
         });
}

// A price per million tokens; zero, negative and not-a-number are unknown.
std::string price_text(double euros) {
  // Not-a-number fails the comparison just as zero does, so it also falls through to "n/a".
  return euros > 0.0 ? console::util::format_eur(euros) : "n/a";
}

// The gate mark of the first model with `id` in the whole list; none without a policy.
Node card_gate(const ModelCardsInput& input, const std::string& id) {
  // The lookup goes by id, not by the card's own model, so with repeated ids the first model's
  // eligibility marks every card with that id. No policy, or no model with the id, gives an empty
  // Node.
  auto eligible = model_eligibility(input.policy, input.models, id);
  return eligible ? policy_gate_mark(*eligible, input.texts) : Node();
}

// The icons always come in the order reasoning, vision, tools, and a capability that is unset
// counts as unsupported.
std::vector<Node> capability_icons(const api::ModelView& model, const i18n::ChatTexts& texts) {
  std::vector<Node> icons;
  if (model.supports_reasoning.value_or(false)) {
    icons.emplace_back(CapIcon{"thinking", std::string(texts.cap_reasoning)});
  }
  if (model.supports_vision.value_or(false)) {
    icons.emplace_back(CapIcon{"vision", std::string(texts.cap_vision)});
  }
  if (model.supports_tools.value_or(false)) {
    icons.emplace_back(CapIcon{"tools", std::string(texts.cap_tools)});
  }
  return icons;
}

Node card_meta(const api::ModelView& model, const i18n::ChatTexts& texts) {
  // Only the kind "embedding", compared exactly, shows "-" for the output price; every other kind
  // goes through price_text.
  std::string output_price =
      model.kind == "embedding" ? std::string("-") : price_text(model.output_eur_per_mtok);
  console::util::ResidencyBadge residency =
      console::util::residency_badge(model.owner_is_eu, model.jurisdiction);
  return html::div()
      .cls("chat-mp-card-meta")
      .child(
          html::span().cls("chat-mp-ctx").text(format_token_count(model.context_tokens)),
          html::span()
              .cls("chat-mp-price")
              .text(std::string(texts.price_in) + " " + price_text(model.input_eur_per_mtok)),
          html::span().cls("chat-mp-price").text(std::string(texts.price_out) + " " + output_price),
          html::div().cls("chat-mp-caps").children(capability_icons(model, texts)),
          html::div()
              .cls("chat-mp-res")
              .child(console::Flag{model.country, "fi-inline"},
                     html::span().cls("tag " + std::string(residency.tone)).text(residency.label)));
}

Node model_card(const ModelCardsInput& input, const api::ModelView& model) {
  std::string id = api::model_id(model);
  // A card is marked active only when its id equals input.selected exactly.
  auto card = html::button()
                  .cls(id == input.selected ? "chat-mp-card active" : "chat-mp-card")
                  .attr("type", "button")
                  .on_click([on_select = input.on_select, open = input.open, id] {
                    on_select(id);
                    open.set(false);
                  });
  card.child(html::div()
                 .cls("chat-mp-card-h")
                 .child(html::span().cls("chat-mp-card-id").text(id), card_gate(input, id)));
  if (auto description = model_description(id)) {
    card.child(html::p().cls("chat-mp-card-desc").text(std::string(*description)));
  }
  card.child(card_meta(model, input.texts));
  // The key lets the framework match cards across renders. Two models with the same id would get
  // the same key.
  return framework::keyed(id, card);
}

} // namespace

// Both lists must allow the model; each list is skipped only when it is empty.
bool model_policy_eligible(const api::PolicyView& policy, const api::ModelView& model) {
  return list_allows(policy.allowed_jurisdictions, model.jurisdiction) &&
         list_allows(policy.allowed_providers, model.provider);
}

std::optional<bool> model_eligibility(const std::optional<api::PolicyView>& policy,
                                      const std::vector<api::ModelView>& models,
                                      std::string_view id) {
  // nullopt means "no mark" (no policy, or id not found), which callers keep apart from false,
  // meaning blocked by the policy.
  if (!policy) {
    return std::nullopt;
  }
  auto found = std::find_if(models.begin(), models.end(),
                            [&](const api::ModelView& m) { return api::model_id(m) == id; });
  if (found == models.end()) {
    return std::nullopt;
  }
  return model_policy_eligible(*policy, *found);
}

Node policy_gate_mark(bool eligible, const i18n::ChatTexts& texts) {
  return html::span()
      .cls(eligible ? "chat-mp-gate ok" : "chat-mp-gate no")
      .attr("title", std::string(eligible ? texts.policy_eligible : texts.residency_blocked));
}

// Worked values: nullopt gives "n/a", 999 gives "999", 128000 gives "128k", 1000000 gives "1.0M".
std::string format_token_count(std::optional<std::uint64_t> count) {
  if (!count) {
    return "n/a";
  }
  constexpr std::uint64_t kMillion = 1'000'000;
  constexpr std::uint64_t kThousand = 1'000;
  // At most 999,999 reaches the "k" branch, so the output never reads "1000k".
  if (*count >= kMillion) {
    // printf rounds the exact binary value, so an exact half goes to the even digit.
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%.1fM",
                  static_cast<double>(*count) / static_cast<double>(kMillion));
    // Even the largest uint64 divided by a million prints as 17 characters, well inside the
    // 32-byte buffer.
    return text.data();
  }
  if (*count >= kThousand) {
    // Integer division truncates: 1999 gives "1k", not "2k".
    return std::to_string(*count / kThousand) + "k";
  }
  return std::to_string(*count);
}

// A linear scan over the fixed table. An id not listed gets no description paragraph on its card.
std::optional<std::string_view> model_description(std::string_view id) {
  for (const auto& [known, description] : kDescriptions) {
    if (known == id) {
      return description;
    }
  }
  return std::nullopt;
}

// Only the exact values "thinking" and "vision" get their own glyph; any other cap string draws
// the tools glyph. The label serves as both title and aria-label.
Node CapIcon::render() const {
  auto icon = svg::svg()
                  .attr("viewBox", "0 0 24 24")
                  .attr("fill", "none")
                  .attr("stroke", "currentColor")
                  .attr("stroke-width", "1.8");
  if (cap == "thinking") {
    icon.child(svg::path()
                   .attr("d", "M12 3l1.9 5.1L19 10l-5.1 1.9L12 17l-1.9-5.1L5 10l5.1-1.9L12 3z")
                   .attr("stroke-linejoin", "round"));
  } else if (cap == "vision") {
    icon.child(svg::path().attr("d", "M2 12s3.5-6.5 10-6.5S22 12 22 12s-3.5 6.5-10 6.5S2 12 2 12z"),
               svg::circle().attr("cx", "12").attr("cy", "12").attr("r", "2.6"));
  } else {
    icon.child(
        svg::path()
            .attr("d",
                  "M14.5 6.5a4.5 4.5 0 00-6 6L3 18l3 3 5.5-5.5a4.5 4.5 0 006-6l-3 3-2.5-2.5 3-3z")
            .attr("stroke-linejoin", "round"));
  }
  return html::span().cls("capi").attr("title", label).attr("aria-label", label).child(icon);
}

// Cards follow the order of input.visible. Each pointer is dereferenced, so it must be non-null
// and still point into live models.
std::vector<Node> build_model_cards(const ModelCardsInput& input) {
  std::vector<Node> cards;
  cards.reserve(input.visible.size());
  for (const api::ModelView* model : input.visible) {
    cards.push_back(model_card(input, *model));
  }
  return cards;
}

} // namespace ui::chat::model_picker
