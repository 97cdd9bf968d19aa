#pragma once
// What provisioning reads of the process's surroundings, read once per run: the per-user
// configuration folder, the home folder, "TRELM_CHAT_WORKSPACES" and "HOSTNAME". The Linux
// counterparts of the Windows folders live here and nowhere else. Any thread.

#include <filesystem>
#include <optional>
#include <string>

namespace trelm_chat::runner {

struct ProvisionSurroundings {
  // The per-user configuration folder ($XDG_CONFIG_HOME, or ~/.config); none when there is none.
  std::optional<std::filesystem::path> config_home;
  // The user's home folder, the default workspace's parent.
  std::optional<std::filesystem::path> profile_folder;
  // "TRELM_CHAT_WORKSPACES" when set and valid UTF-8.
  std::optional<std::string> workspaces_variable;
  // "HOSTNAME" when set and valid UTF-8.
  std::optional<std::string> hostname;

  bool operator==(const ProvisionSurroundings&) const = default;
};

// The variables as a process sees them; a getenv-like lookup keeps this testable.
struct EnvironmentValues {
  std::optional<std::string> xdg_config_home;
  std::optional<std::string> home;        // HOME
  std::optional<std::string> passwd_home; // the home folder of the user's passwd entry
  std::optional<std::string> workspaces;  // TRELM_CHAT_WORKSPACES
  std::optional<std::string> hostname;    // HOSTNAME
};

// $XDG_CONFIG_HOME when absolute, else $HOME/.config, with the passwd entry's home standing in for
// an unset HOME; values that are not valid UTF-8 count as unset.
ProvisionSurroundings surroundings_from(const EnvironmentValues& values);

// The same for this process.
ProvisionSurroundings surroundings_from_environment();

} // namespace trelm_chat::runner
