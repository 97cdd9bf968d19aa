/*
 * Runs the window's whole life. It initialises GTK, creates the window, lets mount attach to it,
 * shows it, then blocks in gtk_main until closing the window quits the loop. The mounted state is
 * dropped after the loop ends and before 0 is returned.
 */
#include "framework/host/webkit/launcher.hpp"

#include "base/log.hpp"

#include <gtk/gtk.h>

namespace framework::host::webkit {
namespace {

constexpr std::string_view kLogTarget = "trelm_chat::host";

} // namespace

int launch(HostOptions options, const MountOnWindow& mount) {
  // GTK gets no command-line arguments: the program takes none.
  if (gtk_init_check(nullptr, nullptr) == FALSE) {
    base::log::error(kLogTarget, "no display to open the window on");
    return 1;
  }
  auto window = WebKitWindow::create(std::move(options));
  if (!window) {
    base::log::error(kLogTarget, "window not created", {{"error", window.error()}});
    return 1;
  }
  (*window)->set_close_handler([] { gtk_main_quit(); });
  std::shared_ptr<void> mounted = mount(**window);
  (*window)->show();
  gtk_main();
  mounted.reset();
  return 0;
}

} // namespace framework::host::webkit
