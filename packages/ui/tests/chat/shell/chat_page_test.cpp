// The chat page against the stand-in: its loads, the sidebar's list and search, creating
// conversations, the start states, the drawer, the account area and the language.

#include "chat_test_support.hpp"

#include <fake_service/demo_data.hpp>
#include <fake_service/server_functions.hpp>
#include <fake_service/test_control.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using namespace chat_test;
using fake_service::error_answer;
using fake_service::HttpResponse;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

constexpr const char* kList = "/api/chat/conversations/list";
constexpr const char* kCreate = "/api/chat/conversations/create";
constexpr const char* kModels = "/api/admin/models/list";
constexpr const char* kPolicy = "/api/admin/policy/get";
constexpr const char* kKnowledge = "/api/chat/knowledge/list";

// The list the service answers, as JSON.
HttpResponse list_answer(const std::vector<api::ConversationView>& list) {
  // Emits the same seven fields that conversation() fills, one object per record, in the given
  // order.
  nlohmann::json out = nlohmann::json::array();
  for (const auto& c : list) {
    out.push_back({{"id", c.id},
                   {"title", c.title},
                   {"model", c.model},
                   {"status", c.status},
                   {"visibility", c.visibility},
                   {"writable", c.writable},
                   {"updated_at", c.updated_at}});
  }
  return HttpResponse::json(out.dump());
}

// "(none)" stands in for a missing element, so an expectation fails with a readable value instead
// of dereferencing nothing.
std::string text_of(ChatPage& page, std::string_view cls) {
  auto found = page.app().find_by_class(cls);
  return found ? found->text() : "(none)";
}

// The title of the row marked active, if any.
std::string active_row(ChatPage& page) {
  // Returns the text of the first row carrying the "active" class.
  for (const auto& row : page.app().find_all_by_class("chat-conv")) {
    if (row.has_class("active")) {
      return row.text();
    }
  }
  return "(none)";
}

class ChatPageTest : public ::testing::Test {
protected:
  // Resets before each test, so scripts and recorded bodies from an earlier test do not carry
  // over.
  void SetUp() override { reset(); }
};

// Only the list is delayed, by 1.5 s. The wait below checks the other three loads alone, which
// proves they were sent while the list was still pending.
TEST_F(ChatPageTest, TheFourLoadsStartTogetherAndTheSkeletonShowsUntilAllHaveAnswered) {
  stand_in().scripts().delay_once(kList, 1500ms);
  ChatPage page({.token = session_of(), .path = "/chat/app/conv_demo_welcome"});
  ASSERT_TRUE(page.until([] {
    return bodies_of(kModels).size() == 1 && bodies_of(kPolicy).size() == 1 &&
           bodies_of(kKnowledge).size() == 1;
  }));
  // The list's answer is still held back, yet the other three were asked for.
  EXPECT_TRUE(page.app().find_by_class("chat-shell-skel"));
  EXPECT_FALSE(page.app().find_by_class("chat-grid"));
  ASSERT_TRUE(page.until_loaded());
  EXPECT_FALSE(page.app().find_by_class("chat-shell-skel"));
  // Exactly one list request: the delay causes no second ask.
  EXPECT_EQ(bodies_of(kList).size(), 1u);
}

// With no path the router starts at "/", the index, which triggers one automatic creation with the
// default model.
TEST_F(ChatPageTest, TheIndexCreatesOneConversationWithTheDefaultModelListsItFirstAndOpensIt) {
  ChatPage page({.token = session_of()});
  ASSERT_TRUE(page.until([&] { return page.path().starts_with("/chat/app/conv_"); }));
  ASSERT_THAT(bodies_of(kCreate),
              ElementsAre(HasSubstr(R"("model":"mistral/mistral-small-latest")")));
  ASSERT_TRUE(page.until_loaded());
  // The new page lists it and opens it, and creates nothing more.
  EXPECT_EQ(active_row(page), "New chat");
  EXPECT_EQ(text_of(page, "chat-topbar-h"), "New chat");
  // After settling there is still one create, so the newly keyed page for the created id does not
  // create again.
  ASSERT_TRUE(settle(page));
  EXPECT_EQ(bodies_of(kCreate).size(), 1u);
}

