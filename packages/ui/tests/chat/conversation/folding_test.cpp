// Folding chat events into turns: which turn receives an event, what each kind does to it, the
// end of the socket, and the pending approval.

#include "ui/chat/conversation/folding.hpp"

#include <gtest/gtest.h>

namespace {

using namespace ui::chat::conversation;
using ui::chat::realtime::ChatEvent;
using namespace ui::chat::transcript;
using E = ChatEvent;

// Leaves the role at its default, which these tests use for the member's own message.
Turn user(std::string text) {
  Turn turn;
  turn.text = std::move(text);
  return turn;
}

// Builds an assistant turn that is still streaming, the only shape of last turn that
// current_assistant_turn reuses instead of appending a new one.
Turn open_answer(std::string text, std::vector<TurnItem> items = {}) {
  Turn turn;
  turn.role = TurnRole::Assistant;
  turn.streaming = true;
  turn.text = std::move(text);
  turn.items = std::move(items);
  return turn;
}

// Builds a closed answer with request_id "r-old", so expected turns match those closed by a Done
// event that carries "r-old".
Turn closed_answer(std::string text) {
  Turn turn = open_answer(std::move(text));
  turn.streaming = false;
  turn.request_id = "r-old";
  return turn;
}

// TurnList elements are reached through -> and compared with same_as, so a copied list shares its
// turns with the original until one is replaced.
TurnList list_of(std::vector<Turn> turns) {
  return TurnList(turns.begin(), turns.end());
}

// Copies every turn's value so that whole lists compare by content, not by shared identity.
std::vector<Turn> values(const TurnList& turns) {
  std::vector<Turn> out;
  for (const auto& turn : turns) {
    out.push_back(*turn);
  }
  return out;
}

// Applies the events in order to a copy of the list and returns the folded copy.
TurnList fold(TurnList turns, std::initializer_list<ChatEvent> events) {
  for (const auto& event : events) {
    reduce_chat_event(turns, event);
  }
  return turns;
}

// Builds each list with list_of, calls current_assistant_turn once, and checks that the returned
// index always points at an open assistant turn at the end. appends says whether that turn had to
// be added. For example, "member's turn" ends on a user turn, so a third turn is appended and the
// index is 2; "open answer" reuses index 1 and adds nothing.
TEST(CurrentAssistantTurn, OnlyAnOpenLastAssistantTurnReceivesEvents) {
  Turn errored = open_answer("x");
  errored.error = "boom";
  Turn stored = closed_answer("x");
  // A closed turn with no request id, shaped like a turn loaded from history, must not receive
  // events either.
  stored.request_id.reset();
  struct Case {
    const char* name;
    std::vector<Turn> turns;
    bool appends;
  };
  const Case cases[] = {
      {"empty", {}, true},
      {"open answer", {user("q"), open_answer("a")}, false},
      {"member's turn", {open_answer("a"), user("q")}, true},
      {"closed by done", {closed_answer("a")}, true},
      {"closed by error", {errored}, true},
      {"stored (not streaming)", {stored}, true},
  };
  for (const auto& c : cases) {
    TurnList turns = list_of(c.turns);
    std::size_t index = current_assistant_turn(turns);
    EXPECT_EQ(turns.size(), c.turns.size() + (c.appends ? 1 : 0)) << c.name;
    EXPECT_EQ(index, turns.size() - 1) << c.name;
    EXPECT_TRUE(turns.back()->streaming) << c.name;
    EXPECT_EQ(turns.back()->role, TurnRole::Assistant) << c.name;
  }
}

TEST(ReduceChatEvent, FoldsEachKindIntoTheReceivingTurn) {
  using Item = TurnItem;
  struct Case {
    const char* name;
    std::vector<Turn> before;
    std::vector<ChatEvent> events;
    Turn expected_last;
  };
  // Expected after two Done events on an empty list. The first creates and closes a turn with
  // "reroute". The second finds no open turn, so it appends a fresh empty one and closes it with
  // "refuse" and "r-old".
  Turn decided = closed_answer("");
  decided.decision = "refuse";
  // Open turn carrying a decision and a use case. A Done that carries neither must reset both to
  // empty, not keep them.
  Turn marked = open_answer("a");
  marked.decision = "reroute";
  marked.use_case = "x";
  // Expected after the Error: streaming stops, the error text is set and the streamed "partial"
  // text is kept.
  Turn errored = open_answer("partial");
  errored.streaming = false;
  errored.error = "second";
  // Expected after a Done on the open answer: it takes the Done's request id and use case, and its
  // decision stays empty because the event carries nullopt.
  Turn done = open_answer("a");
  done.streaming = false;
  done.request_id = "r1";
  done.use_case = "dlp:mask:EMAIL";
  // A result with no running call lands in a new open turn as an already finished call with empty
  // arguments.
  Turn tool_after_done = open_answer("", {{Item::Tool{"fs.read", "", ToolResult{"x", true}, {}}}});
  // In the sub-agent case, tokens for sub 2, then 5, then 2 give two items in creation order, with
  // texts "ac" and "b". The later SubAgent event changes only sub 2's status to "done". In the
  // tool case, call "c" has sub 1, so a result with no sub skips it and completes "b", the newest
  // running call with no sub.
  const Case cases[] = {
      {"tokens on an empty transcript",
       {},
       {{E::Token{"Hel", {}}}, {E::Token{"lo", {}}}},
       open_answer("Hello")},
      {"tokens of sub-agents create them, then grow them",
       {user("q")},
       {{E::Token{"a", 2U}},
        {E::Token{"b", 5U}},
        {E::Token{"c", 2U}},
        {E::SubAgent{2, "done", ""}}},
       open_answer("", {{Item::SubAgent{"done", "", GrowingText("ac"), 2}},
                        {Item::SubAgent{"started", "", GrowingText("b"), 5}}})},
      {"sub_agent creates, then keeps a task that a later event leaves empty",
       {},
       {{E::SubAgent{1, "running", "search"}}, {E::SubAgent{1, "", ""}}, {E::Token{"o", 1U}}},
       open_answer("", {{Item::SubAgent{"", "search", GrowingText("o"), 1}}})},
      {"a result completes the newest running call with the same tool and sub",
       {},
       {{E::ToolCallStarted{"fs.read", "a", {}}},
        {E::ToolCallStarted{"fs.read", "b", {}}},
        {E::ToolCallStarted{"fs.read", "c", 1U}},
        {E::ToolResult{"fs.read", true, "B", {}}}},
       open_answer("", {{Item::Tool{"fs.read", "a", {}, {}}},
                        {Item::Tool{"fs.read", "b", ToolResult{"B", true}, {}}},
                        {Item::Tool{"fs.read", "c", {}, 1U}}})},
      {"a result with no running call of that tool and sub appends a finished call",
       {},
       {{E::ToolCallStarted{"fs.read", "a", 1U}}, {E::ToolResult{"fs.read", false, "no", 2U}}},
       open_answer("", {{Item::Tool{"fs.read", "a", {}, 1U}},
                        {Item::Tool{"fs.read", "", ToolResult{"no", false}, 2U}}})},
      {"approvals are appended pending, even with a known id",
       {},
       {{E::ApprovalRequired{"ap", "shell.exec", "ls"}},
        {E::ApprovalRequired{"ap", "shell.exec", "ls"}}},
       open_answer("", {{Item::Approval{"ap", "shell.exec", "ls", ApprovalStatus::Pending}},
                        {Item::Approval{"ap", "shell.exec", "ls", ApprovalStatus::Pending}}})},
      {"done closes and replaces the marks",
       {user("q"), open_answer("a")},
       {{E::Done{1, 2, "r1", std::nullopt, "dlp:mask:EMAIL"}}},
       done},
      {"done without a decision clears an earlier one",
       {marked},
       {{E::Done{0, 0, "r-old", {}, {}}}},
       closed_answer("a")},
      {"a second done opens a new, empty turn",
       {},
       {{E::Done{0, 0, "r-1", "reroute", {}}}, {E::Done{0, 0, "r-old", "refuse", {}}}},
       decided},
      {"error closes the open answer; a later error only replaces its own turn's",
       {open_answer("partial")},
       {{E::Error{"c", "second"}}},
       errored},
      {"a result after done opens a new turn holding it",
       {closed_answer("a")},
       {{E::ToolResult{"fs.read", true, "x", {}}}},
       tool_after_done},
      {"runner status and title updates create no turn",
       {user("q")},
       {{E::RunnerStatus{true}}, {E::TitleUpdated{"t"}}},
       user("q")},
  };
  // Each case folds its events into a fresh list and compares only the last turn.
  for (const auto& c : cases) {
    TurnList turns = list_of(c.before);
    for (const auto& event : c.events) {
      reduce_chat_event(turns, event);
    }
    ASSERT_FALSE(turns.empty()) << c.name;
    EXPECT_EQ(*turns.back(), c.expected_last) << c.name;
  }
}

TEST(ReduceChatEvent, ChangesOnlyTheReceivingTurn) {
  // Copying the list shares every turn; the token must replace only the receiving turn's handle
  // and leave the shared value untouched.
  TurnList turns = list_of({user("q1"), closed_answer("a1"), user("q2"), open_answer("a")});
  TurnList before = turns;
  reduce_chat_event(turns, {E::Token{"b", {}}});
  ASSERT_EQ(turns.size(), 4U);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(turns[i].same_as(before[i])) << i;
  }
  EXPECT_FALSE(turns[3].same_as(before[3]));
  EXPECT_EQ(turns[3]->text, "ab");
  EXPECT_EQ(before[3]->text, "a"); // the shared value itself never changes

