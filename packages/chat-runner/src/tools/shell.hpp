#pragma once
// "shell.exec": one command through `/bin/sh -c` in the first workspace folder, with a reduced
// environment, no input, its own process group and a time limit.

#include "trelm_chat_runner/tools/execute.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <cstddef>
#include <string>

namespace trelm_chat_runner::tools {

// Reads the pipe to its end (or to a read error) in SHELL_READ_CHUNK pieces and keeps the first
// `cap` bytes; reading goes on past the cap so the child is never held up by a full pipe.
boost::asio::awaitable<std::string> read_capped(boost::asio::posix::stream_descriptor& pipe,
                                                std::size_t cap);

// Must be awaited on an io_context executor of the runner's runtime.
boost::asio::awaitable<ToolOutcome> shell_exec(const ToolRun& run, const nlohmann::json& args);

} // namespace trelm_chat_runner::tools
