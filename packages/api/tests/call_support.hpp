#pragma once
// Runs server-function coroutines to completion in tests.

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <exception>
#include <optional>
#include <utility>

namespace api::testing {

// Runs `task` on a fresh io_context on this thread and returns what it returns; rethrows what it
// throws.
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

} // namespace api::testing
