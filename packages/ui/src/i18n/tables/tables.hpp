#pragma once
// The instances of the text tables, one of each kind per language; each is defined in the file of
// its language.

#include "ui/i18n/chat_texts.hpp"
#include "ui/i18n/console_texts.hpp"

#include <cstddef>

namespace ui::i18n::detail {

extern const ChatTexts chat_texts_en;
extern const ConsoleTexts console_texts_en;
extern const ChatTexts chat_texts_fr;
extern const ConsoleTexts console_texts_fr;
extern const ChatTexts chat_texts_de;
extern const ConsoleTexts console_texts_de;
extern const ChatTexts chat_texts_es;
extern const ConsoleTexts console_texts_es;
extern const ChatTexts chat_texts_it;
extern const ConsoleTexts console_texts_it;
extern const ChatTexts chat_texts_pl;
extern const ConsoleTexts console_texts_pl;
extern const ChatTexts chat_texts_nl;
extern const ConsoleTexts console_texts_nl;

template <class T, std::size_t N> constexpr bool all_distinct(const std::array<T, N>& items) {
  for (std::size_t i = 0; i < N; ++i) {
    for (std::size_t j = i + 1; j < N; ++j) {
      if (items[i] == items[j])
        return false;
    }
  }
  return true;
}

} // namespace ui::i18n::detail
