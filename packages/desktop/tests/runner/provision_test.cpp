// Provisioning runs against the stand-in service with the configuration folder in a temporary
// folder; the runner thread is replaced by a recorder of the configuration it would get, except in
// the last test, where a real runner connects to the stand-in's control socket.

#include "../stand_in_support.hpp"
#include "base/log.hpp"
#include "framework/host/headless/test_app.hpp"
#include "trelm_chat/runner/provision.hpp"
#include "trelm_chat_runner/local_config.hpp"

#include <fake_service/server_functions.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using desktop_testing::read_file;
using desktop_testing::run;
using desktop_testing::stand_in;
using desktop_testing::TempFolder;
using desktop_testing::write_file;
using fake_service::error_answer;
using fake_service::HttpResponse;
using testing::ElementsAre;
using testing::HasSubstr;
using trelm_chat::runner::auto_provision;
using trelm_chat::runner::Provisioning;
using trelm_chat::runner::StartGuard;
using trelm_chat_runner::LocalConfig;
using trelm_chat_runner::RunnerConfig;

constexpr const char* kAccountPath = "/api/admin/account/get";
constexpr const char* kCreatePath = "/api/chat/runners/create";
constexpr const char* kOriginPath = "/api/realtime/ws-url";

// Each test provisions with a temporary home, a guard that limits runner starts per user, and a
// spawn hook that only records the configuration a runner would start with.
class ProvisionTest : public ::testing::Test {
protected:
  void SetUp() override {
    desktop_testing::reset_stand_in();
    token = app.signal(std::optional<std::string>(desktop_testing::demo_session_token()));
    user_id = desktop_testing::demo_user_id();
  }

  // The configuration folder sits under the temporary home's .config, so nothing touches the real
  // user's files; the runner token file lives beside config.json.
  fs::path config_folder() const { return home.path() / ".config" / "trelm-chat"; }
  fs::path token_file() const { return config_folder() / "runner-token"; }

  // Builds the provisioning input at each call, so a test may set hostname first. No workspaces
  // variable is set, and the first test expects the profile folder as the only workspace.
  Provisioning provisioning() {
    return Provisioning{.surroundings = {.config_home = home.path() / ".config",
                                         .profile_folder = home.path(),
                                         .workspaces_variable = std::nullopt,
                                         .hostname = hostname},
                        .guard = &guard,
                        .spawn_runner =
                            [this](RunnerConfig config) {
                              // Records the configuration and returns an empty handle in place of
                              // a started runner.
                              spawned.push_back(std::move(config));
                              return trelm_chat_runner::RunnerHandle();
                            },
                        .lease = {}};
  }

  // Provisions once with the fixture's session and settings; success or the error text comes back
  // in the result.
  base::Result<void> provision() {
    return run(auto_provision(ui::console::auth::Session{token}, provisioning()));
  }

  // Writes a configuration as an earlier run would have left it; the assertion stops the test if
  // the save fails.
  void store(const LocalConfig& config) {
    ASSERT_TRUE(trelm_chat_runner::save_local_config(config_folder(), config));
  }
  LocalConfig stored() const { return trelm_chat_runner::load_local_config(config_folder()); }

  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (const auto& request : stand_in().requests()) {
      out.push_back(request.path);
    }
    return out;
  }
  // The runners the stand-in has registered, by id.
  std::vector<std::string> registered_runners() const {
    auto data = stand_in().state().snapshot();
    std::vector<std::string> ids;
    for (const auto& runner : data.runners) {
      ids.push_back(runner.id);
    }
    return ids;
  }

  framework::headless::TestApp app{framework::Node()};
  framework::Signal<std::optional<std::string>> token;
  std::string user_id;
  TempFolder home;
  // Shared across a test's runs, so a second provision for the same user sees the first one's
  // claim.
  StartGuard guard;
  std::optional<std::string> hostname;
  std::vector<RunnerConfig> spawned;
};

