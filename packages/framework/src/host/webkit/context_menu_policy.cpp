/*
 * Decides which of a context menu's entries survive. Copy is kept when there is a field or a
 * selection, editing and spelling entries only in a field, and nothing else. kept_menu_positions
 * applies this to a whole menu and keeps separators only between kept entries; menu_entry_name
 * gives the names used for logging.
 */
#include "framework/host/webkit/context_menu_policy.hpp"

namespace framework::host::webkit {

bool keeps_menu_entry(MenuEntry entry, MenuContext context) {
  switch (entry) {
  case MenuEntry::Copy:
    return context.editable || context.selection;
  case MenuEntry::Cut:
  case MenuEntry::Paste:
  case MenuEntry::PasteAsPlainText:
  case MenuEntry::Delete:
  case MenuEntry::SelectAll:
  case MenuEntry::SpellingGuess:
  case MenuEntry::NoGuessesFound:
  case MenuEntry::IgnoreSpelling:
  case MenuEntry::LearnSpelling:
  case MenuEntry::InputMethods:
  case MenuEntry::Unicode:
  case MenuEntry::InsertEmoji:
    return context.editable;
  case MenuEntry::Separator:
  case MenuEntry::Other:
    return false;
  }
  // Reached only for a value outside the enumerators.
  return false;
}

// A separator is remembered only after something has been kept, and emitted only before the next
// kept entry, so none lead, trail or repeat. For example, [Copy, Sep, Other, Sep, Paste] in a
// field keeps positions 0, 3 and 4: the later separator replaces the earlier one.
std::vector<std::size_t> kept_menu_positions(const std::vector<MenuEntry>& entries,
                                             MenuContext context) {
  std::vector<std::size_t> kept;
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t separator = kNone; // one seen since the last kept entry
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i] == MenuEntry::Separator) {
      if (!kept.empty())
        separator = i;
      continue;
    }
    if (!keeps_menu_entry(entries[i], context))
      continue;
    if (separator != kNone) {
      kept.push_back(separator);
      separator = kNone;
    }
    kept.push_back(i);
  }
  return kept;
}

std::string_view menu_entry_name(MenuEntry entry) {
  switch (entry) {
  case MenuEntry::Separator:
    return "separator";
  case MenuEntry::Cut:
    return "cut";
  case MenuEntry::Copy:
    return "copy";
  case MenuEntry::Paste:
    return "paste";
  case MenuEntry::PasteAsPlainText:
    return "paste-as-plain-text";
  case MenuEntry::Delete:
    return "delete";
  case MenuEntry::SelectAll:
    return "select-all";
  case MenuEntry::SpellingGuess:
    return "spelling-guess";
  case MenuEntry::NoGuessesFound:
    return "no-guesses-found";
  case MenuEntry::IgnoreSpelling:
    return "ignore-spelling";
  case MenuEntry::LearnSpelling:
    return "learn-spelling";
  case MenuEntry::InputMethods:
    return "input-methods";
  case MenuEntry::Unicode:
    return "unicode";
  case MenuEntry::InsertEmoji:
    return "insert-emoji";
  case MenuEntry::Other:
    return "other";
  }
  return "other";
}

} // namespace framework::host::webkit
