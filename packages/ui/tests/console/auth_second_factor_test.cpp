// The passkey and recovery-code steps: the passkey ceremony through the eval channel and its
// failures, the finish call, switching between the steps (which drops the left step's tasks), and
// the recovery sign-in against the stand-in service.

#include "auth_test_support.hpp"
#include "ui/console/auth_login.hpp"
#include "ui/console/auth_second_factor.hpp"
#include "ui/console/webauthn.hpp"

#include <fake_service/demo_data.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using auth_test::run_until;
using auth_test::settle;
using auth_test::stand_in;
using fake_service::HttpResponse;
using framework::Node;
using framework::headless::TestApp;
using nlohmann::json;
using ui::console::auth::LoginMfaStep;
using ui::console::auth::LoginRecoveryStep;
using ui::console::auth::LoginStep;
using ui::console::auth::Session;
namespace html = framework::html;

// The passkey step hands these options to the ceremony unchanged: the tests compare them with the
// single message the eval channel received, and the recovery step carries them so that the way
// back can start a new ceremony with them.
const json passkey_options = {
    {"challenge", "q83vEjRWeJA"},
    {"allowCredentials", json::array({{{"id", "AQID"}, {"type", "public-key"}}})}};

// The steps as the sign-in form shows them: a session above, one of the two steps by the step
// signal, and the same switches; "signed in" once a token is stored.
struct Steps {
  // Shared by the fixture and the component. The test fills in initial before building the app,
  // and each render writes back the session and the step signal so the test can read the stored
  // token and peek or check the step.
  struct Handles {
    LoginStep initial;
    std::optional<Session> session;
    framework::Signal<LoginStep> step;
  };
  std::shared_ptr<Handles> handles;

  bool operator==(const Steps&) const = default;
  // Every hook runs before the first return, so each render calls them in the same order whichever
  // branch it ends in.
  Node render() const {
    const Session session = ui::console::auth::use_session_provider();
    auto step = framework::use_signal(handles->initial);
    handles->session = session;
    handles->step = step;
    auto to_recovery =
        framework::use_callback<void()>([step] { ui::console::auth::switch_to_recovery(step); });
    auto to_passkey =
        framework::use_callback<void()>([step] { ui::console::auth::switch_to_passkey(step); });
    // A stored token, read with get rather than peek, replaces whichever step is shown with the
    // "signed-in" text the tests wait for.
    if (session.token.get())
      return html::p().cls("signed-in").text("signed in");
    const LoginStep current = step.get();
    if (const auto* mfa = std::get_if<LoginStep::Mfa>(&current.value))
      return LoginMfaStep{mfa->state_token, mfa->options, to_recovery};
    // Anything that is not Mfa is taken to be Recovery. The fixture only shows those two, and a
    // default LoginStep here would make std::get throw std::bad_variant_access.
    const auto& recovery = std::get<LoginStep::Recovery>(current.value);
    return LoginRecoveryStep{recovery.state_token, to_passkey};
  }
};

class SecondFactor : public ::testing::Test {
protected:
  void SetUp() override {
    stand_in().reset();
    // The update lambda reads state_token by reference, so it must be set first. A test that later
    // sets another value, as the failed-finish test does with "mfa_unknown", sends a token that
    // the service has not registered as pending.
    state_token = "mfa_pending";
    stand_in().state().update([&](fake_service::Data& data) {
      auto* account = data.account_by_email(fake_service::demo_second_factor_email);
      // The first stored code keeps its surrounding spaces, so the recovery test can show that the
      // typed code is sent and compared untrimmed.
      account->recovery_codes = {" abcd-1234 ", "efgh-5678"};
      data.second_factor_pending[state_token] = account->user_id;
      return 0;
    });
  }

  // Fresh handles and a fresh TestApp on each call, so every case of a loop starts with a new
  // host, a new channel list and no earlier notice.
  void show(LoginStep step) {
    handles = std::make_shared<Steps::Handles>();
    handles->initial = std::move(step);
    app = std::make_unique<TestApp>(Steps{handles});
  }
  void show_passkey_step() { show(LoginStep{LoginStep::Mfa{state_token, passkey_options}}); }
  void show_recovery_step() { show(LoginStep{LoginStep::Recovery{state_token, passkey_options}}); }

