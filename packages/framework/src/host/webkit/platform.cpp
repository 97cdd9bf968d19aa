/*
 * Finds the program's own file, the assets folder beside it and the per-user data folder under the
 * XDG rules. The data folder is XDG_DATA_HOME when that is absolute, else HOME/.local/share, and
 * HOME falls back to the passwd entry. web_view_profile_folder places the program's name under
 * that folder.
 */
#include "framework/host/webkit/platform.hpp"

#include <array>
#include <cstdlib>
#include <pwd.h>
#include <system_error>
#include <unistd.h>

namespace framework::host::webkit::platform {
namespace {

std::optional<std::string> environment_value(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

std::optional<std::string> home_from_passwd() {
  // The buffer holds 4096 bytes for the entry's strings; if they need more, getpwuid_r returns an
  // error and no home is found.
  std::array<char, 4096> buffer{};
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr) {
    return std::nullopt;
  }
  return std::string(found->pw_dir);
}

} // namespace

std::optional<std::filesystem::path> program_file() {
  std::error_code error;
  // /proc/self/exe is Linux's link to the running executable. Where it cannot be read there is no
  // program file, and so no asset folder.
  auto file = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::nullopt : std::optional(file);
}

std::optional<std::filesystem::path> asset_folder() {
  const auto file = program_file();
  return file ? std::optional(file->parent_path() / "assets") : std::nullopt;
}

UserFolders user_folders_from_environment() {
  UserFolders folders{environment_value("XDG_DATA_HOME"), environment_value("HOME")};
  if (!folders.home) {
    folders.home = home_from_passwd();
  }
  return folders;
}

std::optional<std::filesystem::path> data_home(const UserFolders& folders) {
  // A relative XDG_DATA_HOME is ignored, as is an empty HOME. For example, XDG_DATA_HOME=data with
  // HOME=/h gives /h/.local/share.
  if (folders.xdg_data_home && std::filesystem::path(*folders.xdg_data_home).is_absolute()) {
    return std::filesystem::path(*folders.xdg_data_home);
  }
  if (folders.home && !folders.home->empty()) {
    return std::filesystem::path(*folders.home) / ".local" / "share";
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> web_view_profile_folder(const UserFolders& folders,
                                                             const std::string& program_name) {
  const auto base = data_home(folders);
  if (!base || program_name.empty()) {
    return std::nullopt;
  }
  return *base / program_name;
}

} // namespace framework::host::webkit::platform
