#pragma once
// Creating conversations from the chat page: the New button's action, and the conversation a page
// opened without one creates by itself. At most one creation call is in flight per page: both
// paths check and set `creating` before they start.
//
// UI thread only.

#include "api/records.hpp"
#include "framework/reactive/signal.hpp"
#include "framework/router/router.hpp"
#include "ui/console/account_data.hpp"
#include "ui/console/session.hpp"

#include <boost/asio/awaitable.hpp>
#include <optional>
#include <string>
#include <vector>

namespace ui::chat::shell {

// The chat page's state that creation reads and writes.
struct CreationState {
  console::auth::Session session;
  framework::Navigator navigator;
  framework::Signal<std::string> model_id;
  framework::Signal<bool> creating;
  framework::Signal<std::optional<std::string>> create_error;
  framework::Signal<std::vector<api::ConversationView>> conversations;
  framework::Signal<bool> drawer_open;

  bool operator==(const CreationState&) const = default;
};

// Creates a conversation with `model_id`. On success: the conversation first in the list, the
// route pushed to it, and (when `close_drawer`) the drawer closed; on failure the cleaned error
// text in `create_error`. `creating` is cleared last either way.
boost::asio::awaitable<void> create_conversation_task(std::string model_id, CreationState state,
                                                      bool close_drawer);

// The New button: nothing without a model or while a creation runs; otherwise starts one.
void start_new_conversation(const CreationState& state);

// What the automatic creation waits for, besides the state above.
struct AutoCreateGate {
  framework::Signal<bool> auto_create_started;
  framework::Signal<bool> list_seeded;
  console::auth::LoadSignal<api::BillingView> billing;
  bool conversation_routed = false;
};

// The automatic creation, run as an effect: once the list is seeded, billing is known and not
// blocked (a failed billing load counts as not blocked) and a model is chosen, on a page with no
// conversation routed, it starts one creation and latches `auto_create_started`.
void auto_create_conversation(const CreationState& state, const AutoCreateGate& gate);

} // namespace ui::chat::shell
