// The pure half of browser sign-in: the state, the page URL, reading a callback request and the
// reply pages.

#include "ui/console/browser_auth.hpp"

#include <base/text.hpp>
#include <base/utf8.hpp>
#include <base/uuid.hpp>

namespace ui::console::browser_auth {

namespace {

// callback_reply returns this page when the token is accepted and the page below when it is not;
// both are written into the browser tab that made the callback.
constexpr std::string_view success_page =
    "<!doctype html><meta charset=utf-8><title>Trelm Chat</title>"
    "<body style=\"font-family:system-ui;background:#06231a;color:#d7f5e9;display:grid;"
    "place-items:center;height:100vh;margin:0\"><div style=\"text-align:center\">"
    "<h2>You are signed in</h2><p>Return to the Trelm Chat app. You can close this tab.</p></div>";

constexpr std::string_view failure_page =
    "<!doctype html><meta charset=utf-8><title>Trelm Chat</title><body><p>Sign-in could not be "
    "verified. Please try again from the app.</p>";

// Example: "GET /a HTTP/1.1\r\nHost: x" gives "GET /a HTTP/1.1"; text with no newline is returned
// whole, minus any trailing carriage return.
std::string_view first_line(std::string_view text) {
  std::string_view line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') {
    line.remove_suffix(1);
  }
  return line;
}

// The second piece of `line` split at runs of Unicode white space; empty when there is none.
std::string_view second_piece(std::string_view line) {
  // Example: for "GET /cb?state=a HTTP/1.1", the first blank closes "GET", the second closes
  // "/cb?state=a", and that piece is returned.
  int piece = 0;
  std::size_t offset = 0;
  std::size_t piece_start = std::string_view::npos;
  while (offset < line.size()) {
    const std::size_t start = offset;
    // A byte that fails to decode counts as not blank, so it stays inside a piece.
    const auto c = base::utf8::decode_next(line, offset);
    const bool blank = c && base::text::is_white_space(*c);
    if (!blank && piece_start == std::string_view::npos) {
      piece_start = start;
    } else if (blank && piece_start != std::string_view::npos) {
      if (++piece == 2) {
        return line.substr(piece_start, start - piece_start);
      }
      piece_start = std::string_view::npos;
    }
  }
  // Covers a second piece that runs to the end of the line, such as "GET /cb".
  if (piece_start != std::string_view::npos && ++piece == 2) {
    return line.substr(piece_start);
  }
  return {};
}

} // namespace

std::string make_browser_sign_in_state() {
  std::string state = base::Uuid::generate_v4().to_string();
  // Every hyphen is removed from the generated UUID text before it is used as the state.
  std::erase(state, '-');
  return state;
}

std::string browser_sign_in_url(std::string_view origin, std::uint16_t port,
                                std::string_view state) {
  while (!origin.empty() && origin.back() == '/') {
    origin.remove_suffix(1);
  }
  std::string url(origin);
  url += "/console/desktop-auth?port=";
  url += std::to_string(port);
  url += "&state=";
  url += state;
  return url;
}

CallbackRequest parse_callback_request(std::string_view request) {
  // The request is converted to valid UTF-8 first, so the decoding in second_piece always works on
  // well-formed text.
  const std::string text = base::utf8::lossy(request);
  const std::string_view target = second_piece(first_line(text));
  const std::size_t question = target.find('?');
  std::string_view query =
      question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
  CallbackRequest found;
  // Pieces without "=" are skipped, a repeated key keeps its last value, and values are kept as
  // raw text with no percent-decoding; "state=a&token=t&state=b" yields state "b".
  while (true) {
    const std::size_t amp = query.find('&');
    const std::string_view piece = query.substr(0, amp);
    if (const std::size_t eq = piece.find('='); eq != std::string_view::npos) {
      const std::string_view key = piece.substr(0, eq);
      const std::string_view value = piece.substr(eq + 1);
      if (key == "state") {
        found.state = std::string(value);
      } else if (key == "token") {
        found.token = std::string(value);
      }
    }
    if (amp == std::string_view::npos) {
      break;
    }
    query.remove_prefix(amp + 1);
  }
  return found;
}

std::optional<std::string> accepted_token(const CallbackRequest& request,
                                          std::string_view expected_state) {
  // All four must hold: a state is present and matches, and a token is present and not empty.
  if (request.state && *request.state == expected_state && request.token &&
      !request.token->empty()) {
    return request.token;
  }
  return std::nullopt;
}

std::string callback_reply(bool signed_in) {
  const std::string_view page = signed_in ? success_page : failure_page;
  std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                      "Content-Length: ";
  // Content-Length is the page's size in bytes, which matches what is appended below.
  reply += std::to_string(page.size());
  reply += "\r\nConnection: close\r\n\r\n";
  reply += page;
  return reply;
}

} // namespace ui::console::browser_auth