  std::optional<std::string> error_notice() {
    auto notice = app->find_by_class("auth-error");
    return notice ? std::optional<std::string>(notice->text()) : std::nullopt;
  }
  bool waiting() { return app->find_by_text("Waiting for your authenticator…").has_value(); }
  bool signed_in() { return app->find_by_class("signed-in").has_value(); }
  // The eval channel opened last. After leaving the step and coming back, this is the new
  // ceremony, not the first one.
  const framework::headless::EvalChannelRecord& channel() { return app->host().channels().back(); }
  std::size_t finish_calls() {
    return auth_test::requests_to("/api/console/login/webauthn/finish");
  }

  std::string state_token;
  std::shared_ptr<Steps::Handles> handles;
  std::unique_ptr<TestApp> app;
};

// The ceremony starts as soon as the step renders, with no click: exactly one channel, the
// webauthn get script, and the options as its only message.
TEST_F(SecondFactor, ThePasskeyStepStartsTheCeremonyWithTheServiceOptions) {
  show_passkey_step();
  EXPECT_EQ(app->find_by_class("auth-title")->text(), "Confirm with your passkey");
  EXPECT_TRUE(waiting());
  EXPECT_EQ(error_notice(), std::nullopt);
  ASSERT_EQ(app->host().channels().size(), 1u);
  EXPECT_EQ(channel().script, ui::console::webauthn::webauthn_get_script());
  EXPECT_EQ(channel().received, std::vector<json>{passkey_options});
  // A button of type "button" does not submit a surrounding form, so switching steps sends
  // nothing.
  EXPECT_EQ(app->find_by_text("Use a recovery code instead")->attr("type"), "button");
}

// Error names are matched exactly, so a different case falls to the general hint. So do a
// non-string error, an object without error, a non-object reply and a script that threw. A reply
// with both ok and error is treated as the error.
TEST_F(SecondFactor, AFailedCeremonyShowsTheHintForTheBrowserFailure) {
  const std::string lead = "Sign-in could not be completed — ";
  const std::string general = lead + "check your authenticator and try again";
  struct Case {
    std::optional<json> reply; // none: the script threw
    std::string expected;
  };
  const Case cases[] = {
      {json{{"error", "NotAllowedError"}},
       lead + "the prompt was dismissed or blocked — allow passkeys for this site and retry"},
      {json{{"error", "TimeoutError"}},
       lead + "try again and complete the Touch ID / passkey prompt when it appears"},
      {json{{"error", "InvalidStateError"}},
       lead + "this passkey is already registered on this device"},
      {json{{"error", "notallowederror"}}, general}, // names compare exactly
      {json{{"error", 42}}, general},
      {json::object(), general},
      {json("plain text"), general},
      {json{{"ok", {{"id", "x"}}}, {"error", "NotAllowedError"}},
       lead + "the prompt was dismissed or blocked — allow passkeys for this site and retry"},
      {std::nullopt, general},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply ? c.reply->dump() : "threw");
    show_passkey_step();
    const auto id = channel().id;
    if (c.reply)
      app->host().reply(id, *c.reply);
    else
      app->host().fail(id, "TypeError: navigator.credentials is undefined");
    // Lets the step handle the reply or failure before the notice and the finish count are
    // checked.
    app->run_until_idle();

    EXPECT_EQ(error_notice(), c.expected);
    EXPECT_EQ(app->find_by_class("auth-error")->attr("role"), "alert");
    EXPECT_FALSE(waiting());
    EXPECT_EQ(finish_calls(), 0u);
    EXPECT_FALSE(signed_in());
  }

  show_passkey_step();
  // Only the start of the SecurityError hint is checked, because the text goes on with a
  // configured URL that the test does not fix.
  app->host().reply(channel().id, json{{"error", "SecurityError"}});
  app->run_until_idle();
  EXPECT_TRUE(error_notice()->starts_with(lead + "origin mismatch — open the console at the URL "
                                                 "configured in TRELM_CONSOLE_BASE_URL (dev: "));
}

