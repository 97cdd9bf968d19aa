#pragma once
// The open conversation's realtime bridge: one WebSocket to the service's gateway per open
// conversation, carrying the member's messages and approval decisions out and the chat events in.
//
//   ChatRealtimeBridge{.children = main_area, .conversation_id = id, .turns = turns,
//                      .runner_online = runner_online, .sending = sending, .title = title,
//                      .on_title = notify_title_change}
//
// It renders its children unchanged and provides `ChatSender` to them. A component below it takes
// the sender once, when it is first built:
//
//   auto sender = framework::use_hook([] { return framework::use_context<ChatSender>(); });
//   sender.send(ClientMessage{ClientMessage::UserMessage{text, model, "agent"}});
//
// The bridge's task starts on its first render and keeps the conversation id and handles it was
// first given. It asks the service for the gateway's origin once (a failed call or an empty
// answer ends it for the life of the view), reads the session token before every attempt (waiting
// `waits.token_retry` while there is none), connects to "<origin>/chat/conversations/<id>/ws"
// with the id percent-encoded as one path segment, offering the subprotocols "trelm.session.v1"
// and the token, then writes each queued message as one text frame and folds every incoming event
// into the turns. "title_updated" sets `title` to its display title and calls `on_title` with it.
// When the connection ends, the unfinished answer is closed with "connection lost", `sending` is
// cleared, and the bridge connects again after `waits.reconnect`. A failed attempt waits the same.
// Removing the component drops the task, its socket (no close frame) and its queue.
//
// UI thread only.

#include "framework/dom/node.hpp"
#include "framework/reactive/hooks.hpp"
#include "framework/reactive/signal.hpp"
#include "ui/chat/realtime/client_message.hpp"
#include "ui/chat/transcript/turn.hpp"

#include <chrono>
#include <memory>
#include <string>

namespace ui::chat::realtime {

// The bridge's outgoing queue (defined with the bridge's task).
struct OutgoingQueue;

// Queues messages on the bridge's socket: first in, first out, unbounded, never waiting. Messages
// queued while no connection stands wait for the next one; once the bridge has ended for good,
// messages are discarded. Copies share one queue.
class ChatSender {
public:
  ChatSender() = default;
  explicit ChatSender(std::shared_ptr<OutgoingQueue> queue) : queue_(std::move(queue)) {}

  void send(ClientMessage message) const;

  bool operator==(const ChatSender&) const = default;

private:
  std::shared_ptr<OutgoingQueue> queue_;
};

// The bridge's fixed waits.
struct BridgeWaits {
  std::chrono::milliseconds token_retry{2000}; // while signed out
  std::chrono::milliseconds reconnect{3000};   // after a failed attempt or a lost connection
  bool operator==(const BridgeWaits&) const = default;
};

// Requires `Session` above it. Provides `ChatSender`.
struct ChatRealtimeBridge {
  framework::Node children;
  std::string conversation_id;
  framework::Signal<transcript::TurnList> turns;
  framework::Signal<bool> runner_online;
  framework::Signal<bool> sending;
  framework::Signal<std::string> title;
  framework::Callback<void(std::string)> on_title;
  BridgeWaits waits = {};

  framework::Node render() const;
};

} // namespace ui::chat::realtime
