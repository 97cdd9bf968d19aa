/*
 * Builds the sign-in screen. `Login::render` creates every signal of the form through hooks. Its
 * `login_step` picks between the credentials form, the second-factor step and the recovery step,
 * and the side panel appears only beside the credentials form. The form reads its signals while
 * rendering, so typing re-renders it. Its submit and browser buttons spawn tasks that receive the
 * signal handles and report back through `login_busy` and `login_error`. `switch_to_recovery` and
 * `switch_to_passkey` move between the two second-factor steps and carry over the state token and
 * options.
 */
#include "ui/console/auth_login.hpp"

#include "console/auth_login_parts.hpp"
#include "framework/reactive/hooks.hpp"
#include "framework/task/spawn.hpp"
#include "ui/console/auth_second_factor.hpp"
#include "ui/console/browser_auth_task.hpp"
#include "ui/i18n/hooks.hpp"

#include <string>
#include <utility>
#include <vector>

namespace ui::console::auth {

using framework::Node;
using framework::Signal;
namespace html = framework::html;

namespace {

using ErrorSignal = Signal<std::optional<std::string>>;

// Every signal of one sign-in form, in the order they are created.
struct LoginState {
  // `login_email`, `login_password` and `login_confirm` hold the raw typed text. The task sends it
  // without trimming.
  Signal<std::string> login_email;
  Signal<std::string> login_password;
  Signal<std::string> login_confirm;
  // Shared by the credentials form and the submit and browser tasks, which clear it and set it.
  ErrorSignal login_error;
  // Disables both submit buttons and switches the submit label. The credentials task also returns
  // at once while it is set.
  Signal<bool> login_busy;
  Signal<bool> create_mode;
  // Switches the password field and the confirmation field together between plain and hidden text.
  Signal<bool> show_password;
  Signal<LoginStep> login_step;
};

// Designated initializers run in declaration order, so the `use_signal` calls always happen in the
// field order of `LoginState`.
LoginState use_login_state() {
  return LoginState{
      .login_email = framework::use_signal(std::string()),
      .login_password = framework::use_signal(std::string()),
      .login_confirm = framework::use_signal(std::string()),
      .login_error = framework::use_signal(std::optional<std::string>()),
      .login_busy = framework::use_signal(false),
      .create_mode = framework::use_signal(false),
      .show_password = framework::use_signal(false),
      .login_step = framework::use_signal(LoginStep{}),
  };
}

Node field_error(std::string_view text) {
  return html::span().cls("field-error").text(std::string(text));
}

std::string_view strength_label(const i18n::ConsoleTexts& texts, int strength) {
  // Strength 0 to 4 reads five consecutive entries starting at index 33. For example, strength 3
  // reads entry 36.
  return texts.at(33 + static_cast<std::size_t>(strength));
}

Node strength_segment(int strength, int position) {
  // The segment is lit when the strength reaches its position. Strength 3 gives "seg on s3" for
  // positions 1 to 3 and a plain "seg" for position 4.
  const bool on = strength >= position;
  return html::span().cls(on ? "seg on s" + std::to_string(strength) : std::string("seg"));
}

Node strength_segment_nodes(int strength) {
  std::vector<Node> segments;
  // Four segments, so strength 0 lights none of them and the top strength, 4, lights all of them.
  for (int position = 1; position <= 4; ++position) {
    segments.push_back(strength_segment(strength, position));
  }
  return Node(std::move(segments));
}

Node strength_meter(const i18n::ConsoleTexts& texts, int strength) {
  return html::div()
      .cls("auth-meter")
      .attr("aria-hidden", "true")
      .child(strength_segment_nodes(strength),
             html::span().cls("lbl").text(std::string(strength_label(texts, strength))));
}

Node email_field(const LoginState& s, const i18n::ConsoleTexts& texts) {
  const std::string email = s.login_email.get();
  // No hint for an empty field, so the hint only appears once something has been typed that fails
  // the check.
  const bool show_hint = !email.empty() && !email_looks_valid(email);
  return html::label().cls("cfield").child(
      html::span().text(std::string(texts.work_email)),
      html::input()
          .cls("cinput")
          .attr("type", "email")
          .attr("required", true)
          .attr("autocomplete", "email")
          .attr("placeholder", texts.email_placeholder)
          .value(email)
          .on_input([email = s.login_email](const std::string& value) { email.set(value); }),
      show_hint ? field_error(texts.email_invalid) : Node());
}

// In create mode the field asks for at least 8 characters, the same length below which
// `password_strength` returns 0. In sign-in mode the `minlength` value is empty.
Node password_field(const LoginState& s, const i18n::ConsoleTexts& texts, bool create) {
  const bool shown = s.show_password.get();
  const std::string password = s.login_password.get();
  auto input =
      html::input()
          .cls("cinput")
          .attr("type", shown ? "text" : "password")
          .attr("required", true)
          .attr("minlength", create ? "8" : "")
          .attr("autocomplete", create ? "new-password" : "current-password")
          .attr("placeholder", create ? texts.new_password_placeholder : texts.password_placeholder)
          .value(password)
          .on_input(
              [password = s.login_password](const std::string& value) { password.set(value); });
  // The button is `type="button"`, so clicking it flips visibility without submitting the form.
  auto eye = html::button()
                 .attr("type", "button")
                 .cls("auth-pw-eye")
                 .attr("aria-label", shown ? texts.hide_password : texts.show_password)
                 .on_click([show = s.show_password] { show.update([](bool& on) { on = !on; }); })
                 .child(password_eye_icon(shown));
  // The meter only appears in create mode and only once the password is not empty.
  const bool meter = create && !password.empty();
  return html::label().cls("cfield").child(
      html::span().text(std::string(texts.password)), html::div().cls("auth-pw").child(input, eye),
      meter ? strength_meter(texts, password_strength(password)) : Node());
}

Node confirm_field(const LoginState& s, const i18n::ConsoleTexts& texts) {
  const std::string confirm = s.login_confirm.get();
  // The mismatch is checked against the current password, so editing either field updates the
  // hint. An empty confirmation shows none.
  const bool mismatch = !confirm.empty() && confirm != s.login_password.get();
  return html::label().cls("cfield").child(
      html::span().text(std::string(texts.confirm_password)),
      html::input()
          .cls("cinput")
          .attr("type", s.show_password.get() ? "text" : "password")
          .attr("required", true)
          .attr("minlength", "8")
          .attr("autocomplete", "new-password")
          .attr("placeholder", texts.confirm_password_placeholder)
          .value(confirm)
          .on_input([confirm = s.login_confirm](const std::string& value) { confirm.set(value); }),
      mismatch ? field_error(texts.passwords_mismatch) : Node());
}

std::string_view submit_label(const i18n::ConsoleTexts& texts, bool create, bool busy) {
  // The busy wording takes priority over the idle one: "provisioning" in create mode and "signing
  // in" otherwise.
  if (busy)
    return create ? texts.provisioning : texts.signing_in;
  return create ? texts.create_gateway : texts.sign_in;
}

Node credentials_form(const LoginState& s, const i18n::ConsoleTexts& texts,
                      const Session& session) {
  const bool create = s.create_mode.get();
  const bool busy = s.login_busy.get();

  // The texts are passed to the task by address, and the signals are passed as handles the task
  // writes back to.
  auto submit_credentials = [s, session, texts = &texts] {
    // The form is built at submit time, so the task reads the values as they stand when the form
    // is sent.
    CredentialsForm form{s.login_busy,     s.login_error,   s.create_mode,
                         s.login_password, s.login_confirm, s.login_email};
    framework::spawn(submit_credentials_task(form, session, texts));
  };
  // Browser sign-in uses only the busy and error signals and ignores the typed e-mail and
  // password.
  auto start_browser_sign_in = [s, session] {
    framework::spawn(browser_sign_in_task(s.login_busy, s.login_error, session));
  };
  // Either switch empties the confirmation and the notice; e-mail and password stay.
  auto switch_mode = [s](bool to_create) {
    return [s, to_create] {
      s.create_mode.set(to_create);
      s.login_confirm.set(std::string());
      s.login_error.set(std::nullopt);
    };
  };

  // Submitting the form, by its button or otherwise, runs `submit_credentials`.
  auto form = html::form()
                  .cls("auth-form")
                  .attr("aria-busy", busy ? "true" : "false")
                  .on_submit(submit_credentials)
                  .child(email_field(s, texts), password_field(s, texts, create));
  // The confirmation field only exists in create mode. Switching mode also empties it, so a stale
  // value never comes back.
  if (create)
    form.child(confirm_field(s, texts));
  // The submit button is disabled while busy. This is a second guard next to the early return in
  // the credentials task.
  form.child(html::button()
                 .cls("btn-c pri auth-submit")
                 .attr("type", "submit")
                 .attr("disabled", busy)
                 .text(std::string(submit_label(texts, create, busy))));

  // The toggle always offers the other mode: `switch_mode(!create)` from sign-in leads to create,
  // and the reverse.
  auto mode_switch =
      html::div()
          .cls("auth-toggle")
          .child(Node(create ? texts.have_account : texts.new_to_trelm),
                 html::button()
                     .attr("type", "button")
                     .on_click(switch_mode(!create))
                     .text(std::string(create ? texts.switch_to_sign_in : texts.switch_to_create)));

  // The sign-up note appears only in create mode. The browser button shares the busy state with
  // the form.
  return framework::fragment(
      html::h1()
          .cls("auth-title")
          .text(std::string(create ? texts.create_title : texts.sign_in_title)),
      html::p()
          .cls("auth-sub")
          .text(std::string(create ? texts.create_subtitle : texts.sign_in_subtitle)),
      error_notice(s.login_error.get()), form,
      html::div()
          .cls("auth-or")
          .attr("aria-hidden", "true")
          .child(html::span().text(std::string(texts.or_separator))),
      html::button()
          .attr("type", "button")
          .cls("btn-c auth-submit")
          .attr("disabled", busy)
          .on_click(start_browser_sign_in)
          .text(std::string(texts.browser_sign_in)),
      html::p().cls("auth-hint").text(std::string(texts.browser_sign_in_hint)),
      create ? Node(html::p().cls("auth-hint").text(std::string(texts.sign_up_note))) : Node(),
      mode_switch);
}

} // namespace

void switch_to_recovery(const Signal<LoginStep>& login_step) {
  // Acts only from the second-factor step. From any other step it changes nothing.
  const LoginStep current = login_step.peek();
  if (const auto* mfa = std::get_if<LoginStep::Mfa>(&current.value))
    login_step.set(LoginStep{LoginStep::Recovery{mfa->state_token, mfa->options}});
}

void switch_to_passkey(const Signal<LoginStep>& login_step) {
  // Acts only from the recovery step, and returns to the second-factor step with the values it
  // came with.
  const LoginStep current = login_step.peek();
  if (const auto* recovery = std::get_if<LoginStep::Recovery>(&current.value))
    login_step.set(LoginStep{LoginStep::Mfa{recovery->state_token, recovery->options}});
}

Node Login::render() const {
  const i18n::ConsoleTexts& texts = i18n::use_console_texts();
  const Session session = use_session();
  const LoginState s = use_login_state();

  // Both callbacks capture only the step signal, so the child steps can switch between each other
  // without any other form state.
  auto to_recovery =
      framework::use_callback<void()>([step = s.login_step] { switch_to_recovery(step); });
  auto to_passkey =
      framework::use_callback<void()>([step = s.login_step] { switch_to_passkey(step); });

  // Reading the step while rendering makes any step change re-render the whole screen.
  const LoginStep step = s.login_step.get();
  Node content;
  if (const auto* mfa = std::get_if<LoginStep::Mfa>(&step.value)) {
    content = LoginMfaStep{mfa->state_token, mfa->options, to_recovery};
  } else if (const auto* recovery = std::get_if<LoginStep::Recovery>(&step.value)) {
    content = LoginRecoveryStep{recovery->state_token, to_passkey};
  } else {
    content = credentials_form(s, texts, session);
  }
  // The side panel appears only on the credentials step, never during the second-factor or
  // recovery step.
  const bool credentials = std::holds_alternative<LoginStep::Credentials>(step.value);

  return html::section().cls("auth").child(
      html::div().cls("auth-pane").child(auth_brand(), std::move(content)),
      credentials ? auth_side_panel(texts) : Node());
}

} // namespace ui::console::auth
