// The sign-in form under the guard: its structure in both modes, the live hints, and the password
// sign-in and account creation against the stand-in service.

#include "auth_test_support.hpp"
#include "ui/console/auth.hpp"

#include <fake_service/demo_data.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using auth_test::Probe;
using auth_test::run_until;
using auth_test::SignedInPage;
using auth_test::stand_in;
using fake_service::HttpResponse;
using framework::headless::NodeRef;
using framework::headless::TestApp;
using ui::console::auth::ConsoleGuard;
using namespace std::chrono_literals;

// The notice expected both for the second-factor demo account and for a login answer carrying an
// Enroll member.
constexpr const char* two_factor_text =
    "This account uses two-factor sign-in. Use \"Sign in with your browser\" above to continue "
    "on desktop.";

// Walks depth-first, listing each node before its own descendants; root itself is left out.
std::vector<NodeRef> descendants(NodeRef root) {
  std::vector<NodeRef> all;
  for (auto child : root.children()) {
    all.push_back(child);
    auto below = descendants(child);
    all.insert(all.end(), below.begin(), below.end());
  }
  return all;
}

class SignInForm : public ::testing::Test {
protected:
  void SetUp() override {
    stand_in().reset();
    probe = std::make_shared<Probe>();
    app = std::make_unique<TestApp>(ConsoleGuard{.children = SignedInPage{probe}});
  }

  // The inputs are found by order: email first, password second, and a third input, the
  // confirmation, only in create mode.
  NodeRef email() { return app->find_all_by_tag("input").at(0); }
  NodeRef password() { return app->find_all_by_tag("input").at(1); }
  std::optional<NodeRef> confirm() {
    auto inputs = app->find_all_by_tag("input");
    return inputs.size() > 2 ? std::optional<NodeRef>(inputs[2]) : std::nullopt;
  }
  // These lookups are dereferenced without a check, so they need the form in the tree, that is
  // before a successful sign-in.
  NodeRef form() { return *app->find_by_class("auth-form"); }
  NodeRef submit_button() { return *app->find_by_class("pri"); }
  NodeRef browser_button() {
    // Both action buttons carry auth-submit; the browser button is the one without pri.
    for (auto button : app->find_all_by_class("auth-submit")) {
      if (!button.has_class("pri"))
        return button;
    }
    throw std::logic_error("no browser button");
  }
  NodeRef mode_switch() {
    // The first button inside the toggle line switches between sign-in and create mode.
    return app->find_by_class("auth-toggle")->find_all_by_tag("button").at(0);
  }
  std::optional<std::string> error_notice() {
    auto notice = app->find_by_class("auth-error");
    return notice ? std::optional<std::string>(notice->text()) : std::nullopt;
  }
  std::vector<std::string> field_errors() {
    std::vector<std::string> texts;
    for (auto hint : app->find_all_by_class("field-error"))
      texts.push_back(hint.text());
    return texts;
  }

  void fill(const std::string& e, const std::string& p) {
    app->input(email(), e);
    app->input(password(), p);
  }
  void switch_to_create() {
    // On failure, an ASSERT in a helper returns from the helper only; the calling test carries on.
    ASSERT_EQ(mode_switch().text(), "Create an account");
    app->click(mode_switch());
  }
  bool signed_in() { return app->find_by_class("signed-in").has_value(); }
  // Submits and waits until the form is idle again (or signed in).
  void submit_and_wait() {
    app->submit(form());
    // signed_in is checked first because form() dereferences a lookup that fails once the form has
    // left the tree.
    ASSERT_TRUE(
        run_until(*app, [&] { return signed_in() || form().attr("aria-busy") == "false"; }));
  }
  // Keeps the body of the last request to path. With no match it returns what last already held,
  // which is null JSON in a fresh fixture.
  nlohmann::json last_body(const std::string& path) {
    for (auto request : stand_in().requests()) {
      if (request.path == path)
        last = nlohmann::json::parse(request.body);
    }
    return last;
  }