TEST_F(ChatPageTest, ARoutedConversationCreatesNothingAndTheNewButtonCreatesOnceForTwoClicks) {
  // Every create is held back 300 ms, so both clicks land while the first is in flight. The button
  // is disabled after the first click, and the second click adds nothing.
  stand_in().scripts().delay_always(kCreate, 300ms);
  ChatPage page({.token = session_of(), .path = "/chat/app/conv_demo_welcome"});
  ASSERT_TRUE(page.until_loaded());
  ASSERT_TRUE(page.click("chat-hamburger"));
  auto button = page.app().find_by_class("chat-new-btn");
  ASSERT_TRUE(button);
  EXPECT_FALSE(button->has_attr("disabled"));
  page.app().click(*button);
  page.app().click(*button);
  EXPECT_TRUE(page.app().find_by_class("chat-new-btn")->has_attr("disabled"));
  ASSERT_TRUE(page.until([&] { return page.path() != "/chat/app/conv_demo_welcome"; }, 3000ms));
  ASSERT_TRUE(settle(page));
  EXPECT_EQ(bodies_of(kCreate).size(), 1u);
  ASSERT_TRUE(page.until_loaded());
  // The plain class, without "open", shows that navigating closed the drawer the hamburger had
  // opened.
  EXPECT_EQ(page.app().find_by_class("chat-side")->attr("class"), "chat-side");
}

// With billing blocked, the index shows two banners, creates nothing and stays at "/".
TEST_F(ChatPageTest, BlockedBillingShowsTheBannerTwiceAndCreatesNothing) {
  ASSERT_TRUE(
      fake_service::set_billing_blocked(stand_in().state(), fake_service::demo_email, true));
  ChatPage page({.token = session_of()});
  ASSERT_TRUE(page.until([&] { return page.app().find_all_by_class("chat-banner").size() == 2; }));
  ASSERT_TRUE(settle(page));
  EXPECT_TRUE(bodies_of(kCreate).empty());
  EXPECT_EQ(page.path(), "/");
  const auto banner = page.app().find_by_class("chat-banner");
  EXPECT_EQ(banner->attr("role"), "alert");
  EXPECT_THAT(banner->text(), HasSubstr("Usage is paused until billing is active."));
  // The banner link goes through SystemBrowser, so it is recorded as a path rather than routed.
  ASSERT_TRUE(page.click("chat-banner-link"));
  EXPECT_THAT(page.probe().opened, ElementsAre("/console/billing"));
  // Still on the page: the New button does not look at billing.
  ASSERT_TRUE(page.until_loaded());
  // A manual New click creates even though billing is blocked.
  ASSERT_TRUE(page.click("chat-new-btn"));
  EXPECT_TRUE(page.until([&] { return bodies_of(kCreate).size() == 1; }));
}

TEST_F(ChatPageTest, TheAutomaticCreationWaitsForBillingAndGoesOnAfterItsFailure) {
  // Without the shell-data load the billing signal stays nullopt, and the automatic creation waits
  // on it.
  ChatPage page({.token = session_of(), .load_shell_data = false});
  ASSERT_TRUE(page.until_loaded());
  ASSERT_TRUE(settle(page));
  EXPECT_TRUE(bodies_of(kCreate).empty());
  // Setting billing to a failed load, inside act so the tree reacts, unblocks creation: a failure
  // counts as an answer.
  page.app().act([&] {
    page.probe().shell_data.billing.set(
        ui::console::auth::Loaded<api::BillingView>(base::Err(std::string("billing unavailable"))));
  });
  EXPECT_TRUE(page.until([&] { return bodies_of(kCreate).size() == 1; }));
}

