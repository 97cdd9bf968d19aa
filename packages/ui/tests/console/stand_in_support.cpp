/*
 * Registers one global environment holding the demo-data service, and forwards loop runs to
 * TestApp.
 */
#include "stand_in_support.hpp"

#include <gtest/gtest.h>
#include <test_support/stand_in_environment.hpp>

namespace console_test {

namespace {

// Namespace-scope initialisation registers this before any test runs; gtest takes ownership of the
// pointer.
const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new test_support::StandInEnvironment);

} // namespace

fake_service::StandIn& stand_in() {
  return test_support::StandInEnvironment::stand_in();
}

bool run_until(framework::headless::TestApp& app, const std::function<bool()>& done,
               std::chrono::milliseconds limit) {
  return app.run_until(done, limit);
}

} // namespace console_test
