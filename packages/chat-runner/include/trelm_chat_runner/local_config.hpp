#pragma once
// "config.json" in the runner's configuration folder: which runner this machine registered, for
// which user, with which one-time install token, and optionally which workspace folders to use.
// The install token is stored as plain text (Linux has no portable per-user data protection); the
// file is readable by its owner only (folder 0700, file always 0600) and replaced whole through a
// temporary file and a rename; a link in its place is never followed. A folder or file that other
// users could change is neither read nor written (see runner_token.hpp), with a WARN that says
// why; nothing else is logged. Plain synchronous calls; any thread (provisioning calls them on
// the UI thread).

#include "base/result.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace trelm_chat_runner {

struct LocalConfig {
  std::optional<std::string> runner_id;
  std::optional<std::string> owner_user_id;
  std::optional<std::string> install_token;
  // Chosen by hand in the file; the program writes back what it read and never changes it.
  std::vector<std::string> workspace_roots;

  bool operator==(const LocalConfig&) const = default;
};

// A failed save: `text` is what a log line shows ("serialize runner config", "create " + folder,
// "write " + file); `cause` is the underlying error.
struct ConfigError {
  std::string text;
  std::string cause;

  bool operator==(const ConfigError&) const = default;
};

inline constexpr const char* kLocalConfigFileName = "config.json";

// The record in `folder`/config.json; the default record when the file is missing, unreadable,
// a link, larger than 64 kB, not to be trusted, or invalid (malformed JSON, a wrong type, a known
// key twice, a byte-order mark, trailing text).
LocalConfig load_local_config(const std::filesystem::path& folder);

// Writes the record as indented JSON, creating the folder first when it is missing.
base::Result<void, ConfigError> save_local_config(const std::filesystem::path& folder,
                                                  const LocalConfig& config);

// The file's text as save_local_config writes it, or the writer's error (a text that is not
// valid UTF-8).
base::Result<std::string> local_config_text(const LocalConfig& config);

} // namespace trelm_chat_runner
