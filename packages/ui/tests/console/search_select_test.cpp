// The searchable select on the headless host: what it shows closed and open, filtering, the keys,
// picking with the mouse, the language's default texts, and each instance's id.

#include "framework/framework.hpp"
#include "framework/host/headless/test_app.hpp"
#include "ui/console/search_select.hpp"
#include "ui/i18n/hooks.hpp"

#include <gtest/gtest.h>
#include <memory>

namespace ui::console::search_select {
namespace {

using framework::Node;
using framework::headless::NodeRef;
using framework::headless::TestApp;
namespace html = framework::html;

// English is marked ok and Dutch not ok with a detail. The other four keep the default, which the
// status-dot test shows as no dot.
std::vector<SelectOption> languages() {
  SelectOption dutch = SelectOption::make("nl", "Nederlands");
  dutch.ok = false;
  dutch.detail = "not yet reviewed";
  SelectOption english = SelectOption::make("en", "English");
  english.ok = true;
  return {english,
          SelectOption::make("fr", "Français"),
          SelectOption::make("de", "Deutsch"),
          SelectOption::make("pl", "Polski"),
          dutch,
          SelectOption::make("xx", "Plain text")};
}

// Owns the selected value as the language selector does: a pick becomes the new value.
struct Owner {
  std::string initial;
  std::shared_ptr<std::vector<std::string>> picks;
  // Copied into each render, with value and onchange filled in from this owner's own state.
  SearchSelect props; // everything but value and onchange
  std::string lang_code = "en";
  bool operator==(const Owner&) const = default;
  Node render() const {
    const auto lang = i18n::use_lang_provider();
    // The hook body runs on the first render only, setting the provider's language before the
    // select reads its default texts.
    framework::use_hook([&] {
      i18n::set_lang_from_code(lang, lang_code);
      return 0;
    });
    const auto value = framework::use_signal(initial);
    auto onchange = framework::use_callback<void(std::string)>(
        [value, picks = picks](const std::string& picked) {
          picks->push_back(picked);
          value.set(picked);
        });
    SearchSelect select = props;
    select.value = value.get();
    select.onchange = onchange;
    return html::div().child(select);
  }
};

class SearchSelectTest : public ::testing::Test {
protected:
  // Empty options and placeholder get defaults. A value outside the options, such as "zz", leaves
  // nothing selected.
  TestApp mount(const std::string& value, SearchSelect props = {}, const std::string& lang = "en") {
    if (props.options.empty()) {
      props.options = languages();
    }
    if (props.placeholder.empty()) {
      props.placeholder = "Language";
    }
    return TestApp(Owner{value, picks, std::move(props), lang});
  }

  static NodeRef input(TestApp& app) { return *app.find_by_tag("input"); }
  static std::vector<std::string> rows(TestApp& app) {
    std::vector<std::string> labels;
    for (const NodeRef& label : app.find_all_by_class("combo-lbl")) {
      labels.push_back(label.text());
    }
    return labels;
  }
  // Rows are the only buttons, so button order is row order in the list as shown.
  static std::string row_class(TestApp& app, std::size_t index) {
    return *app.find_all_by_tag("button").at(index).attr("class");
  }

