// The WebSocket client over plain TCP ("ws").
#include "websocket_beast.hpp"

namespace base::websocket::detail {

asio::awaitable<Result<std::shared_ptr<Stream>>> open_plain(const Target& target,
                                                            const ConnectOptions& options) {
  auto executor = co_await asio::this_coro::executor;
  auto stream =
      std::make_shared<BeastStream<beast::tcp_stream>>(executor, beast::tcp_stream(executor));
  auto connected = co_await connect_tcp(beast::get_lowest_layer(stream->socket()), target);
  if (!connected) {
    co_return Err{connected.error()};
  }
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
