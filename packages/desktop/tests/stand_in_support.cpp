#include "stand_in_support.hpp"

#include "api/server_functions.hpp"

#include <cstdlib>
#include <fake_service/demo_data.hpp>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

namespace desktop_testing {
namespace {

struct Service {
  fake_service::StandIn stand_in{fake_service::StandInOptions{.demo = true}};
};

Service* service = nullptr;

class StandInEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    owned_ = std::make_unique<Service>();
    ASSERT_TRUE(owned_->stand_in.start());
    service = owned_.get();
    ASSERT_TRUE(api::set_base_url(service->stand_in.origin()));
  }
  void TearDown() override {
    service = nullptr;
    owned_.reset();
  }

private:
  std::unique_ptr<Service> owned_;
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new StandInEnvironment);

} // namespace

fake_service::StandIn& stand_in() {
  return service->stand_in;
}
fake_service::RunnerControl& runner_control() {
  return service->stand_in.runner_control();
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
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    app.run_for(std::chrono::milliseconds(20));
  }
  return true;
}

ScopedVariable::ScopedVariable(const char* name, const std::string& value) : name_(name) {
  if (const char* old = std::getenv(name)) {
    old_ = old;
  }
  ::setenv(name, value.c_str(), 1);
}

ScopedVariable::~ScopedVariable() {
  if (old_) {
    ::setenv(name_, old_->c_str(), 1);
  } else {
    ::unsetenv(name_);
  }
}

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "trelm-desktop-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

void write_file(const std::filesystem::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

unsigned mode_of(const std::filesystem::path& path) {
  struct stat status {};
  ::stat(path.c_str(), &status);
  return status.st_mode & 07777U;
}

} // namespace desktop_testing