  // An earlier open turn is never reached once the member has spoken after it.
  turns.emplace_back(user("q3"));
  // The last turn is now a member's turn, so the Error opens a new assistant turn. The open answer
  // at index 3 keeps streaming.
  reduce_chat_event(turns, {E::Error{"x", "late"}});
  EXPECT_TRUE(turns[3]->streaming);
  EXPECT_EQ(turns.back()->error, "late");
  EXPECT_EQ(turns.back()->text, "");
}

// Tokens append in place to the text a folded turn shares with the one it replaces: every kept
// state must still read as it was, including one that is folded again on another branch.
TEST(ReduceChatEvent, KeptStatesNeverSeeLaterTokens) {
  // Keeps 101 snapshots; snapshot i must read exactly the tokens " t0" through " t(i-1)". The
  // branch taken from snapshot 50 adds " other", which must show up neither in snapshot 50 nor in
  // snapshot 51.
  std::vector<TurnList> states = {list_of({user("q"), open_answer("")})};
  std::string expected;
  for (int i = 0; i < 100; ++i) {
    TurnList next = states.back();
    reduce_chat_event(next, {E::Token{" t" + std::to_string(i), {}}});
    states.push_back(std::move(next));
  }
  TurnList branch = states[50];
  reduce_chat_event(branch, {E::Token{" other", {}}});
  for (std::size_t i = 0; i < states.size(); ++i) {
    EXPECT_EQ(states[i].back()->text, expected) << i;
    if (i == 50) {
      EXPECT_EQ(branch.back()->text, expected + " other");
    }
    expected += " t" + std::to_string(i);
  }
}

