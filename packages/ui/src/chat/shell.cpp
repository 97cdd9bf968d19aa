#include "ui/chat/shell.hpp"

namespace ui::chat::shell {

framework::Node ChatShell::render() const {
  return framework::Node();
}

} // namespace ui::chat::shell