TEST_F(ChatPageTest, AFailedCreationShowsItsTextAndTheRetryCreatesAgain) {
  // Only the first create answers 402. The page shows the error text, keeps "/" and keeps its
  // list.
  stand_in().scripts().once(kCreate, error_answer(402, "quota exceeded"));
  ChatPage page({.token = session_of()});
  ASSERT_TRUE(page.until([&] { return page.app().find_by_class("chat-turn-err").has_value(); }));
  EXPECT_EQ(page.app().find_by_tag("h2")->text(), "Start a conversation");
  EXPECT_EQ(text_of(page, "chat-turn-err"), "Failed to load: quota exceeded");
  EXPECT_EQ(page.path(), "/");
  EXPECT_EQ(page.row_titles().size(), 4u); // the list is as it was

  // The retry is the btn-c inside the empty pane. Its create gets the normal answer because the
  // once script is used up, so this makes the second create call.
  const auto retry = page.app().find_by_class("chat-empty")->find_by_class("btn-c");
  ASSERT_TRUE(retry);
  EXPECT_EQ(retry->text(), "New");
  page.app().click(*retry);
  EXPECT_TRUE(page.until([&] { return page.path().starts_with("/chat/app/conv_"); }));
  EXPECT_EQ(bodies_of(kCreate).size(), 2u);
}

TEST_F(ChatPageTest, AFailedListIsShownAndNothingIsCreated) {
  // The list fails once. The sidebar shows the error together with the empty-list text, and no
  // conversation is created.
  stand_in().scripts().once(kList, error_answer(500, "database unavailable"));
  ChatPage page({.token = session_of()});
  ASSERT_TRUE(page.until_loaded());
  EXPECT_EQ(text_of(page, "chat-side-err"), "Failed to load: database unavailable");
  EXPECT_EQ(text_of(page, "chat-list-empty"), "No conversations yet.");
  ASSERT_TRUE(settle(page));
  EXPECT_TRUE(bodies_of(kCreate).empty());
  EXPECT_EQ(text_of(page, "chat-loading"), "Loading messages…");
}

