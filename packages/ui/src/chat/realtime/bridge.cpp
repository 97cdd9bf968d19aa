#include "ui/chat/realtime/bridge.hpp"

#include "bridge_task.hpp"
#include "framework/task/spawn.hpp"

#include <boost/asio/detached.hpp>

namespace ui::chat::realtime {
namespace {

using WaitSlot = std::optional<std::uint64_t> conversation::ConversationState::*;

// Hook: for each wait of `slot` that starts, a timer that tells the store, `delay` later, that it
// ran out (as `Overdue`).
template <class Overdue>
void use_wait_timer(const conversation::ConversationStore& store, WaitSlot slot,
                    std::chrono::milliseconds delay) {
  auto wait = framework::use_memo([store, slot] { return store.read().*slot; });
  framework::use_effect([store, wait, delay] {
    if (const auto running = wait.get()) {
      framework::spawn(tell_after(store, conversation::Action{Overdue{*running}}, delay));
    }
  });
}

} // namespace

void OutboxBell::ring() {
  // Completes at once into the buffer, or waits in the channel as a sender that a later receive
  // takes: after a cancelled receive, Asio 1.81's channel stops buffering until the next receive
  // waits, and a try_send would be lost.
  channel.async_send(boost::system::error_code{}, boost::asio::detached);
}

framework::Node ChatRealtimeBridge::render() const {
  framework::use_hook([&] {
    auto bell = std::make_shared<OutboxBell>(framework::current_executor());
    store.on_outgoing([weak = std::weak_ptr<OutboxBell>(bell)] {
      if (auto rung = weak.lock()) {
        rung->ring();
      }
    });
    framework::spawn(run_realtime_bridge(
        bell, BridgeHandles{conversation_id, console::auth::use_session(), store, waits}));
    return bell;
  });
  // Each wait of the member's message ends after its time: for a socket that cannot take it after
  // `waits.delivery`, for the history after `waits.history`. The store ignores a wait that has
  // ended meanwhile.
  use_wait_timer<conversation::DeliveryOverdue>(
      store, &conversation::ConversationState::delivery_wait, waits.delivery);
  use_wait_timer<conversation::HistoryOverdue>(
      store, &conversation::ConversationState::history_wait, waits.history);
  return children;
}

} // namespace ui::chat::realtime
