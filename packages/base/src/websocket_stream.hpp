#pragma once
// What the two transports (plain TCP, TLS) of the WebSocket client share. Each transport is built
// in its own translation unit so that the two Beast instantiations compile in parallel.

#include "base/websocket.hpp"

#include <string>

namespace base::websocket::detail {

// Where a URL leads.
struct Target {
  bool tls = false;
  std::string host;        // for resolution and certificate checks: no brackets around IPv6
  std::string port;        // always set: explicit, or 80 / 443
  std::string host_header; // the URL's host and explicit port, as the Host header carries them
  std::string resource;    // path (at least "/") and query
};

// One open connection, shared by its owner and its background reader.
class Stream {
public:
  explicit Stream(const boost::asio::any_io_executor& executor) : frames(executor, 1) {}
  virtual ~Stream() = default;
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  virtual boost::asio::awaitable<Result<void>> write_text(std::string text) = 0;
  virtual void drop() = 0;

  IncomingChannel frames;
  std::string subprotocol;
};

boost::asio::awaitable<Result<std::shared_ptr<Stream>>> open_plain(const Target& target,
                                                                   const ConnectOptions& options);
boost::asio::awaitable<Result<std::shared_ptr<Stream>>> open_tls(const Target& target,
                                                                 const ConnectOptions& options);

// The Sec-WebSocket-Protocol value to send, or an error when a subprotocol cannot stand in a
// header (a control character other than tab, or DEL).
Result<std::string> subprotocol_header(const std::vector<std::string>& offered);
// Checks the server's choice: it must name one of the offered subprotocols when some were
// offered, and none when none were.
Result<void> check_chosen_subprotocol(const std::vector<std::string>& offered,
                                      std::string_view chosen, bool header_present);

} // namespace base::websocket::detail
