// The signed-in area against the stand-in: the three account loads of one mount, what a failure
// leaves in its field, the suspense boundary's skeleton, and a new token or a sign-out while loads
// are in flight.

#include "account_test_support.hpp"
#include "framework/dom/suspense.hpp"
#include "framework/framework.hpp"
#include "ui/chat/loaders.hpp"
#include "ui/console/account_data.hpp"
#include "ui/console/realtime.hpp"

#include <algorithm>
#include <base/log.hpp>
#include <fake_service/demo_data.hpp>
#include <fake_service/server_functions.hpp>
#include <gtest/gtest.h>
#include <memory>

namespace ui::console::auth {
namespace {

using namespace account_test;
using framework::Node;
using framework::Signal;
using framework::headless::TestApp;
namespace html = framework::html;
using fake_service::HttpResponse;

// An empty optional means the load is still running and gives "loading". A held value goes through
// show, and a held failure gives "error: " plus its message; the billing test expects "error:
// billing unavailable" from a 402 whose message had spaces around it.
template <class T> std::string describe(const std::optional<Loaded<T>>& field, auto&& show) {
  if (!field) {
    return "loading";
  }
  return *field ? show(**field) : "error: " + field->error();
}

// Below `Authed`: shows the three fields and the console realtime values, counts its mounts.
struct ShellProbe {
  // The counter is shared with the fixture so the count outlives the probe. The tests expect 1
  // after a plain re-render and 2 after a token change.
  std::shared_ptr<int> mounts;
  bool operator==(const ShellProbe&) const = default;
  Node render() const {
    framework::use_hook([m = mounts] { return ++*m; });
    const ShellData data = framework::use_context<ShellData>();
    const auto realtime = framework::use_context<realtime::Realtime>();
    std::int64_t realtime_sum = 0;
    for (const auto& value : realtime.values) {
      realtime_sum += value.get();
    }
    return html::div().child(
        html::p().id("account").text(
            describe(data.account.read(), [](const api::AccountView& a) { return a.email; })),
        html::p().id("orgs").text(
            describe(data.orgs.read(),
                     [](const auto& orgs) { return std::to_string(orgs.size()) + " orgs"; })),
        html::p().id("billing").text(
            describe(data.billing.read(), [](const api::BillingView& b) { return b.status; })),
        html::p().id("realtime").text(std::to_string(realtime_sum)));
  }
};

// Waits for the conversation list, as the chat page does, so the boundary above shows its
// fallback meanwhile.
struct WaitingPage {
  bool operator==(const WaitingPage&) const = default;
  Node render() const {
    // The fetch is keyed on the session from context. read gives null while the fetch runs, and
    // returning suspended then hands control to the nearest suspense boundary.
    const auto conversations = framework::use_resource(chat::fetch_conversations, use_session());
    const auto* list = conversations.read();
    if (!list) {
      return framework::suspended();
    }
    // A finished fetch tests true when the list loaded and false when it failed.
    return html::p().id("page").text(*list ? "page ready" : "page failed");
  }
};

struct Handles {
  Session session;
  Signal<int> tick; // renders the root again
};

// Stands for the guard: provides the session and shows `Authed` keyed by the token.
struct Root {
  std::optional<std::string> initial_token;
  std::shared_ptr<Handles> handles;
  Node page;
  Node render() const {
    // This is seeded once from initial_token; the tests change it later through
    // handles->session.token.
    const auto token = framework::use_signal(initial_token);
    const Session session = framework::provide_context(Session{token});
    const auto tick = framework::use_signal(0);
    *handles = Handles{session, tick};
    // Subscribes the root to tick, so tick.set renders it again with the same token.
    framework::track(tick);
    const auto& current = session.token.read();
    if (!current) {
      return html::p().id("signed-out").text("signed out");
    }
    // The token is the key: a new token string gives a new key, so Authed and everything below it
    // mount afresh. That is why the token test sees mounts reach 2 and the old loads reach no
    // field.
    return framework::keyed(*current, Authed{.children = page});
  }
};

std::string text_of(TestApp& app, std::string_view id) {
  const auto node = app.find_by_id(id);
  // "(absent)" keeps a missing node apart from one with empty text.
  return node ? node->text() : "(absent)";
}

HttpResponse delayed(HttpResponse response, std::chrono::milliseconds delay) {
  response.delay = delay;
  return response;
}

// An account answer whose email matches neither demo account, so an answer that lands in the wrong
// field is visible.
const char* const slow_account =
    R"({"email":"slow@old.test","user_id":"u_old","org_id":"o","org_name":"Old","org_kind":"k","role":"owner"})";

class AccountData : public ::testing::Test {
protected:
  // Each test starts from demo data with no scripts, requests or cookies left by the test before.
  void SetUp() override { reset(); }

