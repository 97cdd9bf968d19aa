// The open conversation against the stand-in: its top bar, the history line, the four actions
// with their successes and failures, titles from the service, what its view is given, a history
// that never arrives, and a message left waiting for the history when the member goes elsewhere.

#include "chat_test_support.hpp"
#include "ui/chat/composer/typing_between_batches.hpp"
#include "ui/chat/shell/conversation_view_parts.hpp"

#include <fake_service/chat_socket.hpp>
#include <fake_service/demo_data.hpp>
#include <fake_service/server_functions.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace chat_test;
using fake_service::error_answer;
using testing::ElementsAre;
using testing::HasSubstr;
namespace frames = fake_service::chat_frames;
namespace shell = ui::chat::shell;

constexpr const char* kRename = "/api/chat/conversations/rename";
constexpr const char* kVisibility = "/api/chat/conversations/visibility";
constexpr const char* kCleanup = "/api/chat/conversations/cleanup";
constexpr const char* kDelete = "/api/chat/conversations/delete";
constexpr const char* kMessages = "/api/chat/conversations/messages";

class OpenConversation : public ::testing::Test {
protected:
  void SetUp() override { reset(); }

  ChatPage& open(const std::string& id) {
    first_socket = stand_in().chat().connection_count();
    page = std::make_unique<ChatPage>(ChatSetup{.token = session_of(), .path = "/chat/app/" + id});
    EXPECT_TRUE(page->until_loaded());
    EXPECT_TRUE(page->until([&] { return !page->app().find_by_class("chat-loading"); }));
    return *page;
  }
  framework::headless::TestApp& app() { return page->app(); }
  std::string text(std::string_view cls) {
    auto found = app().find_by_class(cls);
    return found ? found->text() : "(none)";
  }
  std::vector<std::string> menu() {
    std::vector<std::string> items;
    if (auto found = app().find_by_class("chat-topbar-meta")) {
      for (const auto& button : found->find_all_by_tag("button")) {
        if (button.attr("role") == "menuitem") {
          items.push_back(button.text());
        }
      }
    }
    return items;
  }
  void choose(const std::string& item) {
    if (menu().empty()) {
      ASSERT_TRUE(page->click("chat-topbar-action"));
    }
    auto found = app().find_by_text(item);
    ASSERT_TRUE(found) << item << "\n" << app().html();
    app().click(*found);
  }
  // The open conversation's socket has connected (the UI loop runs meanwhile).
  bool socket_connected() {
    return page->until([&] { return stand_in().chat().connection_count() > first_socket; }, 3000ms);
  }
  // The page went to "/chat/app", or already on to the conversation that the index creates.
  bool left_for_the_index() {
    return page->until([&] {
      const std::string path = page->path();
      return path == "/chat/app" ||
             (path.starts_with("/chat/app/") && path != "/chat/app/conv_demo_release");
    });
  }
  bool sent(const char* path, std::size_t count) {
    return page->until([&] { return bodies_of(path).size() == count; }, 3000ms);
  }

  // What the member does in the composer: types `text` and presses Enter.
  void send(const std::string& text) {
    auto field = app().find_by_id("chat-input");
    ASSERT_TRUE(field);
    app().input(*field, text);
    app().keydown(*field, "Enter");
  }
  std::string field() { return app().find_by_id("chat-input")->value(); }
  bool composer_free() {
    auto found = app().find_by_id("chat-input");
    return found && !found->has_attr("disabled");
  }
  std::vector<std::string> member_turns() {
    std::vector<std::string> texts;
    for (const auto& row : app().find_all_by_class("chat-turn")) {
      if (row.has_class("user")) {
        texts.push_back(row.find_by_class("chat-msg")->text());
      }
    }
    return texts;
  }
  // The member opens the conversation of the sidebar's row titled `title`.
  void open_row(const std::string& title) {
    click_row(title);
    ASSERT_TRUE(page->until_loaded());
  }
  void click_row(const std::string& title) {
    for (const auto& row : app().find_all_by_class("chat-conv")) {
      if (row.text() == title) {
        app().click(row);
        return;
      }
    }
    FAIL() << "no row titled " << title;
  }
  // How many frames the app sent on the chat sockets opened since `first_socket` hold `text`.
  std::size_t frames_holding(const std::string& text) const {
    std::size_t count = 0;
    for (std::size_t i = first_socket; i < stand_in().chat().connection_count(); ++i) {
      for (const auto& frame : stand_in().chat().frames(i)) {
        count += frame.find(text) != std::string::npos ? 1 : 0;
      }
    }
    return count;
  }

