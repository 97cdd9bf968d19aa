#include "shell.hpp"

#include "base/log.hpp"
#include "base/spawn.hpp"
#include "base/unique_fd.hpp"
#include "base/utf8.hpp"
#include "os_error.hpp"
#include "trelm_chat_runner/tools/confinement.hpp"

#include <array>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <signal.h>
#include <stop_token>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace trelm_chat_runner::tools {
namespace asio = boost::asio;
namespace {

constexpr std::string_view kTarget = "trelm_chat_runner::tools";

// What an output reader takes at most each time it wakes, and the pipe's room for as much, so that
// a command that writes without pause wakes it once per 256 KiB, not once per chunk; the bound
// lets the command's time limit and stop through on the strand the reader shares, however fast
// the command writes.
constexpr int kChunksPerWake = 32;
constexpr int kPipeBytes = kChunksPerWake * static_cast<int>(SHELL_READ_CHUNK);

// The started command's process group. Whatever happens to the task that owns it (even the
// runtime being torn down mid-call), the group does not outlive it unreaped.
class ChildGroup {
public:
  explicit ChildGroup(pid_t pid) : pid_(pid) {}
  ChildGroup(const ChildGroup&) = delete;
  ChildGroup& operator=(const ChildGroup&) = delete;
  ~ChildGroup() {
    if (!reaped_) {
      kill_group();
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }

  pid_t pid() const { return pid_; }
  bool reaped() const { return reaped_; }
  void kill_group() const { ::kill(-pid_, SIGKILL); }
  bool has_exited() const {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid_;
  }
  // Reaps the exited child; its status.
  int reap() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    return status;
  }

private:
  pid_t pid_;
  bool reaped_ = false;
};

struct SpawnedShell {
  std::shared_ptr<ChildGroup> child;
  base::UniqueFd out;
  base::UniqueFd err;
};

std::vector<std::string> shell_environment() {
  std::vector<std::string> environment;
  for (const char* name : SHELL_ENV_PASSTHROUGH) {
    if (const char* value = std::getenv(name)) {
      environment.push_back(std::string(name) + "=" + value);
    }
  }
  return environment;
}

base::Result<SpawnedShell> spawn_shell(const std::string& command,
                                       const std::filesystem::path& folder) {
  std::array<int, 2> out_pipe{-1, -1};
  std::array<int, 2> err_pipe{-1, -1};
  if (::pipe2(out_pipe.data(), O_CLOEXEC) != 0) {
    return base::Err{last_os_error_text()};
  }
  base::UniqueFd out_read(out_pipe[0]);
  base::UniqueFd out_write(out_pipe[1]);
  if (::pipe2(err_pipe.data(), O_CLOEXEC) != 0) {
    return base::Err{last_os_error_text()};
  }
  base::UniqueFd err_read(err_pipe[0]);
  base::UniqueFd err_write(err_pipe[1]);
  // The system keeps its default size when it refuses.
  for (const int pipe : {out_read.get(), err_read.get()}) {
    ::fcntl(pipe, F_SETPIPE_SZ, kPipeBytes);
  }

  // The command is one argument: no quoting layer of ours stands between it and the shell. The
  // runner's sockets and files are none of its business (the spawner closes every other
  // descriptor), and it leads a process group of its own, so the time limit can end everything it
  // started.
  auto started = base::spawn({.argv = {"/bin/sh", "-c", command},
                              .environment = shell_environment(),
                              .working_folder = folder,
                              .own_process_group = true,
                              .descriptors = {{out_write.get(), 1}, {err_write.get(), 2}}});
  if (!started) {
    return base::Err{os_error_text(started.error().value())};
  }
  return SpawnedShell{std::make_shared<ChildGroup>(*started), std::move(out_read),
                      std::move(err_read)};
}

std::filesystem::path working_folder(const std::filesystem::path& first) {
  auto canonical = canonical_roots({first});
  if (canonical.empty()) {
    return first;
  }
  return std::move(canonical.front());
}

// What the supervising task and the two reader tasks share; touched only on one strand.
struct ShellState {
  ShellState(const asio::any_io_executor& strand, int out_fd, int err_fd)
      : out(strand, out_fd), err(strand, err_fd), readers_done(strand) {}
  asio::posix::stream_descriptor out;
  asio::posix::stream_descriptor err;
  std::string out_bytes;
  std::string err_bytes;
  int readers_left = 2;
  asio::steady_timer readers_done; // cancelled when both readers have ended
  bool timed_out = false;
};

void start_reader(const std::shared_ptr<ShellState>& state, asio::posix::stream_descriptor& pipe,
                  std::string ShellState::*kept) {
  asio::co_spawn(pipe.get_executor(), read_capped(pipe, SHELL_OUTPUT_CAP),
                 [state, kept](const std::exception_ptr& failure, std::string bytes) {
                   if (!failure) {
                     (*state).*kept = std::move(bytes);
                   }
                   if (--state->readers_left == 0) {
                     state->readers_done.cancel();
                   }
                 });
}

// Waits until the child has exited. A pidfd makes the wait an ordinary readiness wait on the
// runtime; without one (old kernels) the child is polled.
asio::awaitable<base::Result<void>> wait_for_exit(const ChildGroup& child) {
  const auto executor = co_await asio::this_coro::executor;
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child.pid(), 0));
  if (pidfd >= 0) {
    asio::posix::stream_descriptor exit_event(executor, pidfd);
    boost::system::error_code error;
    co_await exit_event.async_wait(asio::posix::descriptor_base::wait_read,
                                   asio::redirect_error(asio::use_awaitable, error));
    if (error) {
      co_return base::Err{error.message()};
    }
    co_return base::Result<void>{};
  }
  asio::steady_timer poll(executor);
  while (!child.has_exited()) {
    poll.expires_after(std::chrono::milliseconds(20));
    co_await poll.async_wait(asio::use_awaitable);
  }
  co_return base::Result<void>{};
}

