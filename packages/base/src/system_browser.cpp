#include "base/system_browser.hpp"

#include "base/spawn.hpp"

#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cerrno>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>

namespace base {
namespace {

namespace asio = boost::asio;

// A verdict is one short line of ours; anything longer is cut here.
constexpr std::size_t kMaxVerdictBytes = 1024;

std::string name_of(std::string_view opener) {
  return std::string(opener.substr(opener.rfind('/') + 1));
}

OpenerVerdict verdict_of(const std::string& name, int status) {
  int code = -1;
  if (WIFEXITED(status)) {
    code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    code = 128 + WTERMSIG(status);
  }
  if (code == 0) {
    return std::nullopt;
  }
  return name + " ended with status " + std::to_string(code);
}

// The body of the opener's own thread: waits for the opener to end, reaps it and writes the
// verdict into `channel`, whose end tells the reader that the verdict is in. A reader that has
// gone is no fault (MSG_NOSIGNAL: no SIGPIPE either).
void report_when_ended(pid_t pid, const std::string& name, const UniqueFd& channel) {
  int status = 0;
  pid_t ended = -1;
  do {
    ended = ::waitpid(pid, &status, 0);
  } while (ended < 0 && errno == EINTR);
  if (ended != pid) {
    return; // reaped by someone else: nothing is known
  }
  if (const OpenerVerdict verdict = verdict_of(name, status)) {
    static_cast<void>(::send(channel.get(), verdict->data(), verdict->size(), MSG_NOSIGNAL));
  }
}

} // namespace

Result<OpenerReport, std::string> open_in_system_browser(std::string_view url,
                                                         std::string_view opener) {
  if (url.empty() || url.front() == '-') {
    return Err{std::string("not a URL to hand over")};
  }
  const std::string name = name_of(opener);
  std::array<int, 2> ends{-1, -1};
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()) != 0) {
    return Err{std::system_category().message(errno)};
  }
  UniqueFd reading(ends[0]);
  UniqueFd writing(ends[1]);

  auto started = spawn({.argv = {std::string(opener), std::string(url)}});
  if (!started) {
    const std::error_code error = started.error();
    return Err{error == std::errc::no_such_file_or_directory ? name + " was not found"
                                                             : error.message()};
  }
  const pid_t pid = *started;
  try {
    std::thread([pid, name](const UniqueFd& channel) { report_when_ended(pid, name, channel); },
                std::move(writing))
        .detach();
  } catch (const std::system_error& error) {
    // Nothing would reap it: the opener goes at once.
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return Err{std::string(error.what())};
  }
  return OpenerReport(std::move(reading));
}

asio::awaitable<OpenerVerdict> opener_verdict(OpenerReport report) {
  asio::posix::stream_descriptor channel(co_await asio::this_coro::executor,
                                         report.channel_.release());
  std::string text;
  // Read to the channel's end; cancelled, the channel closes and the verdict goes nowhere.
  static_cast<void>(co_await asio::async_read(channel, asio::dynamic_buffer(text, kMaxVerdictBytes),
                                              asio::as_tuple(asio::use_awaitable)));
  if (text.empty()) {
    co_return std::nullopt;
  }
  co_return text;
}

} // namespace base
