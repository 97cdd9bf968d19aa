#include "trelm_chat_runner/local_config.hpp"

#include "base/json_record.hpp"
#include "private_files.hpp"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>

namespace trelm_chat_runner {
namespace {

using base::json::Elements;
using base::json::Members;
using base::json::Reader;
using nlohmann::json;

constexpr std::array<std::string_view, 4> kKeys = {"runner_id", "owner_user_id", "install_token",
                                                   "workspace_roots"};

// Reads the value of field `index` (the order of kKeys).
bool read_field(Reader& reader, std::size_t index, LocalConfig& config) {
  switch (index) {
  case 0:
    return base::json::read_into(reader, config.runner_id);
  case 1:
    return base::json::read_into(reader, config.owner_user_id);
  case 2:
    return base::json::read_into(reader, config.install_token);
  default:
    return base::json::read_into(reader, config.workspace_roots);
  }
}

// Reads the file strictly: one object of the fields (or an array of their values in order) with
// only JSON white space around it, no known key given twice (a later occurrence would otherwise
// silently win), and nothing nested deeper than the reader's limit of 127 levels. Unknown members
// are read rather than skipped, so that their nesting counts against the limit too.
std::optional<LocalConfig> parse(std::string_view text) {
  Reader reader(text);
  LocalConfig config;
  std::array<bool, kKeys.size()> seen{};
  auto visit_object = [&](Members& members) {
    return members.each([&](const std::string& key) {
      const auto* known = std::find(kKeys.begin(), kKeys.end(), key);
      if (known == kKeys.end()) {
        json ignored;
        return reader.read_value(ignored);
      }
      const auto index = static_cast<std::size_t>(known - kKeys.begin());
      if (std::exchange(seen[index], true)) {
        return reader.fail(base::json::duplicate_field_message(key));
      }
      return read_field(reader, index, config);
    });
  };
  auto visit_array = [&](Elements& elements) {
    for (std::size_t index = 0; index < kKeys.size(); ++index) {
      bool present = false;
      if (!elements.next(present)) {
        return false;
      }
      if (!present) {
        return true;
      }
      if (!read_field(reader, index, config)) {
        return false;
      }
    }
    return true;
  };
  if (!reader.read_record("struct LocalConfig", visit_object, visit_array) || !reader.finish()) {
    return std::nullopt;
  }
  return config;
}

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
  return parse(*content).value_or(LocalConfig{});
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
