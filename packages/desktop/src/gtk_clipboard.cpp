/*
 * Puts text on the GTK CLIPBOARD selection by offering it through callbacks, and wraps that writer
 * as the chat's host clipboard. The program's own copy of the text is handed to the clipboard,
 * which serves it through give_text and frees it through drop_text once ownership passes on.
 */
#include "trelm_chat/gtk_clipboard.hpp"

#include <gtk/gtk.h>

namespace trelm_chat {
namespace {

// The text offered, owned by the clipboard until another owner takes it.
void give_text(GtkClipboard*, GtkSelectionData* selection, guint, gpointer text) {
  // A length of -1 reads up to the terminating NUL that g_strndup added to the copy.
  gtk_selection_data_set_text(selection, static_cast<const gchar*>(text), -1);
}

void drop_text(GtkClipboard*, gpointer text) {
  g_free(text);
}

} // namespace

bool write_gtk_clipboard(const std::string& text) {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  if (clipboard == nullptr) {
    return false;
  }
  GtkTargetList* list = gtk_target_list_new(nullptr, 0);
  // Offers every text target GTK knows, all with info 0, which give_text does not read.
  gtk_target_list_add_text_targets(list, 0);
  gint count = 0;
  GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
  gtk_target_list_unref(list);
  gchar* owned = g_strndup(text.data(), text.size());
  // Unlike gtk_clipboard_set_text, this says whether the selection could be taken.
  const gboolean taken = gtk_clipboard_set_with_data(clipboard, targets, static_cast<guint>(count),
                                                     give_text, drop_text, owned);
  // Freed right after the call, so the clipboard must not need the table once set_with_data
  // returns.
  gtk_target_table_free(targets, count);
  if (!taken) {
    // When the selection is not taken, the copy is freed here rather than left for drop_text.
    g_free(owned);
    return false;
  }
  // Null targets with a count of 0 let a clipboard manager store every offered target, so the text
  // can outlive this program.
  gtk_clipboard_set_can_store(clipboard, nullptr, 0);
  return true;
}

ui::chat::runners::HostClipboard gtk_host_clipboard() {
  return ui::chat::runners::HostClipboard{write_gtk_clipboard};
}

} // namespace trelm_chat
