#include "framework/head/head.hpp"
#include "ui/console/account_data.hpp"
#include "ui/console/auth.hpp"
#include "ui/console/auth_login.hpp"
#include "ui/document_head.hpp"

namespace ui::console::auth {

framework::Node ConsoleGuard::render() const {
  const Session session = use_session_provider();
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
