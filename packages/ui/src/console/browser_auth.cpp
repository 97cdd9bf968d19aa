// The Asio half of browser sign-in: the loopback listener and the run with its time limit. The
// only translation unit of the console that instantiates Asio's socket templates.

#include "ui/console/browser_auth.hpp"

#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <memory>
#include <set>
#include <variant>

namespace ui::console::browser_auth {

namespace asio = boost::asio;
using asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;

namespace {

constexpr auto as_result = asio::as_tuple(asio::use_awaitable);

// Reads one request from `socket`, answers it and yields the token when it passes. Yields none
// for a request that does not pass and for a connection that fails.
asio::awaitable<std::optional<std::string>> serve_connection(tcp::socket& socket,
                                                             const std::string& expected_state) {
  std::array<char, 8192> buffer{};
  const auto [read_error, size] = co_await socket.async_read_some(asio::buffer(buffer), as_result);
  if (read_error && read_error != asio::error::eof) {
    co_return std::nullopt; // a failed connection: no page to answer with
  }
  const auto token =
      accepted_token(parse_callback_request(std::string_view(buffer.data(), size)), expected_state);
  const std::string reply = callback_reply(token.has_value());
  // A failed write only cuts the page short; the outcome stands.
  static_cast<void>(co_await asio::async_write(socket, asio::buffer(reply), as_result));
  co_return token;
}

asio::awaitable<void> sleep_for(std::chrono::milliseconds duration) {
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  static_cast<void>(co_await timer.async_wait(as_result));
}

// Enough for the few speculative connections a browser opens beside the real one; beyond it a new
// connection is closed at once, so a flood cannot use up the program's descriptors.
constexpr std::size_t max_open_connections = 32;

// What the connections of one wait share: the token of the first request that passed, a timer
// the wait sleeps on until then, and the open connections, which the wait closes when it ends.
struct CallbackWait {
  explicit CallbackWait(const asio::any_io_executor& executor)
      : token_arrived(executor, asio::steady_timer::time_point::max()) {}

  void close_connections() {
    boost::system::error_code ignored;
    for (const auto& socket : open) {
      socket->close(ignored);
    }
    open.clear();
  }

  std::optional<std::string> token;
  asio::steady_timer token_arrived;
  std::set<std::shared_ptr<tcp::socket>> open;
};

// Closes the connections still open however the wait ends (a token, a failure, cancellation).
class ClosesConnections {
public:
  explicit ClosesConnections(std::shared_ptr<CallbackWait> wait) : wait_(std::move(wait)) {}
  ~ClosesConnections() { wait_->close_connections(); }
  ClosesConnections(const ClosesConnections&) = delete;
  ClosesConnections& operator=(const ClosesConnections&) = delete;

private:
  std::shared_ptr<CallbackWait> wait_;
};

// Serves one connection within `limit`; a request that passes wakes the wait with its token.
asio::awaitable<void> serve_beside_others(std::shared_ptr<CallbackWait> wait,
                                          std::shared_ptr<tcp::socket> socket,
                                          std::string expected_state,
                                          std::chrono::milliseconds limit) {
  auto served = co_await (serve_connection(*socket, expected_state) || sleep_for(limit));
  wait->open.erase(socket);
  boost::system::error_code ignored;
  socket->close(ignored);
  if (served.index() == 0) {
    if (auto token = std::get<0>(std::move(served)); token && !wait->token) {
      wait->token = std::move(token);
      wait->token_arrived.cancel();
    }
  }
}

asio::awaitable<std::optional<std::string>> token_of(CallbackWait& wait) {
  static_cast<void>(co_await wait.token_arrived.async_wait(as_result));
  co_return wait.token;
}

// Whether an accept failure belongs to the one connection (which the listener then drops) rather
// than to the listener itself.
bool connection_failure(const boost::system::error_code& error) {
  return error == asio::error::connection_aborted || error == asio::error::connection_reset ||
         error == asio::error::try_again || error == asio::error::would_block;
}

// Yields the text to show when the browser cannot be started. Once it has started, waits until
// the run ends it.
asio::awaitable<std::string> browser_failure(const UrlOpener& open_url, std::string url) {
  if (auto failure = co_await open_url(std::move(url))) {
    co_return std::move(*failure);
  }
  asio::steady_timer never(co_await asio::this_coro::executor,
                           asio::steady_timer::time_point::max());
  static_cast<void>(co_await never.async_wait(as_result));
  co_return std::string();
}

boost::system::error_code bind_listener(tcp::acceptor& listener, const tcp::endpoint& endpoint) {
  boost::system::error_code error;
  listener.open(endpoint.protocol(), error);
  if (!error) {
    listener.bind(endpoint, error);
  }
  if (!error) {
    listener.listen(asio::socket_base::max_listen_connections, error);
  }
  return error;
}

} // namespace

namespace {

// Accepts connections and serves each beside the others. Ends only when accepting fails.
asio::awaitable<void> accept_connections(tcp::acceptor& listener,
                                         std::shared_ptr<CallbackWait> wait,
                                         std::string expected_state,
                                         std::chrono::milliseconds connection_limit) {
  const auto executor = co_await asio::this_coro::executor;
  while (true) {
    auto [accept_error, socket] = co_await listener.async_accept(as_result);
    if (accept_error) {
      if (connection_failure(accept_error)) {
        continue;
      }
      co_return;
    }
    if (wait->open.size() >= max_open_connections) {
      continue; // closed as it goes out of scope
    }
    auto served = std::make_shared<tcp::socket>(std::move(socket));
    wait->open.insert(served);
    asio::co_spawn(executor,
                   serve_beside_others(wait, std::move(served), expected_state, connection_limit),
                   asio::detached);
  }
}

} // namespace

asio::awaitable<std::optional<std::string>>
wait_for_browser_callback(tcp::acceptor& listener, std::string expected_state,
                          std::chrono::milliseconds connection_limit) {
  auto wait = std::make_shared<CallbackWait>(co_await asio::this_coro::executor);
  const ClosesConnections closes(wait);
  auto outcome =
      co_await (accept_connections(listener, wait, std::move(expected_state), connection_limit) ||
                token_of(*wait));
  if (outcome.index() == 1) {
    co_return std::get<1>(std::move(outcome));
  }
  co_return std::nullopt; // accepting failed
}

asio::awaitable<base::Result<std::string, std::string>>
sign_in_with_browser(std::string origin, BrowserSignInOptions options) {
  const auto executor = co_await asio::this_coro::executor;
  tcp::acceptor listener(executor);
  const tcp::endpoint loopback(asio::ip::address_v4::loopback(), 0);
  boost::system::error_code error = bind_listener(listener, loopback);
  if (error) {
    co_return base::Err{"could not start the local sign-in listener: " + error.message()};
  }
  const tcp::endpoint bound = listener.local_endpoint(error);
  if (error) {
    co_return base::Err{error.message()};
  }

  const std::string state = make_browser_sign_in_state();
  std::string url = browser_sign_in_url(origin, bound.port(), state);

  auto outcome =
      co_await (wait_for_browser_callback(listener, state, options.connection_limit) ||
                browser_failure(options.open_url, std::move(url)) || sleep_for(options.time_limit));
  listener.close(error);
  if (outcome.index() == 1) {
    co_return base::Err{std::get<1>(std::move(outcome))};
  }
  if (outcome.index() == 2) {
    co_return base::Err{std::string("browser sign-in timed out. Please try again.")};
  }
  if (auto token = std::get<0>(std::move(outcome))) {
    co_return std::move(*token);
  }
  co_return base::Err{std::string("browser sign-in did not complete")};
}

} // namespace ui::console::browser_auth
