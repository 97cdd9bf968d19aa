#pragma once
// The four file tools. Their synchronous halves work on already-confined paths; the tools run
// them, and the confinement of their paths before them, on the blocking pool.

#include "budget/file_tool_work.hpp"
#include "paths/confined_fs.hpp"
#include "trelm_chat_runner/tools/execute.hpp"

#include <boost/asio/awaitable.hpp>
#include <string_view>

namespace trelm_chat_runner::tools {

// `path_text` is the "path" argument as the service sent it (for error texts). What reading and
// listing hold and read is counted against the call's `work`.
ToolOutcome read_confined(const ConfinedPath& path, std::string_view path_text, FileToolWork& work);
ToolOutcome write_confined(const ConfinedPath& path, std::string_view content,
                           std::string_view path_text);
// Entries of the folder; the runner's own folder (`off_limits`) is left out.
ToolOutcome list_confined(const ConfinedPath& path,
                          const std::optional<std::filesystem::path>& off_limits,
                          FileToolWork& work);

boost::asio::awaitable<ToolOutcome> fs_read(const ToolRun& run, const nlohmann::json& args);
boost::asio::awaitable<ToolOutcome> fs_write(const ToolRun& run, nlohmann::json args);
boost::asio::awaitable<ToolOutcome> fs_list(const ToolRun& run, const nlohmann::json& args);
boost::asio::awaitable<ToolOutcome> fs_glob(const ToolRun& run, const nlohmann::json& args);

} // namespace trelm_chat_runner::tools
