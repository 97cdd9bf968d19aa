// The guard and the session: what start-up shows, the head items, the keyed rebuild of the
// signed-in area, signing out, and the route a session leaves to the next one.

#include "auth_test_support.hpp"
#include "framework/router/router.hpp"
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

// A router whose every path shows the guard, with the path itself as the routed page; what the
// test needs of it (the navigator, the session) is handed out through a probe.
struct RouteProbe {
  std::optional<framework::Navigator> navigator;
  std::optional<Session> session;
};
using SharedRouteProbe = std::shared_ptr<RouteProbe>;

struct AnyPath {
  std::string path;
  bool operator==(const AnyPath&) const = default;
};

base::Result<AnyPath, std::string> parse_any_path(std::string_view path) {
  return AnyPath{std::string(path)};
}

struct RoutedPath {
  std::string path;
  bool operator==(const RoutedPath&) const = default;
  framework::Node render() const {
    auto routes = framework::use_context<SharedRouteProbe>();
    routes->navigator = framework::use_navigator();
    routes->session = ui::console::auth::use_session();
    return framework::html::p().cls("routed").text(path);
  }
};

framework::Node render_route(const AnyPath& route, int level) {
  if (level == 0) {
    return ConsoleGuard{.children = framework::Outlet<AnyPath>{}};
  }
  return RoutedPath{route.path};
}

struct Routes {
  SharedRouteProbe probe;
  bool operator==(const Routes&) const = default;
  framework::Node render() const {
    framework::provide_context(probe);
    return framework::Router<parse_any_path>{.initial = "/"};
  }
};

TEST_F(Guard, TheRouteGoesBackHomeWhenTheSessionEndsOrAnotherReplacesIt) {
  auto routes = std::make_shared<RouteProbe>();
  app = std::make_unique<TestApp>(Routes{routes});
  auto inputs = app->find_all_by_tag("input");
  app->input(inputs.at(0), fake_service::demo_email);
  app->input(inputs.at(1), fake_service::demo_password);
  app->submit(*app->find_by_class("auth-form"));
  ASSERT_TRUE(run_until(*app, [&] { return app->find_by_class("routed").has_value(); }));
  const Session session = *routes->session;
  auto path = [&] { return routes->navigator->current_path(); };
  auto shown = [&] { return app->find_by_class("routed")->text(); };
  auto go = [&](const char* to) { app->act([&] { routes->navigator->push(to); }); };
  auto store = [&](const char* token) { app->act([&] { store_session_token(session, token); }); };

  // A first sign-in keeps the route it finds; the end of the session does not.
  go("/chat/app/conv_first");
  EXPECT_EQ(shown(), "/chat/app/conv_first");
  app->act([&] { sign_out(session); });
  EXPECT_EQ(path(), "/");
  store("second-token");
  EXPECT_EQ(shown(), "/");

  // Another token in place of this one: back to "/" too.
  go("/chat/app/conv_second");
  store("third-token");
  EXPECT_EQ(path(), "/");
  EXPECT_EQ(shown(), "/");

  // The same token again is the same session: the route stays.
  go("/chat/app/conv_third");
  store("third-token");
  EXPECT_EQ(path(), "/chat/app/conv_third");
}

} // namespace
