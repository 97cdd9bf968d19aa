#pragma once
// The searchable select's default texts, used when its owner gives none.

#include "ui/i18n/lang.hpp"

#include <string_view>

namespace ui::i18n {

struct SearchSelectTexts {
  std::string_view search_placeholder; // the input's placeholder while the list is open
  std::string_view empty_text;         // the list's text when no option matches

  bool operator==(const SearchSelectTexts&) const = default;
};

const SearchSelectTexts& search_select_texts(Lang lang);

} // namespace ui::i18n
