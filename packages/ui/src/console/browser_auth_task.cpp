/*
 * Runs browser sign-in as a UI task: it claims the busy flag, clears any earlier error, awaits
 * sign_in_with_browser, then stores the returned session token or shows the error text, and
 * finally releases the flag. browser_sign_in_task uses the process client's base URL, or an empty
 * origin when there is no client, along with default options; browser_sign_in_task_with takes both
 * as parameters.
 */
#include "ui/console/browser_auth_task.hpp"

#include "api/server_functions.hpp"

namespace ui::console::auth {

boost::asio::awaitable<void>
browser_sign_in_task(framework::Signal<bool> login_busy,
                     framework::Signal<std::optional<std::string>> login_error, Session session) {
  const api::ServiceClient* client = api::process_client();
  std::string origin = client ? client->base_url() : std::string();
  browser_auth::BrowserSignInOptions options;
  co_await browser_sign_in_task_with(std::move(login_busy), std::move(login_error),
                                     std::move(session), std::move(origin), std::move(options));
}

boost::asio::awaitable<void> browser_sign_in_task_with(
    framework::Signal<bool> login_busy, framework::Signal<std::optional<std::string>> login_error,
    Session session, std::string origin, browser_auth::BrowserSignInOptions options) {
  // No co_await separates this check from the set below, so two tasks spawned together cannot both
  // pass it.
  if (login_busy.peek()) {
    co_return;
  }
  login_busy.set(true);
  login_error.set(std::nullopt);
  auto outcome = co_await browser_auth::sign_in_with_browser(std::move(origin), std::move(options));
  if (outcome) {
    store_session_token(session, std::move(outcome).value());
  } else {
    login_error.set(std::move(outcome).error());
  }
  login_busy.set(false);
}

} // namespace ui::console::auth
