#pragma once
// The second-factor steps that take the credentials form's place inside `Login`: the passkey step
// and the recovery-code step, both finishing a pending sign-in named by its state token.
//
// UI thread only.

#include "framework/dom/node.hpp"
#include "framework/reactive/hooks.hpp"
#include "framework/reactive/signal.hpp"
#include "ui/console/session.hpp"

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace ui::console::auth {

// The passkey step: starts a passkey sign-in as soon as it is shown, says that it waits for the
// authenticator, and offers the recovery code instead.
struct LoginMfaStep {
  std::string state_token;
  nlohmann::json options;
  framework::Callback<void()> on_recovery;

  bool operator==(const LoginMfaStep&) const = default;
  framework::Node render() const;
};

// The recovery-code step: one code field that signs in with a one-time recovery code, and the way
// back to the passkey.
struct LoginRecoveryStep {
  std::string state_token;
  framework::Callback<void()> on_passkey;

  bool operator==(const LoginRecoveryStep&) const = default;
  framework::Node render() const;
};

// What the recovery step's submit hands its task: handles, read when the task runs.
struct RecoveryForm {
  framework::Signal<bool> recovery_busy;
  framework::Signal<std::optional<std::string>> recovery_error;
  framework::Signal<std::string> recovery_code;
  framework::Signal<std::optional<std::uint32_t>> recovery_codes_left;
};

// Sends the code exactly as typed with the state token; on success records the codes left and
// stores the session token, otherwise shows the cleaned error text. Ends at once, writing nothing,
// while `recovery_busy` is set.
boost::asio::awaitable<void> recovery_sign_in_task(std::string state_token, RecoveryForm form,
                                                   Session session);

} // namespace ui::console::auth
