/*
 * Sets up the signed-in shell for one mount. It creates three loading signals once and provides
 * them as context. An effect starts their loads, realtime is set up, and the shell skeleton shows
 * while the children suspend.
 */
#include "framework/dom/suspense.hpp"
#include "framework/reactive/hooks.hpp"
#include "ui/console/account_data.hpp"
#include "ui/console/realtime.hpp"
#include "ui/console/skeleton.hpp"

namespace ui::console::auth {

framework::Node Authed::render() const {
  const Session session = use_session();
  // The factory runs once per mount, so all three signals start as `std::nullopt` and stay the
  // same objects across renders.
  const ShellData& created = framework::use_hook([] {
    return ShellData{
        LoadSignal<api::AccountView>::create(std::nullopt),
        LoadSignal<std::vector<api::OrgView>>::create(std::nullopt),
        LoadSignal<api::BillingView>::create(std::nullopt),
    };
  });
  const ShellData shell_data = framework::provide_context(created);
  // Reads no signal, so it runs once per mount: a new token is a new `Authed`.
  framework::use_effect([shell_data, session] { load_shell_data(shell_data, session); });
  // Only the provider's setup is needed here; its return value is discarded.
  static_cast<void>(realtime::use_realtime_provider());

  return framework::fragment(
      realtime::RealtimeBridge{},
      framework::Suspense{.fallback = skeleton::ShellSkeleton{}, .children = children});
}

} // namespace ui::console::auth
