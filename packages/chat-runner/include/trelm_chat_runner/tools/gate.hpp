#pragma once
// The tool-call gate: the runner policy mirror, the local approver, what a session hands to each
// tool-call task, and the task body `run_tool_call` that checks the policy, runs the tool and
// queues exactly one "tool_result".

#include "base/result.hpp"
#include "trelm_chat_runner/tools/call_arguments.hpp"
#include "trelm_chat_runner/tools/memory_ceiling.hpp"
#include "trelm_chat_runner/tools/poison_lock.hpp"
#include "trelm_chat_runner/tools/policy_in_force.hpp"
#include "trelm_chat_runner/tunnel/messages.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/system/error_code.hpp>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace trelm_chat_runner::tools {

using namespace std::chrono_literals;

// Time limit of one shell command.
inline constexpr std::chrono::milliseconds kShellTimeout = 120s;
// How long the output readers may run on after the shell's child has ended: a background
// process that keeps the pipes open must not hold the answer back.
inline constexpr std::chrono::milliseconds kShellOutputGrace = 5s;

// Built once per runner thread and handed to every session and tool call. Tests may shorten the
// durations.
struct ToolSettings {
  std::vector<std::filesystem::path> workspaces;
  std::chrono::milliseconds shell_timeout = kShellTimeout;
  std::chrono::milliseconds shell_output_grace = kShellOutputGrace;

  bool operator==(const ToolSettings&) const = default;
};

// One per runner thread, shared by all its sessions and tool calls.
struct ToolContext {
  ToolContext(std::vector<std::filesystem::path> workspaces, boost::asio::any_io_executor blocking,
              std::filesystem::path private_folder = {}, std::stop_token stop = {})
      : workspaces(std::move(workspaces)), blocking(std::move(blocking)),
        private_folder(std::move(private_folder)), stop(std::move(stop)) {}

  // The workspace roots in configured order (the "ask_once" check confines paths to them).
  const std::vector<std::filesystem::path> workspaces;
  // The policy mirror: starts as the default policy, replaced whole by every readable "policy"
  // message, kept across reconnects. The lock guards only which policy is in force: calls take
  // the pointer and read the policy without it.
  PoisonLock<PolicyInForce> policy{hold_policy(tunnel::default_policy())};
  // The runtime's pool for blocking file work (path resolution, metadata, reads, writes, folder
  // listings, globs).
  const boost::asio::any_io_executor blocking;
  // The runner's own configuration folder: out of the file tools' reach even when a workspace
  // root contains it. Empty: none.
  const std::filesystem::path private_folder;
  // Requested when the runner thread stops (and with it every session's calls).
  const std::stop_token stop;
  // What the running glob walks and the answers not yet written hold, all sessions together.
  std::shared_ptr<MemoryCeiling> memory = std::make_shared<MemoryCeiling>();
};

// Canonical workspace roots for which an "ask_once" write was approved; one set per session.
using ApprovedRoots = PoisonLock<std::set<std::filesystem::path>>;

// The local approval interface. One approver serves every tool call of a runner thread; `approve`
// may be called from any thread of the runner's runtime.
class Approver {
public:
  virtual ~Approver() = default;
  virtual bool approve(std::string_view tool, std::string_view summary) = 0;
};

// The desktop has no local approval: every question is answered no.
class NoLocalApprover final : public Approver {
public:
  bool approve(std::string_view, std::string_view) override { return false; }
};

// A message for the session to send, with what its answer holds of the runner's memory ceiling
// (its value and its serialised text) until the session has written it.
struct OutgoingMessage {
  tunnel::RunnerUpMsg message;
  MemoryShare held;
};

// The session's bounded outgoing queue. A put (async_send) waits while the queue is full. The
// session closes the channel when its loop ends: queued messages are discarded and later puts
// fail with an error, so a tool result never reaches a later connection.
using OutgoingChannel =
    boost::asio::experimental::concurrent_channel<void(boost::system::error_code, OutgoingMessage)>;
inline constexpr std::size_t kOutgoingQueueCapacity = 16;

