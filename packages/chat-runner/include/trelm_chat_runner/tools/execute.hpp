#pragma once
// The tools' one entry point: dispatch by exact name to "shell.exec", "fs.read", "fs.write",
// "fs.list" and "fs.glob". It applies no policy (the gate has decided before) and keeps no state.

#include "base/result.hpp"
#include "trelm_chat_runner/tools/memory_ceiling.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace trelm_chat_runner::tools {

inline constexpr std::size_t SHELL_OUTPUT_CAP = 262144;
inline constexpr std::size_t SHELL_READ_CHUNK = 8192;
inline constexpr const char* SHELL_ENV_PASSTHROUGH[] = {"PATH", "HOME", "LANG", "TMPDIR", "TERM"};

inline constexpr std::size_t FS_READ_CAP = 524288;
inline constexpr std::size_t FS_WRITE_CAP = 1048576;
inline constexpr std::size_t FS_LIST_MAX_ENTRIES = 1000;
inline constexpr std::size_t FS_GLOB_MAX_MATCHES = 500;

class AllocationAccount;

// What one call runs with.
struct ToolRun {
  std::vector<std::filesystem::path> workspaces;
  std::chrono::milliseconds shell_timeout{120000};
  std::chrono::milliseconds shell_output_grace{5000};
  bool docker = false;
  // Pool for blocking file work (path resolution, metadata, reads, writes, folder listings, glob
  // walks).
  boost::asio::any_io_executor blocking;
  // The runner's own configuration folder, which the file tools never reach; empty: none.
  std::filesystem::path private_folder;
  // Asked when the call's session ends or the runner stops: a path's resolution or a glob walk
  // under way ends early, a shell command's process group is killed.
  std::stop_token stop;
  // The call's part of the runner's memory ceiling, which the file tools' work draws on as it
  // holds more (and what it found goes on holding as the answer); none: their own bounds alone.
  std::shared_ptr<MemoryShare> memory;
  // What the call's work allocates on the threads that do it, drawn from that share too beyond a
  // small allowance; none: not counted.
  std::shared_ptr<AllocationAccount> allocations;
};

// A tool's result value, or its error text.
using ToolOutcome = base::Result<nlohmann::json>;

// Runs one tool. Must be awaited on the runner's runtime (an io_context executor): the shell
// tool waits for its child and its pipes there. The arguments are the tool's: hand them over
// (std::move), since a write's content is taken from them rather than copied.
boost::asio::awaitable<ToolOutcome> execute_tool(ToolRun run, std::string tool,
                                                 nlohmann::json args);

// The text of member `key` when args is an object holding a string there; none otherwise.
std::optional<std::string> str_arg(const nlohmann::json& args, std::string_view key);
// The same text, moved out of `args`, which keeps an empty string in its place.
std::optional<std::string> take_str_arg(nlohmann::json& args, std::string_view key);

} // namespace trelm_chat_runner::tools