  std::unique_ptr<ChatPage> page;
  std::size_t first_socket = 0; // the index of the open conversation's socket
};

TEST_F(OpenConversation, TheTopBarShowsTheRecordsTitleStatusRunnerAndActions) {
  open("conv_demo_yesterday");
  EXPECT_EQ(text("chat-topbar-h"), "Quarterly figures");
  const auto status = *app().find_by_class("chat-topbar-status");
  EXPECT_EQ(status.attr("class"), "chat-pill chat-topbar-status");
  EXPECT_EQ(status.children().at(0).attr("class"), "chat-dot err");
  EXPECT_EQ(status.text(), "errored");
  const auto pills = app().find_by_class("chat-topbar-meta")->find_all_by_class("chat-pill");
  ASSERT_EQ(pills.size(), 2u);
  EXPECT_EQ(pills[1].attr("class"), "chat-pill");
  EXPECT_EQ(pills[1].text(), "Offline");
  const auto action = *app().find_by_class("chat-topbar-action");
  EXPECT_EQ(action.attr("aria-label"), "More actions");
  EXPECT_EQ(action.find_all_by_tag("circle").size(), 3u);
  EXPECT_TRUE(menu().empty());
  ASSERT_TRUE(page->click("chat-topbar-action"));
  EXPECT_THAT(menu(),
              ElementsAre("Rename", "Make private", "Clear messages", "Delete conversation"));

  ASSERT_TRUE(page->click("chat-topbar-link"));
  EXPECT_THAT(page->probe().opened, ElementsAre("/console/policies"));
}

TEST_F(OpenConversation, ARunnerReportedOnlineLightsTheRunnerPill) {
  open("conv_demo_welcome");
  ASSERT_TRUE(socket_connected());
  stand_in().chat().send(first_socket, frames::runner_status(true));
  ASSERT_TRUE(page->until([&] {
    auto pills = app().find_by_class("chat-topbar-meta")->find_all_by_class("chat-pill");
    return pills.size() == 2 && pills[1].attr("class") == "chat-pill on";
  }));
}

TEST_F(OpenConversation, WithoutARecordItIsANewChatThatIsAlreadyPrivate) {
  open("conv_not_listed");
  EXPECT_EQ(text("chat-topbar-h"), "New chat");
  const auto status = *app().find_by_class("chat-topbar-status");
  EXPECT_EQ(status.children().at(0).attr("class"), "chat-dot ready");
  EXPECT_EQ(status.text(), "ready");
  choose("Make private");
  ASSERT_TRUE(settle(*page));
  EXPECT_TRUE(bodies_of(kVisibility).empty());
  // The stand-in does not know it: the history line says so.
  EXPECT_EQ(text("chat-turn-err"), "Failed to load: conversation not found");
  EXPECT_EQ(app().find_by_class("chat-turn-err")->attr("role"), "alert");
}

TEST_F(OpenConversation, AReadOnlyConversationHasNoActionsAndItsViewIsReadOnly) {
  open("conv_demo_older");
  EXPECT_FALSE(app().find_by_class("chat-topbar-action"));
  EXPECT_TRUE(app().find_by_class("chat-topbar-status"));
  EXPECT_TRUE(app().find_by_class("chat-topbar-link"));

  // What the view is given: read-only reaches the composer and the approval card alike.
  const ui::chat::conversation::ConversationStore store;
  const auto parts = shell::conversation_view_parts(store, {api::ModelView{}}, std::nullopt, true);
  EXPECT_TRUE(parts.approval_card.read_only);
  EXPECT_TRUE(parts.composer.read_only);
  EXPECT_TRUE(parts.composer.store == store);
  EXPECT_EQ(parts.composer.models.size(), 1u);
  EXPECT_FALSE(
      shell::conversation_view_parts(store, {}, std::nullopt, false).approval_card.read_only);
}

