#pragma once
// The window icon, drawn by the program itself: a mint square with rounded corners carrying two
// deep-green bars.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace trelm_chat {

inline constexpr int kIconSize = 64;
inline constexpr std::size_t kIconBytes = std::size_t{kIconSize} * kIconSize * 4;

// The icon's 64 x 64 pixels as RGBA bytes, rows from the top, pixels from the left.
std::vector<std::uint8_t> draw_icon();

} // namespace trelm_chat
