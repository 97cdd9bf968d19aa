#include "framework/framework.hpp"
#include "framework/host/headless/test_app.hpp"
#include "ui/console/console_link.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <string_view>

namespace link_routes {

using namespace framework;

// Every path is a route; the page shows the path it is on and a console link.
struct Path {
  std::string text;
  bool operator==(const Path&) const = default;
};

std::optional<Path> parse_route(std::string_view path) {
  if (!path.starts_with('/'))
    return std::nullopt;
  return Path{std::string(path)};
}

struct Page {
  bool operator==(const Page&) const = default;
  Node render() const {
    const auto where = use_navigator().history().read().current;
    return html::div().child(html::p().cls("where").text(where),
                             ui::console::ConsoleLink{.href = "/console/billing",
                                                      .cls = "chat-link",
                                                      .children = Node("Billing")});
  }
};

Node render_route(const Path&, int level) {
  return level == 0 ? Node(Page{}) : Node();
}

TEST(ConsoleLink, PushesItsPathOnTheRouterInsteadOfFollowingIt) {
  headless::TestApp app(Router<parse_route>{.initial = "/chat/app"});
  auto link = app.find_by_tag("a");
  ASSERT_TRUE(link);
  // Hovering or copying the link shows the in-app path.
  EXPECT_EQ(link->attr("href"), "/console/billing");
  EXPECT_EQ(link->attr("class"), "chat-link");
  EXPECT_EQ(link->text(), "Billing");

  const bool prevented = app.click(*link);

  EXPECT_TRUE(prevented); // the web view never navigates to the href
  EXPECT_EQ(app.find_by_class("where")->text(), "/console/billing");
}

} // namespace link_routes
