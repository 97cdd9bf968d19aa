#pragma once
// The service's browser sign-in page, "/console/desktop-auth?port=P&state=S". The stand-in has no
// sign-in form: the page signs in the demo member (or, without demo data, the first account),
// hands the new session token to the app's loopback listener at 127.0.0.1:P with the state, as
// the service's page sends the browser there, and answers with an HTML page that tells what
// happened. So any program that fetches the page, a real browser or a small script, completes a
// browser sign-in.

#include "fake_service/server.hpp"
#include "fake_service/state.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fake_service {

// Installs the page on `server`; `state` must outlive it.
void install_browser_sign_in_page(Server& server, State& state);

// The port and state of a page request, when both are well formed: a port from 1 to 65535 and a
// state of 1 to 128 letters, digits, "-" or "_" (nothing that could change the callback request).
struct BrowserSignInRequest {
  std::uint16_t port = 0;
  std::string state;
  bool operator==(const BrowserSignInRequest&) const = default;
};
std::optional<BrowserSignInRequest> read_browser_sign_in_request(std::string_view target);

// GETs "/?state=S&token=T" from 127.0.0.1:port and returns the reply (headers and body), or none
// when the listener cannot be reached or does not answer within `limit`.
std::optional<std::string> call_loopback_listener(std::uint16_t port, const std::string& state,
                                                  const std::string& token,
                                                  std::chrono::milliseconds limit);

} // namespace fake_service
