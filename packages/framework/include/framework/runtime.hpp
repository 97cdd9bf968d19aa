#pragma once
// Mounting a root component into a host. One `Runtime` is one running UI: it owns every mounted
// component, signal, effect and task, and tears them all down when destroyed.
//
//   boost::asio::io_context io;                       // run by I/O threads
//   framework::Runtime ui(host, framework::make_glib_ui_executor(io), App{});
//   gtk_main();                                        // or any loop that runs GLib's default
//   context
//
// Construct, use and destroy it on the UI thread only. The host must outlive it.

#include "framework/dom/node.hpp"
#include "framework/host/host.hpp"
#include "framework/task/ui_executor.hpp"

#include <memory>

namespace framework {

namespace detail {
class RuntimeCore;
}

class Runtime {
public:
  // Mounts `root` into the page's element with the id "main". The first render runs on the UI
  // loop, not inside this call.
  Runtime(Host& host, UiExecutor executor, Node root);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  const UiExecutor& executor() const;

  // For the headless host and tests.
  detail::RuntimeCore& core() { return *core_; }

private:
  std::unique_ptr<detail::RuntimeCore> core_;
};

} // namespace framework
