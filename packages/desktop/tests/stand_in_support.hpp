#pragma once
// The stand-in service for the desktop's tests: one per test program (the server functions' base
// URL can be set only once), and small helpers to run coroutines and UI loops, make folders and
// set environment variables.

#include "framework/host/headless/test_app.hpp"

#include <chrono>
#include <fake_service/runner_control.hpp>
#include <fake_service/stand_in.hpp>
#include <functional>
#include <string>
#include <test_support/files.hpp>
#include <test_support/run_task.hpp>
#include <test_support/scoped_env.hpp>

namespace desktop_testing {

fake_service::StandIn& stand_in();
fake_service::RunnerControl& runner_control();

// Back to the demo data, with no scripted answer and no recorded request.
void reset_stand_in();

// The demo account's user id and a fresh session token for it.
std::string demo_user_id();
std::string demo_session_token();

using test_support::run;

// Runs the UI loop until `done` holds or the time is up; false when the time ran out.
bool run_until(framework::headless::TestApp& app, const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(10));

using ScopedVariable = test_support::ScopedEnv;
using test_support::mode_of;
using test_support::read_file;
using test_support::TempFolder;
using test_support::write_file;

} // namespace desktop_testing
