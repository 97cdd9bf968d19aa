#include "fake_service/server.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <thread>
#include <variant>

namespace fake_service {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);
constexpr std::size_t request_body_limit = 64 * 1024 * 1024;

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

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

struct Route {
  std::string pattern;
  std::vector<std::string> segments;
  std::variant<HttpHandler, WebSocketRoute> target;

  bool matches(const std::vector<std::string>& path) const {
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
};

HttpRequest to_request(const http::request<http::string_body>& message) {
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

http::response<http::string_body> to_message(const HttpResponse& response, unsigned version,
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

template <class Stream> beast::tcp_stream& lowest_layer(Stream& stream) {
  return beast::get_lowest_layer(stream);
}

template <class NextLayer> class Connection final : public WebSocketConnection {
public:
  Connection(websocket::stream<NextLayer> socket, HttpRequest request, std::string subprotocol)
      : socket_(std::move(socket)), request_(std::move(request)),
        subprotocol_(std::move(subprotocol)) {}

  const HttpRequest& request() const override { return request_; }
  const std::string& subprotocol() const override { return subprotocol_; }

  asio::awaitable<std::optional<std::string>> read() override {
    beast::flat_buffer buffer;
    auto [error, size] = co_await socket_.async_read(buffer, use_tuple);
    if (error) {
      co_return std::nullopt;
    }
    co_return beast::buffers_to_string(buffer.data());
  }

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

  asio::awaitable<bool> ping(std::string payload) override {
    websocket::ping_data data;
    data.assign(payload.data(), std::min<std::size_t>(payload.size(), data.max_size()));
    auto [error] = co_await socket_.async_ping(data, use_tuple);
    co_return !error;
  }

  asio::awaitable<void> close() override {
    co_await socket_.async_close(websocket::close_code::normal, use_tuple);
  }

  void cut() override {
    beast::error_code ignored;
    beast::get_lowest_layer(socket_).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(socket_).socket().close(ignored);
  }

private:
  websocket::stream<NextLayer> socket_;
  HttpRequest request_;
  std::string subprotocol_;
};

} // namespace

std::optional<std::string> HttpRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equal_ignoring_case(key, name)) {
      return value;
    }
  }
  return std::nullopt;
}

std::vector<std::string> HttpRequest::segments() const { return split_path(path); }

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

struct Server::Impl {
  ServerOptions options;
  asio::io_context context{1};
  std::optional<asio::ssl::context> tls;
  tcp::acceptor acceptor{context};
  std::thread thread;
  std::uint16_t port = 0;

  mutable std::mutex mutex;
  std::vector<Route> routes;
  HttpHandler fallback;
  std::vector<HttpRequest> requests;

  std::optional<Route> find_route(const std::vector<std::string>& path) {
    std::lock_guard lock(mutex);
    for (const auto& route : routes) {
      if (route.matches(path)) {
        return route;
      }
    }
    return std::nullopt;
  }

  void record(const HttpRequest& request) {
    std::lock_guard lock(mutex);
    requests.push_back(request);
  }

  HttpResponse answer(const HttpRequest& request, const std::optional<Route>& route) {
    if (route && std::holds_alternative<HttpHandler>(route->target)) {
      return std::get<HttpHandler>(route->target)(request);
    }
    HttpHandler handler;
    {
      std::lock_guard lock(mutex);
      handler = fallback;
    }
    if (handler) {
      return handler(request);
    }
    return HttpResponse::text("not found", 404);
  }

  asio::awaitable<void> accept_loop() {
    for (;;) {
      auto [error, socket] = co_await acceptor.async_accept(use_tuple);
      if (error) {
        if (error == asio::error::operation_aborted) {
          co_return;
        }
        continue;
      }
      if (tls) {
        asio::co_spawn(context, serve_tls(std::move(socket)), asio::detached);
      } else {
        asio::co_spawn(context, serve(beast::tcp_stream(std::move(socket))), asio::detached);
      }
    }
  }

