#pragma once
// The open conversation's realtime bridge: one WebSocket to the service's gateway per open
// conversation, carrying the member's messages and approval decisions out and the chat events in.
//
//   ChatRealtimeBridge{.children = main_area, .conversation_id = id, .store = store}
//
// It renders its children unchanged. Its task starts on its first render and keeps the conversation
// id and handles it was first given. It asks the service for the gateway's origin once (a failed
// call or an empty answer ends it for the life of the view), reads the session token before every
// attempt (waiting `waits.token_retry` while there is none), connects to
// "<origin>/chat/conversations/<id>/ws" with the id percent-encoded as one path segment, offering
// the subprotocols "trelm.session.v1" and the token. While connected it writes the messages the
// store's outbox releases, one text frame each, and gives every incoming event to the store
// ("title_updated" included: the store renames the conversation). When the connection ends, the
// store hears of it (an unfinished answer ends with "connection lost") and the bridge connects
// again after `waits.reconnect`; a failed attempt waits the same. A member's message that the
// socket cannot take for `waits.delivery` (not connected yet, a service that refuses the session, a
// closed connection) is given back to the store, which tells the member; a message that waits for
// the history, on an open socket, waits for it `waits.history` at most: then the store counts the
// history as not arrived and the message goes out. Removing the component drops the task and its
// socket (no close frame).
//
// UI thread only.

#include "framework/dom/node.hpp"
#include "ui/chat/conversation/store.hpp"

#include <chrono>
#include <string>

namespace ui::chat::realtime {

// The bridge's fixed waits.
struct BridgeWaits {
  std::chrono::milliseconds token_retry{2000}; // while signed out
  std::chrono::milliseconds reconnect{3000};   // after a failed attempt or a lost connection
  // How long the member's message may wait for a socket that cannot take it before they are
  // told.
  std::chrono::milliseconds delivery{8000};
  // How long the member's message may wait for the conversation's history (whose call has no
  // time-out of its own) before the history counts as not arrived.
  std::chrono::milliseconds history{30000};
  bool operator==(const BridgeWaits&) const = default;
};

// Requires `Session` above it.
struct ChatRealtimeBridge {
  framework::Node children;
  std::string conversation_id;
  conversation::ConversationStore store;
  BridgeWaits waits = {};

  framework::Node render() const;
};

} // namespace ui::chat::realtime
