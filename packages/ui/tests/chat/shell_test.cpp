// The chat page as the signed-in area shows it: the account as it loads, the open conversation,
// and the sign-out button.

#include "framework/framework.hpp"
#include "framework/host/headless/test_app.hpp"
#include "ui/chat/shell.hpp"
#include "ui/console/account_data.hpp"
#include "ui/console/session.hpp"

#include <gtest/gtest.h>

namespace {

using framework::Node;
using framework::headless::TestApp;
namespace auth = ui::console::auth;

using AccountSignal = auth::LoadSignal<api::AccountView>;

// Provides what the signed-in area provides, with the account signal and session handed out.
struct SignedIn {
  // Passed straight to ChatShell as the open conversation; without one, the shell shows its none
  // marker.
  std::optional<std::string> conversation_id;
  // Written from the hook so that the fixture can set the account's load result from outside the
  // tree.
  AccountSignal* account_out = nullptr;
  // Handed out the same way, so the sign-out test can read the session token afterwards.
  auth::Session* session_out = nullptr;

  bool operator==(const SignedIn&) const = default;
  Node render() const {
    auto session = auth::use_session_provider();
    auto account = framework::use_signal(std::optional<auth::Loaded<api::AccountView>>());
    // Inside the hook, the fake token is stored in the session and both handles are copied to the
    // fixture's pointers.
    framework::use_hook([&] {
      auth::store_session_token(session, "token");
      *account_out = account;
      *session_out = session;
      return 0;
    });
    // Orgs and billing get signals that are never set; only the account is driven by the tests.
    framework::provide_context(auth::ShellData{
        .account = account,
        .orgs = framework::use_signal(std::optional<auth::Loaded<std::vector<api::OrgView>>>()),
        .billing = framework::use_signal(std::optional<auth::Loaded<api::BillingView>>())});
    return ui::chat::shell::ChatShell{.conversation_id = conversation_id, .desktop = true};
  }
};

// Each mount replaces app, which destroys the earlier tree. The account and session members are
// reused, and the new tree's hook overwrites them.
class ChatShellTest : public ::testing::Test {
protected:
  TestApp& mount(const std::optional<std::string>& conversation_id) {
    app = std::make_unique<TestApp>(SignedIn{conversation_id, &account, &session});
    return *app;
  }
  std::unique_ptr<TestApp> app;
  AccountSignal account;
  auth::Session session;
};

// Before any result, the account area is marked busy and shows no email. A loaded account fills in
// the email and org and clears the busy mark, and an error is expected as alert text.
TEST_F(ChatShellTest, TheAccountShowsAsItLoadsAndItsErrorAsText) {
  auto& page = mount(std::nullopt);
  EXPECT_EQ(page.find_by_class("chat-account")->attr("aria-busy"), "true");
  EXPECT_FALSE(page.find_by_class("chat-account-email"));

  api::AccountView view;
  view.email = "ada@example.org";
  view.org_name = "Analytical Engines";
  page.act([&] { account.set(auth::Loaded<api::AccountView>(view)); });
  EXPECT_EQ(page.find_by_class("chat-account-email")->text(), "ada@example.org");
  EXPECT_EQ(page.find_by_class("chat-account-org")->text(), "Analytical Engines");
  EXPECT_FALSE(page.find_by_class("chat-account")->has_attr("aria-busy"));

  // A fresh mount, so that the error case starts from an unloaded account rather than the loaded
  // one.
  mount(std::nullopt);
  app->act([&] {
    account.set(auth::Loaded<api::AccountView>(base::Err(std::string("not signed in"))));
  });
  auto error = app->find_by_class("chat-account-error");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->text(), "not signed in");
  EXPECT_EQ(error->attr("role"), "alert");
}

// Mounting with an id shows the id as text; mounting without one shows the none marker instead.
TEST_F(ChatShellTest, TheOpenConversationsIdOrNone) {
  EXPECT_EQ(mount("conv-42").find_by_class("chat-conversation-id")->text(), "conv-42");
  EXPECT_FALSE(mount(std::nullopt).find_by_class("chat-conversation-id"));
  // app is the second mount here, because mount replaced it.
  EXPECT_TRUE(app->find_by_class("chat-conversation-none"));
}

// The chat stylesheet must be the only link in the host's head. Clicking sign-out must clear the
// session token and run a script that removes the session attribute.
TEST_F(ChatShellTest, SignOutEndsTheSessionAndLoadsTheChatSheet) {
  auto& page = mount(std::nullopt);
  auto links = page.host().head().find_all_by_tag("link");
  ASSERT_EQ(links.size(), 1U);
  EXPECT_EQ(links[0].attr("href"), "styling/chat.css");

  auto button = page.find_by_class("chat-sign-out");
  ASSERT_TRUE(button);
  EXPECT_EQ(button->text(), "Sign out");
  page.click(*button);
  EXPECT_EQ(session.token.peek(), std::nullopt);
  ASSERT_FALSE(page.host().scripts().empty());
  EXPECT_NE(page.host().scripts().back().find("removeAttribute('data-trelm-session')"),
            std::string::npos);
}

} // namespace
