#pragma once
// Browser sign-in: the service's sign-in page opened in the system browser, and the loopback
// listener that receives the session token when the member has signed in there.
//
// The coroutines run on the UI executor; the listener's I/O is asynchronous and never blocks it.

#include <base/result.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ui::console::browser_auth {

// What became of handing a URL to the system browser: none once the browser has it, the text to
// show when it could not be started. It may stay pending while a browser started in the
// foreground runs; the sign-in cancels it when it ends.
using BrowserOutcome = boost::asio::awaitable<std::optional<std::string>>;

// Hands `url` to the system browser: `xdg-open` with the URL as its one argument (never as shell
// text). Only http and https URLs are handed over; anything else (and so any URL that xdg-open
// could read as an option) is refused at once. Yields xdg-open's verdict: a failure when it
// cannot be started or ends with a non-zero status (no browser could be started).
BrowserOutcome open_url_in_browser(std::string url);

// Runs the program `opener` (looked up in PATH) with `url` as its one argument, as
// `open_url_in_browser` runs xdg-open (base/system_browser.hpp), and yields its verdict the same
// way. When the wait is cancelled while the opener still runs, the opener is reaped when it ends.
BrowserOutcome run_url_opener(std::string opener, std::string url);

using UrlOpener = std::function<BrowserOutcome(std::string url)>;

struct BrowserSignInOptions {
  // Starts the system browser; replaceable so that tests can play the browser.
  UrlOpener open_url = open_url_in_browser;
  // How long the member has to finish in the browser.
  std::chrono::milliseconds time_limit = std::chrono::seconds(300);
  // How long one connection may take to send its request.
  std::chrono::milliseconds connection_limit = std::chrono::seconds(10);
};

// 16 random bytes as a version-4 UUID, written as 32 lower-case hexadecimal digits.
std::string make_browser_sign_in_state();

// `origin` without its trailing "/"s, then "/console/desktop-auth?port=P&state=S".
std::string browser_sign_in_url(std::string_view origin, std::uint16_t port,
                                std::string_view state);

// What the listener found in one request.
struct CallbackRequest {
  std::optional<std::string> state;
  std::optional<std::string> token;
  bool operator==(const CallbackRequest&) const = default;
};

// Reads the state and the token from the query of the request line at the start of `request`.
CallbackRequest parse_callback_request(std::string_view request);

// The token when `request` carries exactly `expected_state` and a non-empty token.
std::optional<std::string> accepted_token(const CallbackRequest& request,
                                          std::string_view expected_state);

// The whole HTTP reply with the success or the failure page.
std::string callback_reply(bool signed_in);

// Serves `listener` (bound, borrowed) and yields the token of the first request that carries
// `expected_state` and a non-empty token; every request gets a reply page. Connections are served
// side by side, so one that sends nothing never holds back another. Yields none when accepting
// fails. Each connection gets at most `connection_limit` to send its request; one that fails,
// stalls or does not match is closed and the wait goes on. Every connection still open is closed
// when the wait ends.
boost::asio::awaitable<std::optional<std::string>>
wait_for_browser_callback(boost::asio::ip::tcp::acceptor& listener, std::string expected_state,
                          std::chrono::milliseconds connection_limit = std::chrono::seconds(10));

// One browser sign-in run: binds a listener on 127.0.0.1, opens the service's sign-in page and
// waits for the callback within the time limit. Yields the session token or the error text to
// show; a browser that cannot be started ends the run at once with its failure. Runs on the
// executor of the awaiting coroutine.
boost::asio::awaitable<base::Result<std::string, std::string>>
sign_in_with_browser(std::string origin, BrowserSignInOptions options = {});

} // namespace ui::console::browser_auth
