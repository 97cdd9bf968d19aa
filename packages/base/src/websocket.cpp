/*
 * Opens WebSocket connections from ws and wss URLs and wraps the stream that results. connect
 * parses the URL into a Target, opens a plain or a TLS stream, and hands that stream to a
 * Connection. Connection::next then drains the stream's frames channel until a close frame, a
 * stream end or a closed channel marks it finished. The detail helpers build the offered
 * subprotocol header and check the server's choice against that offer. A Connection shares its
 * stream through shared_ptr and drops it when destroyed or replaced by move assignment.
 */
#include "base/websocket.hpp"

#include "websocket_stream.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>
#include <boost/url/parse.hpp>

namespace base::websocket {
namespace detail {
namespace {

bool fits_in_header(std::string_view value) {
  for (unsigned char c : value) {
    // Control characters other than tab, and DEL, are refused because they could end or split the
    // header line. Bytes from 0x80 up pass.
    if ((c < 0x20 && c != '\t') || c == 0x7f) {
      return false;
    }
  }
  return true;
}

} // namespace

Result<std::string> subprotocol_header(const std::vector<std::string>& offered) {
  std::string value;
  for (const auto& protocol : offered) {
    if (!fits_in_header(protocol)) {
      return Err{"a subprotocol holds a character that a header value may not hold"};
    }
    if (!value.empty()) {
      value += ", ";
    }
    value += protocol;
  }
  return value;
}

// With nothing offered, a missing or empty header is accepted. With offers, the header must be
// present and name exactly one of them, compared byte for byte.
Result<void> check_chosen_subprotocol(const std::vector<std::string>& offered,
                                      std::string_view chosen, bool header_present) {
  if (offered.empty()) {
    if (header_present && !chosen.empty()) {
      return Err{"WebSocket handshake: the server chose the subprotocol \"" + std::string(chosen) +
                 "\", which was not offered"};
    }
    return {};
  }
  for (const auto& protocol : offered) {
    if (header_present && protocol == chosen) {
      return {};
    }
  }
  return Err{"WebSocket handshake: the server named none of the offered subprotocols"};
}

Result<Target> parse_target(std::string_view url) {
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed) {
    return Err{"invalid WebSocket URL: " + parsed.error().message()};
  }
  const auto& uri = *parsed;
  Target target;
  switch (uri.scheme_id()) {
  case boost::urls::scheme::ws:
    target.tls = false;
    break;
  case boost::urls::scheme::wss:
    target.tls = true;
    break;
  default:
    return Err{"unsupported URL scheme \"" + std::string(uri.scheme()) + "\""};
  }
  if (!uri.has_authority() || uri.encoded_host().empty()) {
    return Err{"the WebSocket URL names no host"};
  }
  // host_address is the decoded host, used for resolving. host_header keeps the host as written in
  // the URL, with the port only when one was given.
  target.host = uri.host_address();
  target.port = uri.has_port() ? std::string(uri.port()) : (target.tls ? "443" : "80");
  target.host_header = std::string(uri.encoded_host_and_port());
  // The request target is the path, or "/" when the path is empty, plus any query. Any fragment is
  // left out.
  target.resource = uri.encoded_path().empty() ? "/" : std::string(uri.encoded_path());
  if (uri.has_query()) {
    target.resource += "?";
    target.resource += uri.encoded_query();
  }
  return target;
}

} // namespace detail

bool is_final(const Incoming& incoming) {
  return std::holds_alternative<CloseFrame>(incoming) ||
         std::holds_alternative<StreamEnd>(incoming);
}

Connection::Connection() = default;
Connection::Connection(std::shared_ptr<detail::Stream> stream) : stream_(std::move(stream)) {}
Connection::Connection(Connection&&) noexcept = default;

// The old stream is dropped before this connection takes over the other's. The moved-from stream_
// is left empty, so the other's destructor drops nothing.
Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    drop();
    stream_ = std::move(other.stream_);
    finished_ = other.finished_;
  }
  return *this;
}

Connection::~Connection() {
  drop();
}

const std::string& Connection::subprotocol() const {
  // The static empty string lets a connection with no stream still return a reference.
  static const std::string none;
  return stream_ ? stream_->subprotocol : none;
}

boost::asio::awaitable<Incoming> Connection::next() {
  // Once finished, a connection keeps returning a stream end without touching the channel.
  if (!stream_ || finished_) {
    co_return StreamEnd{"connection closed"};
  }
  auto [error, incoming] =
      co_await stream_->frames.async_receive(boost::asio::as_tuple(boost::asio::use_awaitable));
  if (error == boost::asio::experimental::error::channel_closed) {
    finished_ = true;
    co_return StreamEnd{"connection closed"};
  }
  // Any channel error other than closing is thrown to the caller.
  if (error) {
    throw boost::system::system_error(error);
  }
  // A close frame or stream end finishes the connection, so it is the last item next() hands out
  // from the channel.
  finished_ = is_final(incoming);
  co_return incoming;
}

IncomingChannel& Connection::frames() {
  return stream_->frames;
}

boost::asio::awaitable<Result<void>> Connection::send_text(std::string text) {
  if (!stream_) {
    co_return Err{"connection closed"};
  }
  // The local copy keeps the stream alive across the await, even if this connection is moved from
  // or destroyed in the meantime.
  auto stream = stream_;
  co_return co_await stream->write_text(std::move(text));
}

void Connection::drop() {
  if (stream_) {
    stream_->drop();
  }
}

boost::asio::awaitable<Result<Connection>> connect(std::string url, ConnectOptions options) {
  auto target = detail::parse_target(url);
  if (!target) {
    co_return Err{target.error()};
  }
  // Two plain awaits rather than one conditional expression: GCC 12 destroys the result of a
  // co_await inside ?: twice.
  std::shared_ptr<detail::Stream> stream;
  if (target->tls) {
    // A failed open returns its error message unchanged. No Connection is built in that case.
    auto opened = co_await detail::open_tls(*target, options);
    if (!opened) {
      co_return Err{opened.error()};
    }
    stream = std::move(*opened);
  } else {
    auto opened = co_await detail::open_plain(*target, options);
    if (!opened) {
      co_return Err{opened.error()};
    }
    stream = std::move(*opened);
  }
  co_return Connection(std::move(stream));
}

} // namespace base::websocket
