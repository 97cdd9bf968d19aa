#include "ui/chat/realtime/bridge.hpp"

#include "bridge_task.hpp"
#include "framework/task/spawn.hpp"

namespace ui::chat::realtime {

void ChatSender::send(ClientMessage message) const {
  if (queue_) {
    // Fails only once the bridge has ended and closed its queue: the message is discarded.
    (void)queue_->channel.try_send(boost::system::error_code{}, std::move(message));
  }
}

framework::Node ChatRealtimeBridge::render() const {
  auto queue = framework::use_hook([&] {
    auto created = std::make_shared<OutgoingQueue>(framework::current_executor());
    framework::spawn(run_realtime_bridge(
        created, BridgeHandles{conversation_id, console::auth::use_session(), turns, runner_online,
                               sending, title, on_title, waits}));
    return created;
  });
  framework::provide_context(ChatSender(queue));
  return children;
}

} // namespace ui::chat::realtime
