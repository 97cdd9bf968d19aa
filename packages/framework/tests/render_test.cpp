/*
 * Tests the element builder and the component renderer through a headless TestApp, which mounts a
 * root component and lets a test find elements, click, type and run state changes. Static covers
 * attributes, the SVG namespace, boolean attributes, style, escaped text and raw inner markup.
 * Letters covers a controlled input. Parent, Child and Other cover memoised children, callbacks
 * that keep their identity, and remounts when a key or type changes. List covers keyed rows that
 * move instead of being rebuilt.
 */
#include "framework/framework.hpp"
#include "framework/host/headless/test_app.hpp"

#include <gtest/gtest.h>

namespace {

using namespace framework;
using framework::headless::TestApp;

struct Static {
  // Holds one case of each kind: SVG elements nested in HTML, a true and a false boolean
  // attribute, inline style, text that contains tag characters, and a div filled by raw markup.
  Node render() const {
    return html::div().child(
        svg::svg().attr("viewBox", "0 0 26 26").child(svg::path().attr("d", "M4 9.5")),
        html::button()
            .attr("disabled", true)
            .attr("hidden", false)
            .style("color:red")
            .text("<b>x</b>"),
        html::div().cls("md").inner_html("<em>ok</em>"));
  }
};

TEST(Elements, SvgNamespaceBooleansStyleTextAndMarkup) {
  TestApp app(Static{});
  auto svg = app.find_by_tag("svg");
  ASSERT_TRUE(svg);
  EXPECT_TRUE(svg->is_svg());
  EXPECT_TRUE(app.find_by_tag("path")->is_svg());
  EXPECT_EQ(svg->attr("viewBox"), "0 0 26 26");
  auto button = app.find_by_tag("button");
  // A true boolean attribute is present with an empty value; the false one at the next check is
  // left out entirely.
  EXPECT_EQ(button->attr("disabled"), "");
  EXPECT_FALSE(button->has_attr("hidden"));
  EXPECT_EQ(button->attr("style"), "color:red");
  EXPECT_EQ(button->text(), "<b>x</b>"); // a text node, not markup
  // The text was escaped, so no b element was parsed out of it.
  EXPECT_FALSE(app.find_by_tag("b"));
  // Raw markup goes into the page as markup and reads back unchanged.
  EXPECT_EQ(app.find_by_class("md")->inner_html(), "<em>ok</em>");
}

// A controlled input whose handler keeps only letters.
struct Letters {
  Node render() const {
    // The signal keeps its value across renders of this component and starts empty.
    auto text = use_signal(std::string());
    return html::input().value(text.get()).on_input([text](std::string v) {
      // The cast to unsigned char keeps std::isalpha defined for bytes above 127. For example,
      // "ab1" is reduced to "ab".
      std::erase_if(v, [](char c) { return !std::isalpha(static_cast<unsigned char>(c)); });
      text.set(v);
    });
  }
};

TEST(Elements, ControlledValueFollowsTheStateOnEveryRender) {
  TestApp app(Letters{});
  auto input = *app.find_by_tag("input");
  // The handler stores "ab", and the render that follows writes "ab" back into the input over the
  // typed "ab1".
  app.input(input, "ab1");
  EXPECT_EQ(input.value(), "ab");
  app.input(input, "ab2"); // the state stays "ab": the value goes out again and wins
  EXPECT_EQ(input.value(), "ab");
}

// Props are compared with the defaulted operator==, and the child renders again only when they
// differ. renders counts every call of render.
struct Child {
  int* renders;
  std::string label;
  Callback<void(std::string)> on_pick;
  bool operator==(const Child&) const = default;
  Node render() const {
    ++*renders;
    auto mounted = use_signal(0); // state that a remount would reset
    return html::button().cls("child").text(label).on_click(
        [on_pick = on_pick, label = label, mounted] {
          mounted.set(mounted.peek() + 1);
          on_pick(label);
        });
  }
};
struct Other {
  Node render() const { return html::p().cls("other").text("other"); }
};

// Each button drives one signal. tick changes the value that the callback captures, key changes
// the child's key, label changes a child prop, and kind swaps Child for Other.
struct Parent {
  int* renders;
  std::vector<std::string>* picks;
  bool operator==(const Parent&) const = default;
  Node render() const {
    auto tick = use_signal(0);
    auto key = use_signal(std::string("k1"));
    auto kind = use_signal(0);
    auto label = use_signal(std::string("x"));
    int t = tick.get();
    // The returned handle compares equal across renders, so Child's props stay equal when only t
    // changes. Calling it still runs the newest closure: after one tick-up, a pick records "x@1".
    auto on_pick = use_callback<void(std::string)>(
        [picks = picks, t](std::string l) { picks->push_back(l + "@" + std::to_string(t)); });
    Node child =
        kind.get() == 0 ? keyed(key.get(), Child{renders, label.get(), on_pick}) : Node(Other{});
    return html::div().child(
        html::span().cls("tick").text(std::to_string(t)), child,
        html::button().cls("tick-up").on_click([tick] { tick.set(tick.peek() + 1); }),
        html::button().cls("rekey").on_click([key] { key.set("k2"); }),
        html::button().cls("relabel").on_click([label] { label.set("y"); }),
        html::button().cls("other").on_click([kind] { kind.set(1); }));
  }
};

TEST(Components, MemoisedChildRendersOnlyWhenPropertiesDifferAndCallbacksStayCurrent) {
  int renders = 0;
  std::vector<std::string> picks;
  TestApp app(Parent{&renders, &picks});
  // The element id identifies the DOM element; it is compared later to show an in-place update.
  auto child_id = app.find_by_class("child")->id();
  app.click(*app.find_by_class("tick-up"));
  EXPECT_EQ(app.find_by_class("tick")->text(), "1");
  EXPECT_EQ(renders, 1); // the callback kept its identity: no render of the child
  app.click(*app.find_by_class("child"));
  EXPECT_EQ(picks, (std::vector<std::string>{"x@1"})); // but it called the newest closure
  app.click(*app.find_by_class("relabel"));
  // The relabel makes the props differ, so the child renders a second time.
  EXPECT_EQ(renders, 2);
  EXPECT_EQ(app.find_by_class("child")->id(), child_id); // same element, updated in place
  EXPECT_EQ(app.find_by_class("child")->text(), "y");
}

TEST(Components, ChangedKeyOrTypeRemounts) {
  int renders = 0;
  std::vector<std::string> picks;
  TestApp app(Parent{&renders, &picks});
  auto before = app.find_by_class("child")->id();
  app.click(*app.find_by_class("rekey"));
  ASSERT_TRUE(app.find_by_class("child"));
  // The new key produced a new element.
  EXPECT_NE(app.find_by_class("child")->id(), before);
  // The remounted child rendered once on top of the first render.
  EXPECT_EQ(renders, 2);
  app.click(*app.find_by_class("other"));
  EXPECT_FALSE(app.find_by_class("child"));
  EXPECT_EQ(app.find_all_by_class("other").size(), 2u); // the button and the new paragraph
}

// A keyed list between unkeyed siblings, with duplicate keys.
struct List {
  // Receives the component's own signal, so that the test can set the items from outside the
  // render.
  Signal<std::vector<std::string>>* out;
  bool operator==(const List&) const = default;
  Node render() const {
    auto items = use_signal(std::vector<std::string>{"a", "b", "c"});
    *out = items;
    std::vector<Node> rows;
    for (const auto& item : items.get())
      rows.push_back(keyed(item, html::li().text(item)));
    // The keyed rows form one child Node placed between two unkeyed siblings, which must keep
    // their place.
    return html::ul().child(html::li().cls("first").text("first"), Node(std::move(rows)),
                            html::li().cls("last").text("last"));
  }
};

TEST(Components, KeyedChildrenMoveInsteadOfBeingRebuilt) {
  Signal<std::vector<std::string>> items;
  TestApp app(List{&items});
  // Maps each row's text to its element id. With duplicate texts the later row overwrites the
  // earlier one, which is why "b" is left out of the comparison below.
  auto ids = [&] {
    std::map<std::string, std::uint32_t> out;
    for (auto li : app.find_all_by_tag("li"))
      out[li.text()] = li.id();
    return out;
  };
  auto texts = [&] {
    std::vector<std::string> out;
    for (auto li : app.find_all_by_tag("li"))
      out.push_back(li.text());
    return out;
  };
  auto before = ids();
  // act runs the write together with the render it triggers before returning.
  app.act([&] { items.set({"c", "a", "b", "b"}); });
  EXPECT_EQ(texts(), (std::vector<std::string>{"first", "c", "a", "b", "b", "last"}));
  auto after = ids();
  // Only texts that appear once on both sides are compared; their ids match, so those elements
  // were moved, not recreated.
  for (const char* kept : {"a", "c", "first", "last"})
    EXPECT_EQ(before[kept], after[kept]) << kept;
  // Shrinking to a single row removes the rest, including the second row that had the duplicate
  // key.
  app.act([&] { items.set({"b"}); });
  EXPECT_EQ(texts(), (std::vector<std::string>{"first", "b", "last"}));
}

} // namespace