TEST_F(SecondFactor, ACredentialIsFinishedWithTheStateTokenAndSignsIn) {
  const json credential = {{"id", "cred-1"},
                           {"rawId", "cred-1"},
                           {"type", "public-key"},
                           {"response",
                            {{"clientDataJSON", "e30"},
                             {"authenticatorData", "AAAA"},
                             {"signature", "MEUC"},
                             {"userHandle", nullptr}}}};
  show_passkey_step();
  app->host().reply(channel().id, json{{"ok", credential}});
  ASSERT_TRUE(run_until(*app, [&] { return signed_in(); }));

  ASSERT_EQ(finish_calls(), 1u);
  const auto body = stand_in().requests().back().body;
  // Parsing ignores key order, so this prefix check is what pins state_token as the first key of
  // the finish body.
  EXPECT_TRUE(body.starts_with(R"({"state_token":)")) << body;
  EXPECT_EQ(json::parse(body), json({{"state_token", state_token}, {"credential", credential}}));
  const auto token = handles->session->token.peek();
  ASSERT_TRUE(token);
  EXPECT_EQ(stand_in().state().snapshot().sessions.count(*token), 1u);
}

TEST_F(SecondFactor, AFailedFinishShowsTheServiceMessageAlone) {
  // This token was never registered as pending, so the service refuses the finish. The notice then
  // shows its message with no "Sign-in could not be completed" lead.
  state_token = "mfa_unknown";
  show_passkey_step();
  app->host().reply(channel().id, json{{"ok", {{"id", "cred-1"}}}});
  ASSERT_TRUE(run_until(*app, [&] { return !waiting(); }));
  EXPECT_EQ(error_notice(), "passkey sign-in failed");
  EXPECT_EQ(finish_calls(), 1u);
  EXPECT_FALSE(signed_in());
}

// Leaving the step drops its ceremony task, so a late answer finishes nothing. Coming back opens a
// new channel with a new id and the same options.
TEST_F(SecondFactor, LeavingThePasskeyStepDropsItsCeremonyAndComingBackStartsANewOne) {
  show_passkey_step();
  const auto first = channel().id;
  app->click(*app->find_by_text("Use a recovery code instead"));

  EXPECT_EQ(app->find_by_class("auth-sub")->text(), "Use a recovery code instead");
  EXPECT_FALSE(waiting());
  EXPECT_EQ(error_notice(), std::nullopt);

  // The prompt answers after the step was left: nothing is finished or shown.
  app->host().reply(first, json{{"ok", {{"id", "late"}}}});
  ASSERT_TRUE(settle(*app)); // a finish call, had one started, would be answered by now
  EXPECT_EQ(finish_calls(), 0u);
  EXPECT_EQ(error_notice(), std::nullopt);
  EXPECT_FALSE(signed_in());

  app->click(*app->find_by_text("Back to passkey"));
  EXPECT_TRUE(waiting());
  ASSERT_EQ(app->host().channels().size(), 2u);
  EXPECT_NE(channel().id, first);
  EXPECT_EQ(channel().received, std::vector<json>{passkey_options});
}