TEST_F(OpenConversation, TheHistoryLoadsOnceAndAFailureIsShown) {
  stand_in().scripts().delay_once(kMessages, 400ms);
  ChatPage slow({.token = session_of(), .path = "/chat/app/conv_demo_release"});
  ASSERT_TRUE(slow.until([&] { return slow.app().find_by_class("chat-topbar").has_value(); }));
  EXPECT_EQ(slow.app().find_by_class("chat-main")->find_by_class("chat-loading")->text(),
            "Loading messages…");
  ASSERT_TRUE(slow.until([&] { return !slow.app().find_by_class("chat-loading"); }, 3000ms));
  EXPECT_THAT(bodies_of(kMessages), ElementsAre(HasSubstr(R"("id":"conv_demo_release")")));

  reset();
  stand_in().scripts().once(kMessages, error_answer(503, "history unavailable"));
  open("conv_demo_release");
  EXPECT_EQ(text("chat-turn-err"), "Failed to load: history unavailable");
}

TEST_F(OpenConversation, RenameTrimsSendsAndRetitlesTheTopBarAndTheSidebar) {
  open("conv_demo_welcome");
  choose("Rename");
  EXPECT_TRUE(menu().empty());
  auto input = *app().find_by_class("chat-title-input");
  EXPECT_EQ(input.value(), "Summarise the employee handbook");
  EXPECT_EQ(input.attr("placeholder"), "Conversation title");

  app().input(input, "   ");
  app().keydown(input, "Enter");
  ASSERT_TRUE(settle(*page));
  EXPECT_TRUE(bodies_of(kRename).empty());
  EXPECT_TRUE(app().find_by_class("chat-title-input"));

  app().input(input, "  Handbook digest ");
  // The Enter that ends an input method's composition saves nothing.
  app().keydown(input, "Enter", false, /*composing=*/true);
  ASSERT_TRUE(settle(*page));
  EXPECT_TRUE(bodies_of(kRename).empty());
  EXPECT_FALSE(app().keydown(input, "Enter", true)); // Shift counts too; nothing is prevented
  ASSERT_TRUE(sent(kRename, 1));
  EXPECT_THAT(bodies_of(kRename)[0],
              HasSubstr(R"("id":"conv_demo_welcome","title":"Handbook digest")"));
  ASSERT_TRUE(page->until([&] { return !app().find_by_class("chat-title-input"); }));
  EXPECT_EQ(text("chat-topbar-h"), "Handbook digest");
  EXPECT_THAT(page->row_titles(), testing::Contains("Handbook digest"));
  EXPECT_THAT(page->row_titles(),
              testing::Not(testing::Contains("Summarise the employee handbook")));
  // The sidebar's search finds it by the new title, not the one the list was loaded with.
  const auto search = *app().find_by_class("chat-thread-search");
  app().input(search, "digest");
  EXPECT_THAT(page->row_titles(), ElementsAre("Handbook digest"));
  app().input(search, "summarise");
  EXPECT_TRUE(page->row_titles().empty());
}

TEST_F(OpenConversation, AFailedRenameKeepsTheTitleAndTheFieldOpen) {
  stand_in().scripts().once(kRename, error_answer(500, "rename failed"));
  open("conv_demo_welcome");
  choose("Rename");
  app().input(*app().find_by_class("chat-title-input"), "Other");
  app().click(*app().find_by_text("Save"));
  ASSERT_TRUE(sent(kRename, 1));
  ASSERT_TRUE(settle(*page)); // the failure has come back
  EXPECT_TRUE(app().find_by_class("chat-title-input"));
  EXPECT_THAT(page->row_titles(), testing::Contains("Summarise the employee handbook"));
  EXPECT_FALSE(app().find_by_class("chat-notice"));
  // The next try goes through.
  app().click(*app().find_by_text("Save"));
  ASSERT_TRUE(sent(kRename, 2));
  ASSERT_TRUE(page->until([&] { return text("chat-topbar-h") == "Other"; }));
}

TEST_F(OpenConversation, MakePrivateFollowsTheRecordThatArrivesAfterTheFirstRender) {
  open("conv_demo_welcome"); // "org" in the record, which the page knows only once seeded
  choose("Make private");
  EXPECT_TRUE(menu().empty());
  ASSERT_TRUE(sent(kVisibility, 1));
  EXPECT_THAT(bodies_of(kVisibility)[0], HasSubstr(R"("visibility":"private")"));
  ASSERT_TRUE(settle(*page)); // its success has come back
  choose("Make private");     // already private now: nothing more is sent
  ASSERT_TRUE(settle(*page));
  EXPECT_EQ(bodies_of(kVisibility).size(), 1u);

  reset();
  open("conv_demo_release"); // already private
  choose("Make private");
  ASSERT_TRUE(settle(*page));
  EXPECT_TRUE(bodies_of(kVisibility).empty());
}

