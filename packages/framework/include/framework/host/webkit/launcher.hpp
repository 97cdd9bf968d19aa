#pragma once
// The desktop launcher: GTK, the window and its main loop. Main thread only.

#include "framework/host/webkit/webkit_window.hpp"

#include <functional>

namespace framework::host::webkit {

// Initialises GTK, builds the window, hands it to `start` (which mounts the UI on it), shows it
// and runs the main loop until the window is closed. Returns the process's exit status: 1 when
// there is no display or the app page is missing, 0 once the window has closed.
int launch(HostOptions options, const std::function<void(WebKitWindow&)>& start);

} // namespace framework::host::webkit
