#pragma once
// A folder's entries read straight from the system a batch at a time, so that a caller counts each
// call that reads them: a folder that once held millions of names can cost
// a call milliseconds of the system's time however few it holds now.

#include <array>
#include <cerrno>
#include <cstddef>
#include <dirent.h>
#include <string_view>

namespace trelm_chat_runner::tools {

class FolderEntries {
public:
  // `fd`: the folder opened for reading its entries; not owned.
  explicit FolderEntries(int fd) : fd_(fd) {}
  FolderEntries(const FolderEntries&) = delete;
  FolderEntries& operator=(const FolderEntries&) = delete;

  struct Entry {
    std::string_view name;
    unsigned char type = DT_UNKNOWN; // as the listing gives it
  };

  // The next entry; none at the end, on failure (error()), or when `before_call()` says no: it is
  // asked before each call into the system, which hands over a batch of entries.
  template <class BeforeCall> const dirent64* next(BeforeCall&& before_call) {
    if (at_ == filled_) {
      if (!before_call()) {
        return nullptr;
      }
      const ssize_t got = ::getdents64(fd_, buffer_.data(), buffer_.size());
      if (got <= 0) {
        error_ = got < 0 ? errno : 0;
        return nullptr;
      }
      at_ = 0;
      filled_ = static_cast<std::size_t>(got);
    }
    const auto* entry = reinterpret_cast<const dirent64*>(buffer_.data() + at_);
    at_ += entry->d_reclen;
    return entry;
  }

  // The errno value of a failed read; 0 when none failed.
  int error() const { return error_; }

private:
  int fd_;
  alignas(dirent64) std::array<char, 32768> buffer_{};
  std::size_t at_ = 0;
  std::size_t filled_ = 0;
  int error_ = 0;
};

} // namespace trelm_chat_runner::tools