TEST_F(OpenConversation, AFailedMakePrivateChangesNothingAndMayBeTriedAgain) {
  stand_in().scripts().once(kVisibility, error_answer(500, "no"));
  open("conv_demo_welcome");
  choose("Make private");
  ASSERT_TRUE(sent(kVisibility, 1));
  ASSERT_TRUE(settle(*page)); // the failure has come back
  EXPECT_FALSE(app().find_by_class("chat-notice"));
  choose("Make private");
  ASSERT_TRUE(sent(kVisibility, 2));
}

TEST_F(OpenConversation, ClearAsksFirstThenEmptiesAndReports) {
  open("conv_demo_welcome");
  choose("Clear messages");
  EXPECT_THAT(menu(),
              ElementsAre("Rename", "Make private", "Clear all messages?", "Delete conversation"));
  EXPECT_TRUE(bodies_of(kCleanup).empty());
  choose("Clear all messages?");
  EXPECT_TRUE(menu().empty());
  ASSERT_TRUE(sent(kCleanup, 1));
  ASSERT_TRUE(page->until([&] { return app().find_by_class("chat-notice").has_value(); }));
  const auto notice = *app().find_by_class("chat-notice");
  EXPECT_EQ(notice.attr("class"), "chat-notice ok");
  EXPECT_EQ(notice.attr("role"), "status");
  EXPECT_EQ(notice.text(), "Message content cleared.");
  // The stand-in cleared the stored contents.
  const auto messages = stand_in().state().snapshot().messages.at("conv_demo_welcome");
  EXPECT_EQ(messages.at(0).content, "");
  // Only the first click of the next clear takes the notice away.
  ASSERT_TRUE(page->click("chat-topbar-action"));
  EXPECT_TRUE(app().find_by_class("chat-notice"));
  choose("Clear messages");
  EXPECT_FALSE(app().find_by_class("chat-notice"));
}

TEST_F(OpenConversation, AFailedClearSaysWhyOrJustThatItFailed) {
  struct Case {
    std::string message;
    std::string notice;
  };
  for (const Case& c : {Case{"storage offline", "Could not clear messages. storage offline"},
                        Case{"  ", "Could not clear messages."}}) {
    reset();
    stand_in().scripts().once(kCleanup, error_answer(500, c.message));
    open("conv_demo_welcome");
    choose("Clear messages");
    choose("Clear all messages?");
    ASSERT_TRUE(page->until([&] { return app().find_by_class("chat-notice").has_value(); }));
    EXPECT_EQ(app().find_by_class("chat-notice")->attr("class"), "chat-notice err");
    EXPECT_EQ(text("chat-notice"), c.notice);
    // Disarmed again.
    ASSERT_TRUE(page->click("chat-topbar-action"));
    EXPECT_THAT(menu(), testing::Contains("Clear messages"));
  }
}

TEST_F(OpenConversation, DeleteAsksFirstDisarmsClearAndLeavesForTheIndex) {
  open("conv_demo_release");
  choose("Clear messages");
  choose("Delete conversation");
  EXPECT_THAT(menu(),
              ElementsAre("Rename", "Make private", "Clear messages", "Delete this conversation?"));
  EXPECT_TRUE(bodies_of(kDelete).empty());
  choose("Delete this conversation?");
  ASSERT_TRUE(sent(kDelete, 1));
  // It leaves for "/chat/app", which may at once open the new conversation it creates.
  ASSERT_TRUE(left_for_the_index()) << page->path();
  // The page for "/chat/app" is built anew: it fetches the list, which no longer holds it.
  ASSERT_TRUE(page->until([&] { return bodies_of("/api/chat/conversations/list").size() >= 2; }));
  ASSERT_TRUE(page->until_loaded());
  EXPECT_THAT(page->row_titles(), testing::Not(testing::Contains("Release notes draft")));
}

