#pragma once
// The open conversation's state: what the conversation is (its title, visibility and the model
// chosen for the next message), its turns, whether a reply is pending, the runner's and the
// socket's state, where its stored history stands, and the messages waiting for the socket. One
// store owns it (store.hpp) and only the reducer changes it (reducer.hpp). Plain values; any
// thread.

#include "api/conversations.hpp"
#include "ui/chat/realtime/client_message.hpp"
#include "ui/chat/transcript/turn.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ui::chat::conversation {

// The chat socket, as the bridge reports it.
enum class Connection : std::uint8_t { Connecting, Open, Down };

// The stored history: asked for when the conversation opens. The member's messages wait in the
// outbox until it has arrived or failed, so that it never holds an exchange that is also shown
// live (which it could then only guess at from texts that may differ). A message waits for it a
// bounded time: then it counts as failed (`TimedOut`: it did not arrive), the outbox opens, and
// what arrives later is dropped.
struct HistoryState {
  enum class Stage : std::uint8_t { Loading, Loaded, Failed, TimedOut };
  Stage stage = Stage::Loading;
  std::optional<std::string> error; // the cleaned text of a failed load
  // The messages were cleared while it loaded: what arrives predates the clear and is dropped.
  bool superseded = false;

  bool operator==(const HistoryState&) const = default;
};

// A message for the socket, numbered in the order it was queued.
struct Outgoing {
  std::uint64_t seq = 0;
  realtime::ClientMessage message;

  bool operator==(const Outgoing&) const = default;
};

struct ConversationState {
  // The chat page's record of the conversation, as last given; none while the page has none.
  std::optional<api::ConversationView> record;
  // The title as the service stores it, or as the service or the member last changed it (shown
  // through the display rule). None while there is no record: a conversation the page does not
  // know keeps the fallback title, whatever the service says of it.
  std::optional<std::string> title;
  std::string visibility = "private";
  std::string model; // for the next message, "provider/model"; empty when none is chosen
  transcript::TurnList turns;
  bool sending = false; // a reply to the member's message is pending
  bool runner_online = false;
  Connection connection = Connection::Connecting;
  HistoryState history;
  std::vector<Outgoing> outbox; // oldest first; the socket takes them once the history is in
  std::uint64_t next_seq = 1;
  // The member's message whose reply is pending, while the outbox still holds it.
  std::optional<std::uint64_t> unwritten_message;
  // While that message waits for a socket that cannot take it (not connected yet, refused,
  // closed), the number of this wait: the bridge gives it a fixed time from its start. A message
  // that waits only for the history, on an open socket, is not in such a wait.
  std::optional<std::uint64_t> delivery_wait;
  // While that message waits for the history, the number of this wait: the bridge gives it a
  // fixed time too, after which the history counts as not arrived.
  std::optional<std::uint64_t> history_wait;
  std::uint64_t next_wait = 1;
  // The text of a message that could not be written in time, for the composer to take back.
  std::optional<std::string> returned_draft;

  bool operator==(const ConversationState&) const = default;
};

// Whether the socket may take messages from the outbox now.
inline bool outbox_open(const ConversationState& state) {
  return state.history.stage != HistoryState::Stage::Loading;
}

} // namespace ui::chat::conversation
