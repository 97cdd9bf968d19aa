#pragma once
// Which of WebKit's own context menu entries the window keeps: text editing in fields (and copying
// a selection), nothing for links, images, media or the page itself. "Download Linked File" would
// fetch past the page's policies and write into the home folder; "Open Link" would navigate the
// window. Pure; any thread.

#include <string_view>
#include <vector>

namespace framework::host::webkit {

// The entries of WebKit's default menu that matter here; everything else is `Other`.
enum class MenuEntry {
  Separator,
  Cut,
  Copy,
  Paste,
  PasteAsPlainText,
  Delete,
  SelectAll,
  SpellingGuess,
  NoGuessesFound,
  IgnoreSpelling,
  LearnSpelling,
  InputMethods,
  Unicode,
  InsertEmoji,
  Other, // links, images, media, navigation, the inspector, fonts, ...
};

// Where the menu was asked for.
struct MenuContext {
  bool editable = false;  // a text field or other editable content
  bool selection = false; // text is selected

  bool operator==(const MenuContext&) const = default;
};

bool keeps_menu_entry(MenuEntry entry, MenuContext context);

// The positions of `entries` to keep, with separators only between kept entries (never first,
// last or twice in a row). Empty: no menu at all.
std::vector<std::size_t> kept_menu_positions(const std::vector<MenuEntry>& entries,
                                             MenuContext context);

// A short name for logs ("copy", "paste", ...).
std::string_view menu_entry_name(MenuEntry entry);

} // namespace framework::host::webkit
