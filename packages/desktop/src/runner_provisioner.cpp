#include "trelm_chat/runner_provisioner.hpp"

#include "framework/reactive/hooks.hpp"
#include "framework/task/spawn.hpp"
#include "trelm_chat/runner/provision.hpp"
#include "ui/console/session.hpp"

#include <memory>

namespace trelm_chat {

framework::Node RunnerProvisioner::render() const {
  auto session = ui::console::auth::use_session();
  // Owned by this mount alone: when the mount goes, the session's runner goes with it.
  const auto& lease = framework::use_hook(
      [] { return std::make_shared<runner::SessionRunnerLease>(runner::process_start_guard()); });
  std::weak_ptr<runner::SessionRunnerLease> weak_lease = lease;
  framework::use_effect([session, weak_lease] {
    framework::spawn(
        runner::auto_provision_task(session, runner::Provisioning::for_process(weak_lease)));
  });
  return framework::Node();
}

} // namespace trelm_chat
