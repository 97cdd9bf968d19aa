/*
 * Opens the folders a glob walk visits only when first needed, and lists each at most once.
 * GlobWork is charged for every listing, pass and lookup. A failed open reports its errno to the
 * shared DescriptorShortage. entries_named chooses between the whole listing and direct lookups of
 * the plain names the components spell.
 */
#include "glob_folder.hpp"

#include "base/utf8.hpp"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace trelm_chat_runner::tools {
namespace {

// Keeps the raw bytes for lookup and opening, and a lossy decode for matching, so the entry a
// pattern matches carries the exact name on disk.
GlobEntry make_entry(std::string name, EntryType type) {
  std::u32string text = decode_lossy(name);
  return {std::move(name), type, std::move(text)};
}

std::string utf8_of(std::u32string_view text) {
  std::string name;
  for (char32_t c : text) {
    base::utf8::append(name, c);
  }
  return name;
}

bool holds_replacement(std::u32string_view text) {
  return text.find(base::utf8::kReplacementCharacter) != std::u32string_view::npos;
}

} // namespace

// Keeps only the first exhaustion error. ENOENT, then EMFILE, then ENFILE leaves EMFILE.
void DescriptorShortage::note(int error) {
  if ((error == EMFILE || error == ENFILE) && !error_) {
    error_ = error;
  }
}

GlobFolder GlobFolder::subfolder(const std::string& name) {
  // A parent with no descriptor yields a child already marked opened with no descriptor, so its
  // fd() returns -1 without trying.
  if (fd() < 0) {
    return {base::UniqueFd(), *shortage_, *work_};
  }
  base::UniqueFd opened(
      ::openat(fd(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!opened.valid()) {
    shortage_->note(errno);
  }
  return {std::move(opened), *shortage_, *work_};
}

int GlobFolder::fd() {
  // opened_ makes this a single attempt: a failure is remembered, and every later call returns -1
  // at once.
  if (wanted_ && !opened_) {
    opened_ = true;
    if (auto opened = open_folder_path_beneath(root_fd_, path_)) {
      fd_ = std::move(opened).value();
    } else {
      shortage_->note(opened.error());
    }
  }
  return fd_.valid() ? fd_.get() : -1;
}

const std::vector<GlobEntry>* GlobFolder::entries(const std::stop_token& stop) {
  if (!listed_) {
    listed_ = true;
    // The result is kept either way, so a folder that could not be read stays unread on every
    // later pass.
    listing_ = read_entries(stop);
  }
  // Each pass over the listing tests its names again.
  if (!listing_ || !work_->names(listing_->size())) {
    return nullptr;
  }
  return &*listing_;
}

std::optional<GlobEntry> GlobFolder::lookup(const std::string& name) {
  struct stat info {};
  // The name is charged before anything else. AT_SYMLINK_NOFOLLOW reports a link as a link. A
  // folder that can be searched but not read still answers here.
  if (!work_->names(1) || fd() < 0 ||
      ::fstatat(fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return std::nullopt;
  }
  return make_entry(name, type_of(info.st_mode));
}

std::optional<FolderId> GlobFolder::identity() {
  struct stat info {};
  // Only a success is cached; a failed fstat leaves identity_ empty and is tried again next call.
  if (!identity_ && fd() >= 0 && ::fstat(fd(), &info) == 0) {
    identity_ = FolderId{info.st_dev, info.st_ino};
  }
  return identity_;
}

// Read whole and closed before anything else is opened, so a listing never holds a descriptor
// while the walk goes on.
std::optional<std::vector<GlobEntry>> GlobFolder::read_entries(const std::stop_token& stop) {
  if (fd() < 0 || !work_->listing()) {
    return std::nullopt;
  }
  // The O_PATH descriptor cannot be read, so "." is reopened readable through it; once fdopendir
  // succeeds, the DIR owns and closes it.
  const int readable = ::openat(fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (readable < 0) {
    shortage_->note(errno);
    return std::nullopt;
  }
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(readable), &::closedir);
  if (!dir) {
    ::close(readable);
    return std::nullopt;
  }
  std::vector<GlobEntry> entries;
  while (const dirent* entry = ::readdir(dir.get())) {
    // A stop returns no listing rather than a partial one.
    if (stop.stop_requested()) {
      return std::nullopt;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") {
      continue;
    }
    entries.push_back(make_entry(std::string(name), entry_type(readable, *entry)));
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

NamedEntries entries_named(GlobFolder& folder, const std::vector<const GlobComponent*>& components,
                           bool whole_folder, const std::stop_token& stop) {
  std::vector<std::string> names;
  for (const GlobComponent* component : components) {
    auto literal = component->literal();
    // A wildcard cannot be looked up. A literal holding U+FFFD may stand for any invalid bytes on
    // disk, so only the listing's decoded text can match it.
    if (!literal || holds_replacement(*literal)) {
      whole_folder = true;
    }
    // Literals are collected even when the whole folder is wanted, so they can still be looked up
    // if the listing fails.
    if (literal) {
      names.push_back(utf8_of(*literal));
    }
  }
  if (whole_folder) {
    if (const auto* all = folder.entries(stop)) {
      return NamedEntries(all);
    }
  }
  // Sorting and deduplicating gives listing order and a single lookup per name. Components a, b, a
  // look up a, then b.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::vector<GlobEntry> entries;
  for (const auto& name : names) {
    if (auto entry = folder.lookup(name)) {
      entries.push_back(std::move(*entry));
    }
  }
  return NamedEntries(std::move(entries));
}

} // namespace trelm_chat_runner::tools
