// The Asio half of browser sign-in: the loopback listener and the run with its time limit. The
// only translation unit of the console that instantiates Asio's socket templates.

#include "ui/console/browser_auth.hpp"

#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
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

// Whether an accept failure belongs to the one connection (which the listener then drops) rather
// than to the listener itself.
bool connection_failure(const boost::system::error_code& error) {
  return error == asio::error::connection_aborted || error == asio::error::connection_reset ||
         error == asio::error::try_again || error == asio::error::would_block;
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

asio::awaitable<std::optional<std::string>>
wait_for_browser_callback(tcp::acceptor& listener, std::string expected_state,
                          std::chrono::milliseconds connection_limit) {
  while (true) {
    auto [accept_error, socket] = co_await listener.async_accept(as_result);
    if (accept_error) {
      if (connection_failure(accept_error)) {
        continue;
      }
      co_return std::nullopt;
    }
    // One connection at a time, each with a limit: a browser's speculative connection that never
    // sends anything must not hold the real answer back.
    auto served =
        co_await (serve_connection(socket, expected_state) || sleep_for(connection_limit));
    if (served.index() == 0) {
      if (auto token = std::get<0>(std::move(served))) {
        co_return token;
      }
    }
    // The socket closes here, whatever became of the request.
  }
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
  options.open_url(browser_sign_in_url(origin, bound.port(), state));

  auto outcome = co_await (wait_for_browser_callback(listener, state, options.connection_limit) ||
                           sleep_for(options.time_limit));
  listener.close(error);
  if (outcome.index() == 1) {
    co_return base::Err{std::string("browser sign-in timed out. Please try again.")};
  }
  if (auto token = std::get<0>(std::move(outcome))) {
    co_return std::move(*token);
  }
  co_return base::Err{std::string("browser sign-in did not complete")};
}

} // namespace ui::console::browser_auth
