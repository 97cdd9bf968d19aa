#pragma once
// The Beast side of the WebSocket client, as a template over the transport below the WebSocket
// layer. Included only by websocket_plain.cpp and websocket_tls.cpp.

#include "websocket_stream.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <memory>
#include <string>

namespace base::websocket::detail {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

inline constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

inline bool is_end_of_stream(const boost::system::error_code& error) {
  return error == asio::error::eof || error == http::error::end_of_stream ||
         error == beast::websocket::error::closed;
}

// Resolves the host and opens a TCP connection to the first address that answers.
inline asio::awaitable<Result<void>> connect_tcp(beast::tcp_stream& stream, const Target& target) {
  tcp::resolver resolver(co_await asio::this_coro::executor);
  auto [resolve_error, endpoints] =
      co_await resolver.async_resolve(target.host, target.port, use_tuple);
  if (resolve_error) {
    co_return Err{"resolve " + target.host + ": " + resolve_error.message()};
  }
  auto [connect_error, endpoint] = co_await stream.async_connect(endpoints, use_tuple);
  if (connect_error) {
    co_return Err{"connect to " + target.host_header + ": " + connect_error.message()};
  }
  co_return Result<void>{};
}

// The opening handshake: the standard headers, the offered subprotocols, and the check of the
// server's choice. `chosen` receives the subprotocol the server named.
template <class NextLayer>
asio::awaitable<Result<void>> opening_handshake(beast::websocket::stream<NextLayer>& socket,
                                                const Target& target, const ConnectOptions& options,
                                                std::string& chosen) {
  auto offered = subprotocol_header(options.subprotocols);
  if (!offered) {
    co_return Err{offered.error()};
  }
  socket.set_option(beast::websocket::stream_base::decorator(
      [value = *offered](beast::websocket::request_type& request) {
        if (!value.empty()) {
          request.set(http::field::sec_websocket_protocol, value);
        }
      }));
  // One message goes out as one frame.
  socket.auto_fragment(false);
  if (options.read_message_max) {
    socket.read_message_max(*options.read_message_max);
  }
  beast::websocket::response_type response;
  auto [error] =
      co_await socket.async_handshake(response, target.host_header, target.resource, use_tuple);
  if (error == beast::websocket::error::upgrade_declined) {
    co_return Err{"WebSocket handshake declined with HTTP status " +
                  std::to_string(response.result_int())};
  }
  if (error) {
    co_return Err{"WebSocket handshake: " + error.message()};
  }
  auto field = response.find(http::field::sec_websocket_protocol);
  bool present = field != response.end();
  chosen = present ? std::string(field->value()) : std::string();
  co_return check_chosen_subprotocol(options.subprotocols, chosen, present);
}

template <class NextLayer>
class BeastStream final : public Stream,
                          public std::enable_shared_from_this<BeastStream<NextLayer>> {
public:
  BeastStream(const asio::any_io_executor& executor, NextLayer next)
      : Stream(executor), socket_(std::move(next)) {}

  beast::websocket::stream<NextLayer>& socket() { return socket_; }

  void start_reader() {
    asio::co_spawn(frames.get_executor(), read_loop(this->shared_from_this()), asio::detached);
  }

  asio::awaitable<Result<void>> write_text(std::string text) override {
    socket_.text(true);
    auto [error, written] = co_await socket_.async_write(asio::buffer(text), use_tuple);
    if (error) {
      co_return Err{error.message()};
    }
    co_return Result<void>{};
  }

  void drop() override {
    boost::system::error_code ignored;
    auto& tcp_socket = beast::get_lowest_layer(socket_).socket();
    tcp_socket.shutdown(tcp::socket::shutdown_both, ignored);
    tcp_socket.close(ignored);
    // A frame that waits to be taken, and the reader waiting to hand over the next one, go first:
    // a closed channel completes no waiting put, so the reader (which keeps the stream) would
    // wait for good. Both run on this strand, so nothing is put between the two calls.
    frames.reset();
    frames.close();
  }

private:
  static asio::awaitable<void> read_loop(std::shared_ptr<BeastStream> self) {
    for (;;) {
      beast::flat_buffer buffer;
      auto [error, size] = co_await self->socket_.async_read(buffer, use_tuple);
      Incoming incoming;
      if (!error) {
        std::string data = beast::buffers_to_string(buffer.data());
        if (self->socket_.got_text()) {
          incoming = TextFrame{std::move(data)};
        } else {
          incoming = BinaryFrame{std::move(data)};
        }
      } else if (error == beast::websocket::error::closed) {
        const auto& reason = self->socket_.reason();
        incoming = CloseFrame{static_cast<std::uint16_t>(reason.code),
                              std::string(reason.reason.data(), reason.reason.size())};
      } else if (is_end_of_stream(error)) {
        incoming = StreamEnd{"end of stream"};
      } else {
        incoming = StreamEnd{error.message()};
      }
      bool final = is_final(incoming);
      auto [send_error] = co_await self->frames.async_send(boost::system::error_code{},
                                                           std::move(incoming), use_tuple);
      if (send_error || final) {
        co_return;
      }
    }
  }

  beast::websocket::stream<NextLayer> socket_;
};

// The rest of an open once the transport is connected: the WebSocket handshake, then the reader.
template <class NextLayer>
asio::awaitable<Result<std::shared_ptr<Stream>>>
finish_open(std::shared_ptr<BeastStream<NextLayer>> stream, const Target& target,
            const ConnectOptions& options) {
  auto handshake =
      co_await opening_handshake(stream->socket(), target, options, stream->subprotocol);
  if (!handshake) {
    stream->drop();
    co_return Err{handshake.error()};
  }
  stream->start_reader();
  co_return std::shared_ptr<Stream>(std::move(stream));
}

} // namespace base::websocket::detail
