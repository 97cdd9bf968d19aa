/*
 * Routes a tool call by its exact name to one of five handlers, and answers any other name with an
 * error quoting it, bounded by echoed. Both argument helpers yield a member's text only when args
 * is an object and that member is a string.
 */
#include "trelm_chat_runner/tools/execute.hpp"

#include "echoed_text.hpp"
#include "file_tools.hpp"
#include "shell.hpp"

namespace trelm_chat_runner::tools {

std::optional<std::string> str_arg(const nlohmann::json& args, std::string_view key) {
  if (!args.is_object()) {
    return std::nullopt;
  }
  const auto member = args.find(key);
  if (member == args.end() || !member->is_string()) {
    return std::nullopt;
  }
  return member->get<std::string>();
}

std::optional<std::string> take_str_arg(nlohmann::json& args, std::string_view key) {
  if (!args.is_object()) {
    return std::nullopt;
  }
  const auto member = args.find(key);
  if (member == args.end() || !member->is_string()) {
    return std::nullopt;
  }
  // The text is moved out, so the member left in args no longer holds it.
  return std::move(member->get_ref<std::string&>());
}

boost::asio::awaitable<ToolOutcome> execute_tool(ToolRun run, std::string tool,
                                                 nlohmann::json args) {
  if (tool == "shell.exec") {
    co_return co_await shell_exec(run, args);
  }
  if (tool == "fs.read") {
    co_return co_await fs_read(run, args);
  }
  // Only fs.write takes the arguments by value, so its content can be moved out rather than
  // copied.
  if (tool == "fs.write") {
    co_return co_await fs_write(run, std::move(args));
  }
  if (tool == "fs.list") {
    co_return co_await fs_list(run, args);
  }
  if (tool == "fs.glob") {
    co_return co_await fs_glob(run, args);
  }
  co_return base::Err{"unknown tool: " + echoed(tool)};
}

} // namespace trelm_chat_runner::tools
