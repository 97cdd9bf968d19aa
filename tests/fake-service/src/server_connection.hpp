/*
 * Turns Beast HTTP messages into the route table's HttpRequest and HttpResponse and serves one
 * connection, as templates over the stream type so one code path covers plain and TLS sockets.
 * serve reads a request, logs it in the route table, looks up its route and either hands the
 * stream to upgrade or answers through the table, applying the response's delay, hold and cut
 * before writing. upgrade runs the route's accept decision, completes the WebSocket handshake and
 * gives a Connection to the route's run handler. Connection wraps the WebSocket stream behind the
 * WebSocketConnection interface for as long as that handler keeps it.
 */
#pragma once
// Beast's side of the stand-in server, as templates over the transport: reading requests,
// answering them from the route table, and accepting WebSocket upgrades. Included only by
// server_plain.cpp and server_tls.cpp.

#include "fake_service/holds.hpp"
#include "server_routes.hpp"

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace fake_service::detail {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// Completion token that returns the error code alongside the results instead of throwing, so every
// failed operation below is checked as a value.
inline constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);
// 64 * 1024 * 1024 = 67,108,864 bytes; a larger request body makes the read fail, which ends the
// connection.
inline constexpr std::size_t request_body_limit = std::size_t{64} * 1024 * 1024;

// The path is the target up to the first '?', so "/api/x?a=1" gives "/api/x"; with no '?' find
// returns npos and substr keeps the whole target. Headers are copied in message order, repeated
// names included.
inline HttpRequest to_request(const http::request<http::string_body>& message) {
  HttpRequest request;
  request.method = std::string(message.method_string());
  request.target = std::string(message.target());
  request.path = request.target.substr(0, request.target.find('?'));
  for (const auto& field : message) {
    request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  }
  request.body = message.body();
  return request;
}

// Any numeric status is cast through unchecked. insert adds headers without replacing, so repeated
// names stay repeated; prepare_payload sets the body length header from the body, and keep_alive
// sets the Connection header to suit the HTTP version.
inline http::response<http::string_body> to_message(const HttpResponse& response, unsigned version,
                                                    bool keep_alive) {
  http::response<http::string_body> message{static_cast<http::status>(response.status), version};
  for (const auto& [name, value] : response.headers) {
    message.insert(name, value);
  }
  message.body() = response.body;
  message.keep_alive(keep_alive);
  message.prepare_payload();
  return message;
}

// Owns the WebSocket stream after a successful handshake and reaches the route's run handler
// through a shared_ptr, so the connection stays open as long as that handler holds it.
template <class NextLayer> class Connection final : public WebSocketConnection {
public:
  Connection(websocket::stream<NextLayer> socket, HttpRequest request, std::string subprotocol)
      : socket_(std::move(socket)), request_(std::move(request)),
        subprotocol_(std::move(subprotocol)) {}

  const HttpRequest& request() const override { return request_; }
  const std::string& subprotocol() const override { return subprotocol_; }

  // Reads one whole message into a fresh buffer per call; any error, a close from the peer
  // included, comes back as nullopt.
  asio::awaitable<std::optional<std::string>> read() override {
    beast::flat_buffer buffer;
    auto [error, size] = co_await socket_.async_read(buffer, use_tuple);
    if (error) {
      co_return std::nullopt;
    }
    co_return beast::buffers_to_string(buffer.data());
  }

  // The text or binary flag is a setting of the stream that applies to the next message written,
  // so each write sets it before writing.
  asio::awaitable<bool> write(std::string text) override {
    socket_.text(true);
    auto [error, size] = co_await socket_.async_write(asio::buffer(text), use_tuple);
    co_return !error;
  }

  asio::awaitable<bool> write_binary(std::string data) override {
    socket_.binary(true);
    auto [error, size] = co_await socket_.async_write(asio::buffer(data), use_tuple);
    co_return !error;
  }

  // A WebSocket ping payload holds at most 125 bytes, so a longer payload is cut to the capacity
  // of ping_data.
  asio::awaitable<bool> ping(std::string payload) override {
    websocket::ping_data data;
    data.assign(payload.data(), std::min<std::size_t>(payload.size(), data.max_size()));
    auto [error] = co_await socket_.async_ping(data, use_tuple);
    co_return !error;
  }

  // The result of the close handshake is ignored.
  asio::awaitable<void> close() override {
    co_await socket_.async_close(websocket::close_code::normal, use_tuple);
  }

  // Drops the TCP connection with no close frame, also under TLS, because the lowest layer is the
  // TCP socket; errors are ignored since the socket may already be closed.
  void cut() override {
    beast::error_code ignored;
    beast::get_lowest_layer(socket_).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(socket_).socket().close(ignored);
  }

  // Asks the operating system for a 4096-byte receive buffer; the system may round the size and
  // the outcome is not checked.
  void shrink_receive_buffer() override {
    beast::error_code ignored;
    beast::get_lowest_layer(socket_).socket().set_option(
        asio::socket_base::receive_buffer_size(4096), ignored);
  }

private:
  websocket::stream<NextLayer> socket_;
  HttpRequest request_;
  std::string subprotocol_;
};

