#include "ui/console/auth_login.hpp"

#include "framework/dom/node.hpp"

namespace ui::console::auth {

framework::Node Login::render() const {
  return framework::html::section().cls("auth");
}

} // namespace ui::console::auth
