#include "ui/chat/conversation/reducer.hpp"

#include "base/text.hpp"
#include "ui/chat/conversation/draft_text.hpp"
#include "ui/chat/conversation/folding.hpp"
#include "ui/chat/conversation/history.hpp"
#include "ui/chat/shell/display_title.hpp"

#include <algorithm>
#include <utility>

namespace ui::chat::conversation {
namespace {

using api::ConversationView;
using realtime::ChatEvent;
using realtime::ClientMessage;
using transcript::Turn;
using transcript::TurnRole;
using Record = std::optional<ConversationView>;

void queue(ConversationState& state, ClientMessage message) {
  state.outbox.push_back({state.next_seq++, std::move(message)});
}

std::vector<Outgoing>::iterator queued(ConversationState& state, std::uint64_t seq) {
  return std::find_if(state.outbox.begin(), state.outbox.end(),
                      [seq](const Outgoing& o) { return o.seq == seq; });
}

// The pending reply ends without an answer: "connection lost" on the answer under way, or after
// the member's message when nothing of the answer came.
void end_reply(ConversationState& state) {
  end_answer_on_lost_connection(state.turns, state.sending);
  state.sending = false;
  state.unwritten_message.reset();
}

// One field of a record, none without one.
template <class Field>
std::optional<Field> field_of(const Record& record, Field ConversationView::*field) {
  return record ? std::optional<Field>((*record).*field) : std::nullopt;
}

// The conversation is renamed only once the page knows it: without a record it keeps the
// fallback title.
bool retitle(ConversationState& state, std::string title) {
  if (!state.title || state.title == title) {
    return false;
  }
  state.title = std::move(title);
  return true;
}

// What a clear leaves: while a reply is pending, the member's message it answers (their last turn)
// and what came after it; otherwise nothing.
void keep_exchange_under_way(ConversationState& state) {
  auto turns = state.turns.end();
  if (state.sending) {
    const auto member = std::find_if(state.turns.rbegin(), state.turns.rend(),
                                     [](const auto& turn) { return turn->role == TurnRole::User; });
    turns = member == state.turns.rend() ? state.turns.end() : std::prev(member.base());
  }
  state.turns.erase(state.turns.begin(), turns);
}

struct Reducer {
  ConversationState& s;

  bool operator()(const RecordChanged& changed) const {
    if (changed.record == s.record) {
      return false;
    }
    const Record before = std::exchange(s.record, changed.record);
    const Record& after = s.record;
    if (const auto title = field_of(after, &ConversationView::title);
        title != field_of(before, &ConversationView::title)) {
      s.title = title;
    }
    if (const auto model = field_of(after, &ConversationView::model);
        model != field_of(before, &ConversationView::model)) {
      s.model = model.value_or(std::string());
    }
    if (const auto visibility = field_of(after, &ConversationView::visibility);
        visibility && visibility != field_of(before, &ConversationView::visibility)) {
      s.visibility = *visibility;
    }
    return true;
  }

  bool operator()(const Renamed& renamed) const { return retitle(s, renamed.title); }

  bool operator()(const MadePrivate&) const {
    return std::exchange(s.visibility, "private") != "private";
  }

  bool operator()(const ModelChosen& chosen) const {
    return std::exchange(s.model, chosen.model) != chosen.model;
  }

  bool operator()(const MemberSent& sent) const { return send_message(s, sent); }

  bool operator()(const EventReceived& received) const {
    if (const auto* renamed = std::get_if<ChatEvent::TitleUpdated>(&received.event.kind)) {
      return retitle(s, shell::conversation_display_title(renamed->title));
    }
    return apply_chat_event(s, received.event);
  }

  bool operator()(HistoryArrived arrived) const {
    if (s.history.stage != HistoryState::Stage::Loading) {
      return false;
    }
    if (!s.history.superseded) {
      s.turns = merge_loaded_turns(s.turns, std::move(arrived.turns));
    }
    s.history.stage = HistoryState::Stage::Loaded;
    return true;
  }

  bool operator()(const HistoryFailed& failed) const {
    if (s.history.stage != HistoryState::Stage::Loading) {
      return false;
    }
    s.history.stage = HistoryState::Stage::Failed;
    s.history.error = failed.error;
    return true;
  }

  bool operator()(const ApprovalDecided& decided) const {
    if (!mark_approval_decided(s.turns, decided.ordinal, decided.approval_id, decided.approve)) {
      return false;
    }
    queue(s, ClientMessage{ClientMessage::Approve{decided.approval_id, decided.approve}});
    return true;
  }

