/*
 * Provisions the local chat runner for a signed-in session. auto_provision finds the config
 * folder, loads the stored LocalConfig, looks up the account's user id and claims the process-wide
 * start guard under that id. provision_claimed then reuses or registers the runner, asks the
 * server for the realtime origin, starts the runner through spawn_runner and hands its handle to
 * the guard. The claim is released on any error after it is taken, and a lease held by the mount
 * can release it when destroyed.
 */
#include "trelm_chat/runner/provision.hpp"

#include "api/server_functions.hpp"
#include "base/log.hpp"
#include "trelm_chat/runner/workspace_roots.hpp"
#include "trelm_chat_runner/local_config.hpp"

#include <filesystem>
#include <system_error>
#include <utility>

namespace trelm_chat::runner {
namespace {

namespace fs = std::filesystem;
using boost::asio::awaitable;
using trelm_chat_runner::LocalConfig;
using ui::console::auth::Session;

// With no config home there is no folder, and auto_provision fails before contacting the server.
std::optional<fs::path> config_folder(const ProvisionSurroundings& surroundings) {
  if (!surroundings.config_home) {
    return std::nullopt;
  }
  return *surroundings.config_home / kConfigFolderName;
}

// The signed-in account's user id; none (and a WARN event) when the lookup fails.
awaitable<std::optional<std::string>> account_user_id(Session session) {
  std::string token = session_token_or_empty(session);
  auto account = co_await api::admin_get_account(token);
  // A failed lookup is not fatal; the callers treat a missing id as an unknown owner.
  if (!account) {
    base::log::warn(kRunnerLogTarget, "chat runner: identity check skipped (account lookup failed)",
                    {{"error", account.error().display_text()}});
    co_return std::nullopt;
  }
  co_return std::move(account->user_id);
}

// The start guard's key: the account's user id, else the stored owner, else "unknown".
std::string guard_key(const std::optional<std::string>& account_user, const LocalConfig& config) {
  // Two sessions of the same account share this key, so the guard refuses the second claim. When
  // both the lookup and the stored owner are missing, every such session uses "unknown".
  if (account_user) {
    return *account_user;
  }
  return config.owner_user_id.value_or("unknown");
}

// Turns the runner library's save error into its text so it fits base::Result<void>.
base::Result<void> save(const fs::path& folder, const LocalConfig& config) {
  auto saved = trelm_chat_runner::save_local_config(folder, config);
  if (!saved) {
    return base::Err{saved.error().text};
  }
  return {};
}

// Registers a new runner for the signed-in member and records it with its owner.
awaitable<base::Result<void>> create_runner(Session session, fs::path folder, LocalConfig& config,
                                            std::optional<std::string> account_user,
                                            std::optional<std::string> hostname) {
  std::string name = runner_display_name(hostname);
  std::string token = session_token_or_empty(session);
  auto created = co_await api::chat_create_runner(token, name);
  if (!created) {
    co_return base::Err{"chat_create_runner failed: " + created.error().display_text()};
  }
  config.runner_id = std::move(created->runner.id);
  config.install_token = std::move(created->install_token);
  // The owner recorded is the looked-up account, which is none when the lookup failed.
  config.owner_user_id = std::move(account_user);
  co_return save(folder, config);
}

// Keeps the stored runner when it is this member's (recording the owner when it was not known),
// and otherwise registers a new one. A runner of another member loses its token file first.
awaitable<base::Result<void>> reuse_or_create(Session session, fs::path folder, LocalConfig& config,
                                              std::optional<std::string> account_user,
                                              std::optional<std::string> hostname) {
  if (!config.runner_id || config.runner_id->empty()) {
    co_return co_await create_runner(session, folder, config, account_user, hostname);
  }
  // Without a known account, the stored runner is kept as it is, whoever owns it.
  if (!account_user) {
    co_return base::Result<void>{};
  }
  // A stored runner with no owner is adopted by this account, and the config is saved.
  if (!config.owner_user_id) {
    config.owner_user_id = account_user;
    co_return save(folder, config);
  }
  if (*config.owner_user_id == *account_user) {
    co_return base::Result<void>{};
  }
  // The remove error is ignored, so an already missing token file does not stop the new
  // registration. Resetting the id and token makes create_runner start from scratch.
  std::error_code ignored;
  fs::remove(folder / kRunnerTokenFileName, ignored);
  config.install_token.reset();
  config.runner_id.reset();
  co_return co_await create_runner(session, folder, config, account_user, hostname);
}

trelm_chat_runner::RunnerConfig runner_config_for(std::string_view origin, const fs::path& folder,
                                                  const LocalConfig& config,
                                                  const ProvisionSurroundings& surroundings) {
  trelm_chat_runner::RunnerConfig runner;
  runner.control_url = control_url_for(origin);
  runner.token_path = folder / kRunnerTokenFileName;
  // Until the runner has its own token it presents the install token.
  std::error_code ignored;
  // exists in its error_code form reports false on error too, so an unreadable token path also
  // leads to passing the install token.
  if (!fs::exists(runner.token_path, ignored)) {
    runner.install_token = config.install_token;
  }
  runner.workspaces = resolve_workspace_roots(
      config.workspace_roots, surroundings.workspaces_variable, surroundings.profile_folder);
  runner.platform = platform_name();
  runner.docker = false;
  return runner;
}

// Everything after a successful claim; an error here releases the claim.
awaitable<base::Result<void>> provision_claimed(Session session, const Provisioning& provisioning,
                                                fs::path folder, LocalConfig config,
                                                std::optional<std::string> account_user,
                                                StartClaim claim) {
  auto chosen = co_await reuse_or_create(session, folder, config, account_user,
                                         provisioning.surroundings.hostname);
  if (!chosen) {
    co_return chosen;
  }
  auto origin = co_await api::realtime_ws_url();
  if (!origin) {
    co_return base::Err{"realtime_ws_url failed: " + origin.error().display_text()};
  }
  // An empty origin is not an error: provisioning succeeds with no runner, and the claim stays
  // held.
  if (origin->empty()) {
    base::log::info(kRunnerLogTarget,
                    "chat runner disabled: no reachable gateway ws origin; chat works model-only");
    co_return base::Result<void>{};
  }
  auto runner = runner_config_for(*origin, folder, config, provisioning.surroundings);
  auto handle = provisioning.spawn_runner(std::move(runner));
  // If the claim was replaced meanwhile, attach_runner stops this new runner instead of keeping
  // it.
  provisioning.guard->attach_runner(claim, handle);
  co_return base::Result<void>{};
}

} // namespace

// release_runner_start ignores a claim that is no longer current, so a lease holding an old claim
// cannot stop a newer runner.
SessionRunnerLease::~SessionRunnerLease() {
  if (claim_) {
    guard_->release_runner_start(*claim_);
  }
}

// Wires provisioning from the environment, the process-wide guard and spawn_runner_thread. The
// lease stays weak, so provisioning never keeps the mount's lease alive.
Provisioning Provisioning::for_process(std::weak_ptr<SessionRunnerLease> lease) {
  return Provisioning{.surroundings = surroundings_from_environment(),
                      .guard = &process_start_guard(),
                      .spawn_runner =
                          [](trelm_chat_runner::RunnerConfig config) {
                            return trelm_chat_runner::spawn_runner_thread(std::move(config));
                          },
                      .lease = std::move(lease)};
}

std::string session_token_or_empty(const Session& session) {
  return session.current_token();
}

std::string platform_name() {
  return "linux";
}

std::string runner_display_name(const std::optional<std::string>& hostname) {
  if (hostname && !hostname->empty()) {
    return *hostname;
  }
  return platform_name() + " desktop";
}

std::string control_url_for(std::string_view origin) {
  while (origin.ends_with('/')) {
    origin.remove_suffix(1);
  }
  return std::string(origin) + "/chat/runners/connect";
}

awaitable<base::Result<void>> auto_provision(Session session, Provisioning provisioning) {
  auto folder = config_folder(provisioning.surroundings);
  if (!folder) {
    co_return base::Err{"no platform config directory"};
  }
  LocalConfig config = trelm_chat_runner::load_local_config(*folder);
  std::optional<std::string> account_user = co_await account_user_id(session);

  // A refused claim means a start for this user is already current, and that counts as success.
  auto claim = provisioning.guard->claim_runner_start(guard_key(account_user, config));
  if (!claim) {
    co_return base::Result<void>{};
  }
  // If the mount went away during the account lookup, the lease is gone and nothing will release
  // this claim on unmount.
  if (auto lease = provisioning.lease.lock()) {
    lease->hold(*claim);
  }
  auto outcome = co_await provision_claimed(session, provisioning, *folder, std::move(config),
                                            account_user, *claim);
  if (!outcome) {
    provisioning.guard->release_runner_start(*claim);
  }
  co_return outcome;
}

awaitable<void> auto_provision_task(Session session, Provisioning provisioning) {
  auto outcome = co_await auto_provision(std::move(session), std::move(provisioning));
  if (!outcome) {
    base::log::warn(kHostLogTarget, "chat runner auto-provision failed; chat works model-only",
                    {{"error", outcome.error()}});
  }
}

} // namespace trelm_chat::runner
