#include "framework/host/webkit/launcher.hpp"

#include "base/log.hpp"

#include <gtk/gtk.h>

namespace framework::host::webkit {

int launch(HostOptions options, const std::function<void(WebKitWindow&)>& start) {
  // GTK gets no command-line arguments: the program takes none.
  if (gtk_init_check(nullptr, nullptr) == FALSE) {
    base::log::error("trelm_chat::host", "no display to open the window on");
    return 1;
  }
  auto window = WebKitWindow::create(std::move(options));
  if (!window) {
    base::log::error("trelm_chat::host", "window not created", {{"error", window.error()}});
    return 1;
  }
  (*window)->set_close_handler([] { gtk_main_quit(); });
  start(**window);
  (*window)->show();
  gtk_main();
  return 0;
}

} // namespace framework::host::webkit
