// Handing a sign-in URL to the system browser.

#include "base/system_browser.hpp"
#include "ui/console/browser_auth.hpp"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace ui::console::browser_auth {

namespace {

bool starts_with_ascii_nocase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char p, char t) {
           return std::tolower(static_cast<unsigned char>(t)) == p;
         });
}

} // namespace

bool open_url_in_browser(const std::string& url) {
  // Only web pages: this also keeps out anything xdg-open would hand to another protocol handler.
  if (!starts_with_ascii_nocase(url, "http://") && !starts_with_ascii_nocase(url, "https://")) {
    return false;
  }
  return base::open_in_system_browser(url);
}

} // namespace ui::console::browser_auth
