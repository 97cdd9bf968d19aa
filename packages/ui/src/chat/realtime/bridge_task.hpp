#pragma once
// The realtime bridge's task, apart from the component so that only one file pulls in the
// WebSocket client and the select.

#include "ui/chat/conversation/store.hpp"
#include "ui/chat/realtime/bridge.hpp"
#include "ui/console/session.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/channel.hpp>
#include <limits>
#include <memory>
#include <string>

namespace ui::chat::realtime {

// Rung by the store whenever its outbox has a message for the socket. Unbounded in effect: a
// ring that finds the task busy waits for its next select.
struct OutboxBell {
  explicit OutboxBell(const boost::asio::any_io_executor& executor)
      : channel(executor, std::numeric_limits<std::size_t>::max()) {}
  void ring();

  boost::asio::experimental::channel<void(boost::system::error_code)> channel;
};

// What the task keeps from its first render.
struct BridgeHandles {
  std::string conversation_id;
  console::auth::Session session;
  conversation::ConversationStore store;
  BridgeWaits waits;
};

// Runs until the gateway's origin cannot be learnt or the socket URL is not a valid URI.
boost::asio::awaitable<void> run_realtime_bridge(std::shared_ptr<OutboxBell> bell,
                                                 BridgeHandles handles);

// Waits `delay`, then tells the store that a wait of the member's message ran out (which it
// ignores when that wait has ended meanwhile: the message went out, the socket opened, the history
// arrived).
boost::asio::awaitable<void> tell_after(conversation::ConversationStore store,
                                        conversation::Action overdue,
                                        std::chrono::milliseconds delay);

} // namespace ui::chat::realtime
