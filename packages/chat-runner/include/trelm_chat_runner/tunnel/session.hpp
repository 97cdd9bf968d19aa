#pragma once
// One control tunnel session: one connection of the runner's control WebSocket, from the
// connection attempt to its end. It says hello with the runner's credential, learns from the
// first control frame whether the runner is registered, accepted or refused, then sends a
// heartbeat every period, applies "policy" messages, starts one task per "tool_call" and writes
// their "tool_result" messages back up the same socket. It never reconnects by itself.
//
// Threads: the session runs in the run loop's task, on an executor that runs one handler at a
// time (the runner thread's strand); tool-call tasks start through `tool_calls`, never on the
// session's strand. The session's calls end with it: when it ends, those still waiting are
// dropped and those running are stopped, so that the next session finds every slot free.

#include "base/websocket.hpp"
#include "trelm_chat_runner/runner_config.hpp"
#include "trelm_chat_runner/tools/call_queue.hpp"
#include "trelm_chat_runner/tools/gate.hpp"
#include "trelm_chat_runner/tunnel/messages.hpp"

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <string_view>

namespace trelm_chat_runner::tunnel {

enum class SessionOutcome {
  // The runner cannot authenticate: no credential at all, or "denied". The run loop stops.
  Fatal,
  // The session had been accepted and its connection has now ended.
  Ended,
  // The session ended before it was accepted.
  Failed,
};

inline constexpr std::string_view kTunnelLogTarget = "trelm_chat_runner::tunnel";

// "0.1.0": the version sent in hello and in every heartbeat.
std::string_view runner_version();

boost::asio::awaitable<SessionOutcome>
run_session(const RunnerConfig& config, const tools::ToolSettings& settings,
            const std::shared_ptr<tools::ToolContext>& context,
            const std::shared_ptr<tools::Approver>& approver,
            const std::shared_ptr<tools::ToolCallQueue>& tool_calls);

// The first control frame: the next text frame read before the deadline, if it reads (measured:
// the answers to hello come whole, a call's arguments are never built). Binary frames are
// skipped; a Close frame, the end of the stream, the deadline or unreadable text give none.
boost::asio::awaitable<std::optional<MeasuredDownMsg>>
next_control_frame(base::websocket::Connection& socket,
                   std::chrono::steady_clock::time_point deadline);

// Acts on a measured control frame of an accepted session, `text` being the frame's; never waits.
// A "tool_call" goes to the session's `calls` with the frame's text, in which its arguments wait
// to be built, and a copy of the call context that sends into `sender`; when they refuse it (no
// room in the runner's memory ceiling, too many calls waiting), the failed "tool_result" to send
// at once is returned. Any other message is built and applied only when the ceiling has room for
// what it holds, and dropped with a WARN otherwise. A text not kept is freed, and given back to
// the system when it was large.
std::optional<RunnerUpMsg> handle_down_msg(const tools::ToolCallContext& call_context,
                                           MeasuredDownMsg message, std::string text,
                                           const std::shared_ptr<tools::OutgoingChannel>& sender,
                                           tools::SessionCalls& calls);

// Writes one message as one text frame; logs its own failures.
boost::asio::awaitable<bool> send_up(base::websocket::Connection& socket,
                                     const RunnerUpMsg& message);

} // namespace trelm_chat_runner::tunnel
