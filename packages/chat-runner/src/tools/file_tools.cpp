#include "file_tools.hpp"

#include "base/utf8.hpp"
#include "blocking_work.hpp"
#include "echoed_text.hpp"
#include "fd_io.hpp"
#include "folder_entries.hpp"
#include "glob/glob.hpp"
#include "os_error.hpp"
#include "temporary_file.hpp"
#include "trelm_chat_runner/tools/confinement.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace trelm_chat_runner::tools {
namespace fs = std::filesystem;
namespace {

using BlockingWork = std::function<ToolOutcome()>;

// Runs `work` on the blocking pool, what it allocates counted to the call; work that fails to
// complete (throws) is reported as the tools' "background task failed".
boost::asio::awaitable<ToolOutcome> on_pool(const ToolRun& run, BlockingWork work) {
  auto done =
      co_await on_blocking_pool<ToolOutcome>(run.blocking, std::move(work), run.allocations.get());
  if (!done) {
    co_return base::Err{std::string("background task failed")};
  }
  co_return std::move(*done);
}

ResolveOptions resolve_options(const ToolRun& run, PathUse use) {
  return {off_limits_form(run.private_folder), use, run.stop};
}

// What a call's work on the pool counts against: the call's share of the runner's memory
// ceiling, the account of what its thread allocates for it, and its stop.
struct CallShares {
  std::shared_ptr<MemoryShare> memory;
  std::shared_ptr<AllocationAccount> allocations;
  std::stop_token stop;

  explicit CallShares(const ToolRun& run)
      : memory(run.memory), allocations(run.allocations), stop(run.stop) {}
  FileToolWork work() const { return FileToolWork(memory.get(), allocations.get(), stop); }
};

std::string stopped_text(std::string_view tool, const FileToolWork& work) {
  return std::string(tool) + " stopped: " + work.reason();
}

std::string not_a_file(std::string_view path_text) {
  return "not a file: " + echoed(path_text);
}

std::string read_cap_text() {
  return "file exceeds the " + std::to_string(FS_READ_CAP) + "-byte read cap";
}

} // namespace

