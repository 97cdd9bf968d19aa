/*
 * Turns a stored conversation title into the text shown for it. The result is the trimmed title,
 * or a fixed fallback when the title is empty, contains a guillemet, or contains a word shaped
 * like an unfilled template placeholder.
 */
#include "ui/chat/shell/display_title.hpp"

#include "base/text.hpp"

#include <algorithm>

namespace ui::chat::shell {
namespace {

constexpr std::string_view kFallback = "New chat";

bool is_word_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Capitals or underscores, an underscore, then digits: what an unfilled template leaves behind.
bool is_placeholder_word(std::string_view word) {
  // Splits at the last underscore. FOO_BAR_12 splits into FOO_BAR and 12 and counts. _12, FOO_ and
  // FOO12 are all rejected by the checks below.
  std::size_t last = word.rfind('_');
  if (last == std::string_view::npos || last == 0 || last + 1 == word.size()) {
    return false;
  }
  std::string_view head = word.substr(0, last);
  std::string_view digits = word.substr(last + 1);
  return std::ranges::all_of(head, [](char c) { return (c >= 'A' && c <= 'Z') || c == '_'; }) &&
         std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; });
}

// Tests each maximal run of ASCII letters, digits and underscores. In "see ITEM_3." the word
// ITEM_3 matches, while any non-ASCII byte ends a word.
bool has_placeholder_word(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (!is_word_char(text[i])) {
      ++i;
      continue;
    }
    std::size_t start = i;
    while (i < text.size() && is_word_char(text[i])) {
      ++i;
    }
    if (is_placeholder_word(text.substr(start, i - start))) {
      return true;
    }
  }
  return false;
}

} // namespace

std::string conversation_display_title(std::string_view title) {
  std::string_view trimmed = base::text::trim(title);
  // A « or » anywhere in the title also gives the fallback.
  if (trimmed.empty() || trimmed.find("\u00AB") != std::string_view::npos ||
      trimmed.find("\u00BB") != std::string_view::npos || has_placeholder_word(trimmed)) {
    return std::string(kFallback);
  }
  return std::string(trimmed);
}

} // namespace ui::chat::shell
