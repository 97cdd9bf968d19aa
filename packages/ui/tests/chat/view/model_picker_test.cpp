// The model picker and its cards: eligibility, context sizes, search and provider chips, what a
// card shows, and choosing a model.

#include "framework/framework.hpp"
#include "framework/host/headless/test_app.hpp"
#include "ui/chat/model_picker/model_cards.hpp"
#include "ui/chat/model_picker/model_picker.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace ui::chat::model_picker;
using framework::Node;
using framework::headless::NodeRef;
using framework::headless::TestApp;

// Fills only the fields that eligibility, filtering and the cards read. The defaults are an EU
// jurisdiction and an EU owner, so each case passes only what it varies.
api::ModelView model(std::string provider, std::string name, std::string jurisdiction = "EU",
                     bool owner_is_eu = true) {
  api::ModelView view;
  view.provider = std::move(provider);
  view.model = std::move(name);
  view.jurisdiction = std::move(jurisdiction);
  view.owner_is_eu = owner_is_eu;
  return view;
}

// With no providers given, the provider list stays empty. The eligibility cases show that an empty
// list on either axis puts no limit on that axis.
api::PolicyView policy(std::vector<std::string> jurisdictions,
                       std::vector<std::string> providers = {}) {
  api::PolicyView view;
  view.allowed_jurisdictions = std::move(jurisdictions);
  view.allowed_providers = std::move(providers);
  return view;
}

// Collects each node's text in the order given, so a whole row of labels is compared in one
// assertion.
std::vector<std::string> texts_of(const std::vector<NodeRef>& nodes) {
  std::vector<std::string> texts;
  for (const auto& node : nodes) {
    texts.push_back(node.text());
  }
  return texts;
}

TEST(ModelCards, FormatTokenCounts) {
  struct Case {
    std::optional<std::uint64_t> count;
    std::string text;
  };
  // Below 1000 the count is shown as is. Thousands are cut rather than rounded: 1999 gives "1k"
  // and 999999 gives "999k". Millions carry one decimal, with 1250000 giving "1.2M" and 1350000
  // giving "1.4M". An absent count reads "n/a".
  const Case cases[] = {{std::nullopt, "n/a"}, {0, "0"},          {512, "512"},
                        {999, "999"},          {1000, "1k"},      {1999, "1k"},
                        {128000, "128k"},      {999999, "999k"},  {1000000, "1.0M"},
                        {1250000, "1.2M"},     {1350000, "1.4M"}, {2500000, "2.5M"}};
  for (const auto& c : cases) {
    // value_or(0) lets the absent case still print a label for the failure message.
    EXPECT_EQ(format_token_count(c.count), c.text) << c.count.value_or(0);
  }
}

