#pragma once
// Work on the file system runs on the runtime's pool for blocking work, never on the thread of the
// task that asks for it: a path that takes long to resolve or a folder that takes long to list
// must not hold the threads that read the session's frames and send its heartbeats.

#include "budget/allocation_account.hpp"
#include "freed_memory.hpp"

#include <algorithm>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

namespace trelm_chat_runner::tools {

namespace detail {
// Wrapped in an optional: co_spawn needs a result it can default-construct.
template <class T>
boost::asio::awaitable<std::optional<T>> run_work(std::function<T()> work,
                                                  AllocationAccount* account) {
  std::optional<T> result;
  {
    const AllocationScope scope(account);
    result = work();
  }
  if (account != nullptr) {
    give_back_freed_memory(static_cast<std::size_t>(std::max<std::int64_t>(account->peak(), 0)));
  }
  co_return result;
}
} // namespace detail

// Runs `work` on `pool` and resumes the caller on its own executor; none when the work failed to
// complete (it threw). What the work allocates counts to `account`, when given (the call's), and
// once the call has held much, what its work freed is given back to the system.
// (A plain function template rather than a capturing coroutine lambda: GCC 12 mishandles the
// latter.)
template <class T>
boost::asio::awaitable<std::optional<T>> on_blocking_pool(boost::asio::any_io_executor pool,
                                                          std::function<T()> work,
                                                          AllocationAccount* account = nullptr) {
  try {
    auto body = detail::run_work<T>(std::move(work), account);
    co_return co_await boost::asio::co_spawn(std::move(pool), std::move(body),
                                             boost::asio::use_awaitable);
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

} // namespace trelm_chat_runner::tools
