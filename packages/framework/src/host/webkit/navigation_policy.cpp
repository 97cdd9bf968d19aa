/*
 * Chooses what happens to each navigation. User link clicks go to the system browser if they are
 * http(s) with a host, or mailto; otherwise they go nowhere. Any other navigation loads only when
 * it targets the app page, is not a new window and the page has not been let in before.
 */
#include "framework/host/webkit/navigation_policy.hpp"

#include "framework/host/webkit/app_scheme.hpp"

#include <algorithm>
#include <array>
#include <boost/url/parse.hpp>
#include <cctype>

namespace framework::host::webkit {

bool opens_in_system_browser(std::string_view uri) {
  const auto parsed = boost::urls::parse_uri(uri);
  if (!parsed) {
    return false;
  }
  std::string scheme(parsed->scheme());
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const bool web = scheme == "http" || scheme == "https";
  // A web link without a host has nowhere to go.
  return (web && !parsed->encoded_host().empty()) || scheme == "mailto";
}

NavigationDecision decide_navigation(const NavigationRequest& request) {
  if (request.link_activation) {
    return opens_in_system_browser(request.uri) ? NavigationDecision::OpenExternally
                                                : NavigationDecision::Ignore;
  }
  // Because of app_page_loaded, the app page loads only once; a later navigation to it, even from
  // the page itself, is ignored.
  if (!request.new_window && !request.app_page_loaded && is_app_page(request.uri)) {
    return NavigationDecision::Load;
  }
  return NavigationDecision::Ignore;
}

} // namespace framework::host::webkit
