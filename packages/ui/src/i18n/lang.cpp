/*
 * Maps each language to its code and back through a single table indexed by the language's
 * position.
 */
#include "ui/i18n/lang.hpp"

namespace ui::i18n {

namespace {

constexpr std::array<std::string_view, Lang::count> codes = {"en", "fr", "de", "es",
                                                             "it", "pl", "nl"};

} // namespace

std::optional<Lang> Lang::from_code(std::string_view code) {
  // Linear, case-sensitive search over the seven codes, so "EN" or "" gives nullopt.
  for (const Lang lang : all_langs) {
    if (codes[lang.index()] == code)
      return lang;
  }
  return std::nullopt;
}

std::string_view Lang::code() const {
  return codes[index()];
}

} // namespace ui::i18n
