/*
 * Creates conversations for the chat shell, either when the member asks or automatically once the
 * conversation list has loaded. Both entry points check their guards, set `creating` and spawn the
 * same task. On success the task puts the new conversation first in the list and navigates to it.
 * On failure it records an error text. In both cases it clears `creating` last, which lets the
 * next creation start.
 */
#include "ui/chat/shell/creation.hpp"

#include "framework/task/spawn.hpp"
#include "ui/chat/loaders.hpp"
#include "ui/console/util.hpp"
#include "ui/routes.hpp"

namespace ui::chat::shell {

// `state` is taken by value, so the coroutine frame keeps its own copy of it while it waits on the
// server.
boost::asio::awaitable<void> create_conversation_task(std::string model_id, CreationState state,
                                                      bool close_drawer) {
  auto created = co_await create_conversation(state.session, model_id);
  if (created) {
    state.conversations.update(
        [&](std::vector<api::ConversationView>& list) { list.insert(list.begin(), *created); });
    state.navigator.push(conversation_path(created->id));
    if (close_drawer) {
      state.drawer_open.set(false);
    }
  } else {
    state.create_error.set(console::util::server_error_text(created.error()));
  }
  state.creating.set(false);
}

void start_new_conversation(const CreationState& state) {
  const std::string model_id = state.model_id.peek();
  // While a creation is pending, `creating` turns a second request into a no-op.
  if (model_id.empty() || state.creating.peek()) {
    return;
  }
  state.creating.set(true);
  state.create_error.set(std::nullopt);
  framework::spawn(create_conversation_task(model_id, state, true));
}

// Runs at most once per gate: `auto_create_started` is set before the spawn and is never cleared
// here. The drawer is left as it is.
void auto_create_conversation(const CreationState& state, const AutoCreateGate& gate) {
  if (gate.conversation_routed || gate.auto_create_started.get() || state.creating.get() ||
      !gate.list_seeded.get()) {
    return;
  }
  const auto& billing = gate.billing.read();
  // Waits while billing is still unknown and stops when billing reports blocked; a failed billing
  // read does not stop the creation.
  if (!billing || (billing->ok() && billing->value().blocked)) {
    return;
  }
  const std::string model_id = state.model_id.get();
  if (model_id.empty()) {
    return;
  }
  gate.auto_create_started.set(true);
  state.creating.set(true);
  framework::spawn(create_conversation_task(model_id, state, false));
}

} // namespace ui::chat::shell
