// The program's entry: logging, the service's base URL, the main window and the launch.

#include "api/server_functions.hpp"
#include "base/log.hpp"
#include "framework/host/webkit/launcher.hpp"
#include "trelm_chat/main_window.hpp"
#include "trelm_chat/pages.hpp"

#include <glib.h>

int main() {
  // The window system knows the program by its application id (the window's class, the Wayland
  // app id): desktops match it to the installed desktop entry of that name and show its icon.
  g_set_prgname(TRELM_APP_ID);

  // A logger installed before this one keeps the events; start-up goes on either way.
  static_cast<void>(base::log::install(base::log::colour_wanted_from_environment()));

  // The compiled-in origin is the base URL of every server call, fixed before anything can call.
  static_cast<void>(api::set_base_url(TRELM_SERVICE_ORIGIN));

  return framework::host::webkit::launch(trelm_chat::launcher_options(), trelm_chat::App{});
}
