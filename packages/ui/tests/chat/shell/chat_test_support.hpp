#pragma once
// The chat page's tests: the page harness (chat_page_harness.hpp) against the console tests'
// in-process stand-in with the demo data (account_test_support.hpp), and what the tests ask of it.

#include "account_test_support.hpp"
#include "chat_page_harness.hpp"

#include <string>
#include <vector>

namespace chat_test {

using namespace chat_harness;
using account_test::api_requests;
using account_test::reset;
using console_test::stand_in;

// Until the calls the page made are answered and handled (test_support/settle.hpp).
using account_test::settle;
inline bool settle(ChatPage& page) {
  return account_test::settle(page.app());
}

// A fresh session token of the account with `email` (the demo account by default).
inline std::string session_of(const std::string& email = "demo@trelm.test") {
  return account_test::session_of(email);
}

// The bodies of the requests to `path`, in order.
std::vector<std::string> bodies_of(const std::string& path);

} // namespace chat_test
