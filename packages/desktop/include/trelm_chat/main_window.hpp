#pragma once
// The main window's settings and the launcher configuration built from them at start-up.

#include "framework/host/webkit/webkit_window.hpp"

namespace trelm_chat {

// The title, the size, the minimum size and the drawn icon (none when it cannot be made).
framework::host::webkit::WindowSettings main_window_settings();

// The launcher's defaults with the main window's settings; the page's inline session-restore
// script is trusted by the page's Content-Security-Policy.
framework::host::webkit::HostOptions launcher_options();

} // namespace trelm_chat