  std::shared_ptr<Probe> probe;
  std::unique_ptr<TestApp> app;
  nlohmann::json last;
};

TEST_F(SignInForm, OpensInSignInModeWithTheBrandAndTheSidePanel) {
  EXPECT_EQ(app->find_by_class("auth-title")->text(), "Back to the control room.");
  EXPECT_EQ(app->find_by_class("auth-sub")->text(), "Sign in to your organisation's gateway.");
  EXPECT_EQ(error_notice(), std::nullopt);
  EXPECT_EQ(form().attr("aria-busy"), "false");

  EXPECT_EQ(email().attr("type"), "email");
  EXPECT_TRUE(email().has_attr("required"));
  EXPECT_EQ(email().attr("autocomplete"), "email");
  EXPECT_EQ(email().attr("placeholder"), "you@company.eu");
  EXPECT_EQ(password().attr("type"), "password");
  // Expected empty in sign-in mode; create mode expects 8.
  EXPECT_EQ(password().attr("minlength"), "");
  EXPECT_EQ(password().attr("autocomplete"), "current-password");
  EXPECT_EQ(password().attr("placeholder"), "Your password");
  EXPECT_EQ(confirm(), std::nullopt);
  EXPECT_EQ(app->find_by_class("auth-meter"), std::nullopt);

  EXPECT_EQ(submit_button().attr("type"), "submit");
  EXPECT_EQ(submit_button().text(), "Sign in");
  EXPECT_FALSE(submit_button().has_attr("disabled"));
  EXPECT_EQ(browser_button().attr("type"), "button");
  EXPECT_EQ(browser_button().text(), "Sign in with your browser");
  EXPECT_EQ(app->find_by_class("auth-or")->text(), "or");
  const auto hints = app->find_all_by_class("auth-hint");
  ASSERT_EQ(hints.size(), 1u);
  EXPECT_EQ(hints[0].text(),
            "Google, passkeys and two-factor all work in your browser, then you return here.");
  EXPECT_EQ(app->find_by_class("auth-toggle")->text(), "New to Trelm? Create an account");

  // Only the submit button submits; no element of the form carries an id or a name.
  for (auto button : app->find_all_by_tag("button")) {
    if (button != submit_button()) {
      EXPECT_EQ(button.attr("type"), "button");
    }
  }
  for (auto element : descendants(*app->find_by_class("auth"))) {
    EXPECT_FALSE(element.has_attr("id")) << element.html();
    EXPECT_FALSE(element.has_attr("name")) << element.html();
  }

  EXPECT_EQ(app->find_by_class("auth-brand")->text(), "TrelmEU");
  auto visual = app->find_by_class("auth-visual");
  ASSERT_TRUE(visual);
  EXPECT_EQ(visual->attr("aria-hidden"), "true");
  EXPECT_EQ(visual->find_by_class("auth-claim")->text(),
            "Any model. Provably compliant. Nothing personal ever leaks.");
  EXPECT_EQ(visual->find_all_by_class("auth-stage").size(), 3u);
  EXPECT_EQ(visual->find_all_by_class("auth-stage")[0].text(),
            "01Pseudonymizescan PII · swap every name & secret for «EMAIL_1»");
  EXPECT_EQ(visual->find_by_class("auth-points")->find_all_by_tag("li").size(), 4u);
}

