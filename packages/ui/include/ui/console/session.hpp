#pragma once
// The sign-in session: the one piece of sign-in state the program keeps, the session token, in
// memory only. `ConsoleGuard` (ui/console/auth.hpp) provides it; every component and task that
// calls the service reads the token through it.
//
// UI thread only.

#include "framework/reactive/signal.hpp"

#include <optional>
#include <string>

namespace ui::console::auth {

// The session context: one signal holding the session token as the service returned it, or none
// while signed out. A small copyable handle; every copy refers to the same signal. Presence, not
// content, decides whether a member is signed in (an empty token counts as signed in).
struct Session {
  framework::Signal<std::optional<std::string>> token;

  // The token without subscribing the caller, the empty text when signed out: what a server call
  // sends as "token".
  std::string current_token() const { return token.peek().value_or(std::string()); }
  // The same, subscribing the caller: inside a resource's loader a new token runs it again.
  std::string tracked_token() const { return token.get().value_or(std::string()); }

  bool operator==(const Session&) const = default;
};

// Hook of `ConsoleGuard`: on the first render creates the token signal (none) and provides
// `Session` to the caller's subtree; returns that `Session` on every render.
Session use_session_provider();

// The `Session` provided above the caller. Outside `ConsoleGuard` the program stops with the
// framework's missing-context message naming the type.
Session use_session();

// Signs in: writes `token`, unchanged, into the session. `ConsoleGuard` then shows the signed-in
// area keyed by the token.
void store_session_token(const Session& session, std::string token);

// Signs out: removes the document's session mark, empties the process-wide cookie store of the
// server functions (so no cookie of this member goes with the next member's calls) and clears the
// token, so `ConsoleGuard` shows the sign-in form again. The service is not told. Call it from an
// event handler (the chat page's sign-out button) or a task of the app.
void sign_out(const Session& session);

} // namespace ui::console::auth
