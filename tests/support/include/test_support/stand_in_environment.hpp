#pragma once
// One demo stand-in service for a whole test program, with the server functions pointed at it:
// their base URL can be set only once per process. A program registers it once, at namespace
// scope,
//   const auto* const environment =
//       ::testing::AddGlobalTestEnvironment(new test_support::StandInEnvironment);
// and its tests reach the stand-in through StandInEnvironment::stand_in(). Needs trelm_api and
// trelm_fake_service.

#include <api/server_functions.hpp>
#include <fake_service/stand_in.hpp>
#include <gtest/gtest.h>
#include <memory>

namespace test_support {

class StandInEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    owned_ = std::make_unique<fake_service::StandIn>(fake_service::StandInOptions{.demo = true});
    ASSERT_TRUE(owned_->start());
    current_ = owned_.get();
    ASSERT_TRUE(api::set_base_url(current_->origin()));
  }
  void TearDown() override {
    current_ = nullptr;
    owned_.reset();
  }

  // The running stand-in; only while tests run.
  static fake_service::StandIn& stand_in() { return *current_; }

private:
  inline static fake_service::StandIn* current_ = nullptr;
  std::unique_ptr<fake_service::StandIn> owned_;
};

} // namespace test_support
