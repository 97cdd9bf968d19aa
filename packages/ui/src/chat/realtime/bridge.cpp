#include "ui/chat/realtime/bridge.hpp"

#include "bridge_task.hpp"
#include "framework/task/spawn.hpp"

#include <boost/asio/detached.hpp>

namespace ui::chat::realtime {

void ChatSender::send(ClientMessage message) const {
  if (queue_) {
    // Completes at once into the buffer, or waits in the channel as a sender that a later receive
    // takes in order: after a cancelled receive, Asio 1.81's channel stops buffering until the
    // next receive waits, and a try_send would fail. Once the queue is closed, it is discarded.
    queue_->channel.async_send(boost::system::error_code{}, std::move(message),
                               boost::asio::detached);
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
