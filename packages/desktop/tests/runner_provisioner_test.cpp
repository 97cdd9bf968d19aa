// The signed-in layout's provisioner with the real runner thread: each session starts its runner,
// which connects to the stand-in's control socket, and the end of the session stops it.

#include "api/server_functions.hpp"
#include "base/log.hpp"
#include "framework/framework.hpp"
#include "framework/host/headless/test_app.hpp"
#include "stand_in_support.hpp"
#include "trelm_chat/runner/start_guard.hpp"
#include "trelm_chat/runner_provisioner.hpp"
#include "ui/console/session.hpp"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <test_support/waits.hpp>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using desktop_testing::mode_of;
using desktop_testing::run_until;
using desktop_testing::runner_control;
using desktop_testing::ScopedVariable;
using framework::Node;
using framework::headless::TestApp;
namespace auth = ui::console::auth;

// The guard's part: the provisioner mounted per session token, as the signed-in area does.
struct SessionGuard {
  auth::Session* session_out = nullptr;
  bool operator==(const SessionGuard&) const = default;
  Node render() const {
    auto session = auth::use_session_provider();
    *session_out = session;
    auto token = session.token.get();
    if (!token) {
      return Node();
    }
    return framework::keyed(*token, trelm_chat::RunnerProvisioner{});
  }
};

TEST(RunnerProvisioner, EachSessionStartsTheRunnerAndItsEndStopsIt) {
  desktop_testing::reset_stand_in();
  desktop_testing::TempFolder home;
  ScopedVariable home_variable("HOME", home.path().string());
  ScopedVariable config_variable("XDG_CONFIG_HOME", (home.path() / "config").string());
  fs::path folder = home.path() / "config" / "trelm-chat";
  std::size_t connections = runner_control().connection_count();

  base::log::Capture log;
  auth::Session session;
  TestApp app(SessionGuard{&session});
  app.act([&] { auth::store_session_token(session, desktop_testing::demo_session_token()); });

  // The runner registers with its install token and keeps its tunnel.
  ASSERT_TRUE(run_until(app, [&] {
    return runner_control().connection_count() > connections &&
           runner_control().connection(connections).runner_id.has_value();
  }));
  ASSERT_TRUE(run_until(app, [&] { return fs::exists(folder / "runner-token"); })) << log.text();
  EXPECT_EQ(mode_of(folder), 0700U);
  EXPECT_EQ(mode_of(folder / "config.json"), 0600U);
  EXPECT_EQ(mode_of(folder / "runner-token"), 0600U);
  const std::string runner_id = *runner_control().connection(connections).runner_id;
  auto registered = desktop_testing::stand_in().state().snapshot().runners;
  ASSERT_EQ(registered.size(), 1U);
  EXPECT_EQ(registered[0].id, runner_id);
  EXPECT_EQ(registered[0].name, "linux desktop");
  EXPECT_EQ(trelm_chat::runner::process_start_guard().recorded_user(),
            desktop_testing::demo_user_id());

  // Rendering the signed-in area again under the same token starts no further run.
  auto account_lookups = [] {
    auto requests = desktop_testing::stand_in().requests();
    return std::count_if(requests.begin(), requests.end(),
                         [](const auto& r) { return r.path == "/api/admin/account/get"; });
  };
  auto lookups = account_lookups();
  app.act([&] { session.token.set(session.token.peek()); });
  ASSERT_TRUE(test_support::settle(
      app, api::process_client())); // a new run would have asked for the account by now
  EXPECT_EQ(account_lookups(), lookups);
  EXPECT_EQ(runner_control().connection_count(), connections + 1);

  // Sign-out stops the runner and releases the guard.
  app.act([&] { session.token.set(std::nullopt); });
  EXPECT_TRUE(runner_control().wait_for_close(connections, 5s));
  EXPECT_EQ(trelm_chat::runner::process_start_guard().recorded_user(), std::nullopt);

  // The next sign-in of the same member starts the same runner again, now with its own token.
  app.act([&] { auth::store_session_token(session, desktop_testing::demo_session_token()); });
  ASSERT_TRUE(run_until(app, [&] {
    return runner_control().connection_count() > connections + 1 &&
           runner_control().connection(connections + 1).runner_id == runner_id;
  }));
  EXPECT_EQ(desktop_testing::stand_in().state().snapshot().runners.size(), 1U);

  // A new token for the same member is a new session: the old runner goes, a new one comes.
  app.act([&] { auth::store_session_token(session, desktop_testing::demo_session_token()); });
  EXPECT_TRUE(runner_control().wait_for_close(connections + 1, 5s));
  ASSERT_TRUE(run_until(app, [&] {
    return runner_control().connection_count() > connections + 2 &&
           runner_control().connection(connections + 2).runner_id == runner_id;
  }));

  app.unmount();
  EXPECT_TRUE(runner_control().wait_for_close(connections + 2, 5s));
}

} // namespace
