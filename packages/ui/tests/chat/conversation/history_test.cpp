// Stored messages as turns, and the loaded history merged with the turns on screen.

#include "ui/chat/conversation/folding.hpp"
#include "ui/chat/conversation/history.hpp"

#include <gtest/gtest.h>

namespace {

using namespace ui::chat::conversation;
using ui::chat::realtime::ChatEvent;
using namespace ui::chat::transcript;
using nlohmann::json;
using E = ChatEvent;

TEST(TurnFromMessage, ReadsRoleTextAndMarks) {
  struct Case {
    const char* role;
    json content;
    Turn expected;
  };
  auto turn = [](TurnRole role, std::string text, std::optional<std::string> request_id = {},
                 std::optional<std::string> decision = {},
                 std::optional<std::string> use_case = {}) {
    Turn t;
    t.role = role;
    t.text = std::move(text);
    t.request_id = std::move(request_id);
    t.decision = std::move(decision);
    t.use_case = std::move(use_case);
    return t;
  };
  const Case cases[] = {
      {"user", "Hello", turn(TurnRole::User, "Hello")},
      {"Assistant", "x", turn(TurnRole::User, "x")},
      {"", "x", turn(TurnRole::User, "x")},
      {"system", "s", turn(TurnRole::System, "s")},
      {"assistant",
       json::array({"skipped", {{"text", "a"}}, {{"text", 1}}, {{"x", "y"}}, {{"text", "b"}}}),
       turn(TurnRole::Assistant, "ab")},
      {"assistant",
       {{"text", "Answer"},
        {"request_id", "r1"},
        {"decision", "reroute"},
        {"use_case", "dlp:mask:EMAIL"}},
       turn(TurnRole::Assistant, "Answer", "r1", "reroute", "dlp:mask:EMAIL")},
      {"assistant",
       {{"text", ""}, {"output", "ignored"}, {"request_id", 5}},
       turn(TurnRole::Assistant, "")},
      {"tool",
       {{"text", 5}, {"output", {{"b", 1}, {"a", {2, "x"}}}}},
       turn(TurnRole::Tool, R"({"a":[2,"x"],"b":1})")},
      {"tool", {{"output", "plain"}}, turn(TurnRole::Tool, "plain")},
      {"tool", {{"output", nullptr}}, turn(TurnRole::Tool, "null")},
      {"tool", json::object(), turn(TurnRole::Tool, "")},
      {"assistant", nullptr, turn(TurnRole::Assistant, "")},
      {"assistant", 42, turn(TurnRole::Assistant, "")},
      {"assistant", true, turn(TurnRole::Assistant, "")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(turn_from_message(c.role, c.content), c.expected)
        << c.role << " " << c.content.dump();
  }
}

Turn user(std::string text) {
  Turn t;
  t.text = std::move(text);
  return t;
}

Turn answer(std::string text, std::optional<std::string> request_id = {},
            std::optional<std::string> decision = {}) {
  Turn t;
  t.role = TurnRole::Assistant;
  t.text = std::move(text);
  t.request_id = std::move(request_id);
  t.decision = std::move(decision);
  return t;
}

TurnList list_of(std::vector<Turn> turns) {
  return TurnList(turns.begin(), turns.end());
}

std::vector<std::string> texts(const TurnList& turns) {
  std::vector<std::string> out;
  for (const auto& t : turns) {
    out.emplace_back(t->text);
  }
  return out;
}

TurnList fold(TurnList turns, std::initializer_list<ChatEvent> events) {
  for (const auto& event : events) {
    reduce_chat_event(turns, event);
  }
  return turns;
}

// The history of two earlier exchanges, as the service stores them.
TurnList old_history() {
  return list_of({user("q1"), answer("a1", "r1"), user("q2"), answer("a2")});
}

// The member sends "q3" and its answer streams: the turns on screen at each step. (The open
// conversation sends nothing before its history has arrived, so no history holds "q3".)
struct Session {
  TurnList turns;
  void send() { turns.emplace_back(user("q3")); }
  void event(const ChatEvent& e) { reduce_chat_event(turns, e); }
};

TEST(MergeLoadedTurns, HistoryBeforeTheMemberSendsIsShownAsLoaded) {
  TurnList merged = merge_loaded_turns({}, old_history());
  EXPECT_EQ(texts(merged), (std::vector<std::string>{"q1", "a1", "q2", "a2"}));
  EXPECT_EQ(merged[3]->request_id, std::nullopt);
}

TEST(MergeLoadedTurns, TheTurnsOnScreenFollowTheHistoryAsTheyAre) {
  Session s;
  s.send();
  s.event({E::Token{"a3 ", {}}});
  s.event({E::ToolCallStarted{"fs.list", ".", {}}});
  TurnList merged = merge_loaded_turns(s.turns, old_history());
  EXPECT_EQ(texts(merged), (std::vector<std::string>{"q1", "a1", "q2", "a2", "q3", "a3 "}));
  EXPECT_TRUE(merged[4].same_as(s.turns[0]));
  EXPECT_TRUE(merged.back().same_as(s.turns.back())); // still open, with its tool row

  // The answer goes on streaming into the same turn and closes with its own marks.
  s.turns = merged;
  s.event({E::Token{"done", {}}});
  s.event({E::Done{1, 1, "r3", "reroute", {}}});
  ASSERT_EQ(s.turns.size(), 6U);
  EXPECT_EQ(s.turns.back()->text, "a3 done");
  EXPECT_EQ(s.turns.back()->request_id, "r3");
  EXPECT_EQ(s.turns.back()->items.size(), 1U);
  EXPECT_EQ(s.turns[3]->request_id, std::nullopt); // not moved onto the old answer
  EXPECT_EQ(s.turns[3]->decision, std::nullopt);
}

TEST(MergeLoadedTurns, AnAnswerShownLiveIsNotShownAgainFromTheHistory) {
  // The end of a reply started elsewhere arrived live before the history, which has stored it
  // under the same request id but with another text: the live turn, with its marks, stays.
  TurnList live = fold({}, {{E::Token{"streamed text", {}}}, {E::Done{1, 1, "r2", "allow", {}}}});
  TurnList stored =
      list_of({user("q1"), answer("a1", "r1"), user("q2"), answer("stored text", "r2")});
  TurnList merged = merge_loaded_turns(live, stored);
  EXPECT_EQ(texts(merged), (std::vector<std::string>{"q1", "a1", "q2", "streamed text"}));
  EXPECT_EQ(merged.back()->decision, "allow");

  // Without a request id nothing tells them apart: both stay, nothing is hidden.
  TurnList open = fold({}, {{E::Token{"x", {}}}});
  EXPECT_EQ(texts(merge_loaded_turns(open, list_of({user("q"), answer("x")}))),
            (std::vector<std::string>{"q", "x", "x"}));
}

Turn stored(TurnRole role, std::string text, std::optional<std::string> request_id) {
  Turn t;
  t.role = role;
  t.text = std::move(text);
  t.request_id = std::move(request_id);
  return t;
}

TEST(MergeLoadedTurns, OnlyTheStoredCopyOfALiveAnswerIsLeftOut) {
  // A live answer "r2" (the end of a reply started elsewhere) and a history in which other turns
  // carry request ids too: only one stored answer stands for the live one, the newest with its id.
  const TurnList live = fold({}, {{E::Token{"live", {}}}, {E::Done{1, 1, "r2", {}, {}}}});
  struct Case {
    const char* name;
    std::vector<Turn> history;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {"the member's stored message carries the id",
       {stored(TurnRole::User, "q2", "r2"), stored(TurnRole::Assistant, "a2", "r2")},
       {"q2", "live"}},
      {"a tool and a system turn carry it",
       {stored(TurnRole::Tool, "out", "r2"), stored(TurnRole::System, "note", "r2"),
        stored(TurnRole::Assistant, "a2", "r2")},
       {"out", "note", "live"}},
      {"two stored answers carry it",
       {stored(TurnRole::Assistant, "first part", "r2"), stored(TurnRole::Assistant, "a2", "r2")},
       {"first part", "live"}},
      {"no stored answer carries it",
       {stored(TurnRole::User, "q2", "r2"), stored(TurnRole::Assistant, "a9", "r9")},
       {"q2", "a9", "live"}},
      {"only the member's message on screen", {stored(TurnRole::User, "q2", "r2")}, {"q2", "live"}},
  };
  for (const auto& c : cases) {
    TurnList merged = merge_loaded_turns(live, list_of(c.history));
    EXPECT_EQ(texts(merged), c.shown) << c.name;
  }
  // A member's turn on screen stands for no stored turn, whatever it carries.
  TurnList member_on_screen = list_of({stored(TurnRole::User, "q", "r5")});
  EXPECT_EQ(texts(merge_loaded_turns(member_on_screen,
                                     list_of({stored(TurnRole::User, "q", "r5"),
                                              stored(TurnRole::Assistant, "a", "r5")}))),
            (std::vector<std::string>{"q", "a", "q"}));
}

} // namespace
