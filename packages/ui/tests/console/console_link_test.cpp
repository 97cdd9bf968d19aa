// The console link on the headless host: a console path opens in the system browser while the
// window stays exactly where it was; a path the app shows itself is pushed on the router.

#include "api/server_functions.hpp"
#include "base/log.hpp"
#include "framework/framework.hpp"
#include "framework/host/headless/test_app.hpp"
#include "ui/console/console_link.hpp"
#include "ui/console/web_console.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <string_view>

namespace link_routes {

using namespace framework;

std::vector<std::string> opened_urls;
bool browser_starts = true;

// Every path is a route; the page shows the path it is on, a counter of its own (which a
// rebuilt page would start again at 0) and a link.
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
  std::string href;
  bool operator==(const Page&) const = default;
  Node render() const {
    provide_context(ui::console::SystemBrowser{.open = [](const std::string& url) {
      opened_urls.push_back(url);
      return browser_starts;
    }});
    const auto where = use_navigator().history().read().current;
    auto clicks = use_signal(0);
    return html::div().child(
        html::p().cls("where").text(where),
        html::button().cls("count").text(std::to_string(clicks.get())).on_click([clicks] {
          clicks.update([](int& n) { ++n; });
        }),
        ui::console::ConsoleLink{.href = href, .cls = "chat-link", .children = Node("Billing")});
  }
};

std::string link_href = "/console/billing";

Node render_route(const Path&, int level) {
  return level == 0 ? Node(Page{link_href}) : Node();
}

class ConsoleLinkTest : public ::testing::Test {
protected:
  void SetUp() override {
    opened_urls.clear();
    browser_starts = true;
    link_href = "/console/billing";
  }
  static std::string origin() { return api::process_client()->base_url(); }
};

TEST_F(ConsoleLinkTest, OpensTheConsolePathInTheBrowserAndTheWindowStaysWhereItWas) {
  headless::TestApp app(Router<parse_route>{.initial = "/chat/app"});
  app.click(*app.find_by_class("count"));
  auto link = app.find_by_tag("a");
  ASSERT_TRUE(link);
  // Hovering or copying the link shows the in-app path.
  EXPECT_EQ(link->attr("href"), "/console/billing");
  EXPECT_EQ(link->attr("class"), "chat-link");
  EXPECT_EQ(link->text(), "Billing");

  const bool prevented = app.click(*link);
  app.run_until_idle();

  EXPECT_TRUE(prevented); // the web view never navigates to the href
  EXPECT_THAT(opened_urls, testing::ElementsAre(origin() + "/console/billing"));
  EXPECT_EQ(app.find_by_class("where")->text(), "/chat/app");
  EXPECT_EQ(app.find_by_class("count")->text(), "1"); // the same page, not a new one

  // Each click is a hand-off of its own.
  app.click(*app.find_by_tag("a"));
  EXPECT_EQ(opened_urls.size(), 2U);
}

TEST_F(ConsoleLinkTest, TheURLIsBuiltAsTheCatchAllPageBuildsIt) {
  struct Case {
    const char* href;
    std::optional<std::string> path; // none: a path the app shows itself
  };
  const Case cases[] = {
      {"/console", "/console"},
      {"/console/policies/", "/console/policies"},
      {"/console/a%20b%3F?x=1#y", "/console/a%20b%3F"},
      {"/chat/app", std::nullopt},
      {"/chat/app/42", std::nullopt},
      {"/", std::nullopt},
      {"console", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ui::console::console_path_of(c.href), c.path) << c.href;
  }
  EXPECT_EQ(ui::console::hand_off_path({"a b", "c/d", "100%", "x?y#z", "back\\slash"}),
            "/a%20b/c%2Fd/100%25/x%3Fy%23z/back%5Cslash");
  EXPECT_EQ(ui::console::hand_off_path({"caf\xc3\xa9", "&=:@!$'()*+,;"}),
            "/caf%C3%A9/&=:@!$'()*+,;");
  EXPECT_EQ(ui::console::hand_off_path({}), "/");
}

TEST_F(ConsoleLinkTest, APathTheAppShowsIsPushedOnTheRouter) {
  link_href = "/chat/app/42";
  headless::TestApp app(Router<parse_route>{.initial = "/chat/app"});
  app.click(*app.find_by_tag("a"));
  app.run_until_idle();
  EXPECT_TRUE(opened_urls.empty());
  EXPECT_EQ(app.find_by_class("where")->text(), "/chat/app/42");
}

TEST_F(ConsoleLinkTest, ABrowserThatCannotStartIsLoggedAndNothingElseHappens) {
  browser_starts = false;
  base::log::Capture log;
  headless::TestApp app(Router<parse_route>{.initial = "/chat/app"});
  app.click(*app.find_by_tag("a"));
  app.run_until_idle();
  EXPECT_THAT(log.text(),
              testing::HasSubstr("failed to open the web console in the system browser"));
  EXPECT_THAT(log.text(), testing::HasSubstr("url=" + origin() + "/console/billing"));
  EXPECT_EQ(app.find_by_class("where")->text(), "/chat/app");
}

} // namespace link_routes
