#pragma once
// What the stand-in server's connections share, and how one accepted connection is served. The
// serving code is Beast's templates over the transport, instantiated once per transport in its own
// translation unit (server_plain.cpp, server_tls.cpp), so the two compile apart and in parallel.

#include "fake_service/server.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace fake_service::detail {

std::vector<std::string> split_path(std::string_view path);

struct Route {
  std::string pattern;
  std::vector<std::string> segments;
  std::variant<HttpHandler, WebSocketRoute> target;

  bool matches(const std::vector<std::string>& path) const;
};

// The routes, the fallback and the recorded requests. Any thread.
class RouteTable {
public:
  // A later route with the same pattern replaces the earlier.
  void add(std::string pattern, std::variant<HttpHandler, WebSocketRoute> target);
  void set_fallback(HttpHandler handler);
  // The first route that matches the path's segments.
  std::optional<Route> find(const std::vector<std::string>& path) const;
  // The answer of the route's handler, else of the fallback, else a plain 404.
  HttpResponse answer(const HttpRequest& request, const std::optional<Route>& route) const;

  void record(const HttpRequest& request);
  std::vector<HttpRequest> requests() const;
  void clear_requests();

private:
  mutable std::mutex mutex_;
  std::vector<Route> routes_;
  HttpHandler fallback_;
  std::vector<HttpRequest> requests_;
};

// Serves HTTP requests (and a WebSocket upgrade) on one accepted connection until it closes.
boost::asio::awaitable<void> serve_plain(RouteTable& routes, boost::asio::ip::tcp::socket socket);

// The server's TLS identity, loaded once.
struct TlsServerContext;
std::shared_ptr<TlsServerContext> make_tls_server_context(const TlsIdentity& identity);
// The same over TLS: the handshake first.
boost::asio::awaitable<void> serve_tls(RouteTable& routes, std::shared_ptr<TlsServerContext> tls,
                                       boost::asio::ip::tcp::socket socket);

} // namespace fake_service::detail
