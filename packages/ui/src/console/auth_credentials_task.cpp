#include "api/server_functions.hpp"
#include "ui/console/auth_login.hpp"
#include "ui/console/util.hpp"

#include <variant>

namespace ui::console::auth {

boost::asio::awaitable<void> submit_credentials_task(CredentialsForm form, Session session,
                                                     const i18n::ConsoleTexts* texts) {
  // Until the first co_await nothing else runs, so the check and the claim cannot be split.
  if (form.login_busy.peek())
    co_return;
  form.login_error.set(std::nullopt);
  const bool create = form.create_mode.peek();
  if (create && form.login_password.peek() != form.login_confirm.peek()) {
    form.login_error.set(std::string(texts->passwords_mismatch));
    co_return;
  }
  form.login_busy.set(true);

  // Sent exactly as typed: the e-mail is not trimmed.
  const std::string email = form.login_email.peek();
  const std::string password = form.login_password.peek();
  if (create) {
    auto answer = co_await api::console_signup(email, password);
    if (answer)
      store_session_token(session, std::move(*answer));
    else
      form.login_error.set(util::server_error_text(answer.error()));
  } else {
    auto answer = co_await api::console_login(email, password);
    if (!answer) {
      form.login_error.set(util::server_error_text(answer.error()));
    } else if (auto* token = std::get_if<api::LoginOutcome::Token>(&answer->value)) {
      store_session_token(session, std::move(token->token));
    } else {
      // A second factor (or its enrolment) is completed in the browser, not in this form.
      form.login_error.set(std::string(texts->two_factor_use_browser));
    }
  }
  form.login_busy.set(false);
}

} // namespace ui::console::auth
