#pragma once
// Handing a URL to the system browser. A port to another platform replaces src/system_browser.cpp.

#include <string>

namespace base {

// Starts xdg-open with the URL as its one argument, through no shell, and does not wait for it.
// Returns whether the opener could be started; an empty URL or one starting with "-" (which
// xdg-open would read as an option) is refused. Callers check what the URL may be (its scheme,
// its origin). Any thread.
bool open_in_system_browser(const std::string& url);

} // namespace base
