/*
 * Checks the context-menu filter, which keeps or drops each entry based on its kind and on the
 * menu's context: whether text is selected and whether the target is editable. kept_menu_positions
 * returns the indices of the kept entries, in order. Links and the page keep nothing, selected
 * text keeps only Copy, and fields keep their editing entries.
 */
#include "framework/host/webkit/context_menu_policy.hpp"

#include <gtest/gtest.h>

namespace {

namespace webkit = framework::host::webkit;
using E = webkit::MenuEntry;

TEST(ContextMenuPolicy, KeepsTextEditingInFieldsAndNothingForLinksOrThePage) {
  struct Case {
    const char* where;
    std::vector<E> entries;
    webkit::MenuContext context;
    std::vector<std::size_t> kept;
  };
  const Case cases[] = {
      // A link: Open Link, Open in New Window, Download Linked File, Copy Link Address.
      {"link", {E::Other, E::Other, E::Other, E::Other}, {}, {}},
      {"page", {E::Other, E::Other, E::Separator, E::Other}, {}, {}},
      {"selected text", {E::Copy, E::Separator, E::Other}, {.selection = true}, {0}},
      {"a link in selected text",
       {E::Other, E::Other, E::Separator, E::Copy},
       {.selection = true},
       {3}},
      {"field",
       {E::Cut, E::Copy, E::Paste, E::Delete, E::Separator, E::SelectAll, E::Separator,
        E::InputMethods, E::Unicode},
       {.editable = true},
       {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {"field with spelling",
       {E::SpellingGuess, E::Separator, E::Separator, E::IgnoreSpelling, E::Other, E::Separator},
       {.editable = true},
       {0, 2, 3}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(webkit::kept_menu_positions(c.entries, c.context), c.kept) << c.where;
  }
}

TEST(ContextMenuPolicy, EditingEntriesOnlyWhereTextCanBeEdited) {
  for (E entry : {E::Cut, E::Paste, E::PasteAsPlainText, E::Delete, E::SelectAll}) {
    EXPECT_FALSE(webkit::keeps_menu_entry(entry, {.selection = true}))
        << webkit::menu_entry_name(entry);
    EXPECT_TRUE(webkit::keeps_menu_entry(entry, {.editable = true}))
        << webkit::menu_entry_name(entry);
  }
  EXPECT_FALSE(webkit::keeps_menu_entry(E::Copy, {}));
  // Other is dropped even when the text is both editable and selected.
  EXPECT_FALSE(webkit::keeps_menu_entry(E::Other, {.editable = true, .selection = true}));
}

} // namespace
