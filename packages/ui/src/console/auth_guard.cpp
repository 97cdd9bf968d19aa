#include "framework/head/head.hpp"
#include "framework/router/router.hpp"
#include "ui/console/account_data.hpp"
#include "ui/console/auth.hpp"
#include "ui/console/auth_login.hpp"
#include "ui/document_head.hpp"

#include <memory>

namespace ui::console::auth {
namespace {

constexpr const char* kHomePath = "/";

// The route belongs to the member it was reached by: once their session ends, or another token
// replaces it, the router goes back to "/", so the next member's chat opens (and creates) a
// conversation of their own rather than the route the previous member left.
void follow_session(const Session& session, const std::optional<framework::Navigator>& navigator,
                    std::optional<std::string>& last_token) {
  const auto& token = session.token.read();
  if (last_token && token != last_token && navigator && navigator->current_path() != kHomePath) {
    navigator->push(kHomePath);
  }
  last_token = token;
}

} // namespace

framework::Node ConsoleGuard::render() const {
  const Session session = use_session_provider();
  const auto navigator = framework::try_use_context<framework::Navigator>();
  auto& last_token =
      framework::use_hook([] { return std::make_shared<std::optional<std::string>>(); });
  framework::use_effect(
      [session, navigator, last_token] { follow_session(session, navigator, *last_token); });
  const auto& token = session.token.read();
  // Keyed by the token itself, so a new token builds the whole signed-in area anew.
  framework::Node content =
      token ? framework::keyed(*token, Authed{.children = children}) : framework::Node(Login{});
  return framework::fragment(
      framework::head::meta("color-scheme", "dark"), document_head::SessionRestoreScript{},
      framework::head::stylesheet("styling/trelm.css"),
      framework::head::stylesheet("styling/console.css"), std::move(content));
}

} // namespace ui::console::auth
