/*
 * Tests an in-memory router and its History. parse_route maps a path to a Route variant, or
 * refuses the path with nullopt. render_route picks a node for each nesting level: Layout with an
 * Outlet at level 0, and a Page for the current route at level 1. Pages navigate through the
 * navigator returned by use_navigator. History keeps back and forward lists around the current
 * path.
 */
#include "framework/framework.hpp"
#include "framework/host/headless/test_app.hpp"

#include <gtest/gtest.h>
#include <variant>

namespace routes {

using namespace framework;

struct Home {
  bool operator==(const Home&) const = default;
};
struct Item {
  std::string id;
  bool operator==(const Item&) const = default;
};
using Route = std::variant<Home, Item>;

// "/item/7" becomes Item{"7"} because substr(6) drops the six-character "/item/" prefix. "nowhere"
// matches neither branch and is refused.
std::optional<Route> parse_route(std::string_view path) {
  if (path == "/")
    return Home{};
  if (path.starts_with("/item/"))
    return Item{std::string(path.substr(6))};
  return std::nullopt;
}

// Counts Layout renders across navigation; the test resets it first because it is a global.
int layout_renders = 0;

struct Page {
  std::string text;
  bool operator==(const Page&) const = default;
  Node render() const {
    auto navigator = use_navigator();
    return html::div().child(
        html::p().cls("page").text(text),
        html::button().cls("open").on_click([navigator] { navigator.push("/item/7"); }),
        html::button().cls("bad").on_click([navigator] { navigator.push("nowhere"); }),
        html::button().cls("back").on_click([navigator] { navigator.go_back(); }),
        html::button().cls("forward").on_click([navigator] { navigator.go_forward(); }));
  }
};
struct Layout {
  bool operator==(const Layout&) const = default;
  Node render() const {
    ++layout_renders;
    return html::main().child(Outlet<Route>{});
  }
};
// level 0 is the outer layout and level 1 the page; any deeper level gets an empty Node.
Node render_route(const Route& route, int level) {
  if (level == 0)
    return Layout{};
  if (level == 1) {
    if (const auto* item = std::get_if<Item>(&route))
      return Page{"item " + item->id};
    return Page{"home"};
  }
  return Node();
}

} // namespace routes

namespace {

using framework::headless::TestApp;

TEST(Router, LayoutStaysOutletFollowsHistoryInMemory) {
  routes::layout_renders = 0;
  TestApp app(framework::Router<routes::parse_route>{.initial = "/"});
  EXPECT_EQ(app.find_by_class("page")->text(), "home");

  app.host().dispatch(*app.find_by_class("open"), framework::EventName::Click);
  EXPECT_EQ(app.find_by_class("page")->text(), "home"); // push never renders inside the call
  app.run_until_idle();
  EXPECT_EQ(app.find_by_class("page")->text(), "item 7")
      << app.html() << app.host().last_batch().dump();
  // Layout's props did not change, so navigating did not render it again.
  EXPECT_EQ(routes::layout_renders, 1);

  // "nowhere" is not accepted by parse_route, so the push leaves the page as it was.
  app.click(*app.find_by_class("bad")); // refused: no route accepts it
  EXPECT_EQ(app.find_by_class("page")->text(), "item 7");

  app.click(*app.find_by_class("back"));
  EXPECT_EQ(app.find_by_class("page")->text(), "home");
  std::size_t batches = app.host().batches();
  app.click(*app.find_by_class("back")); // nothing earlier: nothing changes
  EXPECT_EQ(app.host().batches(), batches);
  app.click(*app.find_by_class("forward"));
  EXPECT_EQ(app.find_by_class("page")->text(), "item 7");
}

TEST(History, BackAndForward) {
  // History starts with "/" as its current path, which the last check expects to reach again.
  framework::History h{{}, "/", {}};
  h.push("/a");
  h.push("/b");
  EXPECT_TRUE(h.go_back());
  EXPECT_EQ(h.current, "/a");
  h.push("/c"); // drops the forward list
  EXPECT_FALSE(h.go_forward());
  EXPECT_TRUE(h.go_back());
  // After the push of "/c", back goes to "/a" and then to "/". The next call fails because nothing
  // earlier remains.
  EXPECT_TRUE(h.go_back());
  EXPECT_FALSE(h.go_back());
  EXPECT_EQ(h.current, "/");
}

} // namespace
