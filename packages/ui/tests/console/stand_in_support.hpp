#pragma once
// Shared by the console test programs that talk to the service: one stand-in with the demo data
// for the whole program (the server functions' base URL can be set only once), started before the
// first test, and a way to run the UI loop until a condition holds.

#include "api/server_functions.hpp"
#include "framework/host/headless/test_app.hpp"

#include <chrono>
#include <fake_service/stand_in.hpp>
#include <functional>
#include <test_support/waits.hpp>

namespace console_test {

using namespace std::chrono_literals;

// The program's stand-in with the demo data.
fake_service::StandIn& stand_in();

// Runs the UI loop until `done` holds or `limit` passes; returns whether it held.
bool run_until(framework::headless::TestApp& app, const std::function<bool()>& done,
               std::chrono::milliseconds limit = 5000ms);

// Runs the UI loop until the calls the page made are answered and handled (test_support/waits.hpp).
inline bool settle(framework::headless::TestApp& app) {
  return test_support::settle(app, api::process_client());
}

} // namespace console_test
