/*
 * Judges credential paths against an owner uid using file status only. One function walks a
 * folder's absolute path looking for links owned by others; the other judges one stat result by
 * its owner and write bits. Both return a readable reason or none, and neither opens anything.
 */
#include "credential_trust.hpp"

#include <cstdio>

namespace trelm_chat_runner::files {
namespace {

constexpr uid_t kRoot = 0;

// Prints the permission and special bits as four octal digits, so a mode of 0100664 gives "0664";
// eight bytes hold the widest, "7777", and its terminating zero.
std::string mode_text(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

} // namespace

std::optional<std::string> foreign_link_on_path(const std::filesystem::path& folder, uid_t owner) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(folder, error);
  if (error) {
    return std::nullopt;
  }
  std::filesystem::path current;
  for (const auto& component : absolute) {
    current /= component;
    struct stat status {};
    if (::lstat(current.c_str(), &status) != 0) {
      return std::nullopt;
    }
    if (S_ISLNK(status.st_mode) && status.st_uid != owner && status.st_uid != kRoot) {
      return "reached through a link owned by another user: " + current.string() + " (uid " +
             std::to_string(status.st_uid) + ")";
    }
  }
  return std::nullopt;
}

std::optional<std::string> untrusted_entry(const struct stat& status,
                                           const std::filesystem::path& path, const char* what,
                                           uid_t owner) {
  // Ownership is checked first, so a foreign entry that is also group-writable reports its owner.
  if (status.st_uid != owner) {
    return std::string(what) + " owned by another user: " + path.string() + " (uid " +
           std::to_string(status.st_uid) + ")";
  }
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return std::string(what) + " writable by group or others: " + path.string() + " (mode " +
           mode_text(status.st_mode) + ")";
  }
  return std::nullopt;
}

} // namespace trelm_chat_runner::files
