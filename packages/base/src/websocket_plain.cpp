// The WebSocket client over plain TCP ("ws").
#include "websocket_beast.hpp"

namespace base::websocket::detail {

// Connects TCP first and returns a connect failure as is, without calling drop; only after the
// connection is up does finish_open run the WebSocket handshake and start the reader.
asio::awaitable<Result<std::shared_ptr<Stream>>> open_plain(const Target& target,
                                                            const ConnectOptions& options) {
  auto executor = co_await asio::this_coro::executor;
  auto stream =
      std::make_shared<BeastStream<beast::tcp_stream>>(executor, beast::tcp_stream(executor));
  auto connected = co_await connect_tcp(beast::get_lowest_layer(stream->socket()), target);
  if (!connected) {
    co_return Err{connected.error()};
  }
  co_return co_await finish_open(std::move(stream), target, options);
}

} // namespace base::websocket::detail
