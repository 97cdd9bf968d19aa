/*
 * Wraps page script text as head script nodes; the session-restore script is one such node built
 * from a fixed script.
 */
#include "ui/document_head.hpp"

#include "framework/head/head.hpp"

#include <string>

namespace ui::document_head {

framework::Node HeadScript::render() const {
  return framework::head::script(std::string(text));
}

framework::Node head_script(const PageScript& script) {
  return HeadScript{script.text};
}

framework::Node SessionRestoreScript::render() const {
  return head_script(kSessionRestoreScript);
}

} // namespace ui::document_head
