// The yardstick of the start-up bench: the program's own window and web view (the same host
// class, settings and app scheme, 1180 x 820), showing a bare page instead of the app: a dark
// canvas with one mint button in the default font where the sign-in button stands. What the
// program takes beyond this is its own start-up.
//
//   startup_bare_window   (its page, startup_bare/index.html, is served from assets/ beside it)

#include "framework/host/webkit/webkit_window.hpp"

#include <cstdio>
#include <gtk/gtk.h>

int main() {
  if (gtk_init_check(nullptr, nullptr) == FALSE) {
    std::fprintf(stderr, "no display\n");
    return 2;
  }
  framework::host::webkit::HostOptions options;
  options.window.title = "Trelm Chat";
  options.window.width = 1180;
  options.window.height = 820;
  options.window.min_width = 960;
  options.window.min_height = 640;
  auto window = framework::host::webkit::WebKitWindow::create(options);
  if (!window) {
    std::fprintf(stderr, "%s\n", window.error().c_str());
    return 2;
  }
  (*window)->set_close_handler([] { gtk_main_quit(); });
  (*window)->show();
  gtk_main();
  return 0;
}