int exit_code_of(int status) {
  if (WIFEXITED(status)) {
    return WEXITSTATUS(status);
  }
  if (WIFSIGNALED(status)) {
    return 128 + WTERMSIG(status);
  }
  return -1;
}

// Kills the command's process group when the call is stopped (its session ended, the runner
// stops), from whatever thread asks, on the command's strand, and never after the child was
// reaped (its number may belong to another process by then).
std::stop_callback<std::function<void()>> kill_on_stop(const std::stop_token& stop,
                                                       const asio::any_io_executor& strand,
                                                       std::shared_ptr<ChildGroup> child) {
  std::function<void()> kill = [strand, child = std::move(child)] {
    asio::post(strand, [child] {
      if (!child->reaped() && !child->has_exited()) {
        child->kill_group();
      }
    });
  };
  return std::stop_callback<std::function<void()>>(stop, std::move(kill));
}

// The body of one command, on its own strand.
asio::awaitable<std::optional<ToolOutcome>> supervise(SpawnedShell shell,
                                                      std::chrono::milliseconds limit,
                                                      std::chrono::milliseconds grace,
                                                      std::stop_token stop) {
  const auto strand = co_await asio::this_coro::executor;
  ChildGroup& child = *shell.child;
  auto state = std::make_shared<ShellState>(strand, shell.out.release(), shell.err.release());
  start_reader(state, state->out, &ShellState::out_bytes);
  start_reader(state, state->err, &ShellState::err_bytes);
  const auto stopping = kill_on_stop(stop, strand, shell.child);

  asio::steady_timer deadline(strand, limit);
  deadline.async_wait([state, &child](const boost::system::error_code& error) {
    if (!error && !child.has_exited()) {
      child.kill_group();
      state->timed_out = true;
    }
  });
  auto waited = co_await wait_for_exit(child);
  deadline.cancel();
  if (!waited) {
    co_return base::Err{std::move(waited).error()};
  }
  const int status = child.reap();

  // A process left running in the background may hold the pipes open: the readers get a
  // bounded time after the child's end, then their pipes are closed.
  state->readers_done.expires_after(grace);
  boost::system::error_code error;
  if (state->readers_left > 0) {
    co_await state->readers_done.async_wait(asio::redirect_error(asio::use_awaitable, error));
  }
  if (state->readers_left > 0) {
    state->out.close(error);
    state->err.close(error);
    state->readers_done.expires_at(asio::steady_timer::time_point::max());
    while (state->readers_left > 0) {
      co_await state->readers_done.async_wait(asio::redirect_error(asio::use_awaitable, error));
    }
  }

  std::string& out = state->out_bytes;
  std::string& err = state->err_bytes;
  out.resize(std::min(out.size(), SHELL_OUTPUT_CAP));
  err.resize(std::min(err.size(), SHELL_OUTPUT_CAP - out.size()));
  co_return nlohmann::json{{"stdout", base::utf8::lossy(out)},
                           {"stderr", base::utf8::lossy(err)},
                           {"exit_code", state->timed_out ? -1 : exit_code_of(status)},
                           {"timed_out", state->timed_out}};
}

} // namespace

