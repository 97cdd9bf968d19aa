/*
 * Holds the search placeholder and the no-match text for each language, in rows ordered like Lang
 * so that the language's index selects its row.
 */
#include "ui/i18n/search_select_texts.hpp"

#include <array>

namespace ui::i18n {

namespace {

// In the order of `Lang`.
constexpr std::array<SearchSelectTexts, Lang::count> texts = {{
    {"Search…", "No matches."},
    {"Rechercher…", "Aucun résultat."},
    {"Suchen…", "Keine Treffer."},
    {"Buscar…", "Sin resultados."},
    {"Cerca…", "Nessun risultato."},
    {"Szukaj…", "Brak wyników."},
    {"Zoeken…", "Geen resultaten."},
}};

} // namespace

const SearchSelectTexts& search_select_texts(Lang lang) {
  return texts[lang.index()];
}

} // namespace ui::i18n
