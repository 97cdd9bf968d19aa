#include "trelm_chat_runner/local_config.hpp"

#include "base/json_record.hpp"
#include "private_files.hpp"

#include <nlohmann/json.hpp>
#include <utility>

namespace trelm_chat_runner {

// The file is read strictly: one object of the fields (or an array of their values in order) with
// only JSON white space around it, no known key given twice (a later occurrence would otherwise
// silently win), and nothing nested deeper than the reader's limit of 127 levels. Unknown members
// are read rather than skipped, so that their nesting counts against the limit too.
constexpr auto json_record(std::type_identity<LocalConfig>) {
  using namespace base::json::fields;
  return base::json::record<LocalConfig>(
             "struct LocalConfig", optional("runner_id", &LocalConfig::runner_id),
             optional("owner_user_id", &LocalConfig::owner_user_id),
             optional("install_token", &LocalConfig::install_token),
             defaulted("workspace_roots", &LocalConfig::workspace_roots))
      .reading_undeclared();
}

namespace {

using nlohmann::json;

std::string quoted(const std::string& text) {
  return json(text).dump();
}

std::string optional_text(const std::optional<std::string>& text) {
  return text ? quoted(*text) : "null";
}

} // namespace

LocalConfig load_local_config(const std::filesystem::path& folder) {
  auto content = files::read_private_file(folder / kLocalConfigFileName);
  if (!content) {
    return {};
  }
  auto config = base::json::read<LocalConfig>(*content);
  return config ? std::move(config).value() : LocalConfig{};
}

base::Result<std::string> local_config_text(const LocalConfig& config) {
  try {
    std::string text;
    text.reserve(128);
    text += "{\n";
    text += "  \"runner_id\": " + optional_text(config.runner_id) + ",\n";
    text += "  \"owner_user_id\": " + optional_text(config.owner_user_id) + ",\n";
    text += "  \"install_token\": " + optional_text(config.install_token) + ",\n";
    text += "  \"workspace_roots\": ";
    if (config.workspace_roots.empty()) {
      text += "[]";
    } else {
      text += "[\n";
      for (std::size_t i = 0; i < config.workspace_roots.size(); ++i) {
        text += "    " + quoted(config.workspace_roots[i]);
        text += i + 1 < config.workspace_roots.size() ? ",\n" : "\n";
      }
      text += "  ]";
    }
    text += "\n}";
    return text;
  } catch (const json::exception& error) {
    return base::Err{std::string(error.what())};
  }
}

base::Result<void, ConfigError> save_local_config(const std::filesystem::path& folder,
                                                  const LocalConfig& config) {
  auto text = local_config_text(config);
  if (!text) {
    return base::Err{ConfigError{"serialize runner config", text.error()}};
  }
  if (auto created = files::create_private_folders(folder); !created) {
    return base::Err{ConfigError{"create " + folder.string(), created.error()}};
  }
  auto file = folder / kLocalConfigFileName;
  if (auto written = files::write_private_file(file, *text); !written) {
    return base::Err{ConfigError{"write " + file.string(), written.error()}};
  }
  return {};
}

} // namespace trelm_chat_runner
