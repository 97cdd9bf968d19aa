#include "trelm_chat/web_console.hpp"

#include "framework/reactive/hooks.hpp"
#include "framework/router/router.hpp"

namespace trelm_chat {
namespace {

// Runs after a render of `NotFound`: the first run hands the path over and steps back; any later
// run finds the flag set.
void not_found_hand_off(const framework::Signal<bool>& opened, const std::string& path,
                        const SystemBrowser& browser, const framework::Navigator& navigator) {
  if (opened.get()) {
    return;
  }
  opened.set(true);
  open_web_console(path, browser);
  navigator.go_back();
}

} // namespace

framework::Node NotFound::render() const {
  std::string path = hand_off_path(segments);
  auto navigator = framework::use_navigator();
  auto opened = framework::use_signal(false);
  const SystemBrowser& browser = ui::console::current_system_browser();
  framework::use_effect(
      [opened, path, browser, navigator] { not_found_hand_off(opened, path, browser, navigator); });
  return framework::Node();
}

} // namespace trelm_chat
