#include "candidate_path.hpp"

#include "base/unique_fd.hpp"
#include "base/utf8.hpp"

#include <algorithm>
#include <climits>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace trelm_chat_runner::tools {
namespace {

// Folders whose descriptors one walk keeps at most: a very deep tree gives some back (and opens
// them again by path when needed) rather than use up the process's descriptors.
constexpr std::size_t kMaxOpenFolders = 64;
// Entries read between two looks at the stop request while a folder is listed.
constexpr std::size_t kEntriesPerStopCheck = 256;

bool holds_replacement(std::string_view name) {
  return name.find(base::utf8::kReplacementCharacterUtf8) != std::string_view::npos;
}

} // namespace

std::optional<std::string> ListedNames::find(const std::string& text) const {
  const auto found = by_text.find(text);
  if (found == by_text.end()) {
    return std::nullopt;
  }
  if (found->second.literal) {
    return text;
  }
  if (found->second.several) {
    return std::nullopt;
  }
  return found->second.only;
}

namespace {

// What one listing of the folder says; none when a stop came meanwhile.
std::optional<ListedNames> list_folder(int folder_fd, const std::stop_token& stop) {
  ListedNames names;
  const int readable = ::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (readable < 0) {
    return names;
  }
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(readable), &::closedir);
  if (!dir) {
    ::close(readable);
    return names;
  }
  names.listed = true;
  std::size_t read = 0;
  while (const dirent* entry = ::readdir(dir.get())) {
    if (++read % kEntriesPerStopCheck == 0 && stop.stop_requested()) {
      return std::nullopt;
    }
    const std::string_view name = entry->d_name;
    if (base::utf8::is_valid(name)) {
      if (holds_replacement(name)) {
        names.by_text[std::string(name)].literal = true;
      }
      continue;
    }
    auto& listed = names.by_text[base::utf8::lossy(name)];
    if (listed.only) {
      listed.several = true;
    } else {
      listed.only.emplace(name);
    }
  }
  return names;
}

} // namespace

const ListedNames* CandidatePaths::listing(int folder_fd) {
  struct stat info {};
  if (::fstat(folder_fd, &info) != 0) {
    return &unlisted_;
  }
  const std::pair key{info.st_dev, info.st_ino};
  if (const auto known = listings_.find(key); known != listings_.end()) {
    return &known->second;
  }
  auto names = list_folder(folder_fd, stop_);
  if (!names) {
    return nullptr;
  }
  return &listings_.emplace(key, std::move(*names)).first->second;
}

// The candidate being built: its text, and for the folders on the way the descriptors that
// lookups have needed so far.
class CandidateWalk {
public:
  explicit CandidateWalk(CandidatePaths& owner) : owner_(owner) { folders_.emplace_back(); }

  void push(std::string_view name) {
    ends_.push_back(path_.size());
    path_ += '/';
    path_ += name;
    folders_.emplace_back();
  }

  // Removes the last component; never the top-level "/".
  void pop() {
    if (ends_.empty()) {
      return;
    }
    path_.resize(ends_.back());
    ends_.pop_back();
    if (unreachable_from_ == folders_.size() - 1) {
      unreachable_from_ = kNone;
    }
    if (folders_.back().fd.valid()) {
      open_depths_.pop_back(); // the deepest open folder is always the last one opened
    }
    folders_.pop_back();
  }

  // The entry of the current folder that `name` (a whole part or a component) stands for: the
  // entry so named, else, when reading and the name holds U+FFFD, the one entry that lists so.
  // None when nothing answers (or a stop came).
  std::optional<std::string> existing(const std::string& name) {
    if (owner_.listed_forms_ && holds_replacement(name)) {
      const ListedNames* names = listing();
      if (names == nullptr) {
        return std::nullopt;
      }
      if (names->listed) {
        return names->find(name);
      }
    }
    const int fd = folder_fd();
    struct stat info {};
    if (fd < 0 || ::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      return std::nullopt;
    }
    return name;
  }

  std::string take() { return path_.empty() ? std::string("/") : std::move(path_); }

private:
  struct Folder {
    bool tried = false;
    base::UniqueFd fd;
    const ListedNames* listing = nullptr;
  };

  const ListedNames* listing() {
    Folder& folder = folders_.back();
    if (folder.listing == nullptr) {
      const int fd = folder_fd();
      folder.listing = fd < 0 ? &owner_.unlisted_ : owner_.listing(fd);
    }
    return folder.listing;
  }

  // The current folder's descriptor, opened by its path the first time (-1 when it cannot be).
  int folder_fd() {
    Folder& folder = folders_.back();
    if (!folder.tried) {
      folder.tried = true;
      // Below a folder that cannot be opened, none can: no need to ask the system again.
      if (folders_.size() - 1 > unreachable_from_) {
        return -1;
      }
      // A longer path names nothing the system can reach.
      if (path_.size() < PATH_MAX) {
        const char* where = path_.empty() ? "/" : path_.c_str();
        folder.fd.reset(::open(where, O_PATH | O_DIRECTORY | O_CLOEXEC));
      }
      if (!folder.fd.valid()) {
        unreachable_from_ = folders_.size() - 1;
      } else {
        open_depths_.push_back(folders_.size() - 1);
        if (open_depths_.size() > kMaxOpenFolders) {
          Folder& shallowest = folders_[open_depths_.front()];
          shallowest.fd.reset();
          shallowest.tried = false;
          open_depths_.pop_front();
        }
      }
    }
    return folder.fd.valid() ? folder.fd.get() : -1;
  }

  CandidatePaths& owner_;
  std::string path_;                    // "" for the top-level folder
  std::vector<std::size_t> ends_;       // the path's length before each component
  std::vector<Folder> folders_;         // one per depth, the top-level folder first
  std::deque<std::size_t> open_depths_; // depths with an open descriptor, shallowest first
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t unreachable_from_ = kNone; // the shallowest depth that could not be opened
};

std::optional<std::string> CandidatePaths::under(const std::filesystem::path& root,
                                                 std::string_view text) {
  CandidateWalk walk(*this);
  for (const auto& component : root) {
    const std::string name = component.string();
    if (!name.empty() && name != "/") {
      walk.push(name);
    }
  }
  // One component of the text: empty and "." dropped, ".." removing the last one.
  auto append = [&](std::string_view component) {
    if (component == "..") {
      walk.pop();
    } else if (!component.empty() && component != ".") {
      std::string name(component);
      if (listed_forms_ && holds_replacement(name)) {
        if (auto found = walk.existing(name)) {
          name = std::move(*found);
        }
      }
      walk.push(name);
    }
  };
  for (std::size_t start = 0; start <= text.size();) {
    if (stop_.stop_requested()) {
      return std::nullopt;
    }
    const std::size_t end = std::min(text.find('/', start), text.size());
    const std::string_view part = text.substr(start, end - start);
    start = end + 1;
    if (part.find('\\') != std::string_view::npos) {
      if (auto whole = walk.existing(std::string(part))) {
        walk.push(*whole);
        continue;
      }
      for (std::size_t from = 0; from <= part.size();) {
        const std::size_t to = std::min(part.find('\\', from), part.size());
        append(part.substr(from, to - from));
        from = to + 1;
      }
    } else {
      append(part);
    }
  }
  if (stop_.stop_requested()) {
    return std::nullopt;
  }
  return walk.take();
}

} // namespace trelm_chat_runner::tools
