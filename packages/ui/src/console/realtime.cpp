#include "ui/console/realtime.hpp"

#include "framework/reactive/hooks.hpp"
#include "framework/task/spawn.hpp"
#include "ui/console/session.hpp"

namespace ui::console::realtime {

namespace {

// Nothing to carry yet: the task holds what a live console bridge would need and ends at once.
boost::asio::awaitable<void> console_realtime_task(auth::Session session, Realtime realtime) {
  static_cast<void>(session);
  static_cast<void>(realtime);
  co_return;
}

} // namespace

Realtime use_realtime_provider() {
  const Realtime& realtime = framework::use_hook([] {
    return Realtime{{framework::Signal<std::int64_t>::create(0),
                     framework::Signal<std::int64_t>::create(0),
                     framework::Signal<std::int64_t>::create(0)}};
  });
  return framework::provide_context(realtime);
}

framework::Node RealtimeBridge::render() const {
  framework::use_hook([] {
    framework::spawn(console_realtime_task(framework::use_context<auth::Session>(),
                                           framework::use_context<Realtime>()));
    return true;
  });
  return framework::Node();
}

} // namespace ui::console::realtime
