#include "ui/chat/realtime/bridge.hpp"

#include "bridge_task.hpp"

namespace ui::chat::realtime {

framework::Node ChatRealtimeBridge::render() const {
  auto queue = framework::use_coroutine<ClientMessage>(
      run_realtime_bridge, BridgeHandles{conversation_id, console::auth::use_session(), turns,
                                         runner_online, sending, title, on_title, waits});
  framework::provide_context(queue);
  framework::provide_context(ChatSender(queue));
  return children;
}

} // namespace ui::chat::realtime
