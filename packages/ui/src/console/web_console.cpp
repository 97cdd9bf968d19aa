#include "ui/console/web_console.hpp"

#include "api/server_functions.hpp"
#include "base/log.hpp"
#include "base/system_browser.hpp"
#include "framework/reactive/hooks.hpp"

namespace ui::console {
namespace {

constexpr std::string_view kLogTarget = "trelm_chat";

} // namespace

SystemBrowser system_browser() {
  return SystemBrowser{
      // The opener's later verdict is not awaited: only a browser that cannot be started is told.
      .open = [](const std::string& url) { return base::open_in_system_browser(url).ok(); }};
}

SystemBrowser current_system_browser() {
  return framework::try_use_context<SystemBrowser>().value_or(system_browser());
}

void open_web_console(std::string_view path, const SystemBrowser& browser) {
  const api::ServiceClient* client = api::process_client();
  if (client == nullptr) {
    base::log::warn(kLogTarget, "failed to open the web console in the system browser",
                    {{"error", "no service origin is set"}, {"url", path}});
    return;
  }
  std::string url = client->base_url() + std::string(path);
  if (!browser.open || !browser.open(url)) {
    base::log::warn(kLogTarget, "failed to open the web console in the system browser",
                    {{"error", "the system browser could not be started"}, {"url", url}});
  }
}

} // namespace ui::console
