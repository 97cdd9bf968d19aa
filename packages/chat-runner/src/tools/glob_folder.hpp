#pragma once
// The folders a glob walk looks into: opened by descriptor (without read access, never through a
// link) the first time they are needed, listed once and only when a wildcard needs it. An open
// that fails because the process has no descriptor left is noted, so that the call fails rather
// than taking the folder for an empty one. Every listing, every pass over one and every name looked
// up is counted here as the call's work; past its ceiling, nothing more is read.

#include "base/unique_fd.hpp"
#include "confined_fs.hpp"
#include "glob_pattern.hpp"
#include "glob_work.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace trelm_chat_runner::tools {

struct GlobEntry {
  std::string name;
  EntryType type = EntryType::Other;
  std::u32string text; // the name as patterns see it: bytes that are no UTF-8 as U+FFFD

  bool operator<(const GlobEntry& other) const { return name < other.name; }
};

// A folder as the file system knows it, whatever path led to it.
using FolderId = std::pair<dev_t, ino_t>;

struct FolderIdHash {
  std::size_t operator()(const FolderId& id) const {
    return std::hash<ino_t>()(id.second) * 31 + std::hash<dev_t>()(id.first);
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

// A folder that can be entered but not read still answers for names looked up directly.
class GlobFolder {
public:
  // The folder `path` below the root ("/"-separated, "" for the root itself); `wanted` false: no
  // folder at all.
  GlobFolder(int root_fd, std::string path, bool wanted, DescriptorShortage& shortage,
             GlobWork& work)
      : root_fd_(root_fd), path_(std::move(path)), wanted_(wanted), shortage_(&shortage),
        work_(&work) {}

  // The folder `name` in this one, opened now; no folder when it is a link or no folder.
  GlobFolder subfolder(const std::string& name);

  // The descriptor, or -1 when there is no folder or it cannot be opened.
  int fd();
  // Every entry, sorted by name, for one pass over them; none when the folder cannot be read (or
  // a stop came, or the pass would take the call past its ceiling).
  const std::vector<GlobEntry>* entries(const std::stop_token& stop);
  // The entry of this exact name, looked up without reading the folder.
  std::optional<GlobEntry> lookup(const std::string& name);
  // The file system's identity of the folder; none when it cannot be opened.
  std::optional<FolderId> identity();

private:
  GlobFolder(base::UniqueFd fd, DescriptorShortage& shortage, GlobWork& work)
      : wanted_(true), opened_(true), fd_(std::move(fd)), shortage_(&shortage), work_(&work) {}

  std::optional<std::vector<GlobEntry>> read_entries(const std::stop_token& stop);

  int root_fd_ = -1;
  std::string path_;
  bool wanted_;
  bool opened_ = false;
  base::UniqueFd fd_;
  DescriptorShortage* shortage_;
  GlobWork* work_;
  std::optional<FolderId> identity_;
  bool listed_ = false;
  std::optional<std::vector<GlobEntry>> listing_;
};

// The entries of a folder that some components may name, in order of name: the folder's whole
// listing (never copied), or the few entries named outright.
class NamedEntries {
public:
  explicit NamedEntries(const std::vector<GlobEntry>* all) : all_(all) {}
  explicit NamedEntries(std::vector<GlobEntry> named) : named_(std::move(named)) {}

  const std::vector<GlobEntry>& list() const { return all_ != nullptr ? *all_ : named_; }

private:
  const std::vector<GlobEntry>* all_ = nullptr;
  std::vector<GlobEntry> named_;
};

// Only the named entries, looked up directly, when every component is a plain name as the
// file system spells it and `whole_folder` is false; else the whole folder (and, when it cannot
// be read, still the plain names among them). A name holding U+FFFD is matched against the
// listing, where names that are no UTF-8 read so.
NamedEntries entries_named(GlobFolder& folder, const std::vector<const GlobComponent*>& components,
                           bool whole_folder, const std::stop_token& stop);

} // namespace trelm_chat_runner::tools
