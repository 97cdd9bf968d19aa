/*
 * Renders a link that handles its own clicks: an href that maps to a console path opens the web
 * console in the system browser, and any other href is pushed to the router; the browser's own
 * navigation is always prevented, and on_follow runs after either case.
 */
#include "ui/console/console_link.hpp"

#include "framework/router/router.hpp"
#include "ui/console/web_console.hpp"

namespace ui::console {

framework::Node ConsoleLink::render() const {
  return framework::html::a()
      .cls(cls)
      .attr("href", href)
      .on(
          framework::EventName::Click,
          [href = href, on_follow = on_follow] {
            if (auto path = console_path_of(href)) {
              open_web_console(*path, current_system_browser());
            } else {
              framework::use_navigator().push(href);
            }
            on_follow();
          },
          framework::PreventDefault::always())
      .child(children);
}

} // namespace ui::console
