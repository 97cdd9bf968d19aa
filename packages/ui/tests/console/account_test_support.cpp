#include "account_test_support.hpp"

#include "api/server_functions.hpp"

#include <gtest/gtest.h>
#include <memory>

namespace account_test {

namespace {

std::unique_ptr<fake_service::StandIn> the_stand_in;

class StandInEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    the_stand_in =
        std::make_unique<fake_service::StandIn>(fake_service::StandInOptions{.demo = true});
    ASSERT_TRUE(the_stand_in->start());
    ASSERT_TRUE(api::set_base_url(the_stand_in->origin()));
  }
  void TearDown() override { the_stand_in.reset(); }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new StandInEnvironment);

} // namespace

fake_service::StandIn& stand_in() {
  return *the_stand_in;
}

void reset() {
  the_stand_in->reset();
  api::clear_cookies();
}

std::string session_of(const std::string& email) {
  return the_stand_in->state().open_session(email).value();
}

bool run_until(framework::headless::TestApp& app, const std::function<bool()>& done,
               std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  app.run_until_idle();
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    app.run_for(5ms);
  }
  return true;
}

void pass_time(framework::headless::TestApp& app, std::chrono::milliseconds duration) {
  const auto deadline = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < deadline) {
    app.run_for(5ms);
  }
}

std::vector<std::string> api_requests() {
  std::vector<std::string> seen;
  for (const auto& request : the_stand_in->requests()) {
    if (request.path.starts_with("/api/")) {
      seen.push_back(request.path + " " + request.body);
    }
  }
  return seen;
}

} // namespace account_test
