// The open conversation's reducer: the member's send, the outbox and the history's gate, the
// socket's end and a message that cannot be written, a clear while the history loads.

#include "ui/chat/conversation/reducer.hpp"

#include <gtest/gtest.h>

namespace {

using namespace ui::chat::conversation;
using ui::chat::composer::ChatMode;
using ui::chat::realtime::ChatEvent;
using ui::chat::realtime::ClientMessage;
using ui::chat::transcript::Turn;
using ui::chat::transcript::TurnRole;

ConversationState after(std::initializer_list<Action> actions, ConversationState state = {}) {
  for (const auto& action : actions) {
    reduce(state, action);
  }
  return state;
}

MemberSent sent(std::string text) {
  return MemberSent{std::move(text), std::nullopt, ChatMode::Quick};
}

TEST(Reducer, TheMembersSendAppendsQueuesAndWaitsForTheReply) {
  ConversationState state;
  EXPECT_FALSE(reduce(state, sent(" \n ")));
  EXPECT_TRUE(reduce(state, sent("  Hello\nthere ")));
  ASSERT_EQ(state.turns.size(), 1U);
  EXPECT_EQ(state.turns[0]->text, "Hello\nthere");
  EXPECT_EQ(state.turns[0]->role, TurnRole::User);
  EXPECT_TRUE(state.sending);
  ASSERT_EQ(state.outbox.size(), 1U);
  EXPECT_EQ(state.outbox[0].message,
            (ClientMessage{ClientMessage::UserMessage{"Hello\nthere", std::nullopt, "quick"}}));
  EXPECT_EQ(state.unwritten_message, state.outbox[0].seq);
  // One message at a time: a second send waits for the reply.
  EXPECT_FALSE(reduce(state, sent("again")));
  EXPECT_EQ(state.turns.size(), 1U);
  // The outbox opens once the history is in, or has failed.
  EXPECT_FALSE(outbox_open(state));
  EXPECT_TRUE(outbox_open(after({HistoryFailed{"down"}}, state)));
  EXPECT_TRUE(outbox_open(after({HistoryArrived{}}, state)));
}

TEST(Reducer, TheEndOfTheSocketEndsOnlyAReplyWhoseMessageWentOut) {
  const ConversationState waiting = after({HistoryArrived{}, sent("q")});
  // Not written yet: it waits for the next connection.
  ConversationState unwritten = after({SocketClosed{}}, waiting);
  EXPECT_TRUE(unwritten.sending);
  EXPECT_EQ(unwritten.turns.size(), 1U);
  EXPECT_EQ(unwritten.connection, Connection::Down);

  // Written: the reply ends with "connection lost", and nothing is sent again.
  ConversationState written =
      after({OutgoingTaken{waiting.outbox[0].seq}, SocketClosed{}}, waiting);
  EXPECT_FALSE(written.sending);
  ASSERT_EQ(written.turns.size(), 2U);
  EXPECT_EQ(written.turns[1]->error, "connection lost");
  EXPECT_TRUE(written.outbox.empty());
}

TEST(Reducer, AMessageNotWrittenInTimeComesBackToTheMember) {
  const ConversationState waiting = after({HistoryArrived{}, sent("  are you there? ")});
  const std::uint64_t seq = waiting.outbox[0].seq;
  ConversationState told = after({DeliveryOverdue{seq}}, waiting);
  EXPECT_FALSE(told.sending);
  EXPECT_TRUE(told.outbox.empty());
  EXPECT_EQ(told.returned_draft, "are you there?");
  ASSERT_EQ(told.turns.size(), 2U);
  EXPECT_EQ(told.turns[1]->error, "connection lost");
  EXPECT_TRUE(after({DraftTaken{}}, told).returned_draft == std::nullopt);

  // Written meanwhile: the late timer changes nothing.
  ConversationState taken = after({OutgoingTaken{seq}}, waiting);
  EXPECT_FALSE(reduce(taken, DeliveryOverdue{seq}));
  EXPECT_TRUE(taken.sending);
}

TEST(Reducer, AHistoryThatArrivesAfterAClearIsDropped) {
  Turn stored;
  stored.text = "old";
  ConversationState state = after({MessagesCleared{}, HistoryArrived{{stored}}});
  EXPECT_TRUE(state.turns.empty());
  EXPECT_EQ(state.history.stage, HistoryState::Stage::Loaded); // no more "Loading messages…"
  EXPECT_TRUE(outbox_open(state));

  // Only the first answer counts.
  ConversationState twice = after({HistoryArrived{{stored}}});
  EXPECT_FALSE(reduce(twice, HistoryArrived{{stored, stored}}));
  EXPECT_EQ(twice.turns.size(), 1U);
}

TEST(Reducer, EventsFoldIntoTheAnswerAndEndTheReply) {
  ConversationState state = after({HistoryArrived{}, sent("q")});
  EXPECT_FALSE(reduce(state, EventReceived{{ChatEvent::TitleUpdated{"Named"}}}));
  EXPECT_TRUE(reduce(state, EventReceived{{ChatEvent::RunnerStatus{true}}}));
  EXPECT_FALSE(reduce(state, EventReceived{{ChatEvent::RunnerStatus{true}}}));
  EXPECT_TRUE(state.runner_online);
  reduce(state, EventReceived{{ChatEvent::Token{"A", std::nullopt}}});
  reduce(state, EventReceived{{ChatEvent::Done{1, 1, "r1", std::nullopt, std::nullopt}}});
  EXPECT_FALSE(state.sending);
  ASSERT_EQ(state.turns.size(), 2U);
  EXPECT_EQ(state.turns[1]->request_id, "r1");
}

} // namespace
