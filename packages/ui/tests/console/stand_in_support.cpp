#include "stand_in_support.hpp"

#include "api/server_functions.hpp"

#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace console_test {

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

bool run_until(framework::headless::TestApp& app, const std::function<bool()>& done,
               std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  app.run_until_idle();
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    app.run_for(5ms);
    // run_for returns at once when the loop has nothing pending: do not spin on the answer of the
    // stand-in's thread.
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

} // namespace console_test
