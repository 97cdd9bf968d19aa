#include "account_test_support.hpp"

#include "api/server_functions.hpp"

namespace account_test {

void reset() {
  stand_in().reset();
  api::clear_cookies();
}

std::string session_of(const std::string& email) {
  return stand_in().state().open_session(email).value();
}

std::vector<std::string> api_requests() {
  std::vector<std::string> seen;
  for (const auto& request : stand_in().requests()) {
    if (request.path.starts_with("/api/")) {
      seen.push_back(request.path + " " + request.body);
    }
  }
  return seen;
}

} // namespace account_test