// Without models (their list failed or is empty) the New button waits and the pane asks for a
// provider. Its Providers link opens the console in the browser and asks for the models and the
// policy again, nothing else. While they are asked for (the answer held back) the page stays as
// it is, the pane marked busy: the sidebar, Sign out and the language are there to use, however
// long the answer takes. While there are still no models the pane stays; once the member has
// connected a provider, the next click brings the chat (New, then a conversation).
TEST_F(ChatPageTest, WithoutModelsThePaneAsksForAProviderAndItsLinkAsksForTheModelsAgain) {
  // Both ways of having no models, each run as its own page.
  struct Case {
    const char* name;
    HttpResponse models;
  };
  const Case cases[] = {{"the list failed", error_answer(500, "no models")},
                        {"the list is empty", HttpResponse::json("[]")}};
  for (const auto& c : cases) {
    reset();
    // always answers every models request this way until clear() removes it.
    stand_in().scripts().always(kModels, c.models);
    ChatPage page({.token = session_of()});
    ASSERT_TRUE(page.until_loaded()) << c.name;
    auto new_disabled = [&] {
      return page.app().find_by_class("chat-new-btn")->has_attr("disabled");
    };
    auto busy = [&] { return page.app().find_by_class("chat-empty")->has_attr("aria-busy"); };
    EXPECT_TRUE(new_disabled()) << c.name;
    EXPECT_TRUE(page.app().find_by_text("Connect a provider to start chatting.")) << c.name;
    EXPECT_FALSE(busy()) << c.name;
    // Typing "plan" into the search lets later checks show that the field's value survives the
    // busy state.
    page.app().input(*page.app().find_by_class("chat-thread-search"), "plan");

    // Clicked while the models' answer is held back: the whole page stays, ready to use.
    auto click_while_held = [&] {
      stand_in().scripts().hold(kModels);
      const auto asked = bodies_of(kModels).size();
      EXPECT_TRUE(page.click("chat-banner-link")) << c.name;
      EXPECT_TRUE(page.until([&] { return stand_in().scripts().held(kModels) == 1; })) << c.name;
      page.app().run_until_idle();
      EXPECT_EQ(bodies_of(kModels).size(), asked + 1) << c.name;
      EXPECT_FALSE(page.app().find_by_class("chat-shell-skel")) << c.name;
      EXPECT_TRUE(page.app().find_by_class("chat-side")) << c.name;
      EXPECT_TRUE(page.app().find_by_text("Sign out")) << c.name;
      EXPECT_TRUE(page.app().find_by_class("chat-lang")) << c.name;
      EXPECT_EQ(page.app().find_by_class("chat-thread-search")->value(), "plan") << c.name;
      EXPECT_TRUE(page.app().find_by_text("Connect a provider to start chatting.")) << c.name;
      EXPECT_TRUE(busy()) << c.name;
      stand_in().scripts().release(kModels);
    };
    click_while_held();
    EXPECT_THAT(page.probe().opened, ElementsAre("/console/providers")) << c.name;
    ASSERT_TRUE(page.until([&] { return !busy(); })) << c.name;
    ASSERT_TRUE(settle(page)) << c.name;
    // Policy is asked twice (mount plus link) and list and knowledge once each, so the link
    // re-asks only for the models and the policy.
    EXPECT_EQ(bodies_of(kPolicy).size(), 2u) << c.name;
    EXPECT_EQ(bodies_of(kList).size(), 1u) << c.name;
    EXPECT_EQ(bodies_of(kKnowledge).size(), 1u) << c.name;
    EXPECT_EQ(page.path(), "/") << c.name;
    EXPECT_TRUE(page.app().find_by_text("Connect a provider to start chatting.")) << c.name;
    EXPECT_TRUE(new_disabled()) << c.name;
    EXPECT_EQ(page.app().find_by_class("chat-thread-search")->value(), "plan") << c.name;
    EXPECT_TRUE(bodies_of(kCreate).empty()) << c.name;

    // A provider connected in the browser: the next click brings the models, New and the chat.
    stand_in().scripts().clear();
    click_while_held();
    // Two paths recorded: one for each link click.
    EXPECT_EQ(page.probe().opened.size(), 2u) << c.name;
    ASSERT_TRUE(page.until([&] { return page.path().starts_with("/chat/app/conv_"); })) << c.name;
    ASSERT_TRUE(page.until_loaded()) << c.name;
    EXPECT_FALSE(new_disabled()) << c.name;
    EXPECT_EQ(bodies_of(kCreate).size(), 1u) << c.name;
    // A non-empty model picker label shows the models arrived.
    EXPECT_THAT(text_of(page, "chat-mp-trigger-label"), Not(testing::IsEmpty())) << c.name;
  }
}