TEST_F(SignInForm, CreateModeAsksForAConfirmationAndSwitchingBackKeepsTheCredentials) {
  fill("ada@example.eu", "hunter22");
  // The eye is clicked before the switch so the test can see the shown state carry over to the
  // confirmation and survive the switch back.
  app->click(*app->find_by_class("auth-pw-eye"));
  switch_to_create();

  EXPECT_EQ(app->find_by_class("auth-title")->text(), "Open your own gateway.");
  EXPECT_EQ(password().attr("minlength"), "8");
  EXPECT_EQ(password().attr("autocomplete"), "new-password");
  EXPECT_EQ(password().attr("placeholder"), "At least 8 characters");
  ASSERT_TRUE(confirm());
  EXPECT_EQ(confirm()->attr("minlength"), "8");
  EXPECT_EQ(confirm()->attr("autocomplete"), "new-password");
  EXPECT_EQ(confirm()->attr("placeholder"), "Re-enter your password");
  EXPECT_EQ(confirm()->attr("type"), "text"); // follows the eye like the password
  EXPECT_EQ(submit_button().text(), "Create my gateway");
  EXPECT_EQ(app->find_all_by_class("auth-hint").size(), 2u);
  EXPECT_EQ(app->find_by_class("auth-toggle")->text(), "Already have an account? Sign in");

  // A mismatch stops before any call, with the form's own text.
  app->input(*confirm(), "hunter23");
  EXPECT_EQ(field_errors(), std::vector<std::string>{"Passwords don't match."});
  app->submit(form());
  EXPECT_EQ(error_notice(), "Passwords don't match.");
  // requests_to counts requests to that path; none were sent.
  EXPECT_EQ(auth_test::requests_to("/api/console/signup"), 0u);
  EXPECT_EQ(form().attr("aria-busy"), "false");

  // Switching back clears the notice but keeps email, password and the shown state.
  app->click(mode_switch());
  EXPECT_EQ(error_notice(), std::nullopt);
  EXPECT_EQ(email().value(), "ada@example.eu");
  EXPECT_EQ(password().value(), "hunter22");
  EXPECT_EQ(password().attr("type"), "text");
  switch_to_create();
  EXPECT_EQ(confirm()->value(), ""); // emptied by the switch
}

TEST_F(SignInForm, TheStrengthMeterShowsInCreateModeOnly) {
  struct Case {
    std::string password;
    int strength;
    std::string label;
  };
  // Each case types one password and expects a strength and a label. For strength 2, segments 1
  // and 2 get class "seg on s2" and segments 3 and 4 stay "seg"; strength 0 lights none and has no
  // label.
  const Case cases[] = {
      {"abcdefg", 0, ""},          {"abcdefgh", 1, "weak"},       {"abcdefg1", 2, "fair"},
      {"abcdefghijk1", 3, "good"}, {"abcdefghij1!", 4, "strong"},
  };
  // Typed in sign-in mode, where no meter shows even for the strongest case.
  app->input(password(), "abcdefghij1!");
  EXPECT_EQ(app->find_by_class("auth-meter"), std::nullopt); // sign-in mode
  switch_to_create();
  for (const auto& c : cases) {
    app->input(password(), c.password);
    auto meter = app->find_by_class("auth-meter");
    ASSERT_TRUE(meter) << c.password;
    EXPECT_EQ(meter->attr("aria-hidden"), "true");
    const auto parts = meter->children();
    // Four segment children plus one more. Only the first four are checked by index, and the label
    // is found by its lbl class.
    ASSERT_EQ(parts.size(), 5u);
    for (int i = 1; i <= 4; ++i) {
      const std::string expected =
          c.strength >= i ? "seg on s" + std::to_string(c.strength) : std::string("seg");
      EXPECT_EQ(parts[i - 1].attr("class"), expected) << c.password << " segment " << i;
    }
    EXPECT_EQ(meter->find_by_class("lbl")->text(), c.label);
  }
  // An empty password removes the meter in create mode too.
  app->input(password(), "");
  EXPECT_EQ(app->find_by_class("auth-meter"), std::nullopt);
}