  // Shared with each Owner so picks made inside the app are visible to the test.
  std::shared_ptr<std::vector<std::string>> picks = std::make_shared<std::vector<std::string>>();
};

TEST_F(SearchSelectTest, ClosedItShowsTheSelectedLabelOrThePlaceholder) {
  TestApp app = mount("fr");
  EXPECT_EQ(input(app).value(), "Français");
  EXPECT_EQ(input(app).attr("placeholder"), "Language");
  EXPECT_EQ(input(app).attr("aria-expanded"), "false");
  EXPECT_EQ(input(app).attr("class"), "cinput combo-trig");
  EXPECT_FALSE(app.find_by_class("combo-list"));

  // "zz" matches no option, so the closed input is empty and only the placeholder shows.
  TestApp none = mount("zz");
  EXPECT_EQ(input(none).value(), "");
  EXPECT_EQ(input(none).attr("placeholder"), "Language");
}

TEST_F(SearchSelectTest, OpeningEmptiesTheSearchAndHighlightsTheFirstRow) {
  TestApp app = mount("en");
  app.focusin(input(app));
  EXPECT_EQ(input(app).value(), "");
  EXPECT_EQ(input(app).attr("placeholder"), "Search…");
  EXPECT_EQ(input(app).attr("aria-expanded"), "true");
  EXPECT_EQ(app.find_by_class("combo-list")->attr("role"), "listbox");
  EXPECT_EQ(rows(app).size(), 6u);
  // The selected row says so even while it is the highlighted one.
  EXPECT_EQ(row_class(app, 0), "combo-opt on");
  EXPECT_EQ(app.find_all_by_tag("button")[0].attr("aria-selected"), "true");
  EXPECT_EQ(row_class(app, 1), "combo-opt");
  app.keydown(input(app), "ArrowDown");
  EXPECT_EQ(row_class(app, 0), "combo-opt on");
  EXPECT_EQ(row_class(app, 1), "combo-opt hl");

  // The status dots: "ok", "no", or none, with the detail as the title.
  EXPECT_EQ(app.find_by_class("combo-dot")->attr("class"), "combo-dot ok");
  EXPECT_EQ(app.find_by_class("no")->attr("title"), "not yet reviewed");
  EXPECT_EQ(app.find_all_by_class("combo-dot").size(), 2u);

  // A click while open changes nothing; focus leaving closes at once and keeps the query.
  app.input(input(app), "de");
  app.click(input(app));
  EXPECT_EQ(input(app).value(), "de");
  app.focusout(input(app));
  EXPECT_FALSE(app.find_by_class("combo-list"));
  EXPECT_EQ(input(app).value(), "English");
  // A click on the closed input reopens it with an empty search and the full list of six rows.
  app.click(input(app));
  EXPECT_EQ(input(app).value(), "");
  EXPECT_EQ(rows(app).size(), 6u);
}

TEST_F(SearchSelectTest, FiltersOnLabelThenValueIgnoringCase) {
  struct Case {
    std::string query;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {"ANÇ", {"Français"}}, // a middle piece, in any case
      {"e", {"English", "Deutsch", "Nederlands", "Plain text"}},
      {"pl", {"Polski", "Plain text"}}, // "Polski" by its value only
      {"XX", {"Plain text"}},
      {" ", {"Plain text"}}, // blanks are a query too
      {"", {"English", "Français", "Deutsch", "Polski", "Nederlands", "Plain text"}},
      {"qq", {}},
  };
  TestApp app = mount("en");
  app.focusin(input(app));
  for (const Case& c : cases) {
    app.input(input(app), c.query);
    EXPECT_EQ(rows(app), c.shown) << "query: '" << c.query << "'";
  }
  // The last case, "qq", shows no rows, so the empty text is what remains.
  EXPECT_EQ(app.find_by_class("combo-empty")->text(), "No matches.");
}

TEST_F(SearchSelectTest, KeysMoveTheHighlightWithinTheListAndEnterPicks) {
  TestApp app = mount("zz"); // nothing selected, so the classes show the highlight alone
  app.focusin(input(app));
  // Returning true means the default is prevented even though the highlight cannot move.
  EXPECT_TRUE(app.keydown(input(app), "ArrowUp")); // already on the first row
  EXPECT_EQ(row_class(app, 0), "combo-opt hl");
  for (int i = 0; i < 10; ++i) {
    EXPECT_TRUE(app.keydown(input(app), "ArrowDown"));
  }
  // Ten downs over six rows stop at index 5.
  EXPECT_EQ(row_class(app, 5), "combo-opt hl"); // stays on the last row
  EXPECT_TRUE(app.keydown(input(app), "ArrowUp"));
  EXPECT_EQ(row_class(app, 4), "combo-opt hl");

  // Typing starts again at the first match.
  app.input(input(app), "e");
  app.keydown(input(app), "ArrowDown");
  // "e" shows English, Deutsch, Nederlands and Plain text. The highlight restarts at 0, so one
  // down lands on Deutsch.
  EXPECT_EQ(row_class(app, 1), "combo-opt hl");
  EXPECT_TRUE(app.keydown(input(app), "Enter"));
  EXPECT_EQ(*picks, std::vector<std::string>{"de"});
  EXPECT_FALSE(app.find_by_class("combo-list"));
  EXPECT_EQ(input(app).value(), "Deutsch");
}

// While an input method composes, keys belong to it: nothing moves or is picked.
TEST_F(SearchSelectTest, KeysDuringCompositionDoNothing) {
  TestApp app = mount("zz");
  app.focusin(input(app));
  // Neither key prevents the default. The highlight stays on row 0, nothing is picked and the list
  // stays open.
  EXPECT_FALSE(app.keydown(input(app), "ArrowDown", false, true));
  EXPECT_FALSE(app.keydown(input(app), "Enter", false, true));
  EXPECT_EQ(row_class(app, 0), "combo-opt hl");
  EXPECT_TRUE(picks->empty());
  EXPECT_TRUE(app.find_by_class("combo-list"));
}

TEST_F(SearchSelectTest, EnterWithoutAMatchOnlyPreventsTheDefault) {
  TestApp app = mount("en");
  app.focusin(input(app));
  app.input(input(app), "qq");
  // Enter is swallowed with no row to pick, and the list stays open.
  EXPECT_TRUE(app.keydown(input(app), "Enter"));
  EXPECT_TRUE(picks->empty());
  EXPECT_TRUE(app.find_by_class("combo-list"));
}

TEST_F(SearchSelectTest, EscapeClosesAndALaterEnterPicksTheLastHighlight) {
  TestApp app = mount("en");
  app.focusin(input(app));
  // "sch" leaves Deutsch as the only row, and so as the highlight.
  app.input(input(app), "sch");
  EXPECT_FALSE(app.keydown(input(app), "Escape"));
  EXPECT_FALSE(app.find_by_class("combo-list"));
  // Escape and Tab leave the default alone. Enter while closed still picks the remembered
  // highlight.
  EXPECT_FALSE(app.keydown(input(app), "Tab"));
  EXPECT_TRUE(app.keydown(input(app), "Enter"));
  EXPECT_EQ(*picks, std::vector<std::string>{"de"});
}

TEST_F(SearchSelectTest, AMouseDownOnARowPicksItAndKeepsTheFocus) {
  TestApp app = mount("en");
  app.focusin(input(app));
  // Button 3 is Polski. Preventing the mousedown default keeps the focus in the input while the
  // row is picked.
  EXPECT_TRUE(app.mousedown(app.find_all_by_tag("button").at(3)));
  EXPECT_EQ(*picks, std::vector<std::string>{"pl"});
  EXPECT_FALSE(app.find_by_class("combo-list"));
  EXPECT_EQ(input(app).value(), "Polski");
}

TEST_F(SearchSelectTest, ItsOwnTextsFollowTheLanguageUnlessGiven) {
  TestApp french = mount("en", {}, "fr");
  french.focusin(input(french));
  french.input(input(french), "qq");
  // The default search text serves as both the aria label and the placeholder.
  EXPECT_EQ(input(french).attr("aria-label"), "Rechercher…");
  EXPECT_EQ(input(french).attr("placeholder"), "Rechercher…");
  EXPECT_EQ(french.find_by_class("combo-empty")->text(), "Aucun résultat.");

  SearchSelect given;
  given.search_placeholder = "Find a language";
  given.empty_text = "Nothing.";
  given.aria_label = "UI language";
  TestApp app = mount("en", given, "fr");
  app.focusin(input(app));
  app.input(input(app), "qq");
  EXPECT_EQ(input(app).attr("aria-label"), "UI language");
  EXPECT_EQ(input(app).attr("placeholder"), "Find a language");
  EXPECT_EQ(app.find_by_class("combo-empty")->text(), "Nothing.");
}

TEST_F(SearchSelectTest, PresentationProperties) {
  SearchSelect props;
  props.prov_sel = true;
  props.drop_up = true;
  props.auto_place = true;
  props.disabled = true;
  props.style = "width:12rem";
  TestApp app = mount("en", props);
  // prov_sel puts "prov-sel" in place of "cinput". drop_up adds "up" to the open list, and the
  // style goes on the combo wrapper.
  EXPECT_EQ(input(app).attr("class"), "prov-sel combo-trig");
  EXPECT_TRUE(input(app).has_attr("disabled"));
  EXPECT_EQ(app.find_by_class("combo")->attr("style"), "width:12rem");
  app.focusin(input(app));
  EXPECT_EQ(app.find_by_class("combo-list")->attr("class"), "combo-list up");

  TestApp plain = mount("en");
  EXPECT_FALSE(input(plain).has_attr("disabled"));
}

TEST_F(SearchSelectTest, EachInstanceHasItsOwnLastingId) {
  TestApp first = mount("en");
  TestApp second = mount("en");
  const std::string a = *first.find_by_class("combo")->attr("id");
  const std::string b = *second.find_by_class("combo")->attr("id");
  ASSERT_TRUE(a.starts_with("trelm-combo-"));
  // "trelm-combo-" is 12 characters, so the rest is the counter. The next instance gets the next
  // number.
  EXPECT_EQ(std::stoul(b.substr(12)), std::stoul(a.substr(12)) + 1);
  first.focusin(input(first));
  // Re-rendering on focus keeps the same id.
  EXPECT_EQ(first.find_by_class("combo")->attr("id"), a);
}

TEST(FilterSelectOptions, KeepsTheOrderOfTheOptions) {
  // "n" matches English, Français, Nederlands and Plain text, and they come back in the options'
  // order.
  const auto kept = filter_select_options(languages(), "n");
  std::vector<std::string> values;
  for (const auto& option : kept) {
    values.push_back(option.value);
  }
  EXPECT_EQ(values, (std::vector<std::string>{"en", "fr", "nl", "xx"}));
}

} // namespace
} // namespace ui::console::search_select
