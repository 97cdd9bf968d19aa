#pragma once
// The open conversation's store: the one owner of its state (state.hpp). Components read it,
// subscribing (or through its memos of the parts most of them show), and change it only by
// dispatching actions (actions.hpp) that the reducer applies to the current value; nothing keeps
// or writes back a copy of what it holds (the turns, the title, the chosen model).
//
//   auto store = use_conversation_store();          // the chat page: creates, provides
//   auto store = framework::use_context<ConversationStore>(); // anything below it
//   if (store.dispatch(MemberSent{text, mode})) ... // from a handler, an effect or a task
//   for_each(store.turns(), ...);  store.sending().get();  store.title().get();
//
// UI thread only.

#include "framework/reactive/hooks.hpp"
#include "framework/reactive/signal.hpp"
#include "ui/chat/conversation/actions.hpp"
#include "ui/chat/conversation/folding.hpp"
#include "ui/chat/conversation/state.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace ui::chat::conversation {

// The turns as a list for framework::for_each: reading them subscribes to the state.
struct TurnsSource {
  framework::ReadSignal<ConversationState> state;
  const transcript::TurnList& read() const { return state.read().turns; }
};

class ConversationStore {
public:
  // A handle to nothing: it reads as the empty state and dispatches nowhere.
  ConversationStore() = default;

  // Applies `action` to the state. True when it changed the state, and only then do readers hear
  // of it; false when the reducer refused the action or it changed nothing (see reducer.hpp).
  bool dispatch(Action action) const;

  const ConversationState& read() const; // subscribes the current render, effect or memo
  const ConversationState& peek() const; // does not
  TurnsSource turns() const;
  framework::Memo<bool> sending() const;
  framework::Memo<bool> runner_online() const;
  framework::Memo<HistoryState> history() const;
  framework::Memo<std::optional<PendingApproval>> pending_approval() const;
  framework::Memo<std::optional<std::string>> title() const;
  framework::Memo<std::string> model() const;

  // The oldest message that the socket may write now, taken off the outbox; none while the
  // outbox is empty or the history is still loading.
  std::optional<realtime::ClientMessage> take_outgoing() const;
  // `wake` is called after each action that gave the socket a message to take.
  void on_outgoing(std::function<void()> wake) const;

  // Handles compare by identity.
  bool operator==(const ConversationStore&) const = default;

  struct Core;
  explicit ConversationStore(std::shared_ptr<Core> core) : core_(std::move(core)) {}

private:
  std::shared_ptr<Core> core_;
};

// Hook of the open conversation: its store, created on the first render and provided to
// everything below as the context `ConversationStore`. (Tests and benches that set a state up
// directly use the overload over a state signal in ui/chat/conversation/store_over_state.hpp.)
ConversationStore use_conversation_store();

} // namespace ui::chat::conversation
