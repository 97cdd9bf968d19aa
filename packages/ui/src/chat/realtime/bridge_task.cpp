#include "bridge_task.hpp"

#include "api/server_functions.hpp"
#include "base/websocket.hpp"
#include "ui/chat/realtime/chat_event.hpp"
#include "ui/chat/realtime/folding.hpp"
#include "ui/chat/shell/display_title.hpp"

#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/url/encode.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/rfc/pchars.hpp>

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
         boost::urls::encode(conversation_id, boost::urls::pchars) + "/ws";
}

// The two subprotocols: the session's kind, then the token itself. (Built outside the coroutine:
// GCC 12 miscompiles an initializer list inside one.)
ws::ConnectOptions session_options(const std::string& token) {
  ws::ConnectOptions options;
  options.subprotocols.emplace_back(kSessionSubprotocol);
  options.subprotocols.push_back(token);
  return options;
}

// Closes the queue when the task ends in any way, so that senders' messages are discarded.
struct QueueCloser {
  explicit QueueCloser(std::shared_ptr<OutgoingQueue> queue) : queue(std::move(queue)) {}
  ~QueueCloser() { queue->channel.close(); }
  QueueCloser(const QueueCloser&) = delete;
  QueueCloser& operator=(const QueueCloser&) = delete;

  std::shared_ptr<OutgoingQueue> queue;
};

enum class ConnectionEnd { Lost, QueueClosed };

class Connected {
public:
  Connected(ws::Connection& connection, OutgoingQueue& queue, const BridgeHandles& handles)
      : connection_(connection), queue_(queue), handles_(handles) {}

  // Reads frames and writes queued messages, one at a time, until one of them ends.
  asio::awaitable<ConnectionEnd> run() {
    for (;;) {
      // Both sides may have delivered by the time the group ends: each result that carries a
      // value is handled, so no frame and no message is lost to the select. (A cancelled receive
      // takes nothing.)
      auto [order, frame_error, incoming, queue_error, message] =
          co_await asio::experimental::make_parallel_group(
              connection_.async_next(asio::deferred), queue_.channel.async_receive(asio::deferred))
              .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
      bool lost = false;
      for (std::size_t which : order) {
        if (which == 0) {
          if (frame_error == asio::experimental::error::channel_closed) {
            lost = true;
          } else if (!frame_error) {
            lost = lost || !receive(incoming);
          }
        } else if (queue_error == asio::experimental::error::channel_closed) {
          co_return ConnectionEnd::QueueClosed;
        } else if (!queue_error) {
          // A failed write loses that message; the reading half reports the broken connection.
          (void)co_await connection_.send_text(encode_client_message(message));
        }
      }
      if (lost) {
        co_return ConnectionEnd::Lost;
      }
    }
  }

private:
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
    if (const auto* renamed = std::get_if<ChatEvent::TitleUpdated>(&event->kind)) {
      std::string shown = shell::conversation_display_title(renamed->title);
      handles_.title.set(shown);
      handles_.on_title(shown);
      return true;
    }
    apply_chat_event(handles_.turns, handles_.runner_online, handles_.sending, *event);
    return true;
  }

  ws::Connection& connection_;
  OutgoingQueue& queue_;
  const BridgeHandles& handles_;
};

void lose_connection(const BridgeHandles& handles) {
  bool reply_pending = handles.sending.peek();
  auto turns = handles.turns.peek();
  if (end_answer_on_lost_connection(turns, reply_pending)) {
    handles.turns.set(std::move(turns));
  }
  handles.sending.set(false);
}

} // namespace

asio::awaitable<void> run_realtime_bridge(std::shared_ptr<OutgoingQueue> queue,
                                          BridgeHandles handles) {
  QueueCloser closer(queue);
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
      Connected connected(*connection, *queue, handles);
      ConnectionEnd end = co_await connected.run();
      if (end == ConnectionEnd::QueueClosed) {
        co_return;
      }
      lose_connection(handles);
      connection->drop();
    }
    co_await wait_for(handles.waits.reconnect);
  }
}

} // namespace ui::chat::realtime
