#include "chat_test_support.hpp"

#include "api/server_functions.hpp"

#include <gtest/gtest.h>
#include <test_support/stand_in_environment.hpp>

namespace chat_test {
namespace {

const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new test_support::StandInEnvironment);

} // namespace

fake_service::StandIn& stand_in() {
  return test_support::StandInEnvironment::stand_in();
}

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

std::vector<std::string> bodies_of(const std::string& path) {
  std::vector<std::string> bodies;
  for (const auto& request : stand_in().requests()) {
    if (request.path == path) {
      bodies.push_back(request.body);
    }
  }
  return bodies;
}

} // namespace chat_test
