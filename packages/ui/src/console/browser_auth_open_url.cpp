// Handing a sign-in URL to the system browser, and learning whether a browser could be started.

#include "ui/console/browser_auth.hpp"

#include <algorithm>
#include <array>
#include <base/unique_fd.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ui::console::browser_auth {

namespace asio = boost::asio;

namespace {

// The opener runs as a background job of a shell that ends at once, so that nothing of ours is
// left to reap when the sign-in ends while a browser started in the foreground still runs. The job
// reports the opener's exit status on descriptor 3, which the opener itself does not get. The
// opener and the URL reach it as arguments ("$1", "$2"), never as shell text.
constexpr const char* opener_job = "{ \"$1\" \"$2\" 3>&-; echo $? >&3; } &";

constexpr std::string_view failure_prefix = "could not open the system browser: ";

bool starts_with_ascii_nocase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char p, char t) {
           return std::tolower(static_cast<unsigned char>(t)) == p;
         });
}

std::string failure(std::string_view detail) {
  return std::string(failure_prefix) + std::string(detail);
}

// posix_spawn's file actions and attributes: standard input from /dev/null, the report pipe as
// descriptor 3, nothing else of ours inherited; default signal handling, nothing blocked.
class SpawnSetup {
public:
  explicit SpawnSetup(int report_fd) {
    ::posix_spawn_file_actions_init(&actions_);
    ::posix_spawnattr_init(&attributes_);
    ::posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions_, report_fd, 3);
    ::posix_spawn_file_actions_addclosefrom_np(&actions_, 4);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    ::posix_spawnattr_setsigmask(&attributes_, &none);
    ::posix_spawnattr_setsigdefault(&attributes_, &all);
  }
  ~SpawnSetup() {
    ::posix_spawn_file_actions_destroy(&actions_);
    ::posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

private:
  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attributes_{};
};

// Starts the shell with the opener's job and reaps it (it ends at once). Yields the read end of
// the report pipe, or the system's text of the failure.
base::Result<base::UniqueFd, std::string> start_opener_job(const std::string& opener,
                                                           const std::string& url) {
  std::array<int, 2> pipe_fds{};
  if (::pipe2(pipe_fds.data(), O_CLOEXEC) != 0) {
    return base::Err{std::string(std::strerror(errno))};
  }
  base::UniqueFd report(pipe_fds[0]);
  const base::UniqueFd job_end(pipe_fds[1]);

  const SpawnSetup setup(job_end.get());
  std::array<const char*, 7> argv{"sh",           "-c",        opener_job, "sh",
                                  opener.c_str(), url.c_str(), nullptr};
  pid_t shell = 0;
  const int error = ::posix_spawn(&shell, "/bin/sh", setup.actions(), setup.attributes(),
                                  const_cast<char* const*>(argv.data()), environ);
  if (error != 0) {
    return base::Err{std::string(std::strerror(error))};
  }
  int status = 0;
  while (::waitpid(shell, &status, 0) < 0 && errno == EINTR) {
  }
  return report;
}

// The verdict of the opener's exit status as the job wrote it ("0\n" when it worked).
std::optional<std::string> verdict(std::string_view opener, std::string_view report) {
  int status = 0;
  const auto [end, error] = std::from_chars(report.data(), report.data() + report.size(), status);
  if (error != std::errc() || end == report.data()) {
    return std::nullopt; // the job ended without a report: nothing is known
  }
  const std::string_view name = opener.substr(opener.rfind('/') + 1);
  if (status == 0) {
    return std::nullopt;
  }
  if (status == 127) {
    return failure(std::string(name) + " was not found");
  }
  return failure(std::string(name) + " ended with status " + std::to_string(status));
}

} // namespace

BrowserOutcome run_url_opener(std::string opener, std::string url) {
  auto report = start_opener_job(opener, url);
  if (!report) {
    co_return failure(report.error());
  }
  asio::posix::stream_descriptor pipe(co_await asio::this_coro::executor,
                                      std::move(report).value().release());
  std::string text;
  // Cancelled (the sign-in has ended): the pipe closes and the job's report goes nowhere.
  static_cast<void>(co_await asio::async_read_until(pipe, asio::dynamic_buffer(text), '\n',
                                                    asio::as_tuple(asio::use_awaitable)));
  co_return verdict(opener, text);
}

BrowserOutcome open_url_in_browser(std::string url) {
  // Only web pages: this also keeps out anything xdg-open would hand to another protocol handler.
  if (!starts_with_ascii_nocase(url, "http://") && !starts_with_ascii_nocase(url, "https://")) {
    co_return failure("not a web address");
  }
  co_return co_await run_url_opener("xdg-open", std::move(url));
}

} // namespace ui::console::browser_auth
