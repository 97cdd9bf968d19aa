/*
 * Coroutine tasks behind a conversation's actions: each calls a service for one conversation id
 * and, on an answer, dispatches an event to the conversation store, sets a signal, or changes the
 * route. A history load turns the messages into transcript turns, and a failed load dispatches the
 * server's error text instead. A failed rename or a failed switch to private leaves the store and
 * the editor as they were. Clearing closes its confirmation and sets a notice whichever way the
 * call ends, and deleting moves to the chat app path only after the removal succeeded.
 */
#include "ui/chat/shell/conversation_actions.hpp"

#include "ui/chat/conversation/history.hpp"
#include "ui/chat/loaders.hpp"
#include "ui/console/util.hpp"
#include "ui/routes.hpp"

namespace ui::chat::shell {

namespace auth = console::auth;
using framework::Signal;
using transcript::TurnList;

// One turn per message, in the messages' order, so the reserved size is exact.
TurnList turns_from_messages(const std::vector<api::ChatMessageView>& messages) {
  TurnList turns;
  turns.reserve(messages.size());
  for (const auto& message : messages) {
    turns.emplace_back(conversation::turn_from_message(message.role, message.content));
  }
  return turns;
}

boost::asio::awaitable<void> load_messages_task(std::string id, auth::Session session,
                                                conversation::ConversationStore store) {
  auto messages = co_await fetch_messages(session, id);
  if (messages) {
    store.dispatch(conversation::HistoryArrived{turns_from_messages(*messages)});
  } else {
    store.dispatch(conversation::HistoryFailed{console::util::server_error_text(messages.error())});
  }
}

boost::asio::awaitable<void> rename_conversation_task(std::string id, std::string new_title,
                                                      auth::Session session,
                                                      conversation::ConversationStore store,
                                                      Signal<bool> editing) {
  auto renamed = co_await rename_conversation(session, id, new_title);
  if (!renamed) {
    // On failure the store keeps the old title and `editing` stays true, so the editor stays open
    // for another try.
    co_return;
  }
  store.dispatch(conversation::Renamed{std::move(new_title)});
  editing.set(false);
}

boost::asio::awaitable<void> set_visibility_task(std::string id, auth::Session session,
                                                 conversation::ConversationStore store) {
  // The answer is kept in a variable: GCC 12 mishandles a co_await inside a condition.
  const auto answer = co_await set_conversation_visibility(session, id, "private");
  if (answer) {
    store.dispatch(conversation::MadePrivate{});
  }
}

boost::asio::awaitable<void> clear_messages_task(std::string id, std::string success_text,
                                                 std::string failure_text, auth::Session session,
                                                 conversation::ConversationStore store,
                                                 Signal<bool> confirm_clear,
                                                 Signal<std::optional<ConversationNotice>> notice) {
  auto cleared = co_await cleanup_conversation(session, id);
  // The confirmation closes on success and on failure alike, before the notice is set.
  confirm_clear.set(false);
  if (cleared) {
    store.dispatch(conversation::MessagesCleared{});
    notice.set(ConversationNotice{true, std::move(success_text)});
    co_return;
  }
  // An empty reason gives the failure text alone; otherwise the two are joined by one space, so a
  // reason "timeout" after "Could not clear." reads "Could not clear. timeout".
  const std::string reason = console::util::server_error_text(cleared.error());
  notice.set(
      ConversationNotice{false, reason.empty() ? failure_text : failure_text + " " + reason});
}

boost::asio::awaitable<void> delete_conversation_task(std::string id, auth::Session session,
                                                      framework::Navigator navigator) {
  const auto answer = co_await remove_conversation(session, id);
  // On a failed removal the page stays on the conversation's route.
  if (answer) {
    navigator.push(std::string(kChatAppPath));
  }
}

} // namespace ui::chat::shell
