// The whole program's tree on the headless host against the stand-in: the signed-in layout shows
// the sign-in form, a sign-in replaces it with the chat page without navigating, sign-out brings
// the form back, and the next member, whoever came first, lands on a chat of their own.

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

// Fills the sign-in form (the create-account form when `create`) and submits it.
void submit_form(TestApp& app, const std::string& email, const std::string& password, bool create) {
  if (create) {
    app.click(app.find_by_class("auth-toggle")->find_all_by_tag("button").at(0));
  }
  auto form = app.find_by_class("auth-form");
  ASSERT_TRUE(form) << app.html();
  auto inputs = form->find_all_by_tag("input");
  app.input(inputs.at(0), email);
  app.input(inputs.at(1), password);
  if (create) {
    app.input(inputs.at(2), password);
  }
  app.submit(*form);
}

// The conversations of the member with `email` that the stand-in holds.
std::vector<std::string> conversations_of(const std::string& email) {
  return desktop_testing::stand_in().state().update([&](fake_service::Data& data) {
    std::vector<std::string> ids;
    const auto* account = data.account_by_email(email);
    for (const auto& conversation : data.conversations) {
      if (account && conversation.owner_user_id == account->user_id) {
        ids.push_back(conversation.id);
      }
    }
    return ids;
  });
}

// What a member's own chat shows once signed in: their address, a new conversation of theirs
// open (the page on "/" created it) with its history loaded and no error, and models to pick.
void expect_own_chat(TestApp& app, const std::string& email, std::size_t conversations_before) {
  ASSERT_TRUE(run_until(app,
                        [&] {
                          auto shown = app.find_by_class("chat-acct-email");
                          return shown && shown->text() == email &&
                                 conversations_of(email).size() > conversations_before &&
                                 app.find_by_class("chat-topbar-h") &&
                                 app.find_by_id("chat-transcript") &&
                                 !app.find_by_class("chat-loading");
                        }))
      << email << "\n"
      << app.html();
  EXPECT_EQ(conversations_of(email).size(), conversations_before + 1) << email;
  EXPECT_FALSE(app.find_by_class("chat-turn-err")) << app.find_by_class("chat-turn-err")->text();
  EXPECT_FALSE(app.find_by_class("chat-side-err"));
  EXPECT_FALSE(app.find_by_class("chat-new-btn")->has_attr("disabled")) << "no model to pick";
  std::vector<std::string> open_rows;
  for (const auto& row : app.find_all_by_class("chat-conv")) {
    if (row.has_class("active")) {
      open_rows.push_back(row.text());
    }
  }
  EXPECT_EQ(open_rows, std::vector<std::string>{"New chat"});
}

TEST(App, EachMemberSignedInAfterAnotherLandsOnTheirOwnChat) {
  desktop_testing::reset_stand_in();
  desktop_testing::TempFolder config;
  desktop_testing::ScopedVariable config_variable("XDG_CONFIG_HOME", config.path().string());
  const std::string newcomer = "newcomer@app-test.example";
  const std::string password = "newcomer-password";

  TestApp app(trelm_chat::App{});
  // The demo member, then a new account. (Counted before each sign-in: the page may have created
  // the conversation by the time the form's submit returns.)
  const std::size_t demo_first = conversations_of(fake_service::demo_email).size();
  submit_form(app, fake_service::demo_email, fake_service::demo_password, false);
  expect_own_chat(app, fake_service::demo_email, demo_first);
  app.click(*app.find_by_text("Sign out"));
  submit_form(app, newcomer, password, true);
  expect_own_chat(app, newcomer, 0);

  // The new account, then the demo member.
  const std::size_t demo_again = conversations_of(fake_service::demo_email).size();
  app.click(*app.find_by_text("Sign out"));
  submit_form(app, fake_service::demo_email, fake_service::demo_password, false);
  expect_own_chat(app, fake_service::demo_email, demo_again);
  EXPECT_EQ(conversations_of(newcomer).size(), 1U);
  app.unmount();
}

} // namespace
