/*
 * Opens console pages in the system browser. The opener comes from context when one is provided,
 * otherwise the real system opener is used. open_web_console prefixes the path with the process
 * client's base URL. console_path_of turns an in-app path that the app's routes do not match into
 * an encoded console path.
 */
#include "ui/console/web_console.hpp"

#include "api/server_functions.hpp"
#include "base/log.hpp"
#include "base/system_browser.hpp"
#include "base/url_encoding.hpp"
#include "framework/reactive/hooks.hpp"
#include "ui/routes.hpp"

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
  // An empty opener counts as a failure. Both failures here are only logged and never reported to
  // the caller.
  if (!browser.open || !browser.open(url)) {
    base::log::warn(kLogTarget, "failed to open the web console in the system browser",
                    {{"error", "the system browser could not be started"}, {"url", url}});
  }
}

// Each segment is encoded separately and joined with "/". No segments give "/", and ["x", "y"]
// gives "/x/y".
std::string hand_off_path(const std::vector<std::string>& segments) {
  std::string path = "/";
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) {
      path += '/';
    }
    path += base::url::encode_path_segment(segments[i]);
  }
  return path;
}

std::optional<std::string> console_path_of(std::string_view in_app_path) {
  auto route = parse_route(in_app_path);
  if (!route) {
    return std::nullopt;
  }
  // Only unmatched routes are handed off; a path the app routes itself, or one that fails to
  // parse, yields nullopt.
  const auto* elsewhere = std::get_if<Route::NotFound>(&route->value);
  if (elsewhere == nullptr) {
    return std::nullopt;
  }
  return hand_off_path(elsewhere->segments);
}

} // namespace ui::console