  std::shared_ptr<Handles> handles = std::make_shared<Handles>();
  std::shared_ptr<int> mounts = std::make_shared<int>(0);
};

TEST_F(AccountData, OneMountLoadsEachFieldOnceAndKeepsFailuresApart) {
  const std::string token = session_of(fake_service::demo_email);
  auto& scripts = stand_in().scripts();
  // Each answer is delayed 150ms and scripted once, so all three fields are still pending at the
  // first render.
  scripts.once("/api/admin/account/get", delayed(HttpResponse::json(slow_account), 150ms));
  scripts.once("/api/admin/orgs/list", delayed(HttpResponse::json("[]"), 150ms));
  scripts.once("/api/admin/billing/get",
               delayed(fake_service::error_answer(402, "  billing unavailable  "), 150ms));

  TestApp app(Root{token, handles, ShellProbe{mounts}});
  EXPECT_EQ(text_of(app, "account"), "loading");
  EXPECT_EQ(text_of(app, "orgs"), "loading");
  EXPECT_EQ(text_of(app, "billing"), "loading");

  ASSERT_TRUE(run_until(app, [&] {
    return text_of(app, "billing") != "loading" && text_of(app, "account") != "loading" &&
           text_of(app, "orgs") != "loading";
  }));
  EXPECT_EQ(text_of(app, "account"), "slow@old.test");
  EXPECT_EQ(text_of(app, "orgs"), "0 orgs"); // an empty list is loaded, not failed
  EXPECT_EQ(text_of(app, "billing"), "error: billing unavailable");
  EXPECT_EQ(text_of(app, "realtime"), "0");

  // Sorted because the three loads run side by side and their arrival order is not fixed; after
  // sorting the order is account, billing, orgs.
  auto requests = api_requests();
  std::sort(requests.begin(), requests.end());
  const std::string body = R"({"token":")" + token + R"("})";
  EXPECT_EQ(requests, (std::vector<std::string>{"/api/admin/account/get " + body,
                                                "/api/admin/billing/get " + body,
                                                "/api/admin/orgs/list " + body}));

  // Renders of the area without a new token load nothing more.
  app.act([&] { handles->tick.set(1); });
  ASSERT_TRUE(settle(app));
  // There are still three requests and one mount after the tick re-render.
  EXPECT_EQ(api_requests().size(), 3u);
  EXPECT_EQ(*mounts, 1);
}

TEST_F(AccountData, ANewTokenRebuildsTheAreaAndDropsTheLoadsInFlight) {
  base::log::Capture log;
  // Only the first account load is slow; the second token's load gets the demo answer.
  stand_in().scripts().once("/api/admin/account/get",
                            delayed(HttpResponse::json(slow_account), 300ms));
  TestApp app(Root{session_of(fake_service::demo_email), handles, ShellProbe{mounts}});
  ASSERT_TRUE(run_until(app, [&] { return api_requests().size() == 3; }));

  const std::string second = session_of(fake_service::demo_second_factor_email);
  app.act([&] { handles->session.token.set(second); });
  // Checked straight after act, without waiting: the keyed remount happens within the same act.
  EXPECT_EQ(*mounts, 2);
  ASSERT_TRUE(run_until(app, [&] { return text_of(app, "account") != "loading"; }));
  EXPECT_EQ(text_of(app, "account"), fake_service::demo_second_factor_email);

  // The first token's slow answer would arrive now: it reaches no field.
  ASSERT_TRUE(run_until(app, [&] { return api_requests().size() == 6; }));
  ASSERT_TRUE(settle(app)); // the first token's calls have ended too
  EXPECT_EQ(text_of(app, "account"), fake_service::demo_second_factor_email);
  const auto requests = api_requests();
  ASSERT_EQ(requests.size(), 6u);
  // Requests 3 to 5 are the second mount's loads and must carry the new token.
  for (std::size_t i = 3; i < 6; ++i) {
    EXPECT_NE(requests[i].find(second), std::string::npos) << requests[i];
  }
  EXPECT_EQ(log.text(), "");
}

TEST_F(AccountData, SigningOutWhileLoadingStoresNothing) {
  base::log::Capture log;
  auto& scripts = stand_in().scripts();
  // always rather than once, so account loads stay slow through the whole test.
  scripts.always("/api/admin/account/get", delayed(HttpResponse::json(slow_account), 200ms));
  TestApp app(Root{session_of(fake_service::demo_email), handles, ShellProbe{mounts}});
  ASSERT_TRUE(run_until(app, [&] { return api_requests().size() == 3; }));

  // An empty token takes Root's signed-out branch, which unmounts Authed while its loads are still
  // running.
  app.act([&] { handles->session.token.set(std::nullopt); });
  EXPECT_EQ(text_of(app, "signed-out"), "signed out");
  ASSERT_TRUE(settle(app)); // the loads that were running have ended
  EXPECT_EQ(text_of(app, "signed-out"), "signed out");
  // The account field stays gone even after the slow answer arrives.
  EXPECT_EQ(text_of(app, "account"), "(absent)");
  EXPECT_EQ(log.text(), "");
}

TEST_F(AccountData, ShowsTheShellSkeletonWhileThePageWaitsForData) {
  // The delay keeps WaitingPage suspended long enough to see the boundary's skeleton, found by the
  // skel-block class.
  stand_in().scripts().once("/api/chat/conversations/list",
                            delayed(HttpResponse::json("[]"), 200ms));
  TestApp app(Root{session_of(fake_service::demo_email), handles, WaitingPage{}});
  EXPECT_TRUE(app.find_by_class("skel-block").has_value());
  EXPECT_FALSE(app.find_by_id("page").has_value());

  ASSERT_TRUE(run_until(app, [&] { return app.find_by_id("page").has_value(); }));
  EXPECT_EQ(text_of(app, "page"), "page ready");
  EXPECT_FALSE(app.find_by_class("skel-block").has_value());
}

} // namespace
} // namespace ui::console::auth
