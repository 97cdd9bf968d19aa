#pragma once
// A WebSocket client (RFC 6455) over TCP ("ws") or TLS ("wss").
//
// A connection belongs to the executor of the coroutine that opened it: every member function must
// be called there, and that executor must run its handlers one at a time (a single-threaded
// io_context, the UI executor, or a strand). A background reader reads frames as they come and
// feeds them, one at a time, into a channel; `next()` / `async_next()` take them from it, so a
// caller can wait for a frame together with other sources (a timer, a queue) and cancel the wait
// without losing a frame. Pings and the closing handshake are answered by the client itself; the
// caller sees text and binary messages, the peer's Close frame, and the end of the stream.
//
// TLS always verifies the peer against the trusted roots, sends the host name as SNI and checks
// that the certificate names the host. When subprotocols are offered, an answer that names none
// of them (or one that was not offered) fails the opening handshake.

#include "base/result.hpp"
#include "base/tls_context.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/channel.hpp>
#include <boost/system/error_code.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace base::websocket {

struct TextFrame {
  std::string text;
  bool operator==(const TextFrame&) const = default;
};

struct BinaryFrame {
  std::string data;
  bool operator==(const BinaryFrame&) const = default;
};

// The peer sent a Close frame; the client has answered it and the connection is over.
struct CloseFrame {
  std::uint16_t code = 0;
  std::string reason;
  bool operator==(const CloseFrame&) const = default;
};

// The stream ended without a Close frame, or reading failed; `error` says which.
struct StreamEnd {
  std::string error;
  bool operator==(const StreamEnd&) const = default;
};

using Incoming = std::variant<TextFrame, BinaryFrame, CloseFrame, StreamEnd>;

// A CloseFrame or a StreamEnd: nothing follows it.
bool is_final(const Incoming& incoming);

using IncomingChannel =
    boost::asio::experimental::channel<void(boost::system::error_code, Incoming)>;

struct ConnectOptions {
  // Offered in this order in one Sec-WebSocket-Protocol header; none: the header is left out.
  std::vector<std::string> subprotocols;
  // Trusted roots for "wss"; none: the system's certificate authorities.
  std::shared_ptr<const tls::ClientContext> tls;
  // Largest incoming message; none: the client's default (16 MiB).
  std::optional<std::size_t> read_message_max;
};

namespace detail {
class Stream;
} // namespace detail

class Connection {
public:
  Connection();
  explicit Connection(std::shared_ptr<detail::Stream> stream);
  Connection(Connection&&) noexcept;
  Connection& operator=(Connection&&) noexcept;
  // Drops the connection (see drop()).
  ~Connection();

  // The subprotocol the server chose; empty when none was offered.
  const std::string& subprotocol() const;

  // The next incoming frame. After a final frame (CloseFrame, StreamEnd), and after drop(), it
  // gives StreamEnd at once. A cancelled wait takes no frame and throws operation_aborted.
  boost::asio::awaitable<Incoming> next();

  // The channel behind next(), for selects built from deferred operations
  // (experimental::make_parallel_group): a receive that completes with a value has taken the
  // frame, one that was cancelled has not. After drop() it completes with channel_closed.
  IncomingChannel& frames();
  template <class Token> auto async_next(Token&& token) {
    return frames().async_receive(std::forward<Token>(token));
  }

  // Sends one text message as a single frame and waits until it is written. One write at a time.
  boost::asio::awaitable<Result<void>> send_text(std::string text);

  // Closes the TCP connection at once, without a Close frame; a pending read ends.
  void drop();

private:
  std::shared_ptr<detail::Stream> stream_;
  bool finished_ = false;
};

// Opens a connection to a "ws" or "wss" URL (no port: 80 and 443) on the calling coroutine's
// executor. The error is a one-line text naming the step that failed.
boost::asio::awaitable<Result<Connection>> connect(std::string url, ConnectOptions options = {});

} // namespace base::websocket
