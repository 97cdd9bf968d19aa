#pragma once
// Handing a URL to the system browser: the opener (xdg-open) is started by the process spawner
// (spawn.hpp) with the URL as its one argument, through no shell, and is not awaited. A small
// thread of its own waits for the opener, reaps it and reports its verdict, so nothing is left to
// reap whether anyone listens for the verdict or not. A port to another platform replaces
// src/system_browser.cpp.

#include "base/result.hpp"
#include "base/unique_fd.hpp"

#include <boost/asio/awaitable.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace base {

// The system's opener of URLs, looked up in PATH.
inline constexpr std::string_view kSystemUrlOpener = "xdg-open";

// What the end of an opener says: none when it ended with status 0 (a browser has the URL) or
// nothing could be learnt of its end; else the failure, "xdg-open ended with status 3" (no
// browser could be started). A child ended by a signal reports 128 + the signal's number.
using OpenerVerdict = std::optional<std::string>;

// A started opener's verdict, still to come: it arrives when the opener ends, which is when the
// browser ends if the opener runs it in the foreground. Dropping the report leaves the opener
// running; it is reaped all the same.
class OpenerReport {
public:
  // `channel` ends (reads as end of file) once the verdict has been written into it.
  explicit OpenerReport(UniqueFd channel) : channel_(std::move(channel)) {}

private:
  friend boost::asio::awaitable<OpenerVerdict> opener_verdict(OpenerReport report);
  UniqueFd channel_;
};

// Starts `opener` with `url` as its one argument. Yields the report, or why the opener could not be
// started ("xdg-open was not found", or the system's text). An empty URL or one starting with "-"
// (which an opener would read as an option) is refused. Callers check what the URL may be (its
// scheme, its origin). Any thread.
Result<OpenerReport, std::string>
open_in_system_browser(std::string_view url, std::string_view opener = kSystemUrlOpener);

// Waits for the verdict on the awaiting coroutine's executor. Cancelling the wait leaves the
// opener running; it is reaped all the same.
boost::asio::awaitable<OpenerVerdict> opener_verdict(OpenerReport report);

} // namespace base
