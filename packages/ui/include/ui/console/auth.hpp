#pragma once
// The signed-in guard: the layout of every route. It provides `Session` and shows the sign-in form
// while signed out, or the signed-in area (`Authed`, keyed by the token) with its children while
// signed in.
//
// UI thread only.

#include "framework/dom/node.hpp"
#include "ui/console/session.hpp"

namespace ui::console::auth {

// Renders the console's head items (color-scheme, the session-restore script, trelm.css and
// console.css) beside `Login` or `Authed{children}` keyed by the session token. When the session
// ends, or another token replaces it, the router above (if any) goes back to "/": every sign-in
// lands on the member's own chat, never on a route the previous member left.
struct ConsoleGuard {
  framework::Node children;

  framework::Node render() const;
};

} // namespace ui::console::auth
