/*
 * Joins a draft given back with text typed later, separated by a blank line, unless the later text
 * is blank.
 */
#include "ui/chat/conversation/draft_text.hpp"

#include "base/text.hpp"

namespace ui::chat::conversation {

std::string joined_draft(std::string given_back, std::string_view later) {
  if (base::text::trim(later).empty()) {
    return given_back;
  }
  given_back += "\n\n";
  given_back += later;
  return given_back;
}

} // namespace ui::chat::conversation
