// Handing a URL to the system browser. A port to another platform replaces this file.

#include "ui/console/browser_auth.hpp"

#include <glib.h>
#include <string_view>
#include <vector>

namespace ui::console::browser_auth {

namespace {

bool starts_with_ascii_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) {
    return false;
  }
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (g_ascii_tolower(text[i]) != prefix[i]) {
      return false;
    }
  }
  return true;
}

} // namespace

bool open_url_in_browser(const std::string& url) {
  // Only web pages: this also keeps out anything xdg-open would read as an option or hand to
  // another protocol handler.
  if (!starts_with_ascii_nocase(url, "http://") && !starts_with_ascii_nocase(url, "https://")) {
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

} // namespace ui::console::browser_auth
