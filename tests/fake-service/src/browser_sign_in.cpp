/*
 * Serves the browser sign-in page. A request's query gives a loopback port and a state; the page
 * opens a session for the demo member (or the first account) and hands its token to a listener on
 * that port over plain HTTP. The listener's reply chooses the page: 400 for a bad link, 403 when
 * there is no account or the reply lacks the confirmation phrase, 502 when the listener cannot be
 * reached or sends nothing, and 200 otherwise.
 */
#include "fake_service/browser_sign_in.hpp"

#include "base/unique_fd.hpp"
#include "fake_service/demo_data.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace fake_service {

namespace {

// Accepts 1 to 128 ASCII letters, digits, '-' and '_'. The state is copied verbatim into the
// loopback request line, so this keeps spaces, '&' and line breaks out of it.
bool well_formed_state(std::string_view state) {
  if (state.empty() || state.size() > 128) {
    return false;
  }
  for (const char c : state) {
    const bool letter_or_digit =
        (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter_or_digit && c != '-' && c != '_') {
      return false;
    }
  }
  return true;
}

// from_chars must consume the whole text, so "80x" and "" fail; 0 and anything above 65535 (e.g.
// "65536") give none.
std::optional<std::uint16_t> read_port(std::string_view text) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

// The account the page signs in: the demo member, or the first account.
std::optional<std::string> member_email(State& state) {
  // The search and the fallback run under one lock, so the chosen email comes from a single view
  // of the accounts.
  return state.update([](Data& data) -> std::optional<std::string> {
    if (data.account_by_email(demo_email)) {
      return std::string(demo_email);
    }
    if (data.accounts.empty()) {
      return std::nullopt;
    }
    return data.accounts.front().email;
  });
}

HttpResponse page(unsigned status, std::string_view heading, std::string_view message) {
  std::string body =
      "<!doctype html><html lang=\"en\"><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width\"><title>Trelm — desktop "
      "sign-in</title>"
      "<body style=\"margin:0;min-height:100vh;display:grid;place-items:center;background:#0b1411;"
      "color:#d7f5e9;font-family:system-ui,sans-serif\"><main style=\"text-align:center;"
      "max-width:28rem;padding:2rem\"><h1 style=\"color:#45e0a6;font-size:1.4rem\">";
  body += heading;
  body += "</h1><p>";
  body += message;
  body += "</p></main></body></html>";
  return HttpResponse::text(std::move(body), status, "text/html; charset=utf-8");
}

HttpResponse handle(State& state, const HttpRequest& request) {
  const auto sign_in = read_browser_sign_in_request(request.target);
  if (!sign_in) {
    return page(400, "This sign-in link is not valid",
                "Start the browser sign-in again from the Trelm Chat app.");
  }
  const auto email = member_email(state);
  // The session is opened before the listener is called, so it stays open even when the call below
  // fails.
  const auto token = email ? state.open_session(*email) : std::nullopt;
  if (!token) {
    return page(403, "No account to sign in", "This service has no member account yet.");
  }
  // This blocks the server's thread, so other requests wait meanwhile; the five-second limit
  // applies to each send and receive.
  const auto reply =
      call_loopback_listener(sign_in->port, sign_in->state, *token, std::chrono::seconds(5));
  if (!reply) {
    return page(502, "The app did not answer",
                "Trelm Chat is no longer waiting for this sign-in. Start it again from the app.");
  }
  // The whole raw reply, headers included, is searched; a reply with any status passes if the
  // phrase appears.
  if (reply->find("You are signed in") == std::string::npos) {
    return page(403, "The app refused this sign-in",
                "Start the browser sign-in again from the Trelm Chat app.");
  }
  return page(200, "Signed in", "You can return to the Trelm Chat app and close this tab.");
}

} // namespace

std::optional<BrowserSignInRequest> read_browser_sign_in_request(std::string_view target) {
  const std::size_t question = target.find('?');
  if (question == std::string_view::npos) {
    return std::nullopt;
  }
  std::string_view query = target.substr(question + 1);
  std::optional<std::uint16_t> port;
  std::optional<std::string> state;
  // Later pieces override earlier ones: "port=5000&port=7" gives 7, and "state=ab&state=a+b" gives
  // no state because the second value is refused. Pieces without '=' are skipped, and no
  // percent-decoding is done.
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view piece = query.substr(0, amp);
    const std::size_t eq = piece.find('=');
    if (eq != std::string_view::npos) {
      const std::string_view key = piece.substr(0, eq);
      const std::string_view value = piece.substr(eq + 1);
      if (key == "port") {
        port = read_port(value);
      } else if (key == "state") {
        state = well_formed_state(value) ? std::optional<std::string>(value) : std::nullopt;
      }
    }
    // A query ending in '&' leaves an empty rest, which ends the loop.
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
  }
  if (!port || !state) {
    return std::nullopt;
  }
  return BrowserSignInRequest{*port, std::move(*state)};
}

std::optional<std::string> call_loopback_listener(std::uint16_t port, const std::string& state,
                                                  const std::string& token,
                                                  std::chrono::milliseconds limit) {
  base::UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (socket.get() < 0) {
    return std::nullopt;
  }
  timeval timeout{};
  // Splits the limit into seconds and microseconds: 1500 ms gives tv_sec 1 and tv_usec 500000.
  timeout.tv_sec = static_cast<time_t>(limit.count() / 1000);
  timeout.tv_usec = static_cast<suseconds_t>((limit.count() % 1000) * 1000);
  ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);

  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return std::nullopt;
  }
  // State and token are inserted without encoding; the state was checked above, and the token
  // comes from open_session.
  const std::string request = "GET /?state=" + state + "&token=" + token +
                              " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\nConnection: close\r\n\r\n";
  std::size_t sent = 0;
  while (sent < request.size()) {
    const ssize_t n =
        ::send(socket.get(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) {
      return std::nullopt;
    }
    sent += static_cast<std::size_t>(n);
  }
  std::string reply;
  char buffer[4096];
  // Reads until the listener closes, which "Connection: close" asks for. A timed-out or failed
  // receive returns none and drops any partial reply.
  while (true) {
    const ssize_t n = ::recv(socket.get(), buffer, sizeof buffer, 0);
    if (n == 0) {
      break;
    }
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::nullopt;
    }
    reply.append(buffer, static_cast<std::size_t>(n));
  }
  // A connection closed without a byte counts as no answer.
  if (reply.empty()) {
    return std::nullopt;
  }
  return reply;
}

void install_browser_sign_in_page(Server& server, State& state) {
  // The handler keeps a reference to state, so the state must outlive the server.
  server.http("/console/desktop-auth",
              [&state](const HttpRequest& request) { return handle(state, request); });
}

} // namespace fake_service