// Today is injected as 2026-03-05. c1 and c4 fall on the 5th and show under Today, with the
// untitled c4 shown as "New chat" after c1's later time. c2 falls under Yesterday and c3 under
// Older.
TEST_F(ChatPageTest, TheListIsGroupedByTheInjectedDayAndTheSearchNarrowsIt) {
  using namespace std::chrono;
  stand_in().scripts().once(
      kList, list_answer({conversation("c1", "Weekly plan", "2026-03-05T09:00:00Z"),
                          conversation("c2", "Budget review", "2026-03-04T23:00:00Z"),
                          conversation("c3", "weekly sync", "2026-02-01T10:00:00Z"),
                          conversation("c4", "", "2026-03-05T08:00:00Z")}));
  // The injected date makes the grouping independent of the machine's clock.
  ChatPage page({.token = session_of(), .path = "/chat/app/c2", .today = year(2026) / 3 / 5});
  ASSERT_TRUE(page.until_loaded());
  std::vector<std::string> labels;
  for (const auto& label : page.app().find_all_by_class("chat-thread-label")) {
    labels.push_back(label.text());
  }
  EXPECT_THAT(labels, ElementsAre("Today", "Yesterday", "Older"));
  EXPECT_THAT(page.row_titles(),
              ElementsAre("Weekly plan", "New chat", "Budget review", "weekly sync"));
  EXPECT_EQ(active_row(page), "Budget review");

  auto search = *page.app().find_by_class("chat-thread-search");
  // The match ignores surrounding spaces and case, so "  WEEKLY " keeps "Weekly plan" and "weekly
  // sync", while the input keeps its raw text.
  page.app().input(search, "  WEEKLY ");
  EXPECT_THAT(page.row_titles(), ElementsAre("Weekly plan", "weekly sync"));
  EXPECT_EQ(page.app().find_by_class("chat-thread-search")->value(), "  WEEKLY ");
  // "mistral-small" matches all four rows, because each record's model contains it, so the search
  // covers more than titles.
  page.app().input(search, "mistral-small");
  EXPECT_EQ(page.row_titles().size(), 4u);
  // With no match, the rows and group labels go and the empty-list text shows.
  page.app().input(search, "nothing like it");
  EXPECT_TRUE(page.row_titles().empty());
  EXPECT_EQ(text_of(page, "chat-list-empty"), "No conversations yet.");
  EXPECT_FALSE(page.app().find_by_class("chat-thread-label"));
  page.app().input(search, "");
  EXPECT_EQ(page.row_titles().size(), 4u);
  EXPECT_FALSE(page.app().find_by_class("chat-list-empty"));
}