TEST_F(SignInForm, HintsFollowTheTypedValues) {
  // An unfinished address shows the hint. One with spaces around it shows none, and neither does
  // an empty field.
  app->input(email(), "ada@");
  EXPECT_EQ(field_errors(), std::vector<std::string>{"Enter a valid email address."});
  app->input(email(), "  ada@example.eu ");
  EXPECT_TRUE(field_errors().empty());
  app->input(email(), "");
  EXPECT_TRUE(field_errors().empty());

  switch_to_create();
  app->input(password(), "abcdefgh");
  // The confirmation-mismatch hint needs create mode, where the third input exists.
  app->input(*confirm(), "abcdefg");
  EXPECT_EQ(field_errors(), std::vector<std::string>{"Passwords don't match."});
  app->input(*confirm(), "abcdefgh");
  EXPECT_TRUE(field_errors().empty());
}

TEST_F(SignInForm, TheEyeShowsBothPasswordsAsText) {
  switch_to_create();
  auto eye = *app->find_by_class("auth-pw-eye");
  EXPECT_EQ(eye.attr("aria-label"), "Show password");
  // While the passwords are hidden the icon has one circle; once they are shown it has none and
  // its path changes.
  EXPECT_EQ(eye.find_all_by_tag("circle").size(), 1u);

  app->click(eye);
  EXPECT_EQ(password().attr("type"), "text");
  EXPECT_EQ(confirm()->attr("type"), "text");
  EXPECT_EQ(eye.attr("aria-label"), "Hide password");
  EXPECT_TRUE(eye.find_all_by_tag("circle").empty());
  EXPECT_TRUE(eye.find_all_by_tag("path").at(0).attr("d")->starts_with("M3 3l18 18"));

  app->click(eye);
  EXPECT_EQ(password().attr("type"), "password");
}

TEST_F(SignInForm, APasswordSignInReplacesTheFormWithTheSignedInArea) {
  fill(fake_service::demo_email, fake_service::demo_password);
  submit_and_wait();

  ASSERT_TRUE(signed_in());
  EXPECT_EQ(app->find_by_class("auth"), std::nullopt);
  ASSERT_TRUE(probe->session);
  const auto token = probe->session->token.peek();
  ASSERT_TRUE(token);
  EXPECT_EQ(stand_in().state().snapshot().sessions.count(*token), 1u);
  // The login body carries exactly the two typed fields.
  EXPECT_EQ(last_body("/api/console/login"),
            (nlohmann::json{{"email", fake_service::demo_email},
                            {"password", fake_service::demo_password}}));
}

TEST_F(SignInForm, RefusedSignInsShowTheCleanedMessageAndKeepTheForm) {
  struct Case {
    std::string name;
    std::optional<HttpResponse> scripted;
    std::string email;
    std::string password;
    std::string expected;
  };
  // A dropped connection is checked after the loop because its message is not fixed. The test only
  // asks for a non-empty text with no '{' in it.
  HttpResponse cut;
  cut.cut_connection = true;
  // The message has spaces around it, and the case expects it trimmed to "the gateway is paused".
  HttpResponse paused =
      HttpResponse::json(R"({"message":"  the gateway is paused  ","code":503})", 503);
  const Case cases[] = {
      {"wrong password", std::nullopt, fake_service::demo_email, "not-the-password",
       "invalid e-mail or password"},
      {"service error", paused, fake_service::demo_email, fake_service::demo_password,
       "the gateway is paused"},
      {"second factor", std::nullopt, fake_service::demo_second_factor_email,
       fake_service::demo_password, two_factor_text},
      {"enrolment", HttpResponse::json(R"({"Enroll":"enrol a passkey first"})"),
       fake_service::demo_email, fake_service::demo_password, two_factor_text},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    if (c.scripted)
      stand_in().scripts().once("/api/console/login", *c.scripted);
    fill(c.email, c.password);
    submit_and_wait();

    EXPECT_FALSE(signed_in());
    EXPECT_EQ(error_notice(), c.expected);
    EXPECT_EQ(app->find_by_class("auth-error")->attr("role"), "alert");
    EXPECT_EQ(form().attr("aria-busy"), "false");
    EXPECT_FALSE(submit_button().has_attr("disabled"));
    // The credentials form stays, with what was typed.
    EXPECT_EQ(app->find_by_class("auth-title")->text(), "Back to the control room.");
    EXPECT_EQ(email().value(), c.email);
    EXPECT_TRUE(app->find_by_class("auth-visual").has_value());
  }

  SetUp();
  stand_in().scripts().once("/api/console/login", cut);
  fill(fake_service::demo_email, fake_service::demo_password);
  submit_and_wait();
  const auto transport = error_notice();
  ASSERT_TRUE(transport);
  EXPECT_FALSE(transport->empty());
  EXPECT_EQ(transport->find('{'), std::string::npos) << *transport;
}

