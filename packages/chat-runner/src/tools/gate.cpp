#include "trelm_chat_runner/tools/gate.hpp"

#include "base/json_writer.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "blocking_work.hpp"
#include "budget/allocation_account.hpp"
#include "echoed_text.hpp"
#include "freed_memory.hpp"
#include "json_bytes.hpp"
#include "trelm_chat_runner/tools/confinement.hpp"
#include "trelm_chat_runner/tools/execute.hpp"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace trelm_chat_runner::tools {
namespace {

using tunnel::RunnerDownMsg;
using tunnel::RunnerUpMsg;

constexpr std::string_view kShellMetachars = "\n\r$&();<>`{|}";

base::Result<void> refuse(std::string text) {
  return base::Err{std::move(text)};
}

base::Result<void> check_shell(ToolContext& context, const nlohmann::json& args, bool approved) {
  const auto command = str_arg(args, "command");
  if (!command) {
    return refuse("shell.exec requires a 'command'");
  }
  // The policy found is read in place: a call copies none of it, however long its allow-list.
  const auto policy = current_policy(context);
  if (!policy) {
    return refuse(policy.error());
  }
  const tunnel::RunnerPolicy& rules = **policy;
  if (rules.shell_mode != "allowlist") {
    if (approved) {
      return {};
    }
    return refuse("shell.exec requires approval for every command (ask)");
  }
  if (approved ||
      (!has_shell_metachar(*command) && allowlist_allows(rules.shell_allowlist, *command))) {
    return {};
  }
  return refuse("shell.exec command is not allowlisted (needs approval)");
}

// How a write with this "path" argument stands under the write mode in force. Resolving the path
// draws on the call's `memory` share and counts to its `allocations`, when given.
GateFacts write_facts(ToolContext& context, const std::optional<std::string>& path,
                      const std::stop_token& stop, MemoryShare* memory = nullptr,
                      AllocationAccount* allocations = nullptr) {
  GateFacts facts;
  auto refused = [&facts](std::string text) {
    facts.write = GateFacts::Write::Refused;
    facts.refusal = std::move(text);
    return facts;
  };
  const auto policy = current_policy(context);
  if (!policy) {
    return refused(policy.error());
  }
  const std::string& mode = (*policy)->fs_write_mode;
  if (mode == "auto") {
    facts.write = GateFacts::Write::Free;
    return facts;
  }
  if (mode != "ask_once") {
    facts.write = GateFacts::Write::EveryTime;
    return facts;
  }
  if (!path) {
    return refused("fs.write requires a 'path'");
  }
  auto resolved = resolve_in_workspace(
      context.workspaces, *path,
      {off_limits_form(context.private_folder), PathUse::Write, stop, memory, allocations});
  if (!resolved) {
    return refused(std::move(resolved).error());
  }
  auto root = root_of(canonical_roots(context.workspaces), *resolved);
  if (!root) {
    return refused("path escapes the workspace: " + echoed(*path));
  }
  facts.write = GateFacts::Write::OncePerRoot;
  facts.root = std::move(*root);
  return facts;
}

base::Result<void> check_write(const GateFacts& facts, bool approved,
                               std::set<std::filesystem::path>& approved_roots) {
  switch (facts.write) {
  case GateFacts::Write::Refused:
    return refuse(facts.refusal);
  case GateFacts::Write::Free:
    return {};
  case GateFacts::Write::EveryTime:
    if (approved) {
      return {};
    }
    return refuse("fs.write requires approval for every write (ask)");
  case GateFacts::Write::OncePerRoot:
    if (approved_roots.contains(facts.root)) {
      return {};
    }
    if (approved) {
      approved_roots.insert(facts.root);
      return {};
    }
    return refuse("fs.write requires approval (ask_once) for this workspace");
  case GateFacts::Write::NotAWrite:
    break;
  }
  // Facts gathered for another tool: nothing is known of the write.
  return refuse("background task failed");
}

// What the local approver is shown: the first of "command", "path", "pattern" that is present,
// when it is a string.
std::string approval_summary(std::string_view tool, const nlohmann::json& args) {
  std::string detail;
  if (args.is_object()) {
    for (const char* key : {"command", "path", "pattern"}) {
      const auto member = args.find(key);
      if (member != args.end()) {
        if (member->is_string()) {
          detail = echoed(member->get_ref<const std::string&>());
        }
        break;
      }
    }
  }
  return echoed(tool) + ": " + detail;
}

// The gate's facts for the call, learnt on the blocking pool: an "ask_once" write resolves its
// path there, with no lock held, so that neither the session's threads nor the other calls that
// wait for the approved-roots lock wait for it.
boost::asio::awaitable<std::optional<GateFacts>>
learn_facts(const ToolCallContext& context, const RunnerDownMsg::ToolCall& call,
            const std::shared_ptr<MemoryShare>& memory,
            const std::shared_ptr<AllocationAccount>& allocations) {
  if (call.tool != "fs.write") {
    co_return GateFacts{};
  }
  std::function<GateFacts()> work = [shared = context.context, path = str_arg(call.args, "path"),
                                     stop = context.stop, memory, allocations] {
    return write_facts(*shared, path, stop, memory.get(), allocations.get());
  };
  co_return co_await on_blocking_pool<GateFacts>(context.context->blocking, std::move(work),
                                                 allocations.get());
}

// The gate and the tool, to which the arguments are handed over; the error text of a refused or
// failed call.
boost::asio::awaitable<ToolOutcome>
gate_and_run(const ToolCallContext& context, RunnerDownMsg::ToolCall& call,
             const std::shared_ptr<MemoryShare>& memory,
             const std::shared_ptr<AllocationAccount>& allocations) {
  const bool approved = call.approval_id.has_value();
  const std::optional<GateFacts> facts = co_await learn_facts(context, call, memory, allocations);
  if (!facts) {
    co_return base::Err{std::string("background task failed")};
  }
  base::Result<void> checked;
  {
    auto roots = context.approved_roots->lock();
    if (!roots) {
      co_return base::Err{std::string("approval set poisoned")};
    }
    checked = check_policy(*context.context, *facts, call.tool, call.args, approved, **roots);
  }
  if (!checked) {
    if (approved || !context.approver->approve(call.tool, approval_summary(call.tool, call.args))) {
      co_return base::Err{std::move(checked).error()};
    }
  }
  // A call whose session ended before it got its turn starts nothing (its answer has nowhere
  // to go).
  if (context.stop.stop_requested()) {
    co_return base::Err{std::string("background task failed")};
  }
  // Arguments are built before the co_await: GCC 12 mishandles non-trivial temporaries that
  // live across a suspension.
  auto tool =
      execute_tool(ToolRun{context.workspaces, context.shell_timeout, context.shell_output_grace,
                           context.docker, context.context->blocking,
                           context.context->private_folder, context.stop, memory, allocations},
                   call.tool, std::move(call.args));
  co_return co_await std::move(tool);
}

RunnerUpMsg::ToolResult tool_result(const base::Uuid& id, ToolOutcome outcome) {
  RunnerUpMsg::ToolResult result{id, outcome.ok(), nullptr};
  if (outcome) {
    result.output = std::move(outcome).value();
  } else {
    result.output = nlohmann::json{{"error", std::move(outcome).error()}};
  }
  return result;
}

// What a "tool_result" holds besides its output's text: its type, id and flag.
constexpr std::size_t kResultEnvelopeBytes = 128;
// What an answer holds until the session has written it: its value, and its text once
// serialised.
std::size_t answer_bytes(const RunnerUpMsg::ToolResult& result) {
  return json_bytes(result.output) + base::json::value_length(result.output) + kResultEnvelopeBytes;
}

// Whether the answer's share can be what it holds; a small one is taken anyway (every call is
// answered).
bool take_answer(MemoryShare& held, std::size_t bytes) {
  if (held.resize(bytes)) {
    return true;
  }
  if (bytes > kAlwaysTakenBytes) {
    return false;
  }
  held.grow_anyway(bytes - held.bytes());
  return true;
}

// Sizes the answer's share of the runner's memory ceiling to what it holds. An answer that finds
// no room is replaced by an error that says why; a glob's, which counted its matches as it found
// them, rarely is.
void hold_answer(OutgoingMessage& answer, std::string_view tool) {
  auto& result = std::get<RunnerUpMsg::ToolResult>(answer.message.value);
  if (take_answer(answer.held, answer_bytes(result))) {
    return;
  }
  const std::string why = answer.held.ceiling()->exceeded_text();
  result.ok = false;
  result.output =
      nlohmann::json{{"error", tool == "fs.glob" ? "glob search stopped: " + why
                                                 : echoed(tool) + " answer not sent: " + why}};
  answer.held.shrink(answer.held.bytes());
  answer.held.grow_anyway(answer_bytes(result));
}

// Queues the call's one answer, which holds `held` and what more it needs (hold_answer).
boost::asio::awaitable<void> send_answer(const ToolCallContext& context, base::Uuid id,
                                         std::string tool, ToolOutcome outcome, MemoryShare held) {
  OutgoingMessage answer{RunnerUpMsg(tool_result(id, std::move(outcome))), std::move(held)};
  hold_answer(answer, tool);

  boost::system::error_code error;
  if (context.outgoing) {
    co_await context.outgoing->async_send(
        boost::system::error_code{}, std::move(answer),
        boost::asio::redirect_error(boost::asio::use_awaitable, error));
  }
  if (!context.outgoing || error) {
    base::log::debug("trelm_chat_runner::tunnel",
                     "session ended before the tool result could be sent",
                     {{"id", id.to_string()}});
  }
}

} // namespace