// reply_pending decides whether a trailing member's message gets a new assistant turn with
// "connection lost". An open last answer is closed with that error whatever the flag. The returned
// flag must be true exactly when the list changed.
TEST(EndAnswerOnLostConnection, ClosesTheUnfinishedAnswerOrTellsOfTheLostMessage) {
  Turn lost = open_answer("par");
  lost.streaming = false;
  lost.error = "connection lost";
  Turn never_answered;
  never_answered.role = TurnRole::Assistant;
  never_answered.error = "connection lost";
  struct Case {
    const char* name;
    std::vector<Turn> before;
    bool reply_pending;
    std::vector<Turn> after;
  };
  const Case cases[] = {
      {"open last answer", {user("q"), open_answer("par")}, true, {user("q"), lost}},
      {"open last answer, nothing pending", {open_answer("par")}, false, {lost}},
      {"the member's message has no answer yet", {user("q")}, true, {user("q"), never_answered}},
      {"the member's old message from the history", {user("q")}, false, {user("q")}},
      {"finished answer", {user("q"), closed_answer("a")}, true, {user("q"), closed_answer("a")}},
      {"only the last turn is looked at",
       {open_answer("par"), closed_answer("a")},
       true,
       {open_answer("par"), closed_answer("a")}},
      {"empty", {}, true, {}},
  };
  for (const auto& c : cases) {
    TurnList turns = list_of(c.before);
    bool changed = end_answer_on_lost_connection(turns, c.reply_pending);
    EXPECT_EQ(values(turns), c.after) << c.name;
    EXPECT_EQ(changed, c.before != c.after) << c.name;
  }
}

