#include "bridge_task.hpp"

#include "api/server_functions.hpp"
#include "base/url_encoding.hpp"
#include "base/websocket.hpp"
#include "ui/chat/realtime/chat_event.hpp"

#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/url/parse.hpp>

namespace ui::chat::realtime {
namespace {

namespace asio = boost::asio;
namespace ws = base::websocket;

constexpr const char* kSessionSubprotocol = "trelm.session.v1";

asio::awaitable<void> wait_for(std::chrono::milliseconds duration) {
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  co_await timer.async_wait(asio::use_awaitable);
}

// The session token, once there is one; read again after every wait.
asio::awaitable<std::string> signed_in_token(const console::auth::Session& session,
                                             std::chrono::milliseconds retry) {
  for (;;) {
    std::string token = session.current_token();
    if (!token.empty()) {
      co_return token;
    }
    co_await wait_for(retry);
  }
}

// The origin as the service gave it; the id as one path segment, whatever it holds.
std::string socket_url(const std::string& origin, const std::string& conversation_id) {
  return origin + "/chat/conversations/" +
         base::url::percent_encoded(conversation_id, base::url::kPchar) + "/ws";
}

// The two subprotocols: the session's kind, then the token itself. (Built outside the coroutine:
// GCC 12 miscompiles an initializer list inside one.)
ws::ConnectOptions session_options(const std::string& token) {
  ws::ConnectOptions options;
  options.subprotocols.emplace_back(kSessionSubprotocol);
  options.subprotocols.push_back(token);
  return options;
}

class Connected {
public:
  Connected(ws::Connection& connection, OutboxBell& bell, const BridgeHandles& handles)
      : connection_(connection), bell_(bell), handles_(handles) {}

  // Reads frames and writes what the outbox releases, one at a time, until the connection ends.
  asio::awaitable<void> run() {
    for (;;) {
      co_await write_outbox();
      // Both sides may have delivered by the time the group ends: a frame that came is handled,
      // so none is lost to the select. (A cancelled wait for the bell takes nothing; the outbox
      // is looked at again after every round anyway.)
      auto [order, frame_error, incoming, bell_error] =
          co_await asio::experimental::make_parallel_group(
              connection_.async_next(asio::deferred), bell_.channel.async_receive(asio::deferred))
              .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
      for (std::size_t which : order) {
        if (which != 0) {
          continue;
        }
        if (frame_error == asio::experimental::error::channel_closed ||
            (!frame_error && !receive(incoming))) {
          co_return;
        }
      }
    }
  }

private:
  // Writes every message the outbox releases now, oldest first.
  asio::awaitable<void> write_outbox() {
    while (auto message = handles_.store.take_outgoing()) {
      // A failed write loses that message; the reading half reports the broken connection.
      (void)co_await connection_.send_text(encode_client_message(*message));
    }
  }

  // Handles one incoming frame; false when it ends the connection.
  bool receive(const ws::Incoming& incoming) {
    if (ws::is_final(incoming)) {
      return false;
    }
    const auto* text = std::get_if<ws::TextFrame>(&incoming);
    if (!text) {
      return true; // binary frames are not chat events
    }
    auto event = decode_chat_event(text->text);
    if (!event) {
      return true; // dropped without trace
    }
    handles_.store.dispatch(conversation::EventReceived{std::move(*event)});
    return true;
  }

  ws::Connection& connection_;
  OutboxBell& bell_;
  const BridgeHandles& handles_;
};

} // namespace

asio::awaitable<void> run_realtime_bridge(std::shared_ptr<OutboxBell> bell, BridgeHandles handles) {
  auto origin = co_await api::realtime_ws_url();
  if (!origin || origin->empty()) {
    co_return;
  }
  // Neither the origin nor the id changes, so neither does the URL.
  const std::string url = socket_url(*origin, handles.conversation_id);
  if (!boost::urls::parse_uri(url)) {
    co_return;
  }
  for (;;) {
    std::string token = co_await signed_in_token(handles.session, handles.waits.token_retry);
    auto connection = co_await ws::connect(url, session_options(token));
    if (connection) {
      handles.store.dispatch(conversation::SocketOpened{});
      Connected connected(*connection, *bell, handles);
      co_await connected.run();
      handles.store.dispatch(conversation::SocketClosed{});
      connection->drop();
    } else {
      handles.store.dispatch(conversation::AttemptFailed{});
    }
    co_await wait_for(handles.waits.reconnect);
  }
}

asio::awaitable<void> tell_after(conversation::ConversationStore store,
                                 conversation::Action overdue, std::chrono::milliseconds delay) {
  co_await wait_for(delay);
  store.dispatch(std::move(overdue));
}

} // namespace ui::chat::realtime
