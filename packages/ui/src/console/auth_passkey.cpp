/*
 * Runs the passkey step of sign-in and turns its failures into readable text. The task sets a
 * waiting flag and asks for a passkey assertion. It then sends the assertion with the state token
 * to the login-finish endpoint and stores the session token it returns. A failure at either stage
 * ends up in `passkey_error`: a browser failure name is mapped through a fixed table of hints, and
 * a server error goes through `util::server_error_text`. `start_passkey_ceremony` is the
 * synchronous entry point that spawns the task.
 */
#include "ui/console/auth_passkey.hpp"

#include "api/server_functions.hpp"
#include "framework/task/spawn.hpp"
#include "ui/console/util.hpp"
#include "ui/console/webauthn.hpp"

#include <array>
#include <utility>

namespace ui::console::auth {

namespace {

struct FailureHint {
  std::string_view name;
  std::string_view hint;
};

// Matched by exact name. Any name not in this table gets `general_hint`.
constexpr std::array<FailureHint, 4> known_failures = {{
    {"TimeoutError", "try again and complete the Touch ID / passkey prompt when it appears"},
    {"SecurityError",
     "origin mismatch — open the console at the URL configured in TRELM_CONSOLE_BASE_URL (dev: "
     "http://localhost:3000, not 127.0.0.1 or the gateway port)"},
    {"NotAllowedError",
     "the prompt was dismissed or blocked — allow passkeys for this site and retry"},
    {"InvalidStateError", "this passkey is already registered on this device"},
}};

constexpr std::string_view general_hint = "check your authenticator and try again";

} // namespace

std::string_view passkey_failure_hint(std::string_view failure_name) {
  // Linear search over four entries. For example, "NotAllowedError" returns its own hint, while
  // "AbortError" falls through to the general hint.
  for (const auto& known : known_failures) {
    if (known.name == failure_name)
      return known.hint;
  }
  return general_hint;
}

std::string passkey_failure_text(const i18n::ConsoleTexts& texts, std::string_view failure_name) {
  // The result is the localised "sign-in incomplete" text, then " — ", then the hint. The hints
  // themselves are not localised.
  std::string text(texts.sign_in_incomplete);
  text += " — ";
  text += passkey_failure_hint(failure_name);
  return text;
}

boost::asio::awaitable<void> passkey_sign_in_task(std::string state_token, nlohmann::json options,
                                                  PasskeyProgress progress,
                                                  const i18n::ConsoleTexts* texts,
                                                  Session session) {
  // The earlier error is cleared before the prompt, so a retry does not show the old failure while
  // waiting.
  progress.passkey_waiting.set(true);
  progress.passkey_error.set(std::nullopt);
  auto credential = co_await webauthn::get_passkey_assertion(std::move(options));
  if (!credential) {
    // Here the error holds the failure name from the browser, which is turned into the hinted
    // text.
    progress.passkey_error.set(passkey_failure_text(*texts, credential.error()));
  } else {
    auto token = co_await api::console_login_webauthn_finish(state_token, *credential);
    if (token)
      store_session_token(session, std::move(*token));
    else
      progress.passkey_error.set(util::server_error_text(token.error()));
  }
  // Reached on every path once the awaits return, so the waiting flag is cleared after a failure
  // as well as after a success.
  progress.passkey_waiting.set(false);
}

void start_passkey_ceremony(const std::string& state_token, const nlohmann::json& options,
                            const PasskeyProgress& progress, const i18n::ConsoleTexts& texts,
                            const Session& session) {
  // The task takes the token and options by value, so it keeps its own copies. The texts are
  // passed by address.
  framework::spawn(passkey_sign_in_task(state_token, options, progress, &texts, session));
}

} // namespace ui::console::auth
