#pragma once
// The realtime bridge's task, apart from the component so that only one file pulls in the
// WebSocket client and the select.

#include "framework/reactive/hooks.hpp"
#include "framework/reactive/signal.hpp"
#include "framework/task/channel.hpp"
#include "ui/chat/realtime/bridge.hpp"
#include "ui/chat/realtime/client_message.hpp"
#include "ui/chat/transcript/turn.hpp"
#include "ui/console/session.hpp"

#include <boost/asio/awaitable.hpp>
#include <string>

namespace ui::chat::realtime {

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
boost::asio::awaitable<void> run_realtime_bridge(framework::Channel<ClientMessage> queue,
                                                 BridgeHandles handles);

} // namespace ui::chat::realtime