TEST_F(ChatPageTest, ARowOpensItsConversationByAPathThatKeepsTheIdWholeAndClosesTheDrawer) {
  // The id holds '/', '?', '#', '%' and a space. The path encodes each in turn as %2F, %3F, %23,
  // %25 and %20, and the id is decoded whole on the new page.
  const std::string odd = "a/b?c#d%e f";
  stand_in().scripts().once(kList, list_answer({conversation(odd, "Odd one")}));
  ChatPage page({.token = session_of(), .path = "/chat/app/conv_demo_welcome"});
  ASSERT_TRUE(page.until_loaded());
  ASSERT_TRUE(page.click("chat-hamburger"));
  EXPECT_EQ(page.app().find_by_class("chat-side")->attr("class"), "chat-side open");
  EXPECT_EQ(page.app().find_by_class("chat-backdrop")->attr("class"), "chat-backdrop open");

  ASSERT_TRUE(page.click("chat-conv"));
  EXPECT_EQ(page.path(), "/chat/app/a%2Fb%3Fc%23d%25e%20f");
  // Nothing is recorded as opened: a row navigates inside the app, not through the browser.
  EXPECT_TRUE(page.probe().opened.empty());
  // The new page opens that very conversation, with the drawer closed.
  ASSERT_TRUE(page.until([&] {
    return !bodies_of("/api/chat/conversations/messages").empty() &&
           bodies_of("/api/chat/conversations/messages").back().find(R"("id":"a/b?c#d%e f")") !=
               std::string::npos;
  }));
  ASSERT_TRUE(page.until_loaded());
  EXPECT_EQ(page.app().find_by_class("chat-side")->attr("class"), "chat-side");
}

TEST_F(ChatPageTest, TheDrawerClosesFromItsButtonAndFromTheBackdrop) {
  ChatPage page({.token = session_of(), .path = "/chat/app/conv_demo_welcome"});
  ASSERT_TRUE(page.until_loaded());
  auto side = [&] { return page.app().find_by_class("chat-side")->attr("class"); };
  // A backdrop click while the drawer is closed leaves the class unchanged.
  ASSERT_TRUE(page.click("chat-backdrop")); // closed: nothing changes
  EXPECT_EQ(side(), "chat-side");
  ASSERT_TRUE(page.click("chat-hamburger"));
  ASSERT_TRUE(page.click("chat-side-close"));
  EXPECT_EQ(side(), "chat-side");
  EXPECT_EQ(page.app().find_by_class("chat-side-close")->attr("aria-label"), "Close");
  ASSERT_TRUE(page.click("chat-hamburger"));
  ASSERT_TRUE(page.click("chat-backdrop"));
  EXPECT_EQ(side(), "chat-side");
  EXPECT_EQ(page.app().find_by_class("chat-backdrop")->attr("class"), "chat-backdrop");
}

TEST_F(ChatPageTest, TheAccountAreaShowsTheAccountOrSignedInAndSignsOut) {
  ChatPage page({.token = session_of(), .path = "/chat/app/conv_demo_welcome"});
  ASSERT_TRUE(page.until([&] { return page.app().find_by_class("chat-acct-email").has_value(); }));
  EXPECT_EQ(text_of(page, "chat-acct-org"), "Trelm Demo");
  EXPECT_EQ(text_of(page, "chat-acct-email"), fake_service::demo_email);
  auto links = page.app().find_all_by_class("chat-acct-desktop");
  // In desktop mode the account area has a single link, Console, which goes through the system
  // browser.
  ASSERT_EQ(links.size(), 1u); // desktop: Console only
  EXPECT_EQ(links[0].text(), "Console");
  page.app().click(links[0]);
  EXPECT_THAT(page.probe().opened, ElementsAre("/console"));

  ASSERT_TRUE(page.until_loaded());
  page.app().click(*page.app().find_by_text("Sign out"));
  // Sign out clears the session's token.
  EXPECT_EQ(page.probe().session.token.peek(), std::nullopt);

  reset();
  // The account load fails once. The non-desktop page then falls back to "Signed in" with no email
  // and shows three actions, the middle one a new-tab download link.
  stand_in().scripts().once("/api/admin/account/get", error_answer(500, "x"));
  ChatPage browser({.token = session_of(), .path = "/chat/app/c", .desktop = false});
  ASSERT_TRUE(browser.until_loaded());
  ASSERT_TRUE(settle(browser)); // the account's failure has come back
  EXPECT_EQ(text_of(browser, "chat-acct-org"), "Signed in");
  EXPECT_FALSE(browser.app().find_by_class("chat-acct-email"));
  const auto actions = browser.app().find_by_class("chat-acct-actions")->children();
  ASSERT_EQ(actions.size(), 3u);
  EXPECT_EQ(actions[1].attr("href"), "/download");
  EXPECT_EQ(actions[1].attr("target"), "_blank");
  EXPECT_EQ(actions[1].attr("rel"), "noopener");
  EXPECT_EQ(actions[1].text(), "Desktop app");
}

TEST_F(ChatPageTest, ChoosingPolskiRelabelsThePageAndANewPageStartsInEnglish) {
  ChatPage page({.token = session_of(), .path = "/chat/app/conv_demo_welcome"});
  ASSERT_TRUE(page.until_loaded());
  auto select = *page.app().find_by_class("combo-trig");
  EXPECT_EQ(select.attr("aria-label"), "Language");
  EXPECT_EQ(select.value(), "English");
  // focusin opens the combo's options, and mousedown on "Polski" chooses it.
  page.app().focusin(select);
  page.app().mousedown(*page.app().find_by_text("Polski"));
  EXPECT_EQ(text_of(page, "chat-side-t"), "Rozmowy");
  EXPECT_EQ(page.app().find_by_class("chat-thread-search")->attr("placeholder"), "Szukaj rozmów…");
  EXPECT_EQ(page.app().find_by_class("combo-trig")->value(), "Polski");
  EXPECT_EQ(page.app().find_by_class("chat-topbar-link")->text(), "Polityki");

  // The new id is keyed separately, so a fresh ChatShell mounts and the language is back to
  // English.
  page.push("/chat/app/conv_demo_release");
  ASSERT_TRUE(page.until_loaded());
  EXPECT_EQ(text_of(page, "chat-side-t"), "Conversations");
}

} // namespace
