#pragma once
// The chat page's tests: the page harness (chat_page_harness.hpp) against one in-process stand-in
// with the demo data for the whole test program, and what the tests ask of that stand-in.

#include "chat_page_harness.hpp"

#include <fake_service/stand_in.hpp>
#include <string>
#include <vector>

namespace chat_test {

using namespace chat_harness;

fake_service::StandIn& stand_in();

// Back to the demo data, with no scripted answer, no recorded request and no cookie.
void reset();

// A fresh session token of the account with `email` (the demo account by default).
std::string session_of(const std::string& email = "demo@trelm.test");

// The server-function requests received, in order, as "path body".
std::vector<std::string> api_requests();
// The bodies of the requests to `path`, in order.
std::vector<std::string> bodies_of(const std::string& path);

} // namespace chat_test
