#pragma once
// Shared by the tests of the signed-in data: one stand-in service for the whole program (the
// server functions' base URL can be set only once), a way to run the UI loop until a condition
// holds, and the requests the stand-in received.

#include "framework/host/headless/test_app.hpp"

#include <chrono>
#include <fake_service/stand_in.hpp>
#include <functional>
#include <string>
#include <vector>

namespace account_test {

using namespace std::chrono_literals;

// The program's stand-in with the demo data, started before the first test.
fake_service::StandIn& stand_in();

// Back to the demo data with no scripted answer, no recorded request and no cookie.
void reset();

// A fresh session token of the account with `email`.
std::string session_of(const std::string& email);

// Runs the UI loop until `done` holds or `limit` passes; returns whether it held.
bool run_until(framework::headless::TestApp& app, const std::function<bool()>& done,
               std::chrono::milliseconds limit = 5000ms);

// Runs the UI loop for `duration` of real time, even while it has no work of its own (answers
// from the server functions' client arrive from another thread).
void pass_time(framework::headless::TestApp& app, std::chrono::milliseconds duration);

// The server-function requests the stand-in received, in order: "path body".
std::vector<std::string> api_requests();

} // namespace account_test
