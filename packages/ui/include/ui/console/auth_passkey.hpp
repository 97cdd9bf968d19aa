#pragma once
// The passkey sign-in of the passkey step: a Web Authentication assertion in the web view with the
// service's request options, then the finish call that turns it into a session token.
//
// UI thread only.

#include "framework/reactive/signal.hpp"
#include "ui/console/session.hpp"
#include "ui/i18n/console_texts.hpp"

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace ui::console::auth {

// The fixed English hint for a failed ceremony, by the exception name the browser raised (compared
// exactly); any other name gets the general hint.
std::string_view passkey_failure_hint(std::string_view failure_name);

// What the passkey step shows for a failed ceremony: console text 70, " — " and the hint.
std::string passkey_failure_text(const i18n::ConsoleTexts& texts, std::string_view failure_name);

// The step's signals that the passkey sign-in reports through.
struct PasskeyProgress {
  framework::Signal<bool> passkey_waiting;
  framework::Signal<std::optional<std::string>> passkey_error;
};

// One passkey sign-in: the ceremony, then one finish call; stores the session token on success,
// the error text otherwise, and ends with `passkey_waiting` false. No busy guard: the step starts
// it once per showing.
boost::asio::awaitable<void> passkey_sign_in_task(std::string state_token, nlohmann::json options,
                                                  PasskeyProgress progress,
                                                  const i18n::ConsoleTexts* texts, Session session);

// Spawns passkey_sign_in_task as a task of the current instance (the passkey step's effect).
void start_passkey_ceremony(const std::string& state_token, const nlohmann::json& options,
                            const PasskeyProgress& progress, const i18n::ConsoleTexts& texts,
                            const Session& session);

} // namespace ui::console::auth
