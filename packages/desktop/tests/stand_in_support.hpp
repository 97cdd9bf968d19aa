#pragma once
// The stand-in service for the desktop's tests: one per test program (the server functions' base
// URL can be set only once), and small helpers to run coroutines and make folders.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <exception>
#include <fake_service/runner_control.hpp>
#include <fake_service/stand_in.hpp>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace desktop_testing {

fake_service::StandIn& stand_in();
fake_service::RunnerControl& runner_control();

// Back to the demo data, with no scripted answer and no recorded request.
void reset_stand_in();

// The demo account's user id and a fresh session token for it.
std::string demo_user_id();
std::string demo_session_token();

// Runs `task` on a fresh io_context on this thread and returns what it returns.
template <class T> T run(boost::asio::awaitable<T> task) {
  boost::asio::io_context context;
  std::optional<T> result;
  std::exception_ptr failure;
  boost::asio::co_spawn(
      context, [&]() -> boost::asio::awaitable<void> { result.emplace(co_await std::move(task)); },
      [&](std::exception_ptr error) { failure = std::move(error); });
  context.run();
  if (failure) {
    std::rethrow_exception(failure);
  }
  return std::move(*result);
}

inline void run(boost::asio::awaitable<void> task) {
  boost::asio::io_context context;
  std::exception_ptr failure;
  boost::asio::co_spawn(context, std::move(task),
                        [&](std::exception_ptr error) { failure = std::move(error); });
  context.run();
  if (failure) {
    std::rethrow_exception(failure);
  }
}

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
