#include "ui/document_head.hpp"

#include "framework/head/head.hpp"
#include "framework/reactive/hooks.hpp"

namespace ui::document_head {

framework::Node FrozenInlineScript::render() const {
  // A script runs once, when its element enters the document: a new text would not run anyway.
  const std::string& kept = framework::use_hook([this] { return script; });
  return framework::head::script(kept);
}

framework::Node SessionRestoreScript::render() const {
  return FrozenInlineScript{std::string(kSessionRestoreScript)};
}

} // namespace ui::document_head
