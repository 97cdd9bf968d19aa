// The guard and the session: what start-up shows, the head items, the keyed rebuild of the
// signed-in area, and signing out.

#include "auth_test_support.hpp"
#include "ui/console/auth.hpp"

#include <fake_service/demo_data.hpp>
#include <gtest/gtest.h>

namespace {

using auth_test::Probe;
using auth_test::run_until;
using auth_test::SignedInPage;
using auth_test::stand_in;
using fake_service::HttpResponse;
using framework::headless::TestApp;
using ui::console::auth::ConsoleGuard;
using ui::console::auth::Session;
using ui::console::auth::sign_out;
using ui::console::auth::store_session_token;

class Guard : public ::testing::Test {
protected:
  void SetUp() override {
    stand_in().reset();
    probe = std::make_shared<Probe>();
    app = std::make_unique<TestApp>(ConsoleGuard{.children = SignedInPage{probe}});
  }

  bool form_shown() { return app->find_by_class("auth").has_value(); }
  bool signed_in() { return app->find_by_class("signed-in").has_value(); }

  // Signs in through the form with the demo account; returns the session the page found.
  Session sign_in_with_the_form() {
    auto inputs = app->find_all_by_tag("input");
    app->input(inputs.at(0), fake_service::demo_email);
    app->input(inputs.at(1), fake_service::demo_password);
    app->submit(*app->find_by_class("auth-form"));
    EXPECT_TRUE(run_until(*app, [&] { return signed_in(); }));
    return probe->session.value_or(Session{});
  }

  std::shared_ptr<Probe> probe;
  std::unique_ptr<TestApp> app;
};

TEST_F(Guard, StartsSignedOutWithTheConsoleHeadItems) {
  EXPECT_TRUE(form_shown());
  EXPECT_FALSE(signed_in());

  auto head = app->host().head();
  auto metas = head.find_all_by_tag("meta");
  ASSERT_EQ(metas.size(), 1u);
  EXPECT_EQ(metas[0].attr("name"), "color-scheme");
  EXPECT_EQ(metas[0].attr("content"), "dark");
  std::vector<std::string> sheets;
  for (auto link : head.find_all_by_tag("link")) {
    EXPECT_EQ(link.attr("rel"), "stylesheet");
    sheets.push_back(link.attr("href").value_or(""));
  }
  EXPECT_EQ(sheets, (std::vector<std::string>{"styling/trelm.css", "styling/console.css"}));
  auto scripts = head.find_all_by_tag("script");
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_NE(scripts[0].text().find("data-trelm-session"), std::string::npos);
}

TEST_F(Guard, ANewTokenRebuildsTheSignedInAreaAndTheSameOneDoesNot) {
  const Session session = sign_in_with_the_form();
  EXPECT_EQ(probe->mounts, 1);

  app->act([&] { store_session_token(session, *session.token.peek()); });
  EXPECT_EQ(probe->mounts, 1);

  app->act([&] { store_session_token(session, "another-token"); });
  EXPECT_EQ(probe->mounts, 2);
  EXPECT_TRUE(signed_in());
  EXPECT_EQ(probe->session->token.peek(), "another-token");
  // The rebuilt area loaded its account data again, with the new token.
  ASSERT_TRUE(run_until(*app, [&] {
    for (const auto& request : stand_in().requests()) {
      if (request.path == "/api/admin/account/get" &&
          request.body.find("another-token") != std::string::npos)
        return true;
    }
    return false;
  }));
}

TEST_F(Guard, SigningOutShowsAFreshFormAndRemovesTheSessionMark) {
  const Session session = sign_in_with_the_form();
  app->run_until_idle();
  const auto scripts_before = app->host().scripts().size();

  app->act([&] { sign_out(session); });

  EXPECT_TRUE(form_shown());
  EXPECT_FALSE(signed_in());
  EXPECT_EQ(session.token.peek(), std::nullopt);
  ASSERT_EQ(app->host().scripts().size(), scripts_before + 1);
  EXPECT_EQ(app->host().scripts().back(),
            "document.documentElement.removeAttribute('data-trelm-session')");
  // The new form starts from its initial values.
  EXPECT_EQ(app->find_all_by_tag("input").at(0).value(), "");
  EXPECT_EQ(app->find_by_class("auth-error"), std::nullopt);

  // Presence, not content, decides: the empty text is a session.
  app->act([&] { store_session_token(session, ""); });
  EXPECT_TRUE(signed_in());
  EXPECT_EQ(probe->mounts, 2);
}

TEST_F(Guard, SigningOutForgetsTheServiceCookies) {
  HttpResponse with_cookie = HttpResponse::json(R"({"Token":"cookie-session"})");
  with_cookie.headers.emplace_back("Set-Cookie", "trelm_affinity=node-3; Path=/; HttpOnly");
  stand_in().scripts().once("/api/console/login", with_cookie);
  const Session session = sign_in_with_the_form();
  // The signed-in area's loads go out after the answer that set the cookie, and carry it.
  auto cookie_of_load = [&]() -> std::optional<std::string> {
    for (const auto& request : stand_in().requests()) {
      if (request.path == "/api/admin/billing/get" &&
          request.body.find("cookie-session") != std::string::npos)
        return request.header("Cookie").value_or("(none)");
    }
    return std::nullopt;
  };
  ASSERT_TRUE(run_until(*app, [&] { return cookie_of_load().has_value(); }));
  EXPECT_EQ(cookie_of_load(), "trelm_affinity=node-3");

  app->act([&] { sign_out(session); });
  sign_in_with_the_form();
  ASSERT_TRUE(
      run_until(*app, [&] { return auth_test::requests_to("/api/admin/billing/get") >= 2; }));
  for (const auto& request : stand_in().requests()) {
    if (request.body.find("cookie-session") == std::string::npos) {
      EXPECT_EQ(request.header("Cookie"), std::nullopt) << request.path;
    }
  }
}

} // namespace
