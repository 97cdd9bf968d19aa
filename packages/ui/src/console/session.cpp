/*
 * Keeps the console's sign-in token in a reactive signal shared through context. The provider
 * creates it empty and publishes it, use_session reads it back, storing a token sets it, and
 * signing out removes the page's session mark, clears the cookies and only then empties the token.
 */
#include "ui/console/session.hpp"

#include "api/server_functions.hpp"
#include "framework/reactive/hooks.hpp"
#include "framework/task/eval.hpp"

#include <utility>

namespace ui::console::auth {

namespace {
// Undoes the mark that the session-restore head script may have set at start-up.
constexpr const char* kRemoveSessionMark =
    "document.documentElement.removeAttribute('data-trelm-session')";
} // namespace

Session use_session_provider() {
  auto token = framework::use_signal(std::optional<std::string>());
  return framework::provide_context(Session{token});
}

Session use_session() {
  return framework::use_context<Session>();
}

void store_session_token(const Session& session, std::string token) {
  session.token.set(std::optional<std::string>(std::move(token)));
}

void sign_out(const Session& session) {
  framework::eval(kRemoveSessionMark);
  api::clear_cookies();
  session.token.set(std::nullopt);
}

} // namespace ui::console::auth