ToolCallContext session_call_context(const ToolSettings& settings,
                                     std::shared_ptr<ToolContext> context,
                                     std::shared_ptr<Approver> approver, bool docker) {
  ToolCallContext call_context;
  call_context.workspaces = settings.workspaces;
  call_context.shell_timeout = settings.shell_timeout;
  call_context.shell_output_grace = settings.shell_output_grace;
  call_context.context = std::move(context);
  call_context.approver = std::move(approver);
  call_context.approved_roots = std::make_shared<ApprovedRoots>();
  call_context.docker = docker;
  return call_context;
}

void replace_policy(ToolContext& context, tunnel::RunnerPolicy policy, MemoryShare held) {
  PolicyInForce replaced = hold_policy(std::move(policy), std::move(held));
  if (auto guard = context.policy.lock()) {
    std::swap(**guard, replaced);
  }
  // The policy replaced (or the one dropped) is freed here, with no lock held, unless a call still
  // reads it.
}

base::Result<PolicyInForce> current_policy(ToolContext& context) {
  auto guard = context.policy.lock();
  if (!guard) {
    return base::Err{std::string("policy lock poisoned")};
  }
  return **guard;
}

bool has_shell_metachar(std::string_view command) {
  return command.find_first_of(kShellMetachars) != std::string_view::npos;
}

