#include "ui/chat/realtime/bridge.hpp"

#include "bridge_task.hpp"
#include "framework/task/spawn.hpp"

#include <boost/asio/detached.hpp>

namespace ui::chat::realtime {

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
  // Each wait of the member's message for a socket that cannot take it ends after
  // `waits.delivery`; the store ignores a wait that has ended meanwhile.
  auto delivery_wait = framework::use_memo([store = store] { return store.read().delivery_wait; });
  framework::use_effect([store = store, delivery_wait, delay = waits.delivery] {
    if (const auto wait = delivery_wait.get()) {
      framework::spawn(deliver_in_time(store, *wait, delay));
    }
  });
  return children;
}

} // namespace ui::chat::realtime