TEST_F(OpenConversation, AFailedDeleteStaysArmedAndShowsNothing) {
  stand_in().scripts().once(kDelete, error_answer(500, "no"));
  open("conv_demo_release");
  choose("Delete conversation");
  choose("Delete this conversation?");
  ASSERT_TRUE(sent(kDelete, 1));
  ASSERT_TRUE(settle(*page)); // the failure has come back
  EXPECT_EQ(page->path(), "/chat/app/conv_demo_release");
  EXPECT_FALSE(app().find_by_class("chat-notice"));
  ASSERT_TRUE(page->click("chat-topbar-action"));
  EXPECT_THAT(menu(), testing::Contains("Delete this conversation?"));
  choose("Delete this conversation?");
  ASSERT_TRUE(sent(kDelete, 2));
  ASSERT_TRUE(left_for_the_index()) << page->path();
}

TEST_F(OpenConversation, ATitleFromTheServiceRenamesTheTopBarAndTheRowButNotTheFieldBeingEdited) {
  open("conv_demo_welcome");
  ASSERT_TRUE(socket_connected());
  stand_in().chat().send(first_socket, frames::title_updated("  Handbook in brief "));
  ASSERT_TRUE(page->until([&] { return text("chat-topbar-h") == "Handbook in brief"; }));
  EXPECT_THAT(page->row_titles(), testing::Contains("Handbook in brief"));

  choose("Rename");
  app().input(*app().find_by_class("chat-title-input"), "Mine");
  stand_in().chat().send(first_socket, frames::title_updated("From the service"));
  ASSERT_TRUE(page->until(
      [&] { return testing::Value(page->row_titles(), testing::Contains("From the service")); }));
  EXPECT_EQ(app().find_by_class("chat-title-input")->value(), "Mine");
  // A placeholder title shows as "New chat" everywhere.
  app().keydown(*app().find_by_class("chat-title-input"), "Enter");
  ASSERT_TRUE(page->until([&] { return !app().find_by_class("chat-title-input"); }));
  stand_in().chat().send(first_socket, frames::title_updated("Notes on PERSON_NAME_2"));
  ASSERT_TRUE(page->until([&] { return text("chat-topbar-h") == "New chat"; }));
}

TEST_F(OpenConversation, TheMembersModelChoiceOutlivesATitleUpdate) {
  open("conv_demo_welcome");
  ASSERT_TRUE(socket_connected());
  auto picked = [&] { return text("chat-mp-trigger-label"); };
  const std::string from_record = picked();
  ASSERT_TRUE(page->click("chat-mp-trigger"));
  auto cards = app().find_all_by_class("chat-mp-card");
  ASSERT_GE(cards.size(), 2U);
  const std::string other = cards[0].find_by_class("chat-mp-card-id")->text() == from_record
                                ? cards[1].find_by_class("chat-mp-card-id")->text()
                                : cards[0].find_by_class("chat-mp-card-id")->text();
  app().click(*app().find_by_text(other));
  ASSERT_EQ(picked(), other);

  // The title changes the page's record of the conversation: the choice stands.
  stand_in().chat().send(first_socket, frames::title_updated("Renamed by the service"));
  ASSERT_TRUE(page->until([&] { return text("chat-topbar-h") == "Renamed by the service"; }));
  EXPECT_EQ(picked(), other);
}

// A history that never arrives: the member's message waits for it the history wait, then the
// history line says it did not arrive, the message goes out and is answered, and the composer is
// free again. The history that comes after all is dropped.
TEST_F(OpenConversation, AHistoryThatNeverArrivesLetsTheMessageGoAfterTheHistoryWait) {
  stand_in().chat().set_pace({0ms, 0ms, 0ms});
  stand_in().scripts().hold(kMessages);
  first_socket = stand_in().chat().connection_count();
  page = std::make_unique<ChatPage>(
      ChatSetup{.token = session_of(),
                .path = "/chat/app/conv_demo_release",
                .waits = ui::chat::realtime::BridgeWaits{.delivery = 5000ms, .history = 600ms}});
  ASSERT_TRUE(page->until_loaded());
  ASSERT_TRUE(page->until([&] { return stand_in().scripts().held(kMessages) == 1; }));
  ASSERT_TRUE(socket_connected());
  send("Is anyone there?");
  EXPECT_EQ(text("chat-loading"), "Loading messages…");
  EXPECT_EQ(text("chat-send"), "Sending…");

  ASSERT_TRUE(page->until([&] { return app().find_by_class("chat-turn-err").has_value(); }));
  EXPECT_EQ(text("chat-turn-err"), "Failed to load: the earlier messages did not arrive in time.");
  EXPECT_EQ(app().find_by_class("chat-turn-err")->attr("role"), "alert");
  EXPECT_FALSE(app().find_by_class("chat-main")->find_by_class("chat-loading"));
  ASSERT_TRUE(page->until([&] { return composer_free(); }));
  EXPECT_EQ(frames_holding("Is anyone there?"), 1u);
  EXPECT_EQ(member_turns(), std::vector<std::string>{"Is anyone there?"});

  EXPECT_EQ(stand_in().scripts().release(kMessages), 1u);
  ASSERT_TRUE(settle(*page));
  EXPECT_EQ(member_turns(), std::vector<std::string>{"Is anyone there?"});
  EXPECT_EQ(bodies_of(kMessages).size(), 1u);
}