  bool operator()(const MessagesCleared&) const {
    keep_exchange_under_way(s);
    if (s.history.stage == HistoryState::Stage::Loading) {
      s.history.superseded = true;
    }
    return true;
  }

  bool operator()(const SocketOpened&) const {
    return std::exchange(s.connection, Connection::Open) != Connection::Open;
  }

  bool operator()(const AttemptFailed&) const {
    return std::exchange(s.connection, Connection::Down) != Connection::Down;
  }

  bool operator()(const SocketClosed&) const {
    s.connection = Connection::Down;
    // A message never written waits for the next connection (or for its time to run out).
    if (!s.unwritten_message) {
      end_reply(s);
    }
    return true;
  }

  bool operator()(const OutgoingTaken& taken) const {
    auto found = queued(s, taken.seq);
    if (found == s.outbox.end()) {
      return false;
    }
    s.outbox.erase(found);
    if (s.unwritten_message == taken.seq) {
      s.unwritten_message.reset();
    }
    return true;
  }

  bool operator()(const DeliveryOverdue& overdue) const {
    if (s.delivery_wait != overdue.wait || !s.unwritten_message) {
      return false;
    }
    auto found = queued(s, *s.unwritten_message);
    if (found == s.outbox.end()) {
      return false;
    }
    const auto& message = std::get<ClientMessage::UserMessage>(found->message.kind);
    s.returned_draft = message.content;
    s.outbox.erase(found);
    end_reply(s);
    return true;
  }

  bool operator()(const HistoryOverdue& overdue) const {
    if (s.history_wait != overdue.wait || s.history.stage != HistoryState::Stage::Loading) {
      return false;
    }
    s.history.stage = HistoryState::Stage::TimedOut;
    return true;
  }

  bool operator()(const DraftTaken&) const {
    if (!s.returned_draft) {
      return false;
    }
    s.returned_draft.reset();
    return true;
  }

  bool operator()(const DraftReturned& returned) const {
    s.returned_draft =
        s.returned_draft ? joined_draft(*s.returned_draft, returned.text) : returned.text;
    return true;
  }
};

// A wait of the member's message runs while `waits` holds, from the moment it began; each wait
// that starts takes a new number. Returns whether the wait started or ended.
bool follow_wait(ConversationState& state, std::optional<std::uint64_t>& wait, bool waits) {
  if (waits == wait.has_value()) {
    return false;
  }
  wait = waits ? std::optional(state.next_wait++) : std::nullopt;
  return true;
}

// The member's message waits for the socket while the socket cannot take it, and for the history
// while that is still loading; each wait has a time of its own.
bool follow_waits(ConversationState& state) {
  const bool unwritten = state.unwritten_message.has_value();
  const bool for_socket =
      follow_wait(state, state.delivery_wait, unwritten && state.connection != Connection::Open);
  const bool for_history = follow_wait(
      state, state.history_wait, unwritten && state.history.stage == HistoryState::Stage::Loading);
  return for_socket || for_history;
}

} // namespace

bool send_message(ConversationState& state, const MemberSent& sent) {
  if (state.sending) {
    return false;
  }
  std::string text(base::text::trim(sent.text));
  if (text.empty()) {
    return false;
  }
  Turn turn;
  turn.text = text;
  turn.role = TurnRole::User;
  state.turns.emplace_back(std::move(turn));
  state.sending = true;
  state.unwritten_message = state.next_seq;
  std::optional<std::string> model;
  if (!state.model.empty()) {
    model = state.model;
  }
  queue(state, ClientMessage{ClientMessage::UserMessage{
                   std::move(text), std::move(model),
                   std::string(composer::chat_mode_wire_value(sent.mode))}});
  return true;
}

bool apply_chat_event(ConversationState& state, const ChatEvent& event) {
  if (const auto* status = std::get_if<ChatEvent::RunnerStatus>(&event.kind)) {
    return std::exchange(state.runner_online, status->online) != status->online;
  }
  if (std::holds_alternative<ChatEvent::TitleUpdated>(event.kind)) {
    return false;
  }
  reduce_chat_event(state.turns, event);
  // An end ends the reply to a message that went out. One that comes while the member's message
  // still waits in the outbox (a stale "done", an error of the service's own) belongs to no reply
  // of it: the message stays pending, so a second one cannot follow it out.
  const bool ends = std::holds_alternative<ChatEvent::Done>(event.kind) ||
                    std::holds_alternative<ChatEvent::Error>(event.kind);
  if (ends && !state.unwritten_message) {
    state.sending = false;
  }
  return true;
}

bool reduce(ConversationState& state, const Action& action) {
  const bool changed = std::visit(Reducer{state}, action);
  return follow_waits(state) || changed;
}

} // namespace ui::chat::conversation
