#include "base/system_browser.hpp"

#include <glib.h>
#include <vector>

namespace base {

bool open_in_system_browser(const std::string& url) {
  if (url.empty() || url.front() == '-') {
    return false;
  }
  std::vector<char*> argv{const_cast<char*>("xdg-open"), const_cast<char*>(url.c_str()), nullptr};
  // Without G_SPAWN_DO_NOT_REAP_CHILD GLib reaps the opener itself: nothing waits for it here.
  GError* error = nullptr;
  const gboolean started =
      g_spawn_async(nullptr, argv.data(), nullptr,
                    static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDIN_FROM_DEV_NULL),
                    nullptr, nullptr, nullptr, &error);
  g_clear_error(&error);
  return started != FALSE;
}

} // namespace base
