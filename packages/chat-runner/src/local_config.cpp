#include "trelm_chat_runner/local_config.hpp"

#include "private_files.hpp"

#include <array>
#include <nlohmann/json.hpp>
#include <set>
#include <string_view>

namespace trelm_chat_runner {
namespace {

using nlohmann::json;

constexpr std::array<std::string_view, 4> kKeys = {"runner_id", "owner_user_id", "install_token",
                                                   "workspace_roots"};

bool is_known_key(std::string_view key) {
  for (auto known : kKeys) {
    if (key == known) {
      return true;
    }
  }
  return false;
}

// Arrays and objects nest at most this deep, the outermost value counting as the first level.
constexpr int kMaxNesting = 127;

// Parses the file strictly: one value with only JSON white space around it, no known key of the
// top-level object given twice (later occurrences would otherwise silently win), and nothing
// nested deeper than the limit.
std::optional<json> parse_strict(std::string_view text) {
  // nlohmann skips a byte-order mark by itself; the file format has none.
  if (text.starts_with("\xEF\xBB\xBF")) {
    return std::nullopt;
  }
  std::set<std::string> seen;
  bool refused = false;
  int nesting = 0;
  auto callback = [&](int depth, json::parse_event_t event, json& parsed) {
    switch (event) {
    case json::parse_event_t::object_start:
    case json::parse_event_t::array_start:
      refused = refused || ++nesting > kMaxNesting;
      break;
    case json::parse_event_t::object_end:
    case json::parse_event_t::array_end:
      --nesting;
      break;
    case json::parse_event_t::key:
      if (depth == 1 && parsed.is_string()) {
        const auto& key = parsed.get_ref<const std::string&>();
        refused = refused || (is_known_key(key) && !seen.insert(key).second);
      }
      break;
    default:
      break;
    }
    return true;
  };
  json value = json::parse(text.begin(), text.end(), callback, /*allow_exceptions=*/false);
  if (value.is_discarded() || refused) {
    return std::nullopt;
  }
  return value;
}

bool read_optional_text(const json& value, std::optional<std::string>& out) {
  if (value.is_null()) {
    out.reset();
    return true;
  }
  if (!value.is_string()) {
    return false;
  }
  out = value.get<std::string>();
  return true;
}

bool read_texts(const json& value, std::vector<std::string>& out) {
  if (!value.is_array()) {
    return false;
  }
  out.clear();
  for (const auto& item : value) {
    if (!item.is_string()) {
      return false;
    }
    out.push_back(item.get<std::string>());
  }
  return true;
}

// Reads the value of field `index` (the order of kKeys).
bool read_field(std::size_t index, const json& value, LocalConfig& config) {
  switch (index) {
  case 0:
    return read_optional_text(value, config.runner_id);
  case 1:
    return read_optional_text(value, config.owner_user_id);
  case 2:
    return read_optional_text(value, config.install_token);
  default:
    return read_texts(value, config.workspace_roots);
  }
}

std::optional<LocalConfig> decode(const json& value) {
  LocalConfig config;
  if (value.is_object()) {
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
      auto member = value.find(std::string(kKeys[i]));
      if (member != value.end() && !read_field(i, *member, config)) {
        return std::nullopt;
      }
    }
    return config;
  }
  if (value.is_array() && value.size() <= kKeys.size()) {
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (!read_field(i, value[i], config)) {
        return std::nullopt;
      }
    }
    return config;
  }
  return std::nullopt;
}

std::string quoted(const std::string& text) {
  return json(text).dump();
}

std::string optional_text(const std::optional<std::string>& text) {
  return text ? quoted(*text) : "null";
}

} // namespace

LocalConfig load_local_config(const std::filesystem::path& folder) {
  auto content = files::read_regular_file(folder / kLocalConfigFileName);
  if (!content) {
    return {};
  }
  auto value = parse_strict(*content);
  if (!value) {
    return {};
  }
  return decode(*value).value_or(LocalConfig{});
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
