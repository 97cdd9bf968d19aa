#pragma once
// Calls into the operating system that the desktop host needs: where the program and its assets
// are, where the web view keeps its profile, and handing a URL to the system browser. A port to
// another platform replaces this file's source.

#include <filesystem>
#include <optional>
#include <string>

namespace framework::host::webkit::platform {

// The running program's file, read from /proc/self/exe; none when it cannot be read.
std::optional<std::filesystem::path> program_file();

// The "assets" folder beside the program (the build tree and an install tree alike).
std::optional<std::filesystem::path> asset_folder();

struct UserFolders {
  std::optional<std::string> xdg_data_home;
  std::optional<std::string> home;

  bool operator==(const UserFolders&) const = default;
};

// XDG_DATA_HOME and HOME of this process; HOME falls back to the passwd entry when unset.
UserFolders user_folders_from_environment();

// $XDG_DATA_HOME when it is absolute, else $HOME/.local/share; none without either.
std::optional<std::filesystem::path> data_home(const UserFolders& folders);

// The web view's profile folder: the data home / the program file's name.
std::optional<std::filesystem::path> web_view_profile_folder(const UserFolders& folders,
                                                             const std::string& program_name);

} // namespace framework::host::webkit::platform
