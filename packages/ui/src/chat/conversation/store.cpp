/*
 * Gives each handle of the open conversation's store one shared core: the state signal, memos of
 * the fields views watch, and a wake callback. dispatch runs the reducer inside a signal update
 * and then calls wake when more outbox messages became ready for the socket. The socket side
 * answers by calling take_outgoing until it returns nothing, and each taken message is removed
 * through a dispatched action. A handle without a core reads an empty state, returns default memos
 * and ignores actions.
 */
#include "ui/chat/conversation/store.hpp"

#include "chat/conversation/store_core.hpp"
#include "ui/chat/conversation/reducer.hpp"

namespace ui::chat::conversation {
namespace {

// How many messages the socket could take now.
std::size_t ready_for_socket(const ConversationState& state) {
  // While the outbox is closed nothing counts as ready, so everything queued becomes ready
  // together once it opens.
  return outbox_open(state) ? state.outbox.size() : 0;
}

// One default state, built on first use, shared by every handle without a core.
const ConversationState& empty_state() {
  static const ConversationState empty;
  return empty;
}

} // namespace

bool ConversationStore::dispatch(Action action) const {
  // An action sent after the state signal has gone is dropped and reports no change.
  if (!core_ || !core_->state.alive()) {
    return false;
  }
  // Read without tracking, so that dispatching from inside a tracked scope does not subscribe it
  // to the state.
  const std::size_t ready_before = ready_for_socket(core_->state.read_untracked());
  bool changed = false;
  core_->state.update([&](ConversationState& state) {
    changed = reduce(state, action);
    return changed;
  });
  // Wakes only on growth: ready 0 before and 2 after the socket opens wakes the sender, while
  // taking a message shrinks the count and does not.
  if (core_->wake && ready_for_socket(core_->state.read_untracked()) > ready_before) {
    core_->wake();
  }
  return changed;
}

const ConversationState& ConversationStore::read() const {
  return core_ ? core_->state.read() : empty_state();
}

const ConversationState& ConversationStore::peek() const {
  return core_ ? core_->state.read_untracked() : empty_state();
}

TurnsSource ConversationStore::turns() const {
  return TurnsSource{core_ ? core_->state.read_only() : framework::ReadSignal<ConversationState>()};
}

framework::Memo<bool> ConversationStore::sending() const {
  return core_ ? core_->sending : framework::Memo<bool>();
}

framework::Memo<bool> ConversationStore::runner_online() const {
  return core_ ? core_->runner_online : framework::Memo<bool>();
}

framework::Memo<HistoryState> ConversationStore::history() const {
  return core_ ? core_->history : framework::Memo<HistoryState>();
}

framework::Memo<std::optional<PendingApproval>> ConversationStore::pending_approval() const {
  return core_ ? core_->pending_approval : framework::Memo<std::optional<PendingApproval>>();
}

framework::Memo<std::optional<std::string>> ConversationStore::title() const {
  return core_ ? core_->title : framework::Memo<std::optional<std::string>>();
}

framework::Memo<std::string> ConversationStore::model() const {
  return core_ ? core_->model : framework::Memo<std::string>();
}

std::optional<realtime::ClientMessage> ConversationStore::take_outgoing() const {
  const ConversationState& state = peek();
  if (ready_for_socket(state) == 0) {
    return std::nullopt;
  }
  // Copied before the dispatch, because OutgoingTaken erases this entry from the outbox.
  Outgoing oldest = state.outbox.front();
  dispatch(OutgoingTaken{oldest.seq});
  return std::move(oldest.message);
}

void ConversationStore::on_outgoing(std::function<void()> wake) const {
  if (core_) {
    core_->wake = std::move(wake);
  }
}

ConversationStore use_conversation_store() {
  // The store owns this signal; use_store_over only builds the memos and the core over it.
  return use_store_over(framework::use_signal(ConversationState{}));
}

ConversationStore use_store_over(framework::Signal<ConversationState> state) {
  auto sending = framework::use_memo([state] { return state.read().sending; });
  auto runner_online = framework::use_memo([state] { return state.read().runner_online; });
  auto history = framework::use_memo([state] { return state.read().history; });
  auto pending = framework::use_memo([state] { return find_pending_approval(state.read().turns); });
  auto title = framework::use_memo([state] { return state.read().title; });
  auto model = framework::use_memo([state] { return state.read().model; });
  // Built on the first render and kept for the later ones; wake stays empty until on_outgoing sets
  // it.
  const auto& core = framework::use_hook([&] {
    return std::make_shared<ConversationStore::Core>(
        ConversationStore::Core{state, sending, runner_online, history, pending, title, model, {}});
  });
  return framework::provide_context(ConversationStore(core));
}

} // namespace ui::chat::conversation
