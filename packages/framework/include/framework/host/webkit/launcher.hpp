#pragma once
// The desktop launcher: GTK, the window, the async runtime and the main loop. Main thread only.

#include "framework/dom/node.hpp"
#include "framework/host/webkit/webkit_window.hpp"

#include <functional>
#include <memory>

namespace framework::host::webkit {

// Mounts the UI on the window; what it returns lives until the main loop has ended and goes
// before the window does.
using MountOnWindow = std::function<std::shared_ptr<void>(WebKitWindow&)>;

// Initialises GTK, builds the window, mounts the UI with `mount`, shows the window and runs the
// main loop until the window is closed. Returns the process's exit status: 1 when there is no
// display or the app page is missing, 0 once the window has closed.
int launch(HostOptions options, const MountOnWindow& mount);

// The same with the framework's runtime: I/O threads run an io_context, UI work runs on the GTK
// main loop, and `root` is mounted into the page's element "main".
int launch(HostOptions options, Node root);

} // namespace framework::host::webkit
