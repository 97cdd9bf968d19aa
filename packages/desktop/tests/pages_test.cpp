// The routed pages and the web-console hand-off on the headless host. The routes are mounted below
// a small stand-in for the signed-in layout that provides the session, the account data and a
// recorder in place of the system browser, and offers buttons that push paths.

#include "base/log.hpp"
#include "framework/framework.hpp"
#include "framework/host/headless/test_app.hpp"
#include "stand_in_support.hpp"
#include "trelm_chat/pages.hpp"
#include "trelm_chat/web_console.hpp"
#include "ui/chat/conversation/unsent_messages.hpp"
#include "ui/console/account_data.hpp"
#include "ui/console/session.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace pages_testing {

using framework::Node;
namespace html = framework::html;
namespace auth = ui::console::auth;

std::vector<std::string> opened_urls;
bool browser_starts = true;

const std::vector<std::string> kPaths = {"/",           "/chat/app",        "/chat/app/1",
                                         "/chat/app/2", "/console/billing", "/console/a%20b%3F"};

struct TestLayout {
  bool operator==(const TestLayout&) const = default;
  Node render() const;
};

struct TestRoute {
  trelm_chat::AppRoute app;
  bool operator==(const TestRoute&) const = default;
};

base::Result<TestRoute, ui::RouteParseError> parse_test_route(std::string_view path) {
  auto parsed = trelm_chat::parse_app_route(path);
  if (!parsed) {
    return base::Err{parsed.error()};
  }
  return TestRoute{*parsed};
}
Node render_route(const TestRoute& r, int level) {
  return level == 0 ? Node(TestLayout{}) : trelm_chat::render_route(r.app, level);
}

Node TestLayout::render() const {
  auto session = auth::use_session_provider();
  framework::use_hook([session] {
    auth::store_session_token(session, "session-token");
    return 0;
  });
  auto account = framework::use_signal([] {
    api::AccountView view;
    view.email = "ada@example.org";
    view.org_name = "Analytical Engines";
    return std::optional<auth::Loaded<api::AccountView>>(view);
  });
  framework::provide_context(auth::ShellData{
      .account = account,
      .orgs = framework::use_signal(std::optional<auth::Loaded<std::vector<api::OrgView>>>()),
      .billing = framework::use_signal(std::optional<auth::Loaded<api::BillingView>>())});
  ui::chat::conversation::use_unsent_messages_provider();
  framework::provide_context(trelm_chat::SystemBrowser{.open = [](const std::string& url) {
    opened_urls.push_back(url);
    return browser_starts;
  }});
  auto navigator = framework::use_navigator();
  std::vector<Node> buttons;
  for (const auto& path : kPaths) {
    buttons.emplace_back(
        html::button().cls("go").text(path).on_click([navigator, path] { navigator.push(path); }));
  }
  buttons.emplace_back(framework::Outlet<TestRoute>{});
  return html::div().children(std::move(buttons));
}

} // namespace pages_testing

namespace {

using framework::headless::TestApp;
using pages_testing::opened_urls;
using testing::ElementsAre;

class PagesTest : public ::testing::Test {
protected:
  void SetUp() override {
    opened_urls.clear();
    pages_testing::browser_starts = true;
  }

