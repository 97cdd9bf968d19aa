// The stand-in server over plain TCP (http, ws).
#include "server_connection.hpp"

namespace fake_service::detail {

asio::awaitable<void> serve_plain(RouteTable& routes, tcp::socket socket) {
  co_await serve(routes, beast::tcp_stream(std::move(socket)));
}

} // namespace fake_service::detail