// The search runs from the newest item backwards. ordinal counts only approval items across the
// whole transcript, starting at 0 with the oldest, so a1=0, a2=1 and b1=2; the tool item is not
// counted.
TEST(FindPendingApproval, NewestPendingFirstAndNeverADecidedOne) {
  using Item = TurnItem;
  auto approval = [](const char* id, ApprovalStatus status) {
    return Item{Item::Approval{id, "shell.exec", std::string("summary ") + id, status}};
  };
  EXPECT_EQ(find_pending_approval({}), std::nullopt);

  TurnList turns = list_of({open_answer("", {approval("a1", ApprovalStatus::Pending),
                                             approval("a2", ApprovalStatus::Pending),
                                             {Item::Tool{"fs.read", "", {}, {}}}}),
                            user("q"),
                            open_answer("", {approval("b1", ApprovalStatus::Pending),
                                             approval("b2", ApprovalStatus::Denied)})});
  auto found = find_pending_approval(turns);
  ASSERT_TRUE(found);
  // b1 is the third approval item of the transcript.
  EXPECT_EQ(*found,
            (PendingApproval{"b1", "shell.exec", "summary b1", ApprovalStatus::Pending, 2}));

  // Once decided, the next older pending one, across turns.
  Turn decided = *turns[2];
  // Turns are shared values, so a decision is made on a copy, which then replaces the handle at
  // index 2.
  std::get<Item::Approval>(decided.items[0].value).status = ApprovalStatus::Approved;
  turns[2] = decided;
  EXPECT_EQ(find_pending_approval(turns)->approval_id, "a2");
  EXPECT_EQ(find_pending_approval(turns)->ordinal, 1U);

  // Two approvals with the same id: the newer one first, then the older.
  TurnList same = fold(
      {}, {{E::ApprovalRequired{"x", "t", "first"}}, {E::ApprovalRequired{"x", "t", "second"}}});
  EXPECT_EQ(find_pending_approval(same)->summary, "second");
  Turn one_decided = *same[0];
  std::get<Item::Approval>(one_decided.items[1].value).status = ApprovalStatus::Denied;
  same[0] = one_decided;
  EXPECT_EQ(find_pending_approval(same)->summary, "first");
}

// std::get throws std::bad_variant_access if the addressed item is not an approval.
ApprovalStatus status_of(const TurnList& turns, std::size_t turn, std::size_t item) {
  return std::get<TurnItem::Approval>(turns[turn]->items[item].value).status;
}

// A decision needs the ordinal and the id to match a still-pending approval. true records Approved
// and false records Denied.
TEST(MarkApprovalDecided, DecidesExactlyTheNamedApprovalOnce) {
  auto approval = [](const char* id) {
    return TurnItem{TurnItem::Approval{id, "t", "", ApprovalStatus::Pending}};
  };
  TurnList turns = list_of({open_answer("", {approval("same"), approval("x")}), user("q"),
                            open_answer("", {approval("same")})});
  // Keeps the handle of turn 0 to check later that deciding ordinal 2 did not replace it.
  const auto untouched = turns[0];

  // The third approval carries "same" too: the ordinal tells them apart.
  EXPECT_TRUE(mark_approval_decided(turns, 2, "same", true));
  EXPECT_EQ(status_of(turns, 2, 0), ApprovalStatus::Approved);
  EXPECT_TRUE(turns[0].same_as(untouched)); // only the decided turn is replaced
  EXPECT_EQ(status_of(turns, 0, 0), ApprovalStatus::Pending);

  struct Refused {
    const char* name;
    std::size_t ordinal;
    const char* id;
  };
  const Refused refused[] = {
      {"decided already", 2, "same"},
      {"another id at that place", 1, "same"},
      {"ids compare exactly", 0, "SAME"},
      {"no such approval", 3, "same"},
  };
  // Every refused call must return false and leave the list equal to its copy. Ordinal 1 holds
  // "x", and ordinal 3 lies past the three approvals.
  for (const auto& r : refused) {
    const TurnList before = turns;
    EXPECT_FALSE(mark_approval_decided(turns, r.ordinal, r.id, false)) << r.name;
    EXPECT_EQ(turns, before) << r.name;
  }
  // Ordinal 0 is the first item of turn 0, so only that item changes and its neighbour "x" stays
  // pending.
  EXPECT_TRUE(mark_approval_decided(turns, 0, "same", false));
  EXPECT_EQ(status_of(turns, 0, 0), ApprovalStatus::Denied);
  EXPECT_EQ(status_of(turns, 0, 1), ApprovalStatus::Pending);
}

} // namespace