asio::awaitable<std::string> read_capped(asio::posix::stream_descriptor& pipe, std::size_t cap) {
  std::string kept;
  std::array<char, SHELL_READ_CHUNK> chunk{};
  auto keep = [&](std::size_t got) {
    if (kept.size() < cap) {
      kept.append(chunk.data(), std::min(got, cap - kept.size()));
    }
  };
  // Once awake, the reader takes what the pipe holds (up to kChunksPerWake chunks) before it
  // waits again.
  boost::system::error_code error;
  pipe.non_blocking(true, error);
  const int chunks_per_wake = error ? 1 : kChunksPerWake; // a blocking read would hold the strand
  for (;;) {
    std::size_t got = co_await pipe.async_read_some(
        asio::buffer(chunk), asio::redirect_error(asio::use_awaitable, error));
    // Zero bytes or an error is the end of the pipe, or a read error: keep what was read.
    for (int read = 1; !error && got > 0; ++read) {
      keep(got);
      if (read == chunks_per_wake) {
        break;
      }
      got = pipe.read_some(asio::buffer(chunk), error);
    }
    const bool emptied_for_now =
        error == asio::error::would_block || error == asio::error::try_again;
    if (error ? !emptied_for_now : got == 0) {
      break;
    }
  }
  co_return kept;
}

asio::awaitable<ToolOutcome> shell_exec(const ToolRun& run, const nlohmann::json& args) {
  const auto command = str_arg(args, "command");
  if (!command) {
    co_return base::Err{std::string("shell.exec requires 'command'")};
  }
  if (run.workspaces.empty()) {
    co_return base::Err{std::string("no workspace root configured")};
  }
  const std::filesystem::path folder = working_folder(run.workspaces.front());
  if (run.docker) {
    base::log::debug(kTarget,
                     "shell.exec --docker requested; host exec fallback (container exec is a v1 "
                     "TODO)");
  }
  if (command->find('\0') != std::string::npos) {
    co_return base::Err{std::string("nul byte found in provided data")};
  }
  auto spawned = spawn_shell(*command, folder);
  if (!spawned) {
    co_return base::Err{std::move(spawned).error()};
  }
  const auto executor = co_await asio::this_coro::executor;
  // Wrapped in an optional: co_spawn needs a result it can default-construct.
  // Built before the co_await: GCC 12 mishandles non-trivial temporaries across a suspension.
  auto strand = asio::make_strand(executor);
  auto body =
      supervise(std::move(spawned).value(), run.shell_timeout, run.shell_output_grace, run.stop);
  auto outcome = co_await asio::co_spawn(strand, std::move(body), asio::use_awaitable);
  co_return std::move(outcome).value();
}

} // namespace trelm_chat_runner::tools