  // Follows a path and waits for the page it leads to (and, when that page opens a
  // conversation anew, for its history request).
  void go(TestApp& app, const std::string& path) {
    auto button = app.find_by_text(path);
    ASSERT_TRUE(button) << path;
    const std::size_t before = history_requests().size();
    app.click(*button);
    ASSERT_TRUE(desktop_testing::run_until(app, [&] { return loaded(app); })) << app.html();
    static_cast<void>(desktop_testing::run_until(
        app, [&] { return history_requests().size() > before; }, std::chrono::milliseconds(300)));
  }
  static bool loaded(TestApp& app) { return app.find_by_class("chat-grid").has_value(); }
  // The node id of the chat page's root: a new id means the page was built anew.
  static std::uint32_t page_id(TestApp& app) {
    auto page = app.find_by_class("chat-grid");
    return page ? page->id() : 0;
  }
  // The ids of the conversations whose history was asked for, in order.
  static std::vector<std::string> history_requests() {
    std::vector<std::string> ids;
    for (const auto& request : desktop_testing::stand_in().requests()) {
      if (request.path == "/api/chat/conversations/messages") {
        ids.push_back(nlohmann::json::parse(request.body).at("id").get<std::string>());
      }
    }
    return ids;
  }
  // The open conversation: the one whose history was asked for last, while one is open.
  static std::string conversation(TestApp& app) {
    const auto ids = history_requests();
    return app.find_by_class("chat-main") && !ids.empty() ? ids.back() : "(none)";
  }
  static std::string origin() { return desktop_testing::stand_in().origin(); }
};

TEST_F(PagesTest, EachRouteShowsTheChatPageAndANewConversationBuildsItAnew) {
  TestApp app(framework::Router<pages_testing::parse_test_route>{.initial = "/"});
  ASSERT_TRUE(desktop_testing::run_until(app, [&] { return loaded(app); })) << app.html();
  ASSERT_NE(page_id(app), 0U) << app.html();
  EXPECT_EQ(conversation(app), "(none)");
  EXPECT_EQ(app.find_by_class("chat-acct-email")->text(), "ada@example.org");

  go(app, "/chat/app/1");
  EXPECT_EQ(conversation(app), "1");
  std::uint32_t first = page_id(app);

  go(app, "/chat/app/1"); // the same conversation again: the page stays
  EXPECT_EQ(page_id(app), first);

  go(app, "/chat/app/2");
  EXPECT_EQ(conversation(app), "2");
  std::uint32_t second = page_id(app);
  EXPECT_NE(second, first);

  go(app, "/chat/app");
  EXPECT_EQ(conversation(app), "(none)");
  EXPECT_NE(page_id(app), second);
}

// The console links open their pages in the browser without a route change: the open
// conversation stays exactly as it is, the draft in its message field too, and its history is not
// asked for again.
TEST_F(PagesTest, AConsoleLinkOpensInTheBrowserAndTheOpenConversationStaysAsItIs) {
  TestApp app(framework::Router<pages_testing::parse_test_route>{.initial = "/"});
  go(app, "/chat/app/1");
  const std::uint32_t before = page_id(app);
  ASSERT_TRUE(desktop_testing::run_until(app, [&] { return !app.find_by_class("chat-loading"); }));
  auto field = app.find_by_id("chat-input");
  ASSERT_TRUE(field);
  app.input(*field, "half a thought");
  const std::size_t histories = history_requests().size();

  auto policies = app.find_by_class("chat-topbar-link");
  ASSERT_TRUE(policies);
  app.click(*policies);
  static_cast<void>(desktop_testing::run_until(
      app, [] { return false; }, std::chrono::milliseconds(300)));
  EXPECT_THAT(opened_urls, ElementsAre(origin() + "/console/policies"));
  EXPECT_EQ(page_id(app), before);
  EXPECT_EQ(app.find_by_id("chat-input")->value(), "half a thought");
  EXPECT_EQ(history_requests().size(), histories);

  // Console in the account area: the same, each click a hand-off of its own.
  app.click(*app.find_by_class("chat-acct-desktop"));
  app.click(*app.find_by_class("chat-topbar-link"));
  EXPECT_THAT(opened_urls, ElementsAre(origin() + "/console/policies", origin() + "/console",
                                       origin() + "/console/policies"));
  EXPECT_EQ(page_id(app), before);
}

// Any other path that matches no route still goes through the catch-all page: opened in the
// browser, and the window goes back to the conversation.
TEST_F(PagesTest, AnotherUnknownPathOpensInTheBrowserAndTheWindowGoesBack) {
  TestApp app(framework::Router<pages_testing::parse_test_route>{.initial = "/"});
  go(app, "/chat/app/1");

  go(app, "/console/billing");
  EXPECT_THAT(opened_urls, ElementsAre(origin() + "/console/billing"));
  EXPECT_EQ(conversation(app), "1");

  // Every visit is a new hand-off.
  go(app, "/console/billing");
  EXPECT_THAT(opened_urls,
              ElementsAre(origin() + "/console/billing", origin() + "/console/billing"));
  EXPECT_EQ(conversation(app), "1");
}

TEST_F(PagesTest, ADecodedSegmentIsEncodedAgainInTheBrowsersUrl) {
  TestApp app(framework::Router<pages_testing::parse_test_route>{.initial = "/"});
  go(app, "/console/a%20b%3F");
  EXPECT_THAT(opened_urls, ElementsAre(origin() + "/console/a%20b%3F"));
}

TEST_F(PagesTest, WithNoEarlierEntryTheEmptyPageStays) {
  TestApp app(framework::Router<pages_testing::parse_test_route>{.initial = "/console/billing"});
  EXPECT_THAT(opened_urls, ElementsAre(origin() + "/console/billing"));
  EXPECT_FALSE(app.find_by_class("chat-shell"));
  // The hand-off and the step back are effects and signal writes, no timer: once the loop is
  // idle, a second hand-off would have happened.
  app.run_until_idle();
  EXPECT_EQ(opened_urls.size(), 1U);
}

TEST_F(PagesTest, ABrowserThatCannotStartIsLoggedAndTheWindowStillGoesBack) {
  pages_testing::browser_starts = false;
  base::log::Capture log;
  TestApp app(framework::Router<pages_testing::parse_test_route>{.initial = "/"});
  go(app, "/console/billing");
  EXPECT_TRUE(app.find_by_class("chat-shell"));
  EXPECT_THAT(log.text(),
              testing::HasSubstr("failed to open the web console in the system browser"));
  EXPECT_THAT(log.text(), testing::HasSubstr("url=" + origin() + "/console/billing"));

  // A console link tells the same.
  app.click(*app.find_by_class("chat-acct-desktop"));
  EXPECT_THAT(log.lines(), testing::Contains(testing::EndsWith("url=" + origin() + "/console")));
}

TEST(RenderRoute, TheLayoutAtLevelZeroAndNothingBelowTheOutlet) {
  using trelm_chat::AppRoute;
  using ui::Route;
  // Level 2 and deeper render nothing for every route.
  for (const auto& route : {Route{Route::Home{}}, Route{Route::NotFound{{"x"}}}}) {
    EXPECT_TRUE(trelm_chat::render_route(AppRoute{route}, 2).empty());
  }
  EXPECT_FALSE(trelm_chat::render_route(AppRoute{Route{Route::ChatApp{}}}, 0).empty());
}

} // namespace
