#pragma once
// The open conversation's server work: loading its history, and its four actions. Each task makes
// one call through the session layer and gives its outcome to the open conversation's store or
// its view's signals (or navigates); a failed rename, make-private or delete changes nothing and
// shows nothing.
//
// UI thread only (turns_from_messages is pure).

#include "api/records.hpp"
#include "framework/reactive/signal.hpp"
#include "framework/router/router.hpp"
#include "ui/chat/conversation/store.hpp"
#include "ui/chat/shell/active_conversation.hpp"
#include "ui/chat/transcript/turn.hpp"
#include "ui/console/session.hpp"

#include <boost/asio/awaitable.hpp>
#include <optional>
#include <string>
#include <vector>

namespace ui::chat::shell {

// One turn per stored message, in order.
transcript::TurnList turns_from_messages(const std::vector<api::ChatMessageView>& messages);

// The history as the store's HistoryArrived (merged with the turns on screen as they are when it
// arrives), or the cleaned error text as its HistoryFailed.
boost::asio::awaitable<void> load_messages_task(std::string id, console::auth::Session session,
                                                conversation::ConversationStore store);

// On success the store's Renamed (the top bar and the sidebar show the new title), then `editing`
// off.
boost::asio::awaitable<void> rename_conversation_task(std::string id, std::string new_title,
                                                      console::auth::Session session,
                                                      conversation::ConversationStore store,
                                                      framework::Signal<bool> editing);

// Sends "private"; on success the store's MadePrivate.
boost::asio::awaitable<void> set_visibility_task(std::string id, console::auth::Session session,
                                                 conversation::ConversationStore store);

// On success the store's MessagesCleared, `confirm_clear` off and an ok notice of `success_text`;
// on failure `confirm_clear` off and a failed notice of `failure_text` and the cleaned error text.
boost::asio::awaitable<void>
clear_messages_task(std::string id, std::string success_text, std::string failure_text,
                    console::auth::Session session, conversation::ConversationStore store,
                    framework::Signal<bool> confirm_clear,
                    framework::Signal<std::optional<ConversationNotice>> notice);

// On success the chat page with no conversation open.
boost::asio::awaitable<void> delete_conversation_task(std::string id,
                                                      console::auth::Session session,
                                                      framework::Navigator navigator);

} // namespace ui::chat::shell
