// The whole program's tree on the headless host against the stand-in: the signed-in layout shows
// the sign-in form, a sign-in replaces it with the chat page without navigating, and sign-out
// brings the form back.

#include "framework/host/headless/test_app.hpp"
#include "stand_in_support.hpp"
#include "trelm_chat/pages.hpp"

#include <fake_service/demo_data.hpp>
#include <gtest/gtest.h>

namespace {

using desktop_testing::run_until;
using framework::headless::TestApp;

TEST(App, SignInShowsTheChatPageInPlaceOfTheFormAndSignOutBringsItBack) {
  desktop_testing::reset_stand_in();
  // Provisioning writes the runner's files; keep them out of the real home.
  desktop_testing::TempFolder config;
  desktop_testing::ScopedVariable config_variable("XDG_CONFIG_HOME", config.path().string());

  TestApp app(trelm_chat::App{});
  auto form = app.find_by_class("auth-form");
  ASSERT_TRUE(form) << app.html();
  EXPECT_FALSE(app.find_by_class("chat-shell"));
  auto email = form->find_all_by_tag("input").at(0);
  auto password = form->find_all_by_tag("input").at(1);
  app.input(email, fake_service::demo_email);
  app.input(password, fake_service::demo_password);
  app.submit(*form);

  ASSERT_TRUE(run_until(app, [&] {
    auto shown = app.find_by_class("chat-acct-email");
    return shown && shown->text() == fake_service::demo_email;
  })) << app.html();
  EXPECT_FALSE(app.find_by_class("auth-form"));
  // Provisioning started with the session: the service was asked who is signed in.
  ASSERT_TRUE(run_until(app, [] {
    for (const auto& request : desktop_testing::stand_in().requests()) {
      if (request.path == "/api/chat/runners/create") {
        return true;
      }
    }
    return false;
  }));

  // On "/" the page creates a conversation and opens it; sign out from there.
  ASSERT_TRUE(run_until(app, [&] { return app.find_by_class("chat-topbar-h").has_value(); }));
  app.click(*app.find_by_text("Sign out"));
  EXPECT_TRUE(app.find_by_class("auth-form"));
  EXPECT_FALSE(app.find_by_class("chat-shell"));
  app.unmount();
}

} // namespace
