#include "tool_pool.hpp"

#include <algorithm>
#include <cerrno>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace trelm_chat_runner {
namespace {

// The nice value of the calling thread (Linux keeps one per thread).
int this_threads_nice() {
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
  return errno == 0 ? nice : 0;
}

// A thread that cannot lower its priority runs at the one it has.
void lower_this_threads_priority(int nice) {
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), nice);
}

} // namespace

ToolPool::ToolPool(std::size_t threads) {
  const int nice = std::min(this_threads_nice() + kToolPoolNiceness, 19);
  try {
    for (std::size_t i = 0; i < threads; ++i) {
      threads_.emplace_back([this, nice] {
        pthread_setname_np(pthread_self(), kToolPoolThreadName);
        lower_this_threads_priority(nice);
        io_.run();
      });
    }
  } catch (...) {
    stop();
    throw;
  }
}

void ToolPool::stop() {
  work_.reset();
  io_.stop();
  for (auto& thread : threads_) {
    thread.join();
  }
  threads_.clear();
}

} // namespace trelm_chat_runner
