// The approval card inside an open conversation, against the in-process stand-in: which approval
// it offers, the exact decision it sends, and the clicks that must decide nothing (a second click,
// the second click of a double-click that lands on the next approval, a read-only member's).

#include "conversation_fixture.hpp"
#include "turn_fixtures.hpp"
#include "ui/chat/approvals/approval_card.hpp"

namespace {

using namespace std::chrono_literals;
using namespace view_testing;
using framework::Node;
using framework::headless::NodeRef;
using ui::chat::approvals::ApprovalCard;
using ui::chat::approvals::kApprovalArmDelay;
using ui::chat::composer::ChatMode;
using ui::chat::conversation::MemberSent;

ApprovalStatus status_of(const TurnList& turns, std::size_t turn, std::size_t item) {
  return std::get<TurnItem::Approval>(turns[turn]->items[item].value).status;
}

class ApprovalCardTest : public ConversationTest {
protected:
  void mount_card(std::vector<Turn> turns, bool read_only = false) {
    mount([read_only](const ConversationHandles& c) {
      return framework::html::div().child(ApprovalCard{c.store, read_only});
    });
    set_turns(turn_list(std::move(turns)));
  }
  std::optional<NodeRef> card() { return app->find_by_class("chat-chamber"); }
  // The moment a member takes to look at a newly shown approval before deciding.
  void look() { app->host().advance_page_clock(kApprovalArmDelay); }
  std::string shown_tool() { return app->find_by_class("chat-chamber-cmd")->text(); }
  NodeRef button(std::string_view text) { return *app->find_by_text(text); }
};

TEST_F(ApprovalCardTest, OffersTheNewestPendingApprovalAndMovesToTheOlderOne) {
  mount_card({answer("", false, {approval("apr_1", "fs.list", ApprovalStatus::Pending, "List")}),
              user_turn("go on"),
              answer("", true,
                     {approval("apr_0", "fs.read", ApprovalStatus::Denied),
                      approval("apr_2", "shell.run", ApprovalStatus::Pending, "Run make")})});
  ASSERT_TRUE(card().has_value());
  EXPECT_EQ(card()->attr("role"), "alertdialog");
  EXPECT_EQ(card()->attr("aria-label"), "Awaiting gate:");
  EXPECT_TRUE(app->find_by_class("chat-chamber-lock")->children().front().is_svg());
  EXPECT_EQ(app->find_by_class("chat-chamber-k")->text(), "Awaiting gate:");
  EXPECT_EQ(shown_tool(), "shell.run");
  EXPECT_EQ(app->find_by_class("chat-chamber-sum")->text(), "Run make");
  EXPECT_EQ(app->find_by_class("chat-chamber-note")->text(),
            "This command needs your approval before it runs.");
  auto actions = app->find_by_class("chat-chamber-actions")->children();
  ASSERT_EQ(actions.size(), 2U);
  EXPECT_EQ(actions[0].attr("class"), "btn-c");
  EXPECT_EQ(actions[0].text(), "Deny");
  EXPECT_EQ(actions[1].attr("class"), "btn-c pri");
  EXPECT_EQ(actions[1].text(), "Approve");
  EXPECT_FALSE(actions[1].has_attr("disabled"));

  look();
  app->click(button("Approve"));
  ASSERT_TRUE(wait_for_frames(1));
  EXPECT_EQ(frames().front(), R"({"type":"approve","approval_id":"apr_2","approve":true})");
  EXPECT_EQ(status_of(turns(), 2, 1), ApprovalStatus::Approved);
  EXPECT_EQ(shown_tool(), "fs.list");

  look();
  app->click(button("Deny"));
  ASSERT_TRUE(wait_for_frames(2));
  EXPECT_EQ(frames()[1], R"({"type":"approve","approval_id":"apr_1","approve":false})");
  EXPECT_EQ(status_of(turns(), 0, 0), ApprovalStatus::Denied);
  EXPECT_FALSE(card().has_value());
}

TEST_F(ApprovalCardTest, AClickNeverDecidesAnApprovalTwiceOrOneItDidNotShow) {
  mount_card(
      {answer("", true, {approval("apr_old", "fs.list"), approval("apr_new", "shell.run")})});
  // A click as soon as the card appears is not the member's answer to it.
  app->click(button("Approve"));
  EXPECT_EQ(shown_tool(), "shell.run");

  // Two clicks before the card could render again: the second one belongs to the approval the
  // member saw, which is decided by then, so it decides nothing.
  look();
  auto approve = button("Approve");
  app->host().dispatch(approve, framework::EventName::Click);
  app->host().dispatch(approve, framework::EventName::Click);
  app->run_until_idle();
  // The second click of a double-click that lands after the card showed the next approval.
  app->click(button("Approve"));
  EXPECT_EQ(status_of(turns(), 0, 0), ApprovalStatus::Pending);
  EXPECT_EQ(shown_tool(), "fs.list");

  // Once the member has had a moment to see it, it is theirs to decide. Its answer goes out
  // right after the one decision so far: no click above sent anything.
  look();
  app->click(button("Deny"));
  ASSERT_TRUE(wait_for_frames(2));
  EXPECT_EQ(frames(), (std::vector<std::string>{
                          R"({"type":"approve","approval_id":"apr_new","approve":true})",
                          R"({"type":"approve","approval_id":"apr_old","approve":false})"}));
  EXPECT_EQ(status_of(turns(), 0, 0), ApprovalStatus::Denied);
}

TEST_F(ApprovalCardTest, TheSameIdTwiceIsDecidedOneAtATime) {
  mount_card({answer("", true,
                     {approval("same", "fs.list", ApprovalStatus::Pending, "first"),
                      approval("same", "fs.list", ApprovalStatus::Pending, "second")})});
  EXPECT_EQ(app->find_by_class("chat-chamber-sum")->text(), "second");
  look();
  app->click(button("Approve"));
  EXPECT_EQ(status_of(turns(), 0, 1), ApprovalStatus::Approved);
  EXPECT_EQ(status_of(turns(), 0, 0), ApprovalStatus::Pending);
  EXPECT_EQ(app->find_by_class("chat-chamber-sum")->text(), "first");
  app->click(button("Approve")); // the new card is not armed yet
  EXPECT_EQ(status_of(turns(), 0, 0), ApprovalStatus::Pending);
}

TEST_F(ApprovalCardTest, AReadOnlyMemberSeesTheCardButCannotDecide) {
  mount_card({answer("", true, {approval("apr_1", "fs.list")})}, /*read_only=*/true);
  EXPECT_TRUE(button("Approve").has_attr("disabled"));
  EXPECT_TRUE(button("Deny").has_attr("disabled"));
  look();
  app->click(button("Approve"));
  EXPECT_EQ(status_of(turns(), 0, 0), ApprovalStatus::Pending);
  // A message written after the click is the first frame: the click sent nothing.
  app->act([&] { h.store.dispatch(MemberSent{"after the click", ChatMode::Quick}); });
  ASSERT_TRUE(wait_for_frames(1));
  EXPECT_EQ(frames(), std::vector<std::string>{R"({"type":"user_message","content":"after the )"
                                               R"(click","model":"mistral/mistral-small-latest",)"
                                               R"("mode":"quick"})"});
}

TEST_F(ApprovalCardTest, ShowsNothingWithoutAPendingApprovalAndNoEmptySummary) {
  mount_card({answer("Hi", false, {approval("apr_1", "fs.list", ApprovalStatus::Approved)})});
  EXPECT_FALSE(card().has_value());
  set_turns(
      turn_list({answer("Hi", false, {approval("apr_1", "fs.list", ApprovalStatus::Approved)}),
                 answer("", true, {approval("a", "")})}));
  ASSERT_TRUE(card().has_value());
  EXPECT_EQ(shown_tool(), "");
  EXPECT_FALSE(app->find_by_class("chat-chamber-sum").has_value());
}

} // namespace
