#pragma once
// Copying a text to the system clipboard from a button of the page.
//
// The page is asked first (its Clipboard API, then the "copy" command on a hidden text area);
// when neither reaches the clipboard, the host's own clipboard is used, provided as
// `HostClipboard` (the desktop program provides GTK's). A copy button reads "Copied" only after a
// copy that worked.
//
// UI thread only.

#include "framework/reactive/signal.hpp"

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <functional>
#include <string>

namespace ui::chat::runners {

// The host's clipboard: `write_text` puts the text on the system clipboard and says whether it
// could.
struct HostClipboard {
  std::function<bool(const std::string& text)> write_text;
};

// How long a copy button reads "Copied".
inline constexpr std::chrono::milliseconds kCopiedFor{1400};

// The script that copies in the page: it takes the text as its first message and answers
// {"copied": bool}.
extern const char* const kClipboardScript;

// Copies `text` (the page first, then the host's clipboard from the nearest `HostClipboard`);
// after a copy that worked, sets `copied` for `kCopiedFor`, then clears it. A failed copy leaves
// `copied` alone.
boost::asio::awaitable<void> copy_to_clipboard_task(std::string text,
                                                    framework::Signal<bool> copied);

} // namespace ui::chat::runners
