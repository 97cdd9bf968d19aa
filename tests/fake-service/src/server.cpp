// The stand-in server: the route table, the listener and its thread. Serving a connection is in
// server_plain.cpp and server_tls.cpp.
#include "fake_service/server.hpp"

#include "server_routes.hpp"

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cctype>
#include <thread>

namespace fake_service {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// Compares header names letter by letter without regard to case. The four-iterator std::equal
// returns false when the lengths differ, and each char is cast to unsigned char because
// std::tolower is undefined for negative values other than EOF.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

} // namespace

namespace detail {

// Splits on '/' and drops empty pieces, so "/api/chat/list/" and "//api/chat/list" both give
// {"api", "chat", "list"}, and "" or "/" give an empty list. Running while start <= size lets the
// piece after the last slash be taken.
std::vector<std::string> split_path(std::string_view path) {
  std::vector<std::string> segments;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) {
      end = path.size();
    }
    if (end > start) {
      segments.emplace_back(path.substr(start, end - start));
    }
    start = end + 1;
  }
  return segments;
}

bool Route::matches(const std::vector<std::string>& path) const {
  if (path.size() != segments.size()) {
    return false;
  }
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (segments[i] != "*" && segments[i] != path[i]) {
      return false;
    }
  }
  return true;
}

// Adding a pattern again replaces its earlier route, and the replacement goes to the end of the
// list, which changes which route find reaches first when patterns overlap.
void RouteTable::add(std::string pattern, std::variant<HttpHandler, WebSocketRoute> target) {
  std::lock_guard lock(mutex_);
  auto segments = split_path(pattern);
  std::erase_if(routes_, [&](const Route& r) { return r.pattern == pattern; });
  routes_.push_back(Route{std::move(pattern), std::move(segments), std::move(target)});
}

void RouteTable::set_fallback(HttpHandler handler) {
  std::lock_guard lock(mutex_);
  fallback_ = std::move(handler);
}

// Returns the first match in registration order as a copy, so the caller can run its handler after
// the lock is released.
std::optional<Route> RouteTable::find(const std::vector<std::string>& path) const {
  std::lock_guard lock(mutex_);
  for (const auto& route : routes_) {
    if (route.matches(path)) {
      return route;
    }
  }
  return std::nullopt;
}

// Both the route's handler and the fallback run without the table's lock held; the fallback is
// copied out under the lock first. A matched WebSocket route also falls through to the fallback
// here, which is how a plain HTTP request to a WebSocket path is answered.
HttpResponse RouteTable::answer(const HttpRequest& request,
                                const std::optional<Route>& route) const {
  if (route && std::holds_alternative<HttpHandler>(route->target)) {
    return std::get<HttpHandler>(route->target)(request);
  }
  HttpHandler handler;
  {
    std::lock_guard lock(mutex_);
    handler = fallback_;
  }
  if (handler) {
    return handler(request);
  }
  return HttpResponse::text("not found", 404);
}

// Every request is logged before routing, matched or not; requests() returns a copy of the log.
void RouteTable::record(const HttpRequest& request) {
  std::lock_guard lock(mutex_);
  requests_.push_back(request);
}

std::vector<HttpRequest> RouteTable::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void RouteTable::clear_requests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

} // namespace detail

// Matches names without regard to case and returns the first value when a name repeats.
std::optional<std::string> HttpRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equal_ignoring_case(key, name)) {
      return value;
    }
  }
  return std::nullopt;
}

std::vector<std::string> HttpRequest::segments() const {
  return detail::split_path(path);
}

HttpResponse HttpResponse::json(std::string body, unsigned status) {
  HttpResponse response;
  response.status = status;
  response.headers.emplace_back("Content-Type", "application/json");
  response.body = std::move(body);
  return response;
}

HttpResponse HttpResponse::text(std::string body, unsigned status, std::string content_type) {
  HttpResponse response;
  response.status = status;
  response.headers.emplace_back("Content-Type", std::move(content_type));
  response.body = std::move(body);
  return response;
}