ToolOutcome read_confined(const ConfinedPath& path, std::string_view path_text,
                          FileToolWork& work) {
  auto location = locate(path);
  if (!location) {
    return base::Err{os_error_text(location.error())};
  }
  const char* name = location->name.empty() ? "." : location->name.c_str();
  struct stat info {};
  if (::fstatat(location->folder.get(), name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return base::Err{last_os_error_text()};
  }
  // Only regular files: a FIFO would block the read, a device may never end.
  if (!S_ISREG(info.st_mode)) {
    return base::Err{not_a_file(path_text)};
  }
  if (static_cast<std::uint64_t>(info.st_size) > FS_READ_CAP) {
    return base::Err{read_cap_text()};
  }
  // O_NONBLOCK keeps the open from waiting should a FIFO have been swapped in meanwhile.
  auto file = open_final(*location, O_RDONLY | O_NONBLOCK);
  if (!file) {
    return base::Err{file.error() == ELOOP ? not_a_file(path_text) : os_error_text(file.error())};
  }
  if (::fstat(file->get(), &info) != 0) {
    return base::Err{last_os_error_text()};
  }
  if (!S_ISREG(info.st_mode)) {
    return base::Err{not_a_file(path_text)};
  }
  // At most the cap and one byte more: a file that grew past the cap is still refused.
  const std::size_t most = std::min(static_cast<std::size_t>(info.st_size), FS_READ_CAP) + 1;
  if (!work.hold(most)) {
    return base::Err{stopped_text("fs.read", work)};
  }
  std::string bytes;
  if (const int error = read_up_to(file->get(), FS_READ_CAP + 1, bytes); error != 0) {
    return base::Err{os_error_text(error)};
  }
  if (bytes.size() > FS_READ_CAP) {
    return base::Err{read_cap_text()};
  }
  std::string content = base::utf8::lossy(bytes);
  // The text goes on as the answer, whose share the call's share becomes.
  if (!work.hold(content.capacity() + bytes.capacity() - std::min(bytes.capacity(), most))) {
    return base::Err{stopped_text("fs.read", work)};
  }
  return nlohmann::json{{"content", std::move(content)}};
}

ToolOutcome write_confined(const ConfinedPath& path, std::string_view content,
                           std::string_view path_text) {
  auto location = locate(path);
  if (!location) {
    return base::Err{os_error_text(location.error())};
  }
  if (location->name.empty()) {
    return base::Err{os_error_text(EISDIR)};
  }
  const int folder = location->folder.get();
  const std::string& name = location->name;
  mode_t mode = 0666; // narrowed by the umask, as for any new file
  bool keep_mode = false;
  struct stat existing {};
  if (::fstatat(folder, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(existing.st_mode)) {
      return base::Err{"path is a symlink that escapes the workspace: " + echoed(path_text)};
    }
    if (S_ISDIR(existing.st_mode)) {
      return base::Err{os_error_text(EISDIR)};
    }
    // The permission bits stay; set-user-ID and set-group-ID never pass to new content.
    mode = existing.st_mode & 07777 & ~static_cast<mode_t>(S_ISUID | S_ISGID);
    keep_mode = true;
  } else if (errno != ENOENT) {
    return base::Err{last_os_error_text()};
  }

  // Written whole to a temporary file beside the target, then renamed over it: a crash or a
  // full disk never leaves a torn file behind.
  auto created = create_temporary(folder, mode);
  if (!created) {
    return base::Err{os_error_text(created.error())};
  }
  const std::string temporary = std::move(created->first);
  base::UniqueFd file = std::move(created->second);
  auto discard = [&](int error) -> ToolOutcome {
    ::unlinkat(folder, temporary.c_str(), 0);
    return base::Err{os_error_text(error)};
  };
  if (keep_mode) {
    ::fchmod(file.get(), mode); // the umask must not narrow an existing file's bits
  }
  if (const int error = write_all(file.get(), content); error != 0) {
    return discard(error);
  }
  if (::fdatasync(file.get()) != 0) {
    return discard(errno);
  }
  if (::close(file.release()) != 0) {
    return discard(errno);
  }
  if (::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
    return discard(errno);
  }
  return nlohmann::json{{"bytes", content.size()}, {"ok", true}};
}

ToolOutcome list_confined(const ConfinedPath& path, const std::optional<fs::path>& off_limits,
                          FileToolWork& work) {
  auto location = locate(path);
  if (!location) {
    return base::Err{os_error_text(location.error())};
  }
  auto folder = open_final(*location, O_RDONLY | O_DIRECTORY);
  if (!folder) {
    return base::Err{os_error_text(folder.error())};
  }
  // The system reads the whole folder, however few entries it holds now.
  work.system_call();
  if (!work.listing(ResolutionFs().folder_size(folder->get()))) {
    return base::Err{stopped_text("fs.list", work)};
  }
  FolderEntries reader(folder->get());
  const auto before_call = [&work] {
    work.system_call();
    return !work.exceeded();
  };

  nlohmann::json entries = nlohmann::json::array();
  bool truncated = false;
  while (const dirent64* entry = reader.next(before_call)) {
    const std::string_view name = entry->d_name;
    // An entry kept: its object, its name and its place in the list.
    constexpr std::size_t kEntryBytes = 160;
    if (!work.entry(name.size()) || !work.hold(kEntryBytes + name.size())) {
      return base::Err{stopped_text("fs.list", work)};
    }
    if (name == "." || name == "..") {
      continue;
    }
    if (off_limits && path.full / entry->d_name == *off_limits) {
      continue; // the runner's own folder is not shown
    }
    if (entries.size() == FS_LIST_MAX_ENTRIES) {
      truncated = true;
      break;
    }
    const bool is_dir = entry_type(folder->get(), *entry) == EntryType::Dir;
    entries.push_back({{"is_dir", is_dir}, {"name", base::utf8::lossy(name)}});
  }
  if (reader.error() != 0) {
    return base::Err{os_error_text(reader.error())};
  }
  if (work.exceeded()) {
    return base::Err{stopped_text("fs.list", work)};
  }
  return nlohmann::json{{"entries", std::move(entries)}, {"truncated", truncated}};
}

// The path is resolved on the pool too, beside the work on what it names: resolution lists
// folders and may be handed long texts.
boost::asio::awaitable<ToolOutcome> fs_read(const ToolRun& run, const nlohmann::json& args) {
  auto path_text = str_arg(args, "path");
  if (!path_text) {
    co_return base::Err{std::string("fs.read requires 'path'")};
  }
  // Named, not a temporary inside the co_await: GCC 12 destroys such temporaries twice.
  BlockingWork work = [workspaces = run.workspaces, text = std::move(*path_text),
                       options = resolve_options(run, PathUse::Read),
                       shares = CallShares(run)]() -> ToolOutcome {
    FileToolWork budget = shares.work();
    auto resolved = resolve_confined(workspaces, text, options, budget);
    if (!resolved) {
      return base::Err{std::move(resolved).error()};
    }
    return read_confined(*resolved, text, budget);
  };
  co_return co_await on_pool(run, std::move(work));
}

boost::asio::awaitable<ToolOutcome> fs_write(const ToolRun& run, nlohmann::json args) {
  auto path_text = str_arg(args, "path");
  if (!path_text) {
    co_return base::Err{std::string("fs.write requires 'path'")};
  }
  auto content = take_str_arg(args, "content"); // up to the write cap: moved, never copied
  if (!content) {
    co_return base::Err{std::string("fs.write requires 'content'")};
  }
  if (content->size() > FS_WRITE_CAP) {
    co_return base::Err{"content exceeds the " + std::to_string(FS_WRITE_CAP) + "-byte write cap"};
  }
  BlockingWork work =
      [workspaces = run.workspaces, text = std::move(*path_text), content = std::move(*content),
       options = resolve_options(run, PathUse::Write), shares = CallShares(run)]() -> ToolOutcome {
    FileToolWork budget = shares.work();
    auto resolved = resolve_confined(workspaces, text, options, budget);
    if (!resolved) {
      return base::Err{std::move(resolved).error()};
    }
    return write_confined(*resolved, content, text);
  };
  co_return co_await on_pool(run, std::move(work));
}

boost::asio::awaitable<ToolOutcome> fs_list(const ToolRun& run, const nlohmann::json& args) {
  auto path_text = str_arg(args, "path");
  if (!path_text) {
    co_return base::Err{std::string("fs.list requires 'path'")};
  }
  BlockingWork work = [workspaces = run.workspaces, text = std::move(*path_text),
                       options = resolve_options(run, PathUse::Read),
                       shares = CallShares(run)]() -> ToolOutcome {
    FileToolWork budget = shares.work();
    auto resolved = resolve_confined(workspaces, text, options, budget);
    if (!resolved) {
      return base::Err{std::move(resolved).error()};
    }
    return list_confined(*resolved, options.off_limits, budget);
  };
  co_return co_await on_pool(run, std::move(work));
}

boost::asio::awaitable<ToolOutcome> fs_glob(const ToolRun& run, const nlohmann::json& args) {
  auto pattern = str_arg(args, "pattern");
  if (!pattern) {
    co_return base::Err{std::string("fs.glob requires 'pattern'")};
  }
  // The walk never waits, however large the tree: it runs on the pool, not on the caller's
  // thread, so that the session goes on reading, sending and beating meanwhile.
  // What it holds is drawn from the call's share of the runner's memory ceiling, and its matches
  // go on holding their part as the answer.
  BlockingWork work = [workspaces = run.workspaces, pattern = std::move(*pattern),
                       off_limits = off_limits_form(run.private_folder),
                       shares = CallShares(run)]() -> ToolOutcome {
    GlobWork budget(kGlobBudget, glob_backstop(), shares.memory.get(), shares.stop,
                    machine_prices(), shares.allocations.get());
    auto found = glob_workspaces(workspaces, pattern, off_limits, shares.stop, budget);
    if (!found) {
      return base::Err{std::move(found).error()};
    }
    return nlohmann::json{{"matches", std::move(found->matches)}, {"truncated", found->truncated}};
  };
  co_return co_await on_pool(run, std::move(work));
}

} // namespace trelm_chat_runner::tools