// With no accept callback every upgrade is accepted without a subprotocol. A rejection is sent as
// an ordinary HTTP response with keep-alive off, and the connection ends with it.
template <class Stream>
asio::awaitable<void> upgrade(Stream stream, const http::request<http::string_body>& message,
                              HttpRequest request, WebSocketRoute route) {
  WebSocketAccept decision = route.accept ? route.accept(request) : WebSocketAccept{};
  if (decision.reject) {
    auto reply = to_message(*decision.reject, message.version(), false);
    co_await http::async_write(stream, reply, use_tuple);
    co_return;
  }
  websocket::stream<Stream> socket(std::move(stream));
  std::string subprotocol = decision.subprotocol.value_or("");
  // The decorator adds Sec-WebSocket-Protocol to the handshake response only when the accept
  // decision named a subprotocol.
  socket.set_option(
      websocket::stream_base::decorator([subprotocol](websocket::response_type& response) {
        if (!subprotocol.empty()) {
          response.set(http::field::sec_websocket_protocol, subprotocol);
        }
      }));
  socket.read_message_max(64 * 1024 * 1024);
  // Completes the handshake from the request serve already parsed instead of reading it again. If
  // the handshake fails, run is never called.
  auto [error] = co_await socket.async_accept(message, use_tuple);
  if (error) {
    co_return;
  }
  auto connection =
      std::make_shared<Connection<Stream>>(std::move(socket), std::move(request), subprotocol);
  if (route.run) {
    co_await route.run(connection);
  }
}

// The buffer lives across requests so bytes read beyond one request are kept for the next, while
// each request gets a new parser carrying the raised body limit.
template <class Stream> asio::awaitable<void> serve(RouteTable& routes, Stream stream) {
  beast::flat_buffer buffer;
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.body_limit(request_body_limit);
    auto [read_error, size] = co_await http::async_read(stream, buffer, parser, use_tuple);
    if (read_error) {
      co_return;
    }
    auto message = parser.release();
    HttpRequest request = to_request(message);
    // Logged before routing, so unmatched requests and upgrade requests show up in the log too.
    routes.record(request);
    auto route = routes.find(request.segments());

    // Only an upgrade aimed at a WebSocket route leaves the HTTP loop; an upgrade to an HTTP
    // route, or a plain request to a WebSocket path, is answered as HTTP below.
    if (websocket::is_upgrade(message) && route &&
        std::holds_alternative<WebSocketRoute>(route->target)) {
      co_await upgrade(std::move(stream), message, std::move(request),
                       std::get<WebSocketRoute>(route->target));
      co_return;
    }

    HttpResponse response = routes.answer(request, route);
    // The wait's error is ignored, so a cancelled timer sends the response early rather than
    // dropping it.
    if (response.delay.count() > 0) {
      asio::steady_timer timer(co_await asio::this_coro::executor, response.delay);
      co_await timer.async_wait(use_tuple);
    }
    // A hold keeps the response unsent until the hold is released.
    if (response.hold) {
      co_await response.hold->wait();
    }
    // Shuts both directions and writes nothing, so the client sees the connection drop with no
    // response.
    if (response.cut_connection) {
      beast::error_code ignored;
      beast::get_lowest_layer(stream).socket().shutdown(tcp::socket::shutdown_both, ignored);
      co_return;
    }
    // Keep-alive follows the request: an HTTP/1.0 request without a keep-alive header, or any
    // request asking to close, gets one response and the connection ends.
    bool keep_alive = message.keep_alive();
    auto reply = to_message(response, message.version(), keep_alive);
    auto [write_error, written] = co_await http::async_write(stream, reply, use_tuple);
    // After a failed write or a final response only the sending side is shut down, which lets the
    // client read what was sent before the connection closes.
    if (write_error || !keep_alive) {
      beast::error_code ignored;
      beast::get_lowest_layer(stream).socket().shutdown(tcp::socket::shutdown_send, ignored);
      co_return;
    }
  }
}

} // namespace fake_service::detail
