#pragma once
// The composer's mode: the kind of answer the member asks for. Its wire value goes into the
// "mode" of a "user_message".

#include <array>
#include <cstdint>
#include <string_view>

namespace ui::chat::composer {

enum class ChatMode : std::uint8_t { Quick = 0, Agent = 1, Knowledge = 2 };

// "quick", "agent" or "knowledge".
constexpr std::string_view chat_mode_wire_value(ChatMode mode) {
  constexpr std::array<std::string_view, 3> wire_values = {"quick", "agent", "knowledge"};
  return wire_values[static_cast<std::size_t>(mode)];
}

} // namespace ui::chat::composer
