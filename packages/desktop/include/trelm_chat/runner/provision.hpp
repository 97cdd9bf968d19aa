#pragma once
// Runner provisioning: after sign-in, registers this machine's runner with the service (or reuses
// the one "config.json" names), keeps "config.json" current, and starts the runner thread once per
// user. Best effort: every failure is logged and the chat works on without a runner.
//
// The run is a UI task: it awaits its service calls on the UI executor and does its small file
// work synchronously between them.

#include "base/result.hpp"
#include "trelm_chat/runner/start_guard.hpp"
#include "trelm_chat/runner/surroundings.hpp"
#include "trelm_chat_runner/runner_config.hpp"
#include "trelm_chat_runner/runner_thread.hpp"
#include "ui/console/session.hpp"

#include <boost/asio/awaitable.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace trelm_chat::runner {

inline constexpr std::string_view kRunnerLogTarget = "trelm_chat::runner";
inline constexpr std::string_view kHostLogTarget = "trelm_chat";
inline constexpr const char* kConfigFolderName = "trelm-chat";
inline constexpr const char* kRunnerTokenFileName = "runner-token";

// The claim a session's provisioning run made on the start guard. Destroying the lease (the
// session ended: sign-out or a new token) releases the claim, which stops the runner started
// under it, so the next sign-in provisions again.
class SessionRunnerLease {
public:
  explicit SessionRunnerLease(StartGuard& guard) : guard_(&guard) {}
  ~SessionRunnerLease();
  SessionRunnerLease(const SessionRunnerLease&) = delete;
  SessionRunnerLease& operator=(const SessionRunnerLease&) = delete;

  void hold(const StartClaim& claim) { claim_ = claim; }

private:
  StartGuard* guard_;
  std::optional<StartClaim> claim_;
};

// What one run works with. `for_process` gives the program's: its environment, the process's start
// guard and the real runner thread.
struct Provisioning {
  ProvisionSurroundings surroundings;
  StartGuard* guard = nullptr;
  std::function<trelm_chat_runner::RunnerHandle(trelm_chat_runner::RunnerConfig)> spawn_runner;
  // Told the claim as soon as it is made; with none the claim lasts until a failure releases it.
  std::weak_ptr<SessionRunnerLease> lease;

  static Provisioning for_process(std::weak_ptr<SessionRunnerLease> lease);
};

// The session token now, or "" when signed out. Subscribes nothing.
std::string session_token_or_empty(const ui::console::auth::Session& session);

// "linux".
std::string platform_name();

// "HOSTNAME" exactly as set when it is not empty, else platform_name() + " desktop".
std::string runner_display_name(const std::optional<std::string>& hostname);

// The origin without its trailing "/" characters, followed by "/chat/runners/connect".
std::string control_url_for(std::string_view origin);

// One run. The error is the text a log line shows ("no platform config directory",
// "chat_create_runner failed: ...", "realtime_ws_url failed: ...", or the outer text of a failed
// save of "config.json").
boost::asio::awaitable<base::Result<void>> auto_provision(ui::console::auth::Session session,
                                                          Provisioning provisioning);

// The task the signed-in layout spawns: one run, its error logged as one WARN event.
boost::asio::awaitable<void> auto_provision_task(ui::console::auth::Session session,
                                                 Provisioning provisioning);

} // namespace trelm_chat::runner
