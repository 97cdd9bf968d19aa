#include "stand_in_support.hpp"

#include "api/server_functions.hpp"

#include <fake_service/demo_data.hpp>
#include <gtest/gtest.h>
#include <test_support/stand_in_environment.hpp>

namespace desktop_testing {
namespace {

// Registering during static initialization sets the environment up before any test runs; gtest
// owns the pointer.
const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new test_support::StandInEnvironment);

} // namespace

fake_service::StandIn& stand_in() {
  return test_support::StandInEnvironment::stand_in();
}
fake_service::RunnerControl& runner_control() {
  return stand_in().runner_control();
}

void reset_stand_in() {
  stand_in().reset();
  api::clear_cookies();
}

std::string demo_user_id() {
  return stand_in().state().update([](fake_service::Data& data) {
    return data.account_by_email(fake_service::demo_email)->user_id;
  });
}

std::string demo_session_token() {
  return *stand_in().state().open_session(fake_service::demo_email);
}

bool run_until(framework::headless::TestApp& app, const std::function<bool()>& done,
               std::chrono::milliseconds limit) {
  return app.run_until(done, limit);
}

} // namespace desktop_testing