  asio::awaitable<void> serve_tls(tcp::socket socket) {
    beast::ssl_stream<beast::tcp_stream> stream(beast::tcp_stream(std::move(socket)), *tls);
    auto [error] = co_await stream.async_handshake(asio::ssl::stream_base::server, use_tuple);
    if (!error) {
      co_await serve(std::move(stream));
    }
  }

  template <class Stream> asio::awaitable<void> serve(Stream stream) {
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
      record(request);
      auto route = find_route(request.segments());

      if (websocket::is_upgrade(message) && route &&
          std::holds_alternative<WebSocketRoute>(route->target)) {
        co_await upgrade(std::move(stream), message, std::move(request),
                         std::get<WebSocketRoute>(route->target));
        co_return;
      }

      HttpResponse response = answer(request, route);
      if (response.delay.count() > 0) {
        asio::steady_timer timer(context, response.delay);
        co_await timer.async_wait(use_tuple);
      }
      if (response.cut_connection) {
        beast::error_code ignored;
        lowest_layer(stream).socket().shutdown(tcp::socket::shutdown_both, ignored);
        co_return;
      }
      bool keep_alive = message.keep_alive();
      auto reply = to_message(response, message.version(), keep_alive);
      auto [write_error, written] = co_await http::async_write(stream, reply, use_tuple);
      if (write_error || !keep_alive) {
        beast::error_code ignored;
        lowest_layer(stream).socket().shutdown(tcp::socket::shutdown_send, ignored);
        co_return;
      }
    }
  }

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
    socket.set_option(websocket::stream_base::decorator(
        [subprotocol](websocket::response_type& response) {
          if (!subprotocol.empty()) {
            response.set(http::field::sec_websocket_protocol, subprotocol);
          }
        }));
    socket.read_message_max(64 * 1024 * 1024);
    auto [error] = co_await socket.async_accept(message, use_tuple);
    if (error) {
      co_return;
    }
    auto connection = std::make_shared<Connection<Stream>>(std::move(socket), std::move(request),
                                                           subprotocol);
    if (route.run) {
      co_await route.run(connection);
    }
  }
};

Server::Server(ServerOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  if (impl_->options.tls) {
    impl_->tls.emplace(asio::ssl::context::tls_server);
    const auto& identity = *impl_->options.tls;
    impl_->tls->use_certificate_chain(asio::buffer(identity.certificate_chain_pem));
    impl_->tls->use_private_key(asio::buffer(identity.private_key_pem), asio::ssl::context::pem);
  }
}

Server::~Server() { stop(); }

void Server::http(std::string pattern, HttpHandler handler) {
  std::lock_guard lock(impl_->mutex);
  auto segments = split_path(pattern);
  std::erase_if(impl_->routes, [&](const Route& r) { return r.pattern == pattern; });
  impl_->routes.push_back(Route{std::move(pattern), std::move(segments), std::move(handler)});
}

void Server::websocket(std::string pattern, WebSocketRoute route) {
  std::lock_guard lock(impl_->mutex);
  auto segments = split_path(pattern);
  std::erase_if(impl_->routes, [&](const Route& r) { return r.pattern == pattern; });
  impl_->routes.push_back(Route{std::move(pattern), std::move(segments), std::move(route)});
}

void Server::fallback(HttpHandler handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->fallback = std::move(handler);
}

bool Server::start(std::string* error) {
  beast::error_code ec;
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
  asio::co_spawn(impl_->context, impl_->accept_loop(), asio::detached);
  impl_->thread = std::thread([impl = impl_.get()] { impl->context.run(); });
  return true;
}

void Server::stop() {
  if (!impl_ || !impl_->thread.joinable()) {
    return;
  }
  impl_->context.stop();
  impl_->thread.join();
}

std::uint16_t Server::port() const { return impl_->port; }

std::string Server::origin() const {
  return std::string(impl_->tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port());
}

std::string Server::websocket_origin() const {
  return std::string(impl_->tls ? "wss" : "ws") + "://127.0.0.1:" + std::to_string(port());
}

std::vector<HttpRequest> Server::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

void Server::clear_requests() {
  std::lock_guard lock(impl_->mutex);
  impl_->requests.clear();
}

asio::io_context& Server::context() { return impl_->context; }

} // namespace fake_service