// Several exchanges deep, after a title update, the member sends while the history is held and
// leaves for another conversation: the message never goes out; opened again, the conversation
// gives its text back into the message field (the history shows what was stored), followed by
// what the member typed meanwhile, and Enter sends it once.
TEST_F(OpenConversation, AMessageWaitingForTheHistoryComesBackWhenTheConversationIsOpenedAgain) {
  stand_in().chat().set_pace({0ms, 0ms, 0ms});
  open("conv_demo_release");
  ASSERT_TRUE(socket_connected());
  send("First question");
  ASSERT_TRUE(page->until([&] { return composer_free() && member_turns().size() >= 1; }));
  stand_in().chat().send(first_socket, frames::title_updated("Release plan"));
  ASSERT_TRUE(page->until([&] { return text("chat-topbar-h") == "Release plan"; }));
  send("Second question");
  ASSERT_TRUE(page->until([&] { return composer_free(); }));

  // Away and back while the history is held: the message waits for it.
  stand_in().scripts().hold(kMessages);
  open_row("Summarise the employee handbook");
  // Its history call has left: a page left before would cancel it unsent.
  ASSERT_TRUE(page->until([&] { return stand_in().scripts().held(kMessages) == 1; }));
  open_row("Release plan");
  ASSERT_TRUE(page->until([&] { return stand_in().scripts().held(kMessages) == 2; }));
  send("Third question");
  EXPECT_EQ(member_turns().back(), "Third question");
  EXPECT_EQ(text("chat-send"), "Sending…");

  // Away again before the history came.
  open_row("Summarise the employee handbook");
  EXPECT_EQ(field(), "");
  stand_in().scripts().release(kMessages);
  ASSERT_TRUE(page->until([&] { return !app().find_by_class("chat-loading"); }));
  ASSERT_TRUE(settle(*page));
  EXPECT_EQ(frames_holding("Third question"), 0u);

  // Back, the member typing while the page comes up and is slow to answer the program, and on
  // once it is up (how many keys fall between its batches depends on when the stand-in's answers
  // come): every key follows the text, and Enter sends what the field shows.
  click_row("Release plan");
  app().host().hold_messages(true);
  const std::string keys = " now?";
  const std::string between = ui::chat::composer::type_between_batches(app(), keys, 1000ms);
  ASSERT_TRUE(page->until([&] { return !app().find_by_class("chat-loading"); }));
  EXPECT_EQ(text("chat-topbar-h"), "Release plan");
  EXPECT_FALSE(between.empty());
  for (const char key : keys.substr(between.size())) {
    app().input(*app().find_by_id("chat-input"), field() + key);
  }
  const std::string sent = "Third question now?";
  EXPECT_EQ(field(), sent);
  EXPECT_TRUE(composer_free());
  const auto shown = member_turns();
  EXPECT_THAT(shown, testing::Contains("Second question"));
  EXPECT_THAT(shown, testing::Not(testing::Contains("Third question")));

  app().keydown(*app().find_by_id("chat-input"), "Enter");
  ASSERT_TRUE(page->until([&] { return composer_free() && frames_holding(sent) > 0; }));
  ASSERT_TRUE(settle(*page));
  EXPECT_EQ(frames_holding("Third question"), 1u);
  EXPECT_EQ(member_turns().back(), sent);
  EXPECT_EQ(field(), "");
}

} // namespace
