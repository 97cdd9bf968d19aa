/*
 * Gathers what runner provisioning needs from the environment: the profile folder, the config
 * home, the workspaces variable and the hostname. surroundings_from_environment reads the
 * variables and consults the password database only when HOME is unusable. surroundings_from then
 * applies the precedence rules, so it can also be called with hand-made values.
 */
#include "trelm_chat/runner/surroundings.hpp"

#include "base/utf8.hpp"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace trelm_chat::runner {
namespace {

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) {
    return std::nullopt;
  }
  return std::string(value);
}

std::optional<std::string> passwd_home() {
  long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when it has no suggestion; 16384 bytes is used then.
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A lookup error, no entry, or an empty home directory all yield none.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr || found->pw_dir[0] == '\0') {
    return std::nullopt;
  }
  return std::string(found->pw_dir);
}

// A value that is set, not empty and valid UTF-8.
std::optional<std::string> usable(const std::optional<std::string>& value) {
  if (!value || value->empty() || !base::utf8::is_valid(*value)) {
    return std::nullopt;
  }
  return value;
}

std::optional<std::string> valid_utf8(const std::optional<std::string>& value) {
  if (!value || !base::utf8::is_valid(*value)) {
    return std::nullopt;
  }
  return value;
}

} // namespace

ProvisionSurroundings surroundings_from(const EnvironmentValues& values) {
  ProvisionSurroundings out;
  std::optional<std::string> home = usable(values.home);
  if (!home) {
    home = usable(values.passwd_home);
  }
  if (home) {
    out.profile_folder = std::filesystem::path(*home);
  }
  // XDG_CONFIG_HOME counts only when absolute. A relative value such as "cfg" falls back to
  // "<home>/.config", and with no home there is no config home.
  if (auto xdg = usable(values.xdg_config_home); xdg && std::filesystem::path(*xdg).is_absolute()) {
    out.config_home = std::filesystem::path(*xdg);
  } else if (home) {
    out.config_home = std::filesystem::path(*home) / ".config";
  }
  // Unlike the home and config values, these two keep an empty string.
  out.workspaces_variable = valid_utf8(values.workspaces);
  out.hostname = valid_utf8(values.hostname);
  return out;
}

ProvisionSurroundings surroundings_from_environment() {
  EnvironmentValues values{
      .xdg_config_home = variable("XDG_CONFIG_HOME"),
      .home = variable("HOME"),
      .passwd_home = std::nullopt,
      .workspaces = variable("TRELM_CHAT_WORKSPACES"),
      .hostname = variable("HOSTNAME"),
  };
  if (!usable(values.home)) {
    values.passwd_home = passwd_home();
  }
  return surroundings_from(values);
}

} // namespace trelm_chat::runner
