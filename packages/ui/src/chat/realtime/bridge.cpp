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
    framework::spawn(
        run_realtime_bridge(bell, BridgeHandles{conversation_id, console::auth::use_session(),
                                                store, title, on_title, waits}));
    return bell;
  });
  // The member's message that waits for the socket: told after `waits.delivery` if it still does.
  auto unwritten = framework::use_memo([store = store] { return store.read().unwritten_message; });
  framework::use_effect([store = store, unwritten, delay = waits.delivery] {
    if (const auto seq = unwritten.get()) {
      framework::spawn(deliver_in_time(store, *seq, delay));
    }
  });
  return children;
}

} // namespace ui::chat::realtime