// The recovery step keeps the passkey title. The first submit, without the spaces of the stored
// code, is refused; the field keeps its text and the button is enabled again. The spaced code then
// signs in.
TEST_F(SecondFactor, TheRecoveryStepSendsTheCodeAsTypedAndShowsRefusals) {
  show_recovery_step();
  EXPECT_EQ(app->find_by_class("auth-title")->text(), "Confirm with your passkey");
  auto code = *app->find_by_tag("input");
  EXPECT_EQ(code.attr("type"), "text");
  EXPECT_TRUE(code.has_attr("required"));
  EXPECT_EQ(code.attr("autocomplete"), "one-time-code");
  EXPECT_EQ(code.attr("placeholder"), "xxxx-xxxx");
  auto submit = *app->find_by_class("pri");
  EXPECT_EQ(submit.text(), "Sign in with code");

  app->input(code, "abcd-1234"); // without the spaces the stored code has
  app->submit(*app->find_by_class("auth-form"));
  ASSERT_TRUE(run_until(*app, [&] { return error_notice().has_value(); }));
  EXPECT_EQ(error_notice(), "invalid recovery code");
  EXPECT_EQ(code.value(), "abcd-1234");
  EXPECT_FALSE(submit.has_attr("disabled"));

  app->input(code, " abcd-1234 ");
  app->submit(*app->find_by_class("auth-form"));
  ASSERT_TRUE(run_until(*app, [&] { return signed_in(); }));
  // Compared as exact text: the key order, and the code sent exactly as typed with its spaces.
  EXPECT_EQ(stand_in().requests().back().body,
            R"({"state_token":"mfa_pending","code":" abcd-1234 "})");
  EXPECT_TRUE(handles->session->token.peek().has_value());
}

TEST_F(SecondFactor, WhileARecoveryCallRunsASecondSubmitSendsNothing) {
  // A 429 answer held back for 300 ms keeps the first call running while the second submit
  // happens. Its "message" field is what the notice shows.
  HttpResponse slow = HttpResponse::json(R"({"message":"try later","code":429})", 429);
  slow.delay = std::chrono::milliseconds(300);
  stand_in().scripts().once("/api/console/login/recovery", slow);
  show_recovery_step();
  auto form = *app->find_by_class("auth-form");
  app->input(*app->find_by_tag("input"), "efgh-5678");
  app->submit(form);
  ASSERT_TRUE(
      run_until(*app, [&] { return auth_test::requests_to("/api/console/login/recovery") == 1; }));
  EXPECT_EQ(app->find_by_class("pri")->text(), "Signing in…");
  EXPECT_TRUE(app->find_by_class("pri")->has_attr("disabled"));
  // The field and the way back stay usable.
  EXPECT_FALSE(app->find_by_text("Back to passkey")->has_attr("disabled"));

  app->submit(form);
  ASSERT_TRUE(run_until(*app, [&] { return error_notice().has_value(); }));
  EXPECT_EQ(error_notice(), "try later");
  // Still one call: the submit made while the first call ran sent no request.
  EXPECT_EQ(auth_test::requests_to("/api/console/login/recovery"), 1u);
  EXPECT_EQ(app->find_by_class("pri")->text(), "Sign in with code");
}

// Recovery goes to Mfa and Mfa goes to Recovery, each with the same state token and options. A
// switch from the credentials step, or to the step already shown, leaves the signal as it was.
TEST_F(SecondFactor, TheSwitchesActOnlyFromTheOtherStep) {
  show_recovery_step();
  app->click(*app->find_by_text("Back to passkey"));
  EXPECT_EQ(handles->step.peek(), (LoginStep{LoginStep::Mfa{state_token, passkey_options}}));
  app->click(*app->find_by_text("Use a recovery code instead"));
  EXPECT_EQ(handles->step.peek(), (LoginStep{LoginStep::Recovery{state_token, passkey_options}}));

  // From the credentials step neither switch changes anything, nor does a switch to the step
  // already shown.
  struct Case {
    LoginStep from;
    void (*apply)(const framework::Signal<LoginStep>&);
  };
  const Case cases[] = {
      {LoginStep{}, &ui::console::auth::switch_to_recovery},
      {LoginStep{}, &ui::console::auth::switch_to_passkey},
      {LoginStep{LoginStep::Mfa{state_token, passkey_options}},
       &ui::console::auth::switch_to_passkey},
      {LoginStep{LoginStep::Recovery{state_token, passkey_options}},
       &ui::console::auth::switch_to_recovery},
  };
  for (const auto& c : cases) {
    // A standalone signal, not tied to the Steps component, so the switches are checked on their
    // own.
    auto step = app->signal(c.from);
    app->act([&] { c.apply(step); });
    EXPECT_EQ(step.peek(), c.from);
  }
}

} // namespace
