#pragma once
// The run loop: control tunnel sessions one after another, with a reconnect delay before every
// session but the first, until a session reports a fatal outcome.
//
// Threads: runs on an executor that runs one handler at a time (the runner thread's strand).

#include "base/result.hpp"
#include "trelm_chat_runner/runner_config.hpp"
#include "trelm_chat_runner/tools/call_queue.hpp"
#include "trelm_chat_runner/tools/gate.hpp"
#include "trelm_chat_runner/tunnel/session.hpp"

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <memory>
#include <string_view>

namespace trelm_chat_runner::tunnel {

inline constexpr std::string_view kFatalCredentialError =
    "chat runner tunnel stopped: fatal credential problem (fix the token / install token and "
    "restart)";

// The attempt counter after a session: 1 after an accepted session, one more (saturating) after a
// failed one.
std::uint32_t next_attempt(std::uint32_t attempt, SessionOutcome outcome);

// Returns only the fatal error.
boost::asio::awaitable<base::Result<void>>
run_tunnel(const RunnerConfig& config, const tools::ToolSettings& settings,
           const std::shared_ptr<tools::ToolContext>& context,
           const std::shared_ptr<tools::Approver>& approver,
           const std::shared_ptr<tools::ToolCallQueue>& tool_calls);

} // namespace trelm_chat_runner::tunnel
