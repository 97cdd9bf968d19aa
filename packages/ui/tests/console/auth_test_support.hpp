#pragma once
// Shared by the sign-in tests: one stand-in service for the whole program (the server functions'
// base URL can be set only once), a guard around a page that counts its mounts, and a way to run
// the UI loop until a condition holds.

#include "framework/host/headless/test_app.hpp"
#include "framework/reactive/hooks.hpp"
#include "ui/console/session.hpp"

#include <chrono>
#include <fake_service/stand_in.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace auth_test {

using namespace std::chrono_literals;

// The program's stand-in, started before the first test.
fake_service::StandIn& stand_in();

// Runs the UI loop until `done` holds or `limit` passes; returns whether it held.
bool run_until(framework::headless::TestApp& app, const std::function<bool()>& done,
               std::chrono::milliseconds limit = 5000ms);

// The requests the stand-in received for `path`.
std::size_t requests_to(const std::string& path);

// What a test sees of the signed-in area: the session it found and how often it was mounted.
struct Probe {
  std::optional<ui::console::auth::Session> session;
  int mounts = 0;
};

// Stands for the routed page below the guard: shows "signed in", records the session and counts
// its mounts.
struct SignedInPage {
  std::shared_ptr<Probe> probe;

  bool operator==(const SignedInPage&) const = default;
  framework::Node render() const;
};

} // namespace auth_test
