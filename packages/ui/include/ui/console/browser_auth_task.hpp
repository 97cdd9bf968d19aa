#pragma once
// The sign-in form's browser sign-in task: guards on the form's busy flag, runs one browser
// sign-in and stores the token in the session, or the error text in the form.
//
// UI thread only: spawn it as a task of the form.

#include "framework/reactive/signal.hpp"
#include "ui/console/browser_auth.hpp"
#include "ui/console/session.hpp"

#include <boost/asio/awaitable.hpp>
#include <optional>
#include <string>

namespace ui::console::auth {

// Ends at once when `login_busy` is set. Otherwise sets it, clears `login_error`, signs in through
// the browser against the service's web origin (the server functions' base URL), stores the token
// or the error text, and clears `login_busy` after every outcome.
boost::asio::awaitable<void>
browser_sign_in_task(framework::Signal<bool> login_busy,
                     framework::Signal<std::optional<std::string>> login_error, Session session);

// The same, against a given origin with given options (tests play the browser through them).
boost::asio::awaitable<void> browser_sign_in_task_with(
    framework::Signal<bool> login_busy, framework::Signal<std::optional<std::string>> login_error,
    Session session, std::string origin, browser_auth::BrowserSignInOptions options);

} // namespace ui::console::auth