TEST_F(ProvisionTest, AFreshMachineRegistersARunnerRecordsItAndStartsIt) {
  ASSERT_TRUE(provision());

  EXPECT_THAT(paths(), ElementsAre(kAccountPath, kCreatePath, kOriginPath));
  auto create_body = nlohmann::json::parse(stand_in().requests()[1].body);
  EXPECT_EQ(create_body["name"], "linux desktop");

  auto runners = registered_runners();
  ASSERT_EQ(runners.size(), 1U);
  LocalConfig config = stored();
  EXPECT_EQ(config.runner_id, runners[0]);
  EXPECT_EQ(config.owner_user_id, user_id);
  ASSERT_TRUE(config.install_token);

  ASSERT_EQ(spawned.size(), 1U);
  EXPECT_EQ(spawned[0].control_url,
            stand_in().server().websocket_origin() + "/chat/runners/connect");
  EXPECT_EQ(spawned[0].token_path, token_file());
  EXPECT_EQ(spawned[0].install_token, config.install_token);            // no token file yet
  EXPECT_EQ(spawned[0].workspaces, std::vector<fs::path>{home.path()}); // no "Documents" here
  EXPECT_EQ(spawned[0].platform, "linux");
  EXPECT_FALSE(spawned[0].docker);
  EXPECT_EQ(guard.recorded_user(), user_id);
}

