#pragma once
// The threads that run the tools' file work (glob searches, listings, reads, writes, path
// resolution). They run at a lower priority than the rest of the program: work that a service can
// ask for by the minute (sixteen searches that each use their whole budget) then never makes the
// window wait for a processor, while it still gets every processor the window leaves idle.

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <cstddef>
#include <thread>
#include <vector>

namespace trelm_chat_runner {

// How much nicer the pool's threads are than the thread that makes them: a tenth or so of a
// processor's time against a thread of the window when both want one.
inline constexpr int kToolPoolNiceness = 10;
// The name of the pool's threads, as the system shows it.
inline constexpr const char* kToolPoolThreadName = "trelm-tools";

class ToolPool {
public:
  // Throws when a thread cannot be made (what was started is stopped again).
  explicit ToolPool(std::size_t threads);
  ~ToolPool() { stop(); }
  ToolPool(const ToolPool&) = delete;
  ToolPool& operator=(const ToolPool&) = delete;

  boost::asio::io_context::executor_type executor() { return io_.get_executor(); }

  // Work under way finishes, work queued never runs; waits for the threads. Once is enough.
  void stop();

private:
  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_{
      io_.get_executor()};
  std::vector<std::thread> threads_;
};

} // namespace trelm_chat_runner
