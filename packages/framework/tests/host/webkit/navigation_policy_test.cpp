#include "framework/host/webkit/navigation_policy.hpp"

#include <gtest/gtest.h>

namespace {

namespace webkit = framework::host::webkit;
using Decision = webkit::NavigationDecision;

TEST(NavigationPolicy, TheViewNeverLeavesTheAppPage) {
  struct Case {
    webkit::NavigationRequest request;
    Decision expected;
  };
  const Case cases[] = {
      // The host's own load of the page, once: a reload would lose the mounted UI.
      {{"trelm://app/index.html", false, false}, Decision::Load},
      {{"trelm://app/index.html#x", false, false}, Decision::Load},
      {{"trelm://app/index.html", false, false, true}, Decision::Ignore},
      // Links the member activates go to the system browser when they lead to the web or to mail.
      {{"https://example.org/docs?q=1", true, false}, Decision::OpenExternally},
      {{"HTTP://example.org", true, false}, Decision::OpenExternally},
      {{"mailto:someone@example.org", true, false}, Decision::OpenExternally},
      {{"https://example.org/", true, true}, Decision::OpenExternally}, // target=_blank
      // Everything else stays where it is.
      {{"https://example.org/", false, false}, Decision::Ignore}, // script-driven
      {{"https://example.org/", false, true}, Decision::Ignore},  // window.open
      {{"trelm://app/index.html", false, true}, Decision::Ignore},
      {{"trelm://app/index.html", true, false}, Decision::Ignore},
      {{"trelm://app/other.html", false, false}, Decision::Ignore},
      {{"file:///etc/passwd", true, false}, Decision::Ignore},
      {{"javascript:alert(1)", true, false}, Decision::Ignore},
      {{"data:text/html,hi", true, false}, Decision::Ignore},
      {{"ms-settings:privacy", true, false}, Decision::Ignore},
      {{"https:///nohost", true, false}, Decision::Ignore},
      {{"about:blank", false, false}, Decision::Ignore},
      {{"", true, false}, Decision::Ignore},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request.uri + (c.request.link_activation ? " link" : "") +
                 (c.request.new_window ? " new-window" : ""));
    EXPECT_EQ(webkit::decide_navigation(c.request), c.expected);
  }
}

} // namespace