// The context is declared before the acceptor so the acceptor is built after it and destroyed
// before it. The concurrency hint of 1 matches the single thread that runs the context.
struct Server::Impl {
  ServerOptions options;
  asio::io_context context{1};
  std::shared_ptr<detail::TlsServerContext> tls;
  tcp::acceptor acceptor{context};
  std::thread thread;
  std::uint16_t port = 0;
  detail::RouteTable routes;

  // Accepts until the acceptor is closed or cancelled, which surfaces as operation_aborted; any
  // other accept error is skipped and listening goes on. Each connection runs as its own detached
  // coroutine on the same context.
  asio::awaitable<void> accept_loop() {
    for (;;) {
      auto [error, socket] = co_await acceptor.async_accept(asio::as_tuple(asio::use_awaitable));
      if (error) {
        if (error == asio::error::operation_aborted) {
          co_return;
        }
        continue;
      }
      if (tls) {
        asio::co_spawn(context, detail::serve_tls(routes, tls, std::move(socket)), asio::detached);
      } else {
        asio::co_spawn(context, detail::serve_plain(routes, std::move(socket)), asio::detached);
      }
    }
  }
};

// The TLS context is built once and shared with every TLS connection; whether it exists also
// decides the scheme that origin() and websocket_origin() report.
Server::Server(ServerOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  if (impl_->options.tls) {
    impl_->tls = detail::make_tls_server_context(*impl_->options.tls);
  }
}

// Joining the thread before impl_ is destroyed keeps the thread's raw Impl pointer valid for as
// long as the thread runs.
Server::~Server() {
  stop();
}

void Server::http(std::string pattern, HttpHandler handler) {
  impl_->routes.add(std::move(pattern), std::move(handler));
}

void Server::websocket(std::string pattern, WebSocketRoute route) {
  impl_->routes.add(std::move(pattern), std::move(route));
}

void Server::fallback(HttpHandler handler) {
  impl_->routes.set_fallback(std::move(handler));
}

// Listens on the loopback address only. A port of 0 in the options lets the operating system
// choose one, which is why the bound port is read back from the acceptor. Each step runs only if
// the previous one succeeded, and the first error's message is written through error when it is
// not null.
bool Server::start(std::string* error) {
  boost::system::error_code ec;
  tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), impl_->options.port);
  auto& acceptor = impl_->acceptor;
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) {
    acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  }
  if (!ec) {
    acceptor.bind(endpoint, ec);
  }
  if (!ec) {
    acceptor.listen(asio::socket_base::max_listen_connections, ec);
  }
  if (ec) {
    if (error) {
      *error = ec.message();
    }
    return false;
  }
  impl_->port = acceptor.local_endpoint().port();
  // The accept loop is spawned before the thread starts, so run() has work and does not return at
  // once.
  asio::co_spawn(impl_->context, impl_->accept_loop(), asio::detached);
  impl_->thread = std::thread([impl = impl_.get()] { impl->context.run(); });
  return true;
}

// Does nothing if start never succeeded or stop already ran, because a joined thread is no longer
// joinable. context.stop() makes run() return without finishing open connections.
void Server::stop() {
  if (!impl_ || !impl_->thread.joinable()) {
    return;
  }
  impl_->context.stop();
  impl_->thread.join();
}

// Zero until start succeeds, so an origin built before then carries port 0.
std::uint16_t Server::port() const {
  return impl_->port;
}

std::string Server::origin() const {
  return std::string(impl_->tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port());
}

std::string Server::websocket_origin() const {
  return std::string(impl_->tls ? "wss" : "ws") + "://127.0.0.1:" + std::to_string(port());
}

std::vector<HttpRequest> Server::requests() const {
  return impl_->routes.requests();
}

void Server::clear_requests() {
  impl_->routes.clear_requests();
}

asio::io_context& Server::context() {
  return impl_->context;
}

} // namespace fake_service