TEST(ModelCards, EligibilityComparesIgnoringAsciiCaseOnly) {
  struct Case {
    api::PolicyView policy;
    api::ModelView model;
    bool eligible;
  };
  // Jurisdictions and providers match across ASCII case only: "EU" matches "eu", but "ÉU" does not
  // match "éu". A leading space is not trimmed. When a provider list is set, it still excludes a
  // model whose jurisdiction matches, as the scaleway row shows.
  const Case cases[] = {
      {policy({}), model("openai", "gpt", "US", false), true},
      {policy({"EU"}), model("mistral", "m", "eu"), true},
      {policy({"EU"}), model("openai", "gpt", "us", false), false},
      {policy({" EU"}), model("mistral", "m", "EU"), false},
      {policy({}, {"Mistral"}), model("mistral", "m"), true},
      {policy({"eu"}, {"scaleway"}), model("mistral", "m", "EU"), false},
      {policy({"\u00C9U"}), model("x", "m", "\u00E9u"), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(model_policy_eligible(c.policy, c.model), c.eligible)
        << c.model.provider << " " << c.model.jurisdiction;
  }
}

TEST(ModelPicker, FiltersByProviderChipAndSearch) {
  const std::vector<api::ModelView> models = {model("mistral", "mistral-small-latest"),
                                              model("azure", "gpt-4o", "EU", false),
                                              model("scaleway", "llama-3.3-70b")};
  struct Case {
    std::string filter;
    std::string query;
    std::vector<std::string> ids;
  };
  // The chip must equal the provider exactly, so "All" and an unknown provider keep nothing. The
  // query matches inside the full id, so "l/m" spans the provider/name slash, and it also matches
  // a provider's display name. A chip and a query narrow together.
  const Case cases[] = {
      {"all", "", {"mistral/mistral-small-latest", "azure/gpt-4o", "scaleway/llama-3.3-70b"}},
      {"all", "openai", {"azure/gpt-4o"}}, // the display name "Azure OpenAI"
      {"all", "l/m", {"mistral/mistral-small-latest"}},
      {"all", "llama", {"scaleway/llama-3.3-70b"}},
      {"mistral", "", {"mistral/mistral-small-latest"}},
      {"mistral", "llama", {}},
      {"All", "", {}},
      {"gone", "", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> ids;
    // filter_models returns pointers into `models`, so the vector must outlive this loop.
    for (const auto* kept : filter_models(models, c.filter, c.query)) {
      ids.push_back(api::model_id(*kept));
    }
    EXPECT_EQ(ids, c.ids) << c.filter << " " << c.query;
  }
  // Repeats collapse, case variants stay apart, and the order is byte order: "Mistral" comes
  // before "mistral", which comes before "scaleway".
  EXPECT_EQ(distinct_providers({model("scaleway", "a"), model("mistral", "b"),
                                model("mistral", "c"), model("Mistral", "d")}),
            (std::vector<std::string>{"Mistral", "mistral", "scaleway"}));
}

TEST(ModelCards, ShowPricesContextCapabilitiesAndResidency) {
  auto small = model("mistral", "mistral-small-latest");
  small.input_eur_per_mtok = 0.4;
  small.output_eur_per_mtok = 2;
  small.context_tokens = 128000;
  small.country = "FR";
  small.supports_reasoning = true;
  small.supports_tools = true;
  small.supports_vision = false;
  auto embed = model("mistral", "mistral-embed");
  embed.kind = "embedding";
  embed.input_eur_per_mtok = 0.005;
  embed.output_eur_per_mtok = 3;
  // gpt leaves the output price and context unset. Together with embed's embedding kind, this
  // covers both ways an output price goes unshown.
  auto gpt = model("openai", "gpt-5.1", "us", false);
  gpt.input_eur_per_mtok = 1234.5;
  gpt.supports_vision = true;
  // Same model name as the selected card but with a capitalized provider, so its id differs from
  // the one the descriptions are keyed by.
  auto cased = model("OpenAI", "gpt-5.1", "EU", false);
  std::vector<api::ModelView> models = {small, embed, gpt, cased};

  std::vector<std::string> chosen;
  // Renders build_model_cards directly, with the open flag's value shown in the root class, so the
  // test can see that a choice closes the list.
  struct Cards {
    // Pointers into the test's own vectors: the cards read the models and append each chosen id.
    // Both vectors must outlive every TestApp built from this component.
    std::vector<api::ModelView>* models;
    std::vector<std::string>* chosen;
    std::optional<api::PolicyView> policy;
    Node render() const {
      auto open = framework::use_signal(true);
      auto on_select = framework::use_callback<void(std::string)>(
          [chosen = chosen](std::string id) { chosen->push_back(std::move(id)); });
      // All four models are passed as visible, so every card renders; narrowing is tested
      // elsewhere.
      std::vector<const api::ModelView*> visible;
      for (const auto& m : *models) {
        visible.push_back(&m);
      }
      // Equal to gpt's id only, which makes card 2 the one marked active.
      const std::string selected = "openai/gpt-5.1";
      return framework::html::div()
          .cls(open.get() ? "open" : "closed")
          .children(build_model_cards({.visible = visible,
                                       .selected = selected,
                                       .policy = policy,
                                       .models = *models,
                                       .texts = ui::i18n::chat_texts(ui::i18n::Lang::En),
                                       .on_select = on_select,
                                       .open = open}));
    }
  };
  TestApp app(Node(Cards{&models, &chosen, policy({"EU"})}));
  auto cards = app.find_all_by_class("chat-mp-card");
  ASSERT_EQ(cards.size(), 4U);
  EXPECT_EQ(cards[0].attr("class"), "chat-mp-card");
  EXPECT_EQ(cards[2].attr("class"), "chat-mp-card active");
  EXPECT_EQ(cards[0].attr("type"), "button");
  EXPECT_EQ(cards[0].find_by_class("chat-mp-card-id")->text(), "mistral/mistral-small-latest");
  EXPECT_EQ(cards[0].find_by_class("chat-mp-card-desc")->text(),
            "Fast EU model for everyday chat and tool use. Reliable default for agentic turns.");
  EXPECT_FALSE(cards[1].find_by_class("chat-mp-card-desc").has_value());
  EXPECT_TRUE(cards[2].find_by_class("chat-mp-card-desc").has_value());
  EXPECT_FALSE(cards[3].find_by_class("chat-mp-card-desc").has_value()); // "OpenAI/..." differs

  // Ordinary prices show two decimals and sub-cent prices four (0.005 gives "€0.0050"). Thousands
  // take a comma, so 1234.5 gives "€1,234.50". An embedding model shows "-" as its output price
  // even though one is set, while an unset output price shows "n/a".
  EXPECT_EQ(texts_of(cards[0].find_all_by_class("chat-mp-price")),
            (std::vector<std::string>{"In €0.40", "Out €2.00"}));
  EXPECT_EQ(texts_of(cards[1].find_all_by_class("chat-mp-price")),
            (std::vector<std::string>{"In €0.0050", "Out -"}));
  EXPECT_EQ(texts_of(cards[2].find_all_by_class("chat-mp-price")),
            (std::vector<std::string>{"In €1,234.50", "Out n/a"}));
  EXPECT_EQ(cards[0].find_by_class("chat-mp-ctx")->text(), "128k");
  EXPECT_EQ(cards[1].find_by_class("chat-mp-ctx")->text(), "n/a");

  // Collects each capability icon's aria-label, checking along the way that its title carries the
  // same text.
  auto labels = [](const NodeRef& card) {
    std::vector<std::string> found;
    for (const auto& icon : card.find_all_by_class("capi")) {
      found.push_back(icon.attr("aria-label").value_or(""));
      EXPECT_EQ(icon.attr("title"), icon.attr("aria-label"));
    }
    return found;
  };
  // Icons follow the order Reasoning, Tools, Vision and appear only for flags set to true; the
  // embedding model shows none.
  EXPECT_EQ(labels(cards[0]), (std::vector<std::string>{"Reasoning", "Tools"}));
  EXPECT_EQ(labels(cards[1]), std::vector<std::string>{});
  EXPECT_EQ(labels(cards[2]), std::vector<std::string>{"Vision"});
  EXPECT_EQ(cards[2].find_by_class("capi")->find_all_by_tag("circle").size(), 1U);

  // Returns the flag's class and aria-label, then the tag's class and text, from the first two
  // children of the residency block.
  auto residency = [](const NodeRef& card) {
    auto res = card.find_by_class("chat-mp-res")->children();
    return std::vector<std::string>{res[0].attr("class").value_or(""),
                                    res[0].attr("aria-label").value_or(""),
                                    res[1].attr("class").value_or(""), res[1].text()};
  };
  // A country of "FR" gives "FR flag", and an EU jurisdiction with an EU owner gives the canal "EU
  // sovereign" tag. Without a country the flag reads "Unspecified region", and a non-EU
  // jurisdiction gets the oxide tag with the jurisdiction as given. An EU jurisdiction with a
  // non-EU owner reads "EU-region · US-owned".
  EXPECT_EQ(residency(cards[0]), (std::vector<std::string>{"flag-svg fi-inline", "FR flag",
                                                           "tag t-canal", "EU sovereign"}));
  EXPECT_EQ(residency(cards[2]),
            (std::vector<std::string>{"flag-svg fi-inline", "Unspecified region", "tag t-oxide",
                                      "non-EU \u00B7 us"}));
  EXPECT_EQ(residency(cards[3])[3], "EU-region \u00B7 US-owned");

  // Eligible and blocked models both carry their mark, and both can be chosen.
  EXPECT_EQ(cards[0].find_by_class("chat-mp-gate")->attr("class"), "chat-mp-gate ok");
  EXPECT_EQ(cards[0].find_by_class("chat-mp-gate")->attr("title"), "Eligible under your policy");
  auto blocked = cards[2].find_by_class("chat-mp-gate");
  EXPECT_EQ(blocked->attr("class"), "chat-mp-gate no");
  EXPECT_EQ(blocked->attr("title"), "Blocked by residency policy");
  // Clicking the blocked card still reports its id and, per the next check, flips the open flag so
  // the root class reads "closed".
  app.click(cards[2]);
  EXPECT_EQ(chosen, std::vector<std::string>{"openai/gpt-5.1"});
  EXPECT_EQ(app.find_by_class("closed").has_value(), true);

  // With no policy, no card carries a gate mark at all.
  TestApp without_policy(Node(Cards{&models, &chosen, std::nullopt}));
  EXPECT_FALSE(without_policy.find_by_class("chat-mp-gate").has_value());
}

// The picker as the composer holds it: the selected id in a signal that `on_select` writes.
struct PickerHarness {
  std::vector<api::ModelView> models;
  std::optional<api::PolicyView> policy;
  std::vector<std::string>* chosen;
  // The selection starts on a model the fixture's list contains. on_select records each id and
  // stores it in the signal, which is how the trigger comes to show the new choice.
  Node render() const {
    auto selected = framework::use_signal(std::string("mistral/mistral-large-latest"));
    auto on_select =
        framework::use_callback<void(std::string)>([selected, chosen = chosen](std::string id) {
          chosen->push_back(id);
          selected.set(std::move(id));
        });
    // compact adds "compact" to the root class; the first test shows the trigger's aria-label
    // still reads "Model" with an empty label.
    return ChatModelPicker{.selected = selected.get(),
                           .models = models,
                           .label = "",
                           .policy = policy,
                           .on_select = on_select,
                           .compact = true};
  }
};

class ModelPickerTest : public ::testing::Test {
protected:
  // The same model name appears under two providers, and one US model stands blocked under an
  // EU-only policy.
  std::vector<api::ModelView> models = {
      model("scaleway", "mistral-small-latest"), model("mistral", "mistral-large-latest"),
      model("mistral", "mistral-small-latest"), model("openai", "gpt-5.1", "US", false)};
  std::vector<std::string> chosen;

  std::vector<std::string> card_ids(TestApp& app) {
    return texts_of(app.find_all_by_class("chat-mp-card-id"));
  }
  // The trigger toggles the list, so calling this twice closes and reopens it.
  void open(TestApp& app) { app.click(*app.find_by_class("chat-mp-trigger")); }
};

TEST_F(ModelPickerTest, TheTriggerShowsTheSelectedIdAndItsMark) {
  TestApp app(Node(PickerHarness{models, policy({"EU"}), &chosen}));
  EXPECT_EQ(app.find_by_class("chat-mp")->attr("class"), "chat-mp compact");
  auto trigger = app.find_by_class("chat-mp-trigger");
  EXPECT_EQ(trigger->attr("aria-label"), "Model");
  EXPECT_EQ(trigger->attr("aria-expanded"), "false");
  EXPECT_EQ(app.find_by_class("chat-mp-trigger-label")->text(), "mistral/mistral-large-latest");
  EXPECT_EQ(trigger->find_by_class("chat-mp-gate")->attr("class"), "chat-mp-gate ok");
  EXPECT_TRUE(trigger->find_by_class("chat-mp-chev")->is_svg());
  EXPECT_FALSE(app.find_by_class("chat-mp-pop").has_value());

  // No policy, or an id no model has: no mark.
  TestApp unmarked(Node(PickerHarness{models, std::nullopt, &chosen}));
  EXPECT_FALSE(unmarked.find_by_class("chat-mp-gate").has_value());
  // With no models, the selected id matches nothing, so there is no mark; opened, it shows neither
  // provider chips nor cards, only the empty message.
  TestApp unknown(Node(PickerHarness{{}, policy({}), &chosen}));
  EXPECT_FALSE(unknown.find_by_class("chat-mp-gate").has_value());
  open(unknown);
  EXPECT_FALSE(unknown.find_by_class("chat-mp-provs").has_value());
  EXPECT_EQ(unknown.find_by_class("chat-mp-empty")->text(), "No models match.");
}

TEST_F(ModelPickerTest, SearchAndChipsNarrowTheCardsAndSurviveClosing) {
  TestApp app(Node(PickerHarness{models, policy({"EU"}), &chosen}));
  open(app);
  EXPECT_EQ(app.find_by_class("chat-mp-trigger")->attr("aria-expanded"), "true");
  auto search = app.find_by_class("chat-mp-search");
  EXPECT_EQ(search->attr("placeholder"), "Search models…");
  EXPECT_EQ(search->attr("type"), "search");
  EXPECT_EQ(texts_of(app.find_all_by_class("chat-mp-prov")),
            (std::vector<std::string>{"All", "Mistral", "OpenAI", "Scaleway"}));
  EXPECT_EQ(app.find_by_class("chat-mp-prov")->attr("class"), "chat-mp-prov on");
  EXPECT_EQ(card_ids(app).size(), 4U);

  // The query is trimmed and compared across case, so "  SMALL " keeps both small models, while
  // the field keeps the raw text.
  app.input(*search, "  SMALL ");
  EXPECT_EQ(card_ids(app), (std::vector<std::string>{"scaleway/mistral-small-latest",
                                                     "mistral/mistral-small-latest"}));
  // Card ids are lower case, so this text search hits the Mistral chip and not a card.
  app.click(*app.find_by_text("Mistral"));
  EXPECT_EQ(card_ids(app), std::vector<std::string>{"mistral/mistral-small-latest"});
  EXPECT_EQ(app.find_by_text("Mistral")->attr("class"), "chat-mp-prov on");

  // Closed and opened again: the same search, chip and cards.
  open(app);
  // Closing removes the popover from the tree, yet the search text and the chip are kept for the
  // next opening.
  EXPECT_FALSE(app.find_by_class("chat-mp-pop").has_value());
  open(app);
  EXPECT_EQ(app.find_by_class("chat-mp-search")->value(), "  SMALL ");
  EXPECT_EQ(card_ids(app), std::vector<std::string>{"mistral/mistral-small-latest"});

  app.input(*app.find_by_class("chat-mp-search"), "nothing");
  EXPECT_EQ(app.find_by_class("chat-mp-empty")->text(), "No models match.");
  // "All" lifts only the chip; the query still applies and keeps matching nothing.
  app.click(*app.find_by_text("All"));
  EXPECT_EQ(app.find_by_class("chat-mp-empty")->text(), "No models match.");
}

TEST_F(ModelPickerTest, ChoosingACardReportsItsIdAndCloses) {
  TestApp app(Node(PickerHarness{models, policy({"EU"}), &chosen}));
  open(app);
  // The blocked model can be chosen like any other; its mark follows it to the trigger.
  app.click(*app.find_by_text("openai/gpt-5.1")->parent()->parent());
  EXPECT_EQ(chosen, std::vector<std::string>{"openai/gpt-5.1"});
  EXPECT_FALSE(app.find_by_class("chat-mp-pop").has_value());
  EXPECT_EQ(app.find_by_class("chat-mp-trigger-label")->text(), "openai/gpt-5.1");
  EXPECT_EQ(app.find_by_class("chat-mp-trigger")->find_by_class("chat-mp-gate")->attr("class"),
            "chat-mp-gate no");

  // The trigger's mark stands even when the search hides the selected card; choosing the
  // selected card again reports it again.
  open(app);
  // The search hides the selected card, but the trigger's mark still follows the selected model.
  app.input(*app.find_by_class("chat-mp-search"), "scaleway");
  EXPECT_EQ(app.find_by_class("chat-mp-trigger")->find_by_class("chat-mp-gate")->attr("class"),
            "chat-mp-gate no");
  app.input(*app.find_by_class("chat-mp-search"), "");
  auto active = app.find_by_class("active");
  ASSERT_TRUE(active.has_value());
  // Clearing the search brings back the active card; choosing it again is reported again rather
  // than ignored.
  app.click(*active);
  EXPECT_EQ(chosen, (std::vector<std::string>{"openai/gpt-5.1", "openai/gpt-5.1"}));
}

} // namespace
