/*
 * Checks that element event handlers receive their event's data, that events bubble from a field
 * to its ancestors, and that a declared rule decides whether a key's default action is prevented.
 * Each test mounts a component in the headless TestApp, finds elements by tag and fires events
 * through the app. Handlers append formatted lines to a Log, and the test compares the order of
 * those lines with the expected sequence. The app's event calls return a boolean, which the tests
 * compare with whether the default was prevented. Components hold a raw Log pointer, so the Log
 * must outlive the app.
 */
#include "framework/framework.hpp"
#include "framework/host/headless/test_app.hpp"

#include <gtest/gtest.h>

namespace {

using namespace framework;
using framework::headless::TestApp;

struct Log {
  std::vector<std::string> lines;
};

// Renders a form around a textarea with handlers for seven event kinds. Each handler records its
// name followed by the event's value, key and flags, so one Log line shows both which handler ran
// and what data it carried.
struct Form {
  Log* log;
  bool operator==(const Form&) const = default;
  Node render() const {
    auto note = [log = log](std::string what) {
      return [log, what](const EventData& e) {
        // For example, a keydown of "a" with shift gives "keydown:a+shift", while an event with no
        // value or key leaves only the name and colon, as in "focusin:".
        log->lines.push_back(what + ":" + e.value + e.key + (e.shift_key ? "+shift" : "") +
                             (e.is_composing ? "+ime" : ""));
      };
    };
    return html::form()
        .on_submit(note("submit"))
        .on_click(note("form-click"))
        .child(html::textarea()
                   .on_keydown(note("keydown"),
                               PreventDefault::on_keys({"Enter"}, PreventDefault::Shift::NotHeld))
                   .on_input(note("input"))
                   .on_change(note("change"))
                   .on_focusin(note("focusin"))
                   .on_focusout(note("focusout"))
                   .on_mousedown(note("mousedown"))
                   .on_click(note("click")));
  }
};

TEST(Events, CarryTheirDataAndBubble) {
  Log log;
  TestApp app(Form{&log});
  auto area = *app.find_by_tag("textarea");
  app.input(area, "hi");
  app.change(area, "hi!");
  app.keydown(area, "a", true);
  app.focusin(area);
  app.focusout(area);
  app.mousedown(area);
  app.click(area);
  app.submit(*app.find_by_tag("form"));
  // The textarea click logs "click:" before "form-click:": the field's own handler runs first,
  // then the event bubbles to the form.
  EXPECT_EQ(log.lines, (std::vector<std::string>{"input:hi", "change:hi!", "keydown:a+shift",
                                                 "focusin:", "focusout:", "mousedown:", "click:",
                                                 "form-click:", "submit:"}));
  // The element holds the last value sent, "hi!" from the change, not the earlier "hi" from the
  // input.
  EXPECT_EQ(area.value(), "hi!");
}

TEST(Events, PreventDefaultIsDecidedByTheDeclaredRule) {
  struct Case {
    std::string key;
    bool shift;
    bool composing;
    bool prevented;
  };
  const Case cases[] = {
      {"Enter", false, false, true},
      {"Enter", true, false, false}, // Shift+Enter keeps its line break
      {"Enter", false, true, false}, // never while composing
      {"a", false, false, false},
  };
  Log log;
  TestApp app(Form{&log});
  auto area = *app.find_by_tag("textarea");
  for (const auto& c : cases) {
    EXPECT_EQ(app.keydown(area, c.key, c.shift, c.composing), c.prevented)
        << c.key << c.shift << c.composing;
  }
  // A submit counts as prevented here although no rule was declared for it, while a click with no
  // rule does not.
  EXPECT_TRUE(app.submit(*app.find_by_tag("form")));
  EXPECT_FALSE(app.click(area));
  // With Shift::Held the same Enter rule flips and prevents Enter with shift. This is checked on
  // the rule directly, without an app.
  EXPECT_EQ(PreventDefault::on_keys({"Enter"}, PreventDefault::Shift::Held)
                .prevents({.key = "Enter", .shift_key = true}),
            true);
}

// A field that only cares about Enter: the other keys keep their default and never reach the
// program, while an ancestor listening without the option still hears every key.
struct EnterOnlyField {
  Log* log;
  bool operator==(const EnterOnlyField&) const = default;
  Node render() const {
    auto note = [log = log](std::string what) {
      return [log, what](const EventData& e) { log->lines.push_back(what + ":" + e.key); };
    };
    return html::div()
        .on_keydown(note("outer"))
        .child(html::textarea().on_keydown(
            note("field"), PreventDefault::on_keys({"Enter"}, PreventDefault::Shift::NotHeld)
                               .reporting_prevented_only()));
  }
};

// With reporting_prevented_only, the field's handler sees only the keys its rule prevents. The
// outer div hears every key, and always after the field, as the event bubbles outward.
TEST(Events, AKeyRuleCanReportOnlyTheKeysItPrevents) {
  struct Case {
    std::string key;
    bool shift;
    bool composing;
    bool prevented; // and reported to the field's handler
  };
  const Case cases[] = {
      {"a", false, false, false},
      {"Enter", true, false, false},
      {"Enter", false, true, false},
      {"Enter", false, false, true},
  };
  Log log;
  TestApp app(EnterOnlyField{&log});
  auto area = *app.find_by_tag("textarea");
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    EXPECT_EQ(app.keydown(area, c.key, c.shift, c.composing), c.prevented) << c.key << c.shift;
    if (c.prevented)
      expected.push_back("field:" + c.key);
    expected.push_back("outer:" + c.key);
  }
  EXPECT_EQ(log.lines, expected);
  // Applied to the always() rule, reporting_prevented_only leaves prevented_only unset.
  EXPECT_FALSE(PreventDefault::always().reporting_prevented_only().prevented_only);
}

} // namespace
