#include "ui/console/console_link.hpp"

#include "framework/router/router.hpp"

namespace ui::console {

framework::Node ConsoleLink::render() const {
  return framework::html::a()
      .cls(cls)
      .attr("href", href)
      .on(
          framework::EventName::Click, [href = href] { framework::use_navigator().push(href); },
          framework::PreventDefault::always())
      .child(children);
}

} // namespace ui::console
