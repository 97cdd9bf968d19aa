#pragma once
// The realtime bridge's task, apart from the component so that only one file pulls in the
// WebSocket client and the select.

#include "framework/reactive/hooks.hpp"
#include "framework/reactive/signal.hpp"
#include "ui/chat/realtime/bridge.hpp"
#include "ui/chat/realtime/client_message.hpp"
#include "ui/chat/transcript/turn.hpp"
#include "ui/console/session.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/channel.hpp>
#include <limits>
#include <memory>
#include <string>

namespace ui::chat::realtime {

// Unbounded in effect: the channel's buffer grows as messages are queued.
struct OutgoingQueue {
  explicit OutgoingQueue(const boost::asio::any_io_executor& executor)
      : channel(executor, std::numeric_limits<std::size_t>::max()) {}

  boost::asio::experimental::channel<void(boost::system::error_code, ClientMessage)> channel;
};

// What the task keeps from its first render.
struct BridgeHandles {
  std::string conversation_id;
  console::auth::Session session;
  framework::Signal<transcript::TurnList> turns;
  framework::Signal<bool> runner_online;
  framework::Signal<bool> sending;
  framework::Signal<std::string> title;
  framework::Callback<void(std::string)> on_title;
  BridgeWaits waits;
};

// Runs until the gateway's origin cannot be learnt, the socket URL is not a valid URI, or the
// queue closes; closes the queue when it ends, so later messages are discarded.
boost::asio::awaitable<void> run_realtime_bridge(std::shared_ptr<OutgoingQueue> queue,
                                                 BridgeHandles handles);

} // namespace ui::chat::realtime
