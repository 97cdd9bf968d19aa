#include "framework/host/webkit/launcher.hpp"
#include "framework/runtime.hpp"
#include "framework/task/ui_executor.hpp"

#include <algorithm>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <thread>
#include <vector>

namespace framework::host::webkit {
namespace {

// The I/O side of the async runtime: a few threads running one io_context until the UI ends.
class IoThreads {
public:
  IoThreads() : work_(boost::asio::make_work_guard(io_)) {
    const unsigned count = std::clamp(std::thread::hardware_concurrency(), 2U, 4U);
    for (unsigned i = 0; i < count; ++i) {
      threads_.emplace_back([this] { io_.run(); });
    }
  }
  ~IoThreads() {
    work_.reset();
    io_.stop();
    for (auto& thread : threads_) {
      thread.join();
    }
  }
  IoThreads(const IoThreads&) = delete;
  IoThreads& operator=(const IoThreads&) = delete;

  boost::asio::io_context& io() { return io_; }

private:
  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  std::vector<std::thread> threads_;
};

// What the UI needs while the window is open, torn down in this order: the I/O threads stop
// first, so no completion runs while the runtime goes.
struct MountedUi {
  std::unique_ptr<Runtime> runtime;
  std::unique_ptr<IoThreads> io;

  ~MountedUi() {
    io.reset();
    runtime.reset();
  }
};

} // namespace

int launch(HostOptions options, Node root) {
  return launch(std::move(options), [&root](WebKitWindow& window) -> std::shared_ptr<void> {
    auto ui = std::make_shared<MountedUi>();
    ui->io = std::make_unique<IoThreads>();
    ui->runtime =
        std::make_unique<Runtime>(window, make_glib_ui_executor(ui->io->io()), std::move(root));
    return ui;
  });
}

} // namespace framework::host::webkit
