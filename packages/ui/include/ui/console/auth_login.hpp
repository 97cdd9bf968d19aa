#pragma once
// The sign-in form of a signed-out member: sign-in and create-account modes, live field hints,
// the browser sign-in button, the service's side panel, and the second-factor steps when the
// step says so. Also the password sign-in / account creation task that its submit starts.
//
// UI thread only (components, handlers and tasks); the two checks are pure.

#include "framework/dom/node.hpp"
#include "framework/reactive/signal.hpp"
#include "ui/console/session.hpp"
#include "ui/i18n/console_texts.hpp"

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace ui::console::auth {

// Which step the sign-in pane shows.
struct LoginStep {
  struct Credentials {
    bool operator==(const Credentials&) const = default;
  };
  struct Mfa {
    std::string state_token;
    nlohmann::json options;
    bool operator==(const Mfa&) const = default;
  };
  struct Recovery {
    std::string state_token;
    nlohmann::json options;
    bool operator==(const Recovery&) const = default;
  };

  std::variant<Credentials, Mfa, Recovery> value;
  bool operator==(const LoginStep&) const = default;
};

// The second-factor steps' switches: to the recovery step from the passkey step, and back, with
// the same state token and options. From any other step they change nothing.
void switch_to_recovery(const framework::Signal<LoginStep>& login_step);
void switch_to_passkey(const framework::Signal<LoginStep>& login_step);

// 0 to 4, from the password's length in UTF-8 bytes and the kinds of characters it holds.
int password_strength(std::string_view password);

// Whether the e-mail looks like an address (decides a hint only; it never blocks a submit).
bool email_looks_valid(std::string_view email);

// The sign-in form. No properties; `ConsoleGuard` renders it while signed out.
struct Login {
  bool operator==(const Login&) const = default;
  framework::Node render() const;
};

// What the submit hands the password task: handles, read when the task runs.
struct CredentialsForm {
  framework::Signal<bool> login_busy;
  framework::Signal<std::optional<std::string>> login_error;
  framework::Signal<bool> create_mode;
  framework::Signal<std::string> login_password;
  framework::Signal<std::string> login_confirm;
  framework::Signal<std::string> login_email;
};

// Signs in (sign-in mode) or creates the account (create mode, after the confirmation matches),
// storing the session token on success and the error text in `login_error` otherwise. Ends at
// once, writing nothing, while `login_busy` is set.
boost::asio::awaitable<void> submit_credentials_task(CredentialsForm form, Session session,
                                                     const i18n::ConsoleTexts* texts);

} // namespace ui::console::auth
