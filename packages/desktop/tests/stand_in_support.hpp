#pragma once
// The stand-in service for the desktop's tests: one per test program (the server functions' base
// URL can be set only once), and small helpers to run coroutines and UI loops, make folders and
// set environment variables.

#include "framework/host/headless/test_app.hpp"

#include <chrono>
#include <fake_service/runner_control.hpp>
#include <fake_service/stand_in.hpp>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <test_support/run_task.hpp>

namespace desktop_testing {

fake_service::StandIn& stand_in();
fake_service::RunnerControl& runner_control();

// Back to the demo data, with no scripted answer and no recorded request.
void reset_stand_in();

// The demo account's user id and a fresh session token for it.
std::string demo_user_id();
std::string demo_session_token();

using test_support::run;

// Runs the UI loop until `done` holds or the time is up; false when the time ran out.
bool run_until(framework::headless::TestApp& app, const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(10));

// Sets an environment variable for its lifetime, then puts back the earlier value (or unsets it).
class ScopedVariable {
public:
  ScopedVariable(const char* name, const std::string& value);
  ~ScopedVariable();
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
  const char* name_;
  std::optional<std::string> old_;
};

// A fresh folder under the system's temporary folder, removed afterwards.
class TempFolder {
public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

private:
  std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view content);
// The permission bits of a file or folder.
unsigned mode_of(const std::filesystem::path& path);

} // namespace desktop_testing