// What the session hands to every tool-call task: a copy per call whose shared members stay
// shared.
struct ToolCallContext {
  std::vector<std::filesystem::path> workspaces;
  std::chrono::milliseconds shell_timeout = kShellTimeout;
  std::chrono::milliseconds shell_output_grace = kShellOutputGrace;
  std::shared_ptr<ToolContext> context;
  std::shared_ptr<Approver> approver;
  std::shared_ptr<ApprovedRoots> approved_roots;
  bool docker = false;
  std::shared_ptr<OutgoingChannel> outgoing;
  // Requested when the call's session ends or the runner stops: the tool ends early.
  std::stop_token stop;
};

// The call context of a newly accepted session: copies of the settings, the shared context and
// approver, and a new, empty approved-roots set. `outgoing` and `stop` are left empty: the
// session sets them on each call's copy.
ToolCallContext session_call_context(const ToolSettings& settings,
                                     std::shared_ptr<ToolContext> context,
                                     std::shared_ptr<Approver> approver, bool docker);

// Replaces the whole policy under its lock; when the lock is broken the new policy is dropped.
// `held`, the policy's share of the runner's memory ceiling, stays with it while it is in force.
void replace_policy(ToolContext& context, tunnel::RunnerPolicy policy, MemoryShare held = {});

// The policy in force, or "policy lock poisoned" when the lock carries the broken mark.
base::Result<PolicyInForce> current_policy(ToolContext& context);

// What the gate needs to know of a call before it decides: for "fs.write", how the write stands
// under the write mode in force (for "ask_once", which workspace root holds its path). Learning it
// resolves the path, so it is done with no lock held and off the session's threads.
struct GateFacts {
  enum class Write {
    NotAWrite,
    Refused,     // `refusal` says why, whatever the approvals
    Free,        // "auto"
    EveryTime,   // any mode but "auto" and "ask_once": an approval for every write
    OncePerRoot, // "ask_once": an approval for `root`
  };
  Write write = Write::NotAWrite;
  std::string refusal;
  std::filesystem::path root;
};

// The facts of one call. Works on the file system (for "fs.write" in "ask_once" mode): call it
// with no lock held, on the blocking pool. A stop request ends the resolution early.
GateFacts gather_gate_facts(ToolContext& context, std::string_view tool, const nlohmann::json& args,
                            const std::stop_token& stop = {});

// The gate's decision, from the call's facts; it does no file-system work. The caller holds the
// approved-roots lock for the whole check; in "ask_once" mode an approved write under a new root
// adds that root to the set.
base::Result<void> check_policy(ToolContext& context, const GateFacts& facts, std::string_view tool,
                                const nlohmann::json& args, bool approved,
                                std::set<std::filesystem::path>& approved_roots);

// True when the command holds one of: line feed, carriage return, $ & ( ) ; < > ` { | }.
bool has_shell_metachar(std::string_view command);

// True when an entry (trimmed) equals the command (leading blanks removed) or is followed in it
// by a space or a tab.
bool allowlist_allows(const std::vector<std::string>& allowlist, std::string_view command);

// The body of one tool-call task: gate, tool, then one "tool_result" on `context.outgoing`
// (waiting while the queue is full). The answer holds its part of the runner's memory ceiling
// from the tool's start (a glob's matches as they are found) until the session has written it;
// one that finds no room is answered with an error instead, which says so. Whatever works on the
// file system (the gate's "ask_once" check included) runs on the blocking pool, and no lock is held
// meanwhile. When the queue is closed the result is dropped with a DEBUG event. Spawn it detached
// on the runner's runtime; it runs to its end even when the session ends meanwhile.
boost::asio::awaitable<void> run_tool_call(ToolCallContext context,
                                           tunnel::RunnerDownMsg::ToolCall call);

// The task of a call as the runner's queue starts it: its arguments are built from their frame
// here, off the session's threads, and the frame's text freed, so that `arguments`, their share of
// the runner's memory ceiling, then holds what the built value does until the call ends; then as
// above. What the frame and the arguments held goes back to the system once they are dropped.
boost::asio::awaitable<void> run_tool_call(ToolCallContext context, IncomingToolCall call,
                                           MemoryShare arguments);

} // namespace trelm_chat_runner::tools
