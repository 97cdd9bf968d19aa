#pragma once
// Shared by the tests of the signed-in data: the program's stand-in service (stand_in_support.hpp),
// resetting it between tests and the requests the stand-in received.

#include "stand_in_support.hpp"

#include <chrono>
#include <string>
#include <vector>

namespace account_test {

using namespace std::chrono_literals;
using console_test::run_until;
using console_test::settle;
using console_test::stand_in;

// Back to the demo data with no scripted answer, no recorded request and no cookie.
void reset();

// A fresh session token of the account with `email`.
std::string session_of(const std::string& email);

// The server-function requests the stand-in received, in order: "path body".
std::vector<std::string> api_requests();

} // namespace account_test
