#pragma once
// What a runner thread receives: built once by provisioning and moved into the thread whole.

#include "base/tls_context.hpp"
#include "trelm_chat_runner/tools/gate.hpp"
#include "trelm_chat_runner/tunnel/backoff.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trelm_chat_runner {

using namespace std::chrono_literals;

// The runner's timings and transport settings. Provisioning leaves them at their defaults; tests
// shorten the durations and trust an authority of their own.
struct RunnerTuning {
  // Name resolution, TCP, TLS and the WebSocket opening handshake together.
  std::chrono::milliseconds connect_timeout = 30s;
  // From the hello until the first control frame must have arrived.
  std::chrono::milliseconds first_frame_timeout = 15s;
  // Between two heartbeats of an accepted session.
  std::chrono::milliseconds heartbeat_period = 30s;
  // The reconnect delay for an attempt count.
  std::function<std::chrono::milliseconds(std::uint32_t attempt)> backoff =
      [](std::uint32_t attempt) { return tunnel::backoff_delay(attempt); };
  std::chrono::milliseconds shell_timeout = tools::kShellTimeout;
  std::chrono::milliseconds shell_output_grace = tools::kShellOutputGrace;
  // Trusted roots for a "wss" control URL; none: the system's certificate authorities.
  std::shared_ptr<const base::tls::ClientContext> tls;
};

struct RunnerConfig {
  // The control WebSocket URL, used unchanged.
  std::string control_url;
  // The "runner-token" file.
  std::filesystem::path token_path;
  // Presented in hello while no runner token is on file.
  std::optional<std::string> install_token;
  // The workspace roots in configured order; never empty.
  std::vector<std::filesystem::path> workspaces;
  // "linux" on the desktop.
  std::string platform;
  // The container flag; false on the desktop.
  bool docker = false;
  RunnerTuning tuning;

  // Compares what provisioning decides; the tuning is left out.
  bool operator==(const RunnerConfig& other) const {
    return control_url == other.control_url && token_path == other.token_path &&
           install_token == other.install_token && workspaces == other.workspaces &&
           platform == other.platform && docker == other.docker;
  }
};

} // namespace trelm_chat_runner
