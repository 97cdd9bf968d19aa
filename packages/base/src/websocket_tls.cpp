// The WebSocket client over TLS ("wss").
#include "websocket_beast.hpp"

#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace base::websocket::detail {

asio::awaitable<Result<std::shared_ptr<Stream>>> open_tls(const Target& target,
                                                          const ConnectOptions& options) {
  // A context passed in the options is used as given; otherwise the system context is loaded, and
  // if that fails the open ends before any socket is touched.
  std::shared_ptr<const tls::ClientContext> context = options.tls;
  if (!context) {
    auto system = tls::ClientContext::system();
    if (!system) {
      co_return Err{system.error()};
    }
    context = *system;
  }

  using TlsStream = beast::ssl_stream<beast::tcp_stream>;
  auto executor = co_await asio::this_coro::executor;
  auto stream = std::make_shared<BeastStream<TlsStream>>(
      executor, TlsStream(beast::tcp_stream(executor), context->native()));
  // tls_layer is the ssl_stream between the WebSocket layer and TCP; it is prepared for
  // target.host, which carries no IPv6 brackets, before the TCP connect and TLS handshake that use
  // it.
  auto& tls_layer = stream->socket().next_layer();
  if (auto prepared = tls::prepare_client_connection(tls_layer.native_handle(), target.host);
      !prepared) {
    co_return Err{"TLS: " + prepared.error()};
  }
  auto connected = co_await connect_tcp(beast::get_lowest_layer(stream->socket()), target);
  if (!connected) {
    co_return Err{connected.error()};
  }
  // Runs the client side of the TLS handshake over the connected socket; on failure drop shuts the
  // socket down before the error returns, and on success finish_open does the WebSocket handshake.
  auto [tls_error] = co_await tls_layer.async_handshake(asio::ssl::stream_base::client, use_tuple);
  if (tls_error) {
    stream->drop();
    co_return Err{"TLS handshake with " + target.host_header + ": " + tls_error.message()};
  }
  co_return co_await finish_open(std::move(stream), target, options);
}

} // namespace base::websocket::detail
