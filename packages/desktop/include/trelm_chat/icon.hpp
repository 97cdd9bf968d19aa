#pragma once
// The program's icon, drawn by the program itself: a mint square with rounded corners carrying two
// deep-green bars. One drawing serves the window and the icon files installed for the desktop's
// menus, at any size.

#include <cstdint>
#include <vector>

namespace trelm_chat {

// The size of the window's icon, and the size the shapes are designed on.
inline constexpr int kIconSize = 64;
// Sizes beyond this are refused: no theme asks for more.
inline constexpr int kLargestIconSize = 1024;

// The icon's `size` x `size` pixels as RGBA bytes (not premultiplied), rows from the top, pixels
// from the left. At kIconSize every pixel is whole; at other sizes the edges of the shapes blend
// into their surroundings. Empty when `size` is outside 1..kLargestIconSize.
std::vector<std::uint8_t> draw_icon(int size = kIconSize);

} // namespace trelm_chat
