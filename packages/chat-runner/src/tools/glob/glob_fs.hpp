#pragma once
// The file-system calls of a glob walk, all in one place: the walk makes none but through
// GlobCalls, which counts each against the call's budget before it is made, so that no work goes
// uncounted. GlobFs is the system itself; a test may stand in for part of it.

#include "base/unique_fd.hpp"
#include "glob/glob_work.hpp"
#include "paths/confined_fs.hpp"
#include "paths/path_resolution.hpp"
#include "paths/resolution_fs.hpp"

#include <cstddef>
#include <dirent.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace trelm_chat_runner::tools {

struct GlobEntry {
  std::string name;
  EntryType type = EntryType::Other;

  bool operator<(const GlobEntry& other) const { return name < other.name; }
  // What the entry holds in memory in a listing, as the budget counts it: the room a growing list
  // keeps beside it included.
  std::size_t bytes() const { return 2 * sizeof(GlobEntry) + heap_bytes(name); }
};

// A folder as the file system knows it right now; only ever compared while it is open, or
// checked again before it is trusted.
struct FolderId {
  dev_t device = 0;
  ino_t inode = 0;
  // The folder is the root of a mount (or the system cannot tell): the only place where a folder
  // can be reached again below itself.
  bool mount_root = true;

  bool operator==(const FolderId& other) const {
    return device == other.device && inode == other.inode;
  }
};

// The opens of one call that failed for want of descriptors (EMFILE, ENFILE). Any other failure
// (no access, gone, not a folder) means there is nothing the walk may see there.
class DescriptorShortage {
public:
  // Notes the errno value of a failed open when it says that descriptors ran out.
  void note(int error);
  // The first such value, if any.
  std::optional<int> error() const { return error_; }

private:
  std::optional<int> error_;
};

// The system calls themselves; each answers as the system does (-1 and errno on failure). Beside
// those a path resolution makes (open_folder, stat_at, read_link):
class GlobFs : public ResolutionFs {
public:
  // The folder `relative` ("/"-separated) below `dir`, never through a link nor above `dir`
  // (open_folder_path_beneath).
  virtual int open_beneath(int dir, const char* relative);
  // openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC): the folder, for reading its entries.
  virtual int open_listing(int dir);
  // statx of the open folder itself: its device, inode and whether it is a mount's root.
  virtual int identify(int folder, FolderId& identity);
};

// A path resolution's work counted against the call's budget: each component as a link component,
// each system call as one, each entry a lookup compared as a step (what a step costs: a few ns).
class GlobPathCounter : public ResolutionCounter {
public:
  explicit GlobPathCounter(GlobWork& work) : work_(work) {}
  bool component() override { return work_.links(1); }
  void system_call() override { work_.fs_call(); }
  bool listing(std::size_t folder_bytes) override { return work_.listing(folder_bytes); }
  bool entry(std::size_t name_bytes) override { return work_.entry(name_bytes); }
  void probes(std::size_t count) override { work_.steps(count); }
  bool hold(std::size_t bytes) override { return work_.hold(bytes); }
  void release(std::size_t bytes) override { work_.release(bytes); }
  std::string exceeded_text() const override { return work_.exceeded_text(); }

private:
  GlobWork& work_;
};

// The calls a walk makes, each counted before it is made. A failed open notes a shortage of
// descriptors. Each returns nothing once the call is past its ceiling (or, for paths resolved, a
// stop came).
class GlobCalls {
public:
  GlobCalls(GlobFs& fs, GlobWork& work, DescriptorShortage& shortage, std::stop_token stop)
      : fs_(fs), work_(work), shortage_(shortage), path_counter_(work),
        paths_(fs, path_counter_, std::move(stop)) {}

  GlobWork& work() { return work_; }
  DescriptorShortage& shortage() { return shortage_; }

  // The folder `name` in `dir` (one component, never through a link). The error is an errno
  // value (0: past the ceiling). A failure for want of descriptors is noted, unless the walk can
  // free some (see relieve_with) and the open then works.
  std::pair<base::UniqueFd, int> open_folder(int dir, const std::string& name);
  // The folder `relative` below `dir`, never through a link: counted by its components.
  std::pair<base::UniqueFd, int> open_beneath(int dir, const std::string& relative,
                                              std::size_t components);
  // The canonical path of a configured root; none when it has none.
  std::optional<std::string> canonical_root(const std::filesystem::path& root);
  // The root folder, by its canonical path, one component at a time from "/".
  std::pair<base::UniqueFd, int> open_root(const std::string& root);
  // What frees descriptors the walk keeps only to save work; true when it freed any.
  void relieve_with(std::function<bool()> relieve) { relieve_ = std::move(relieve); }
  // The folder's identity, or none.
  std::optional<FolderId> identity(int folder);
  // The type of the entry `name` in `folder`, not looking through a link; none when it is not
  // there. Counted as a name tested.
  std::optional<EntryType> entry_type(int folder, const std::string& name);
  // Every entry of the folder, sorted by name, held in memory as long as `held` lives; none when
  // the folder cannot be read, a stop came or the ceiling was passed (counted as it is read, so a
  // folder of millions of names stops the call rather than filling memory).
  std::optional<std::vector<GlobEntry>> list(int folder, const std::stop_token& stop,
                                             GlobHeld& held);
  // The target of the link `name` in `folder`, counted as one link component.
  std::optional<std::string> read_link(int folder, const std::string& name);
  // The canonical path `path` leads to, resolved as canonicalisation does: an absolute one from
  // "/", a relative one from the folder whose canonical path is `folder`; none when it leads
  // nowhere (or a stop came). Resolved once a call, whatever the number of links meeting it.
  std::optional<std::string> resolved_path(const std::string& folder, std::string_view path);
  // Whether path resolution was ended by a stop request.
  bool paths_stopped() const { return paths_.halted() == PathResolver::Halt::Stopped; }

private:
  EntryType type_of_listed(int folder, const dirent64& entry);
  // Frees the descriptors the walk and the path resolution keep only to save work; true when any
  // were.
  bool relieved();
  // Makes an open, and makes it again once after descriptors were freed when it ran out.
  template <class Open> int open_relieved(Open open);
  // An open counted by the components it goes through: the descriptor, or the errno value (0:
  // past the ceiling).
  template <class Open>
  std::pair<base::UniqueFd, int> open_counted(std::size_t components, Open open);

  // A shortage the path resolution met, noted with the walk's own.
  void note_path_shortage();

  GlobFs& fs_;
  GlobWork& work_;
  DescriptorShortage& shortage_;
  std::function<bool()> relieve_;
  GlobPathCounter path_counter_;
  PathResolver paths_;
};

} // namespace trelm_chat_runner::tools
