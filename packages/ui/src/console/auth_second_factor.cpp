/*
 * Renders the two second-factor steps of console sign-in: a passkey step that starts the ceremony
 * as soon as it is shown, and a recovery-code step with its own form. Each step keeps its state in
 * signals and reads the session from context. The steps switch to each other only through the
 * on_recovery and on_passkey callbacks they are given. Submitting the recovery form spawns
 * recovery_sign_in_task, which claims the busy flag, sends the code and then either records the
 * remaining count and stores the session token, or shows the server's error text.
 */
#include "ui/console/auth_second_factor.hpp"

#include "api/server_functions.hpp"
#include "console/auth_login_parts.hpp"
#include "framework/task/spawn.hpp"
#include "ui/console/auth_passkey.hpp"
#include "ui/console/util.hpp"
#include "ui/i18n/hooks.hpp"

#include <string>
#include <utility>

namespace ui::console::auth {

using framework::Node;
namespace html = framework::html;

namespace {

// "{n} recovery codes left" with every "{n}" replaced by the count.
std::string codes_left_text(std::string_view pattern, std::uint32_t count) {
  // Example: pattern "{n} codes left" with count 3 gives "3 codes left"; a "{" not followed by
  // "n}" is copied unchanged.
  const std::string number = std::to_string(count);
  std::string text;
  for (std::size_t at = 0; at < pattern.size();) {
    // Testing a suffix of the pattern never reads past its end, so a trailing "{n" without "}" is
    // copied as plain text.
    if (pattern.substr(at).starts_with("{n}")) {
      text += number;
      at += 3;
    } else {
      text += pattern[at++];
    }
  }
  return text;
}

} // namespace

Node LoginMfaStep::render() const {
  const i18n::ConsoleTexts& texts = i18n::use_console_texts();
  const Session session = use_session();
  // Empty until the ceremony reports a failure, so no error notice shows at first.
  auto passkey_error = framework::use_signal(std::optional<std::string>());
  // True from the first render on, before the ceremony has started.
  auto passkey_waiting = framework::use_signal(true);
  // The progress shares the signals this render reads, so updates from start_passkey_ceremony
  // re-render the waiting line and the error notice.
  const PasskeyProgress progress{.passkey_waiting = passkey_waiting,
                                 .passkey_error = passkey_error};

  // Reads no signal: runs once per showing of the step.
  framework::use_effect(
      [state_token = state_token, options = options, progress, texts = &texts, session] {
        // The effect captures copies of the token, options and session, so the ceremony does not
        // depend on this render's locals.
        start_passkey_ceremony(state_token, options, progress, *texts, session);
      });

  // The waiting line shows only while passkey_waiting is true, but the recovery button is always
  // present, so the user can leave the passkey step at any time.
  return framework::fragment(html::h1().cls("auth-title").text(std::string(texts.passkey_title)),
                             html::p().cls("auth-sub").text(std::string(texts.passkey_detail)),
                             error_notice(progress.passkey_error.get()),
                             progress.passkey_waiting.get()
                                 ? Node(html::p()
                                            .cls("auth-sub")
                                            .style("margin-top:12px")
                                            .text(std::string(texts.passkey_waiting)))
                                 : Node(),
                             html::button()
                                 .attr("type", "button")
                                 .cls("btn-c")
                                 .style("margin-top:16px")
                                 .on_click([on_recovery = on_recovery] { on_recovery(); })
                                 .text(std::string(texts.use_recovery_code)));
}

Node LoginRecoveryStep::render() const {
  const i18n::ConsoleTexts& texts = i18n::use_console_texts();
  const Session session = use_session();
  // These four signals are the whole form state; RecoveryForm bundles them so the spawned task can
  // update what this render shows.
  auto recovery_code = framework::use_signal(std::string());
  auto recovery_error = framework::use_signal(std::optional<std::string>());
  auto recovery_busy = framework::use_signal(false);
  auto recovery_codes_left = framework::use_signal(std::optional<std::uint32_t>());
  const RecoveryForm form{.recovery_busy = recovery_busy,
                          .recovery_error = recovery_error,
                          .recovery_code = recovery_code,
                          .recovery_codes_left = recovery_codes_left};

  // Each submit spawns a new task; a submit while one is running ends at once on the busy check
  // inside the task.
  auto submit_recovery_code = [state_token = state_token, form, session] {
    framework::spawn(recovery_sign_in_task(state_token, form, session));
  };
  // While busy, the submit button is disabled and its label switches to the signing-in text.
  const bool busy = recovery_busy.get();
  // Empty until a recovery succeeds; after that, a line shows how many codes remain.
  const auto codes_left = recovery_codes_left.get();

  return framework::fragment(
      html::h1().cls("auth-title").text(std::string(texts.passkey_title)),
      html::p().cls("auth-sub").text(std::string(texts.use_recovery_code)),
      error_notice(recovery_error.get()),
      codes_left ? Node(html::p()
                            .cls("auth-sub")
                            .style("color:var(--c-canal)")
                            .text(codes_left_text(texts.recovery_codes_left, *codes_left)))
                 : Node(),
      html::form()
          .cls("auth-form")
          .on_submit(submit_recovery_code)
          .child(html::label().cls("cfield").child(
                     html::span().text(std::string(texts.recovery_code)),
                     html::input()
                         .cls("cinput")
                         .attr("type", "text")
                         .attr("required", true)
                         .attr("autocomplete", "one-time-code")
                         .attr("placeholder", texts.recovery_code_placeholder)
                         .value(recovery_code.get())
                         .on_input([recovery_code](const std::string& value) {
                           // Stores every keystroke as typed; the task later sends this value with
                           // no trimming.
                           recovery_code.set(value);
                         })),
                 html::button()
                     .cls("btn-c pri auth-submit")
                     .attr("type", "submit")
                     .attr("disabled", busy)
                     .text(std::string(busy ? texts.signing_in : texts.sign_in_with_code))),
      html::button()
          .attr("type", "button")
          .cls("btn-c")
          .style("margin-top:8px")
          .on_click([on_passkey = on_passkey] { on_passkey(); })
          .text(std::string(texts.back_to_passkey)));
}

// Must run on the UI executor through framework::spawn; it returns without effect when another
// sign-in already holds the busy flag.
boost::asio::awaitable<void> recovery_sign_in_task(std::string state_token, RecoveryForm form,
                                                   Session session) {
  // Until the first co_await nothing else runs, so the check and the claim cannot be split.
  if (form.recovery_busy.peek())
    co_return;
  form.recovery_busy.set(true);
  form.recovery_error.set(std::nullopt);
  // Sent exactly as typed: no trimming, no change of case.
  const std::string code = form.recovery_code.peek();
  auto answer = co_await api::console_login_recovery(state_token, code);
  if (answer) {
    // The remaining count is recorded only on success; a failure leaves any earlier count in
    // place.
    form.recovery_codes_left.set(answer->codes_left);
    store_session_token(session, std::move(answer->token));
  } else {
    // Server failures are turned into display text; the code the user typed stays in the field, so
    // it can be corrected and sent again.
    form.recovery_error.set(util::server_error_text(answer.error()));
  }
  // Cleared after both outcomes, so the submit button becomes usable again.
  form.recovery_busy.set(false);
}

} // namespace ui::console::auth
