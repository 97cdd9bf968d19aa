#pragma once
// About what a JSON value takes in memory: its texts and a little for every value. What the
// waiting calls' arguments and the answers not yet sent are counted at.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>

namespace trelm_chat_runner::tools {

inline std::size_t json_bytes(const nlohmann::json& value) {
  constexpr std::size_t kPerValue = 16;
  std::size_t bytes = kPerValue;
  if (value.is_string()) {
    bytes += value.get_ref<const std::string&>().size();
  } else if (value.is_object()) {
    for (const auto& [key, member] : value.items()) {
      bytes += key.size() + json_bytes(member);
    }
  } else if (value.is_array()) {
    for (const auto& element : value) {
      bytes += json_bytes(element);
    }
  }
  return bytes;
}

} // namespace trelm_chat_runner::tools