// Each case stores an older config with one padded workspace root and one blank one; the stored
// roots come back unchanged, while the spawned runner gets them trimmed with the blank one
// dropped.
TEST_F(ProvisionTest, TheStoredRunnerIsReusedOrReplacedByItsOwner) {
  struct Case {
    std::string name;
    std::optional<std::string> stored_runner;
    std::optional<std::string> stored_owner; // "me" stands for the demo user
    bool expect_created;
    bool expect_saved;
  };
  const Case cases[] = {
      {"same owner: nothing saved or created", "run_old", "me", false, false},
      {"owner unknown: recorded, runner kept", "run_old", std::nullopt, false, true},
      {"another owner: a new runner", "run_old", "someone-else", true, true},
      {"an empty runner id counts as none", "", "me", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    desktop_testing::reset_stand_in();
    token.set(desktop_testing::demo_session_token());
    // Without this, the previous case's claim for the demo user would make the guard stop this run
    // after the lookup.
    guard.release_runner_start(*guard.claim_runner_start("nobody")); // empty the guard
    spawned.clear();
    fs::remove_all(config_folder());
    // The "me" placeholder becomes the real demo id, so the same-owner case matches the account
    // lookup.
    auto owner = c.stored_owner == "me" ? std::optional(user_id) : c.stored_owner;
    store(LocalConfig{c.stored_runner, owner, "rit_old", {" /work/a ", "  "}});
    write_file(token_file(), "old-runner-token");
    // Kept to compare bytes afterwards: expect_saved is judged by whether config.json changed at
    // all.
    std::string before = read_file(config_folder() / "config.json");

    ASSERT_TRUE(provision());

    LocalConfig after = stored();
    EXPECT_EQ(after.owner_user_id, user_id);
    EXPECT_EQ(after.workspace_roots, (std::vector<std::string>{" /work/a ", "  "}));
    // A new runner means a creation request and a fresh install token; a reused one skips creation
    // and keeps run_old.
    if (c.expect_created) {
      EXPECT_THAT(paths(), ElementsAre(kAccountPath, kCreatePath, kOriginPath));
      EXPECT_EQ(after.runner_id, registered_runners().at(0));
      EXPECT_NE(after.install_token, "rit_old");
    } else {
      EXPECT_THAT(paths(), ElementsAre(kAccountPath, kOriginPath));
      EXPECT_EQ(after.runner_id, "run_old");
    }
    EXPECT_EQ(read_file(config_folder() / "config.json") != before, c.expect_saved);
    // Only another owner's runner loses its token file.
    bool owner_changed = c.stored_owner == "someone-else";
    EXPECT_EQ(fs::exists(token_file()), !owner_changed);
    ASSERT_EQ(spawned.size(), 1U);
    EXPECT_EQ(spawned[0].workspaces, std::vector<fs::path>{"/work/a"});
    // With a token file the runner presents it; without one, the install token.
    EXPECT_EQ(spawned[0].install_token,
              owner_changed ? after.install_token : std::optional<std::string>());
  }
}

// When the lookup fails, provisioning goes on without a creation request, leaves config.json as it
// was and claims the guard under the stored owner, or "unknown" when none is stored.
TEST_F(ProvisionTest, AFailedAccountLookupKeepsTheStoredRunnerAndItsOwner) {
  struct Case {
    std::optional<std::string> stored_owner;
    std::string guard_key;
  };
  for (const auto& c : {Case{"user-stored", "user-stored"}, Case{std::nullopt, "unknown"}}) {
    desktop_testing::reset_stand_in();
    token.set(desktop_testing::demo_session_token());
    // A fresh guard for each case, so no claim from an earlier case is seen.
    StartGuard local_guard;
    spawned.clear();
    store(LocalConfig{"run_old", c.stored_owner, "rit_old", {}});
    std::string before = read_file(config_folder() / "config.json");
    stand_in().scripts().once(kAccountPath, error_answer(500, "account store down"));
    base::log::Capture log;

    auto provisioning_here = provisioning();
    provisioning_here.guard = &local_guard;
    ASSERT_TRUE(run(auto_provision(ui::console::auth::Session{token}, provisioning_here)));

    EXPECT_THAT(paths(), ElementsAre(kAccountPath, kOriginPath));
    EXPECT_EQ(read_file(config_folder() / "config.json"), before);
    EXPECT_EQ(local_guard.recorded_user(), c.guard_key);
    EXPECT_EQ(spawned.size(), 1U);
    EXPECT_THAT(log.text(),
                HasSubstr("chat runner: identity check skipped (account lookup failed)"));
    EXPECT_THAT(log.text(), HasSubstr("account store down"));
  }
}

// With no stored config and no known owner, a runner is still registered, named after the hostname
// exactly as given with its spaces kept, and saved with no owner.
TEST_F(ProvisionTest, AFailedAccountLookupOnAFreshMachineRegistersARunnerWithoutOwner) {
  stand_in().scripts().once(kAccountPath, error_answer(500, "account store down"));
  hostname = "  my box ";
  ASSERT_TRUE(provision());
  EXPECT_EQ(nlohmann::json::parse(stand_in().requests()[1].body)["name"], "  my box ");
  LocalConfig config = stored();
  EXPECT_TRUE(config.runner_id);
  EXPECT_EQ(config.owner_user_id, std::nullopt);
  EXPECT_EQ(guard.recorded_user(), "unknown");
}

// The first run claims the demo user in the guard; the second makes only the account lookup and
// starts nothing more.
TEST_F(ProvisionTest, TheSameUserIsStartedOnceUntilTheClaimIsReleased) {
  ASSERT_TRUE(provision());
  stand_in().server().clear_requests();

  ASSERT_TRUE(provision());
  EXPECT_THAT(paths(), ElementsAre(kAccountPath)); // the lookup, then the guard stops the run
  EXPECT_EQ(spawned.size(), 1U);
}

// Each failure after the claim must leave the guard empty and spawn nothing, so that a second run
// on a cleared .config provisions and spawns once.
TEST_F(ProvisionTest, FailuresAfterTheClaimReleaseItSoTheNextSignInTriesAgain) {
  struct Case {
    std::string name;
    std::function<void()> script;
    std::string error_prefix;
  };
  const Case cases[] = {
      {"creation", [] { stand_in().scripts().once(kCreatePath, error_answer(503, "no runners")); },
       "chat_create_runner failed: error running server function: no runners"},
      {"gateway origin", [] { stand_in().scripts().once(kOriginPath, HttpResponse::json("42")); },
       "realtime_ws_url failed: "},
      {"save",
       [this] {
         // A file where the trelm-chat folder belongs makes saving the configuration fail.
         fs::create_directories(home.path() / ".config");
         write_file(config_folder(), "a file where the folder should be");
       },
       "create " + config_folder().string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    desktop_testing::reset_stand_in();
    token.set(desktop_testing::demo_session_token());
    fs::remove_all(home.path() / ".config");
    spawned.clear();
    c.script();

    auto outcome = provision();
    ASSERT_FALSE(outcome);
    EXPECT_THAT(outcome.error(), testing::StartsWith(c.error_prefix));
    EXPECT_EQ(guard.recorded_user(), std::nullopt);
    EXPECT_TRUE(spawned.empty());

    fs::remove_all(home.path() / ".config");
    ASSERT_TRUE(provision()) << "the next run provisions again";
    EXPECT_EQ(spawned.size(), 1U);
    // Releases the successful run's claim so the next case can claim the demo user again.
    guard.release_runner_start(*guard.claim_runner_start("nobody"));
  }
}

// An empty gateway origin still counts as success: no runner spawns, but the claim stays with the
// user, so a later run for that user is stopped by the guard.
TEST_F(ProvisionTest, AnEmptyGatewayOriginStartsNoRunnerAndKeepsTheClaim) {
  stand_in().state().update([](fake_service::Data& data) { data.gateway_origin.clear(); });
  base::log::Capture log;

  ASSERT_TRUE(provision());

  EXPECT_TRUE(spawned.empty());
  EXPECT_EQ(guard.recorded_user(), user_id);
  EXPECT_THAT(log.text(), HasSubstr("chat runner disabled: no reachable gateway ws origin; chat "
                                    "works model-only"));
}

// Without a config home, provisioning fails before any request and claims nothing.
TEST_F(ProvisionTest, WithoutAConfigurationFolderNothingIsCalled) {
  auto provisioning_here = provisioning();
  provisioning_here.surroundings.config_home.reset();
  auto outcome = run(auto_provision(ui::console::auth::Session{token}, provisioning_here));
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "no platform config directory");
  EXPECT_TRUE(stand_in().requests().empty());
  EXPECT_EQ(guard.recorded_user(), std::nullopt);
}

// The task wrapper turns the save failure into exactly one warning line; the checks below keep the
// system's reason, the session token and any text starting "rit_" out of it.
TEST_F(ProvisionTest, TheTaskLogsOneWarningWithTheOuterTextOnlyAndNoSecret) {
  fs::create_directories(home.path() / ".config");
  write_file(config_folder(), "in the way");
  base::log::Capture log;

  run(trelm_chat::runner::auto_provision_task(ui::console::auth::Session{token}, provisioning()));

  auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1U) << log.text();
  EXPECT_THAT(lines[0], HasSubstr("WARN"));
  EXPECT_THAT(lines[0], HasSubstr("trelm_chat: chat runner auto-provision failed; chat works "
                                  "model-only"));
  EXPECT_THAT(lines[0], HasSubstr("error=create " + config_folder().string()));
  EXPECT_THAT(lines[0], testing::Not(HasSubstr("File exists")));
  EXPECT_THAT(lines[0], testing::Not(HasSubstr(*token.peek())));
  EXPECT_THAT(lines[0], testing::Not(HasSubstr("rit_")));
}

// control_url_for strips trailing slashes before appending the connect path and keeps any base
// path; runner_display_name falls back to the default only for a missing or empty hostname and
// keeps spaces otherwise.
TEST(ProvisionNames, ControlUrlAndRunnerName) {
  using trelm_chat::runner::control_url_for;
  using trelm_chat::runner::runner_display_name;
  EXPECT_EQ(control_url_for("wss://gw.example"), "wss://gw.example/chat/runners/connect");
  EXPECT_EQ(control_url_for("wss://gw.example///"), "wss://gw.example/chat/runners/connect");
  EXPECT_EQ(control_url_for("ws://h:9/base/"), "ws://h:9/base/chat/runners/connect");
  EXPECT_EQ(runner_display_name(std::nullopt), "linux desktop");
  EXPECT_EQ(runner_display_name(""), "linux desktop");
  EXPECT_EQ(runner_display_name(" box "), " box ");
}

} // namespace
