/*
 * Picks the folders the runner may work in; the first source that yields any wins. First come the
 * config's entries, trimmed and without blanks. Next is the colon-separated workspaces variable
 * with empty entries dropped. Then comes the profile's Documents folder when it is a directory,
 * else the profile folder itself, and "." when there is no profile.
 */
#include "trelm_chat/runner/workspace_roots.hpp"

#include "base/text.hpp"

#include <system_error>

namespace trelm_chat::runner {

std::vector<std::filesystem::path> roots_from_config(const std::vector<std::string>& entries) {
  std::vector<std::filesystem::path> roots;
  for (const auto& entry : entries) {
    std::string_view trimmed = base::text::trim(entry);
    if (!trimmed.empty()) {
      roots.emplace_back(std::string(trimmed));
    }
  }
  return roots;
}

std::vector<std::filesystem::path> roots_from_env(std::string_view value) {
  std::vector<std::filesystem::path> roots;
  while (true) {
    // Entries are not trimmed here: "a::b " gives "a" and "b ".
    std::size_t separator = value.find(':');
    std::string_view entry = value.substr(0, separator);
    if (!entry.empty()) {
      roots.emplace_back(std::string(entry));
    }
    if (separator == std::string_view::npos) {
      break;
    }
    value.remove_prefix(separator + 1);
  }
  return roots;
}

std::vector<std::filesystem::path>
resolve_workspace_roots(const std::vector<std::string>& config_roots,
                        const std::optional<std::string>& env_value,
                        const std::optional<std::filesystem::path>& profile_folder) {
  if (auto roots = roots_from_config(config_roots); !roots.empty()) {
    return roots;
  }
  if (env_value) {
    if (auto roots = roots_from_env(*env_value); !roots.empty()) {
      return roots;
    }
  }
  if (!profile_folder) {
    return {"."};
  }
  std::filesystem::path documents = *profile_folder / "Documents";
  std::error_code error;
  // An error while checking Documents counts as not a directory.
  if (std::filesystem::is_directory(documents, error)) {
    return {documents};
  }
  return {*profile_folder};
}

} // namespace trelm_chat::runner
