// The open conversation's reducer: what the conversation is (the page's record, renames, the
// visibility and the chosen model), the member's send, the outbox and the history's gate, the
// socket's end and a message that cannot be written (and one that waits for the history, a
// bounded time), an end event before the message went out, decisions made while the history
// loads, a clear while the history loads or a message waits, a text given back.

#include "ui/chat/conversation/reducer.hpp"

#include <gtest/gtest.h>

namespace {

using namespace ui::chat::conversation;
using ui::chat::composer::ChatMode;
using ui::chat::realtime::ChatEvent;
using ui::chat::realtime::ClientMessage;
using ui::chat::transcript::Turn;
using ui::chat::transcript::TurnList;
using ui::chat::transcript::TurnRole;

ConversationState after(std::initializer_list<Action> actions, ConversationState state = {}) {
  for (const auto& action : actions) {
    reduce(state, action);
  }
  return state;
}

Turn turn(TurnRole role, std::string text) {
  Turn made;
  made.role = role;
  made.text = std::move(text);
  return made;
}

EventReceived token(std::string text) {
  return EventReceived{{ChatEvent::Token{std::move(text), std::nullopt}}};
}

EventReceived done(std::string request_id) {
  return EventReceived{{ChatEvent::Done{1, 1, std::move(request_id), std::nullopt, std::nullopt}}};
}

std::vector<std::string> texts_of(const ConversationState& state) {
  std::vector<std::string> texts;
  for (const auto& shown : state.turns) {
    texts.emplace_back(shown->text);
  }
  return texts;
}

MemberSent sent(std::string text) {
  return MemberSent{std::move(text), ChatMode::Quick};
}

api::ConversationView record(std::string title, std::string model, std::string visibility) {
  return {.id = "c1",
          .title = std::move(title),
          .model = std::move(model),
          .status = "ready",
          .visibility = std::move(visibility),
          .writable = true,
          .updated_at = "2026-03-05T10:00:00Z"};
}

// Each field follows the page's record only when the record's own field changes: the member's
// choice of model stands while the record's title or status moves.
TEST(Reducer, TheRecordGivesTheTitleVisibilityAndModelAndEachFollowsItsOwnField) {
  ConversationState state;
  EXPECT_EQ(state.title, std::nullopt); // shown as the fallback title
  EXPECT_EQ(state.visibility, "private");
  EXPECT_EQ(state.model, "");
  EXPECT_FALSE(reduce(state, RecordChanged{std::nullopt}));

  const auto first = record("Plan", "m/a", "org");
  EXPECT_TRUE(reduce(state, RecordChanged{first}));
  EXPECT_EQ(state.title, "Plan");
  EXPECT_EQ(state.model, "m/a");
  EXPECT_EQ(state.visibility, "org");
  EXPECT_FALSE(reduce(state, RecordChanged{first}));

  EXPECT_TRUE(reduce(state, ModelChosen{"m/b"}));
  EXPECT_FALSE(reduce(state, ModelChosen{"m/b"}));
  auto retitled = first;
  retitled.title = "Plan 2";
  retitled.status = "running";
  reduce(state, RecordChanged{retitled});
  EXPECT_EQ(state.title, "Plan 2");
  EXPECT_EQ(state.model, "m/b");
  auto remodelled = retitled;
  remodelled.model = "m/c";
  reduce(state, RecordChanged{remodelled});
  EXPECT_EQ(state.model, "m/c");

  EXPECT_TRUE(reduce(state, MadePrivate{}));
  EXPECT_FALSE(reduce(state, MadePrivate{}));
  auto later = remodelled; // its visibility still "org": the conversation stays private
  later.updated_at = "2026-03-06T10:00:00Z";
  EXPECT_TRUE(reduce(state, RecordChanged{later}));
  EXPECT_EQ(state.visibility, "private");

  // A record that goes away: no title, no model, the visibility as it was.
  EXPECT_TRUE(reduce(state, RecordChanged{std::nullopt}));
  EXPECT_EQ(state.title, std::nullopt);
  EXPECT_EQ(state.model, "");
  EXPECT_EQ(state.visibility, "private");
}

// The member's rename and the service's title update rename a conversation the page knows; one it
// does not know keeps the fallback title.
TEST(Reducer, RenamesTakeTheNewTitleOnceTheRecordIsKnown) {
  ConversationState state;
  EXPECT_FALSE(reduce(state, Renamed{"Mine"}));
  EXPECT_FALSE(reduce(state, EventReceived{{ChatEvent::TitleUpdated{"Theirs"}}}));
  EXPECT_EQ(state.title, std::nullopt);

  reduce(state, RecordChanged{record("Plan", "m/a", "org")});
  EXPECT_TRUE(reduce(state, Renamed{"Mine"}));
  EXPECT_EQ(state.title, "Mine");
  EXPECT_FALSE(reduce(state, Renamed{"Mine"}));
  // The service's title passes through the display rule.
  EXPECT_TRUE(reduce(state, EventReceived{{ChatEvent::TitleUpdated{"  Theirs "}}}));
  EXPECT_EQ(state.title, "Theirs");
  reduce(state, EventReceived{{ChatEvent::TitleUpdated{"Notes on PERSON_NAME_2"}}});
  EXPECT_EQ(state.title, "New chat");
  EXPECT_TRUE(state.turns.empty()); // a title update opens no answer
  // The record moving in another field keeps the new title.
  auto running = record("Plan", "m/a", "org");
  running.status = "running";
  reduce(state, RecordChanged{running});
  EXPECT_EQ(state.title, "New chat");
}

TEST(Reducer, TheMembersMessageCarriesTheChosenModel) {
  ConversationState state = after({ModelChosen{"m/x"}, sent("hi")});
  ASSERT_EQ(state.outbox.size(), 1U);
  EXPECT_EQ(state.outbox[0].message,
            (ClientMessage{ClientMessage::UserMessage{"hi", "m/x", "quick"}}));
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
  // Sent before the socket stood: it waits for a socket that cannot take it yet.
  const ConversationState waiting = after({HistoryArrived{}, sent("  are you there? ")});
  ASSERT_TRUE(waiting.delivery_wait);
  const std::uint64_t seq = waiting.outbox[0].seq;
  ConversationState told = after({DeliveryOverdue{*waiting.delivery_wait}}, waiting);
  EXPECT_FALSE(told.sending);
  EXPECT_TRUE(told.outbox.empty());
  EXPECT_EQ(told.returned_draft, "are you there?");
  EXPECT_FALSE(told.delivery_wait);
  ASSERT_EQ(told.turns.size(), 2U);
  EXPECT_EQ(told.turns[1]->error, "connection lost");
  EXPECT_TRUE(after({DraftTaken{}}, told).returned_draft == std::nullopt);

  // Written meanwhile: the late timer changes nothing.
  ConversationState taken = after({SocketOpened{}, OutgoingTaken{seq}}, waiting);
  EXPECT_FALSE(taken.delivery_wait);
  EXPECT_FALSE(reduce(taken, DeliveryOverdue{*waiting.delivery_wait}));
  EXPECT_TRUE(taken.sending);
}

// The time a message may wait runs only while the socket cannot take it: a message that waits
// for a slow history on an open socket waits for it, however long, and goes out once it is in.
TEST(Reducer, TheDeliveryWaitRunsOnlyWhileTheSocketCannotTakeTheMessage) {
  const ConversationState open_and_loading = after({SocketOpened{}, sent("q")});
  EXPECT_FALSE(open_and_loading.delivery_wait);
  EXPECT_FALSE(outbox_open(open_and_loading));

  // Sent while connecting: the wait that ran then ends when the socket opens; its timer is stale.
  const ConversationState sent_early = after({sent("q")});
  ASSERT_TRUE(sent_early.delivery_wait);
  ConversationState opened = after({SocketOpened{}}, sent_early);
  EXPECT_FALSE(opened.delivery_wait);
  EXPECT_FALSE(reduce(opened, DeliveryOverdue{*sent_early.delivery_wait}));
  EXPECT_TRUE(opened.sending);
  EXPECT_EQ(opened.outbox.size(), 1U);

  // The history comes long after: the message goes out and its answer ends the reply.
  ConversationState answered = after({HistoryArrived{}}, opened);
  EXPECT_TRUE(outbox_open(answered));
  answered = after({OutgoingTaken{answered.outbox[0].seq},
                    EventReceived{{ChatEvent::Token{"A", std::nullopt}}},
                    EventReceived{{ChatEvent::Done{1, 1, "r1", std::nullopt, std::nullopt}}}},
                   answered);
  EXPECT_FALSE(answered.sending);
  ASSERT_EQ(answered.turns.size(), 2U);
  EXPECT_EQ(answered.turns[1]->error, std::nullopt);

  // The socket fails while the history is still loading (a refused session, a lost connection):
  // a new wait starts then, and when it runs out the member is told, history or not.
  for (const Action& failure : {Action{AttemptFailed{}}, Action{SocketClosed{}}}) {
    ConversationState failed = after({failure}, open_and_loading);
    ASSERT_TRUE(failed.delivery_wait) << failure.index();
    ConversationState told = after({DeliveryOverdue{*failed.delivery_wait}}, failed);
    EXPECT_FALSE(told.sending) << failure.index();
    EXPECT_EQ(told.returned_draft, "q");
    EXPECT_EQ(told.history.stage, HistoryState::Stage::Loading);
  }
}

// A reply's end ends only the reply to a message that went out: while the member's message still
// waits in the outbox, an early "error" or a stale "done" releases nothing, and no second message
// can follow the first.
TEST(Reducer, AnEndBeforeTheMessageWentOutReleasesNothing) {
  const ChatEvent ends[] = {{ChatEvent::Error{"upstream_error", "failed"}},
                            {ChatEvent::Done{1, 1, "r-old", std::nullopt, std::nullopt}}};
  for (const auto& end : ends) {
    ConversationState state = after({SocketOpened{}, sent("first"), EventReceived{end}});
    EXPECT_TRUE(state.sending);
    EXPECT_TRUE(state.unwritten_message);
    EXPECT_FALSE(reduce(state, sent("second")));
    EXPECT_EQ(state.outbox.size(), 1U);

    // Once it has gone out, its own end ends the reply.
    state = after({HistoryArrived{}}, state);
    state = after({OutgoingTaken{state.outbox[0].seq},
                   EventReceived{{ChatEvent::Done{1, 1, "r1", std::nullopt, std::nullopt}}}},
                  state);
    EXPECT_FALSE(state.sending);
    EXPECT_TRUE(reduce(state, sent("second")));
  }
}

// Approvals decided while the history loads wait with the member's message, and go out with it.
TEST(Reducer, DecisionsMadeWhileTheHistoryLoadsWaitForIt) {
  Turn asking;
  asking.role = TurnRole::Assistant;
  asking.streaming = true;
  asking.items.push_back({ui::chat::transcript::TurnItem::Approval{
      "ap1", "fs.list", "", ui::chat::transcript::ApprovalStatus::Pending}});
  ConversationState state;
  state.turns.emplace_back(std::move(asking));
  state = after({SocketOpened{}, ApprovalDecided{0, "ap1", true}, SocketClosed{}}, state);
  ASSERT_EQ(state.outbox.size(), 1U);
  EXPECT_FALSE(state.delivery_wait); // no member's message waits: nothing to give back
  state = after({SocketOpened{}, HistoryArrived{}}, state);
  EXPECT_TRUE(outbox_open(state));
  ASSERT_EQ(state.outbox.size(), 1U);
  EXPECT_EQ(state.outbox[0].message, (ClientMessage{ClientMessage::Approve{"ap1", true}}));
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
  ConversationState state = after({HistoryArrived{}, SocketOpened{}, sent("q")});
  reduce(state, OutgoingTaken{state.outbox[0].seq});
  EXPECT_FALSE(reduce(state, EventReceived{{ChatEvent::TitleUpdated{"Named"}}})); // no record
  EXPECT_TRUE(reduce(state, EventReceived{{ChatEvent::RunnerStatus{true}}}));
  EXPECT_FALSE(reduce(state, EventReceived{{ChatEvent::RunnerStatus{true}}}));
  EXPECT_TRUE(state.runner_online);
  reduce(state, EventReceived{{ChatEvent::Token{"A", std::nullopt}}});
  reduce(state, EventReceived{{ChatEvent::Done{1, 1, "r1", std::nullopt, std::nullopt}}});
  EXPECT_FALSE(state.sending);
  ASSERT_EQ(state.turns.size(), 2U);
  EXPECT_EQ(state.turns[1]->request_id, "r1");
}

// A message waits for the history a bounded time: when the history wait runs out, the history
// counts as not arrived, the outbox opens and the message goes out; a history arriving later is
// dropped. One in time ends the wait (its late timer changes nothing); with no message waiting,
// the history may take its time.
TEST(Reducer, AMessageWaitsForTheHistoryNoLongerThanTheHistoryWait) {
  const TurnList stored = {turn(TurnRole::User, "old"), turn(TurnRole::Assistant, "old answer")};
  const ConversationState idle = after({SocketOpened{}});
  EXPECT_FALSE(idle.history_wait);
  const ConversationState waiting = after({sent("q")}, idle);
  ASSERT_TRUE(waiting.history_wait);
  EXPECT_FALSE(waiting.delivery_wait); // the socket stands: only the history keeps it

  ConversationState in_time = after({HistoryArrived{stored}}, waiting);
  EXPECT_FALSE(in_time.history_wait);
  EXPECT_FALSE(reduce(in_time, HistoryOverdue{*waiting.history_wait}));
  EXPECT_EQ(in_time.history.stage, HistoryState::Stage::Loaded);
  EXPECT_EQ(texts_of(in_time), (std::vector<std::string>{"old", "old answer", "q"}));

  ConversationState overdue = after({HistoryOverdue{*waiting.history_wait}}, waiting);
  EXPECT_EQ(overdue.history.stage, HistoryState::Stage::TimedOut);
  EXPECT_EQ(overdue.history.error, std::nullopt);
  EXPECT_FALSE(overdue.history_wait);
  EXPECT_TRUE(outbox_open(overdue));
  EXPECT_TRUE(overdue.sending);
  EXPECT_FALSE(reduce(overdue, HistoryArrived{stored}));
  EXPECT_EQ(texts_of(overdue), std::vector<std::string>{"q"});
  overdue = after({OutgoingTaken{overdue.outbox[0].seq}, token("A"), done("r1")}, overdue);
  EXPECT_FALSE(overdue.sending);
  EXPECT_EQ(texts_of(overdue), (std::vector<std::string>{"q", "A"}));
  EXPECT_EQ(overdue.turns[1]->error, std::nullopt);

  // A message given back (the socket could not take it) waits for nothing any more.
  const ConversationState down = after({AttemptFailed{}, sent("q")});
  ASSERT_TRUE(down.delivery_wait && down.history_wait);
  const ConversationState told = after({DeliveryOverdue{*down.delivery_wait}}, down);
  EXPECT_FALSE(told.history_wait);
  EXPECT_EQ(told.history.stage, HistoryState::Stage::Loading);
  EXPECT_EQ(after({HistoryOverdue{*down.history_wait}}, told).history.stage,
            HistoryState::Stage::Loading);
}

// A clear takes what the service had stored, not the exchange under way: a message that has not
// gone out keeps its turn, and so does one being answered, with its answer so far; what comes of
// either shows under it. With no reply pending, nothing stays.
TEST(Reducer, AClearKeepsTheExchangeUnderWay) {
  const TurnList stored = {turn(TurnRole::User, "old"), turn(TurnRole::Assistant, "old answer")};
  // Waiting for the history, which the clear then drops.
  ConversationState loading = after({SocketOpened{}, sent("early"), MessagesCleared{}});
  EXPECT_EQ(texts_of(loading), std::vector<std::string>{"early"});
  EXPECT_TRUE(loading.sending);
  loading = after({HistoryArrived{stored}}, loading);
  EXPECT_EQ(texts_of(loading), std::vector<std::string>{"early"});
  loading = after({OutgoingTaken{loading.outbox.at(0).seq}, token("Answer"), done("r1")}, loading);
  EXPECT_EQ(texts_of(loading), (std::vector<std::string>{"early", "Answer"}));

  // Being answered: the question and the answer so far stay, the rest follows them.
  ConversationState answering =
      after({HistoryArrived{stored}, SocketOpened{}, sent("q"), MessagesCleared{}});
  EXPECT_EQ(texts_of(answering), std::vector<std::string>{"q"});
  answering = after({OutgoingTaken{answering.outbox.at(0).seq}, token("Part"), MessagesCleared{},
                     token(" two"), done("r2")},
                    answering);
  EXPECT_EQ(texts_of(answering), (std::vector<std::string>{"q", "Part two"}));
  EXPECT_EQ(answering.turns[1]->request_id, "r2");
  EXPECT_FALSE(answering.sending);

  EXPECT_TRUE(after({MessagesCleared{}}, answering).turns.empty());
}

// A text kept while the member was away joins one given back that the composer has not taken yet.
TEST(Reducer, ATextReturnedJoinsOneNotTakenYet) {
  EXPECT_EQ(after({DraftReturned{"kept"}}).returned_draft, "kept");
  EXPECT_EQ(after({DraftReturned{"first"}, DraftReturned{"second"}}).returned_draft,
            "first\n\nsecond");
  EXPECT_EQ(after({DraftReturned{"kept"}, DraftTaken{}}).returned_draft, std::nullopt);
}

} // namespace