bool allowlist_allows(const std::vector<std::string>& allowlist, std::string_view command) {
  const std::string_view trimmed_command = base::text::trim_start(command);
  for (const auto& raw_entry : allowlist) {
    const std::string_view entry = base::text::trim(raw_entry);
    if (entry.empty()) {
      continue;
    }
    if (trimmed_command == entry) {
      return true;
    }
    if (trimmed_command.size() > entry.size() && trimmed_command.starts_with(entry)) {
      const char next = trimmed_command[entry.size()];
      if (next == ' ' || next == '\t') {
        return true;
      }
    }
  }
  return false;
}

GateFacts gather_gate_facts(ToolContext& context, std::string_view tool, const nlohmann::json& args,
                            const std::stop_token& stop) {
  if (tool != "fs.write") {
    return {};
  }
  return write_facts(context, str_arg(args, "path"), stop);
}

base::Result<void> check_policy(ToolContext& context, const GateFacts& facts, std::string_view tool,
                                const nlohmann::json& args, bool approved,
                                std::set<std::filesystem::path>& approved_roots) {
  if (tool == "fs.read" || tool == "fs.list" || tool == "fs.glob") {
    return {};
  }
  if (tool == "shell.exec") {
    return check_shell(context, args, approved);
  }
  if (tool == "fs.write") {
    return check_write(facts, approved, approved_roots);
  }
  return refuse("unknown tool: " + echoed(tool));
}

boost::asio::awaitable<void> run_tool_call(ToolCallContext context, RunnerDownMsg::ToolCall call) {
  auto memory = std::make_shared<MemoryShare>(context.context->memory);
  auto allocations = std::make_shared<AllocationAccount>();
  ToolOutcome outcome = base::Err{std::string("background task failed")};
  try {
    outcome = co_await gate_and_run(context, call, memory, allocations);
  } catch (const std::exception&) {
    // Something unexpected (memory, a broken invariant): the call is still answered once. A
    // lock held at that moment carries the broken mark.
  }
  // The arguments may be large (a whole file's content): nothing keeps them while the result
  // waits for room in the queue.
  call.args = nullptr;
  auto answer =
      send_answer(context, call.id, std::move(call.tool), std::move(outcome), std::move(*memory));
  co_await std::move(answer);
}

boost::asio::awaitable<void> run_tool_call(ToolCallContext context, IncomingToolCall call,
                                           MemoryShare arguments) {
  const std::size_t frame_bytes = call.args.frame_bytes();
  const std::size_t value_bytes = call.args.value_bytes();
  auto args = call.args.build();
  // The frame's text is gone: the share holds what the built value does.
  arguments.shrink(frame_bytes);
  give_back_freed_memory(frame_bytes);
  if (!args) {
    auto answer = send_answer(context, call.id, std::move(call.tool),
                              base::Err{std::string("background task failed")},
                              MemoryShare(context.context->memory));
    co_await std::move(answer);
    co_return;
  }
  auto run = run_tool_call(
      std::move(context),
      RunnerDownMsg::ToolCall{call.id, std::move(call.tool), std::move(*args), call.approval_id});
  co_await std::move(run);
  give_back_freed_memory(value_bytes);
}

} // namespace trelm_chat_runner::tools
