#pragma once
// The desktop's clipboard for the chat's copy buttons, for when the page's own clipboard paths
// refuse: the system clipboard through GTK.
//
// Main thread only, after GTK is initialised.

#include "ui/chat/runners/clipboard.hpp"

#include <string>

namespace trelm_chat {

// Puts `text` on the CLIPBOARD selection; true once this program owns it with the text.
bool write_gtk_clipboard(const std::string& text);

// `write_gtk_clipboard` as the chat's host clipboard.
ui::chat::runners::HostClipboard gtk_host_clipboard();

} // namespace trelm_chat