TEST_F(SignInForm, TheEmailIsSentAsTyped) {
  fill("  " + std::string(fake_service::demo_email), fake_service::demo_password);
  submit_and_wait();
  EXPECT_EQ(last_body("/api/console/login")["email"], "  " + std::string(fake_service::demo_email));
  EXPECT_EQ(error_notice(), "invalid e-mail or password");
}

TEST_F(SignInForm, WhileBusyTheButtonsAreDisabledAndASecondSubmitSendsNothing) {
  // A 401 refusal held for 400ms keeps the form busy long enough to inspect it.
  HttpResponse slow = HttpResponse::json(R"({"message":"slow refusal","code":401})", 401);
  slow.delay = 400ms;
  stand_in().scripts().once("/api/console/login", slow);
  fill(fake_service::demo_email, fake_service::demo_password);
  app->submit(form());
  // Waits only until the call is recorded, not until it answers.
  ASSERT_TRUE(run_until(*app, [&] { return auth_test::requests_to("/api/console/login") == 1; }));

  EXPECT_EQ(form().attr("aria-busy"), "true");
  EXPECT_TRUE(submit_button().has_attr("disabled"));
  EXPECT_TRUE(browser_button().has_attr("disabled"));
  EXPECT_EQ(submit_button().text(), "Signing in…");
  // The mode switch stays usable and changes the busy label; the running call keeps its mode.
  switch_to_create();
  EXPECT_EQ(submit_button().text(), "Provisioning your gateway…");
  app->click(mode_switch());

  app->submit(form()); // a task that starts anyway ends at once
  ASSERT_TRUE(run_until(*app, [&] { return form().attr("aria-busy") == "false"; }));
  EXPECT_EQ(auth_test::requests_to("/api/console/login"), 1u);
  // The slow refusal's message arrives after both switches, and the label is back in sign-in mode.
  EXPECT_EQ(error_notice(), "slow refusal");
  EXPECT_EQ(submit_button().text(), "Sign in");
}

TEST_F(SignInForm, CreatingAnAccountSignsIn) {
  switch_to_create();
  fill("new.member@example.eu", "correct horse");
  app->input(*confirm(), "correct horse");
  submit_and_wait();

  ASSERT_TRUE(signed_in());
  // The signup body carries the two typed fields; the confirmation is not sent.
  EXPECT_EQ(last_body("/api/console/signup"),
            (nlohmann::json{{"email", "new.member@example.eu"}, {"password", "correct horse"}}));
  ASSERT_TRUE(probe->session);
  // A token in the session shows the signup also signed in.
  EXPECT_TRUE(probe->session->token.peek().has_value());
}

TEST_F(SignInForm, AnAccountThatExistsAlreadyIsRefusedWithTheServiceMessage) {
  switch_to_create();
  fill(fake_service::demo_email, "another password");
  app->input(*confirm(), "another password");
  submit_and_wait();
  EXPECT_FALSE(signed_in());
  EXPECT_EQ(error_notice(), "an account with this e-mail address already exists");
  EXPECT_EQ(submit_button().text(), "Create my gateway");
}

} // namespace
