#include "trelm_chat_runner/tools/gate.hpp"

#include "base/log.hpp"
#include "base/text.hpp"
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
  std::string mode;
  std::vector<std::string> allowlist;
  {
    auto policy = context.policy.lock();
    if (!policy) {
      return refuse("policy lock poisoned");
    }
    mode = (*policy)->shell_mode;
    allowlist = (*policy)->shell_allowlist;
  }
  if (mode != "allowlist") {
    if (approved) {
      return {};
    }
    return refuse("shell.exec requires approval for every command (ask)");
  }
  if (approved || (!has_shell_metachar(*command) && allowlist_allows(allowlist, *command))) {
    return {};
  }
  return refuse("shell.exec command is not allowlisted (needs approval)");
}

base::Result<void> check_write(ToolContext& context, const nlohmann::json& args, bool approved,
                               std::set<std::filesystem::path>& approved_roots) {
  std::string mode;
  {
    auto policy = context.policy.lock();
    if (!policy) {
      return refuse("policy lock poisoned");
    }
    mode = (*policy)->fs_write_mode;
  }
  if (mode == "auto") {
    return {};
  }
  if (mode != "ask_once") {
    if (approved) {
      return {};
    }
    return refuse("fs.write requires approval for every write (ask)");
  }
  const auto path = str_arg(args, "path");
  if (!path) {
    return refuse("fs.write requires a 'path'");
  }
  auto resolved =
      resolve_in_workspace(context.workspaces, *path, off_limits_form(context.private_folder));
  if (!resolved) {
    return refuse(std::move(resolved).error());
  }
  const auto root = root_of(canonical_roots(context.workspaces), *resolved);
  if (!root) {
    return refuse("path escapes the workspace: " + *path);
  }
  if (approved_roots.contains(*root)) {
    return {};
  }
  if (approved) {
    approved_roots.insert(*root);
    return {};
  }
  return refuse("fs.write requires approval (ask_once) for this workspace");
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
          detail = member->get<std::string>();
        }
        break;
      }
    }
  }
  return std::string(tool) + ": " + detail;
}

// The gate and the tool; the error text of a refused or failed call.
boost::asio::awaitable<ToolOutcome> gate_and_run(const ToolCallContext& context,
                                                 const RunnerDownMsg::ToolCall& call) {
  const bool approved = call.approval_id.has_value();
  base::Result<void> checked;
  {
    auto roots = context.approved_roots->lock();
    if (!roots) {
      co_return base::Err{std::string("approval set poisoned")};
    }
    checked = check_policy(*context.context, call.tool, call.args, approved, **roots);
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
  auto tool = execute_tool(
      ToolRun{context.workspaces, context.shell_timeout, context.shell_output_grace, context.docker,
              context.context->blocking, context.context->private_folder, context.stop},
      call.tool, call.args);
  co_return co_await std::move(tool);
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

void replace_policy(ToolContext& context, tunnel::RunnerPolicy policy) {
  if (auto held = context.policy.lock()) {
    **held = std::move(policy);
  }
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

base::Result<void> check_policy(ToolContext& context, std::string_view tool,
                                const nlohmann::json& args, bool approved,
                                std::set<std::filesystem::path>& approved_roots) {
  if (tool == "fs.read" || tool == "fs.list" || tool == "fs.glob") {
    return {};
  }
  if (tool == "shell.exec") {
    return check_shell(context, args, approved);
  }
  if (tool == "fs.write") {
    return check_write(context, args, approved, approved_roots);
  }
  return refuse("unknown tool: " + std::string(tool));
}

boost::asio::awaitable<void> run_tool_call(ToolCallContext context, RunnerDownMsg::ToolCall call) {
  ToolOutcome outcome = base::Err{std::string("background task failed")};
  try {
    outcome = co_await gate_and_run(context, call);
  } catch (const std::exception&) {
    // Something unexpected (memory, a broken invariant): the call is still answered once. A
    // lock held at that moment carries the broken mark.
  }
  RunnerUpMsg::ToolResult result{call.id, outcome.ok(), nullptr};
  if (outcome) {
    result.output = std::move(outcome).value();
  } else {
    result.output = nlohmann::json{{"error", std::move(outcome).error()}};
  }

  boost::system::error_code error;
  if (context.outgoing) {
    RunnerUpMsg message(std::move(result));
    co_await context.outgoing->async_send(
        boost::system::error_code{}, std::move(message),
        boost::asio::redirect_error(boost::asio::use_awaitable, error));
  }
  if (!context.outgoing || error) {
    base::log::debug("trelm_chat_runner::tunnel",
                     "session ended before the tool result could be sent",
                     {{"id", call.id.to_string()}});
  }
}

} // namespace trelm_chat_runner::tools
