#include "ui/console/browser_auth.hpp"

namespace ui::console::browser_auth {

boost::asio::awaitable<base::Result<std::string, std::string>>
sign_in_with_browser(std::string origin, BrowserSignInOptions options) {
  static_cast<void>(origin);
  static_cast<void>(options);
  co_return base::Err(std::string("browser sign-in did not complete"));
}

} // namespace ui::console::browser_auth
