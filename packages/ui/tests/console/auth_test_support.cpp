#include "auth_test_support.hpp"

#include "api/server_functions.hpp"

#include <gtest/gtest.h>
#include <thread>

namespace auth_test {

namespace {

fake_service::StandIn* the_stand_in = nullptr;

class StandInEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    owned_ = std::make_unique<fake_service::StandIn>(fake_service::StandInOptions{.demo = true});
    ASSERT_TRUE(owned_->start());
    the_stand_in = owned_.get();
    ASSERT_TRUE(api::set_base_url(the_stand_in->origin()));
  }
  void TearDown() override {
    the_stand_in = nullptr;
    owned_.reset();
  }

private:
  std::unique_ptr<fake_service::StandIn> owned_;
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
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

std::size_t requests_to(const std::string& path) {
  std::size_t count = 0;
  for (const auto& request : stand_in().requests()) {
    if (request.path == path)
      ++count;
  }
  return count;
}

framework::Node SignedInPage::render() const {
  auto session = ui::console::auth::use_session();
  framework::use_hook([&] {
    probe->session = session;
    ++probe->mounts;
    return 0;
  });
  return framework::html::p().cls("signed-in").text("signed in");
}

} // namespace auth_test
