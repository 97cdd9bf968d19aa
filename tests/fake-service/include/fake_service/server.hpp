#pragma once
// The stand-in service's HTTP and WebSocket server on 127.0.0.1: a table of routes, requests
// recorded for assertions, scripted delays, held answers and cut connections. Handlers run on the
// server's own thread; everything else here may be called from any thread.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fake_service {

class AnswerGate;

struct HttpRequest {
  std::string method;
  std::string target; // path and query as received
  std::string path;   // target without the query
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The first header of that name, compared without regard to case.
  std::optional<std::string> header(std::string_view name) const;
  // The path's segments between "/" (a "*" segment of a route pattern matches any one of them).
  std::vector<std::string> segments() const;
};

struct HttpResponse {
  unsigned status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::chrono::milliseconds delay{0}; // wait this long before answering
  std::shared_ptr<AnswerGate> hold;   // then wait until it opens (fake_service/holds.hpp)
  bool cut_connection = false;        // close the connection instead of answering

  static HttpResponse json(std::string body, unsigned status = 200);
  static HttpResponse text(std::string body, unsigned status = 200,
                           std::string content_type = "text/plain; charset=utf-8");
};

using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;

// An accepted WebSocket. Use it only from coroutines on the server's thread.
class WebSocketConnection {
public:
  virtual ~WebSocketConnection() = default;
  virtual const HttpRequest& request() const = 0;
  // The subprotocol the server answered with, empty when none.
  virtual const std::string& subprotocol() const = 0;
  // The next text (or binary) message; none once the peer has closed or the connection failed.
  virtual boost::asio::awaitable<std::optional<std::string>> read() = 0;
  virtual boost::asio::awaitable<bool> write(std::string text) = 0;
  virtual boost::asio::awaitable<bool> write_binary(std::string data) = 0;
  virtual boost::asio::awaitable<bool> ping(std::string payload) = 0;
  // A clean close with a close frame.
  virtual boost::asio::awaitable<void> close() = 0;
  // Drops the TCP connection without a close frame.
  virtual void cut() = 0;
  // Keeps what the system takes in for the connection small from now on, as a stalled network
  // would: what the peer writes beyond it waits on the peer's side.
  virtual void shrink_receive_buffer() = 0;
};

struct WebSocketAccept {
  std::optional<std::string> subprotocol; // answered in Sec-WebSocket-Protocol
  std::optional<HttpResponse> reject;     // answer the upgrade request with this instead
};

struct WebSocketRoute {
  std::function<WebSocketAccept(const HttpRequest&)> accept;
  std::function<boost::asio::awaitable<void>(std::shared_ptr<WebSocketConnection>)> run;
};

struct TlsIdentity {
  std::string certificate_chain_pem;
  std::string private_key_pem;
};

struct ServerOptions {
  std::uint16_t port = 0;         // 0: the system picks one
  std::optional<TlsIdentity> tls; // serve https/wss instead of http/ws
};

class Server {
public:
  explicit Server(ServerOptions options = {});
  ~Server(); // stops the server and joins its thread
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Routes are patterns of "/"-separated segments in which "*" matches any one segment; the
  // first route that matches wins. A later route with the same pattern replaces the earlier.
  void http(std::string pattern, HttpHandler handler);
  void websocket(std::string pattern, WebSocketRoute route);
  // Answers any request that matches no route; a plain 404 when unset.
  void fallback(HttpHandler handler);

  // Binds and starts the server thread. Returns false with the reason when binding fails.
  bool start(std::string* error = nullptr);
  void stop();

  std::uint16_t port() const;
  // "http://127.0.0.1:PORT" (or https), no trailing "/".
  std::string origin() const;
  // "ws://127.0.0.1:PORT" (or wss).
  std::string websocket_origin() const;

  // Every HTTP request received so far, in order (WebSocket upgrades included).
  std::vector<HttpRequest> requests() const;
  void clear_requests();

  // The server thread's context, for timers and posts from handlers.
  boost::asio::io_context& context();

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

} // namespace fake_service
