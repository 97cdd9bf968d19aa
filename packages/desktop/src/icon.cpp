#include "trelm_chat/icon.hpp"

#include <algorithm>
#include <array>

namespace trelm_chat {
namespace {

using Rgba = std::array<std::uint8_t, 4>;

constexpr Rgba kBackground{0x45, 0xE0, 0xA6, 0xFF};
constexpr Rgba kBar{0x06, 0x23, 0x1A, 0xFF};
constexpr int kCornerRadius = 12;

struct Bar {
  int left, right, top, bottom; // inclusive
};
constexpr std::array<Bar, 2> kBars{{{19, 23, 16, 37}, {39, 43, 26, 47}}};

bool inside_rounded_square(int x, int y) {
  const int h = std::min(x, kIconSize - 1 - x);
  const int v = std::min(y, kIconSize - 1 - y);
  if (h >= kCornerRadius || v >= kCornerRadius) {
    return true;
  }
  const int dx = kCornerRadius - h;
  const int dy = kCornerRadius - v;
  return dx * dx + dy * dy <= kCornerRadius * kCornerRadius;
}

bool on_bar(int x, int y) {
  return std::any_of(kBars.begin(), kBars.end(), [&](const Bar& bar) {
    return x >= bar.left && x <= bar.right && y >= bar.top && y <= bar.bottom;
  });
}

} // namespace

std::vector<std::uint8_t> draw_icon() {
  std::vector<std::uint8_t> pixels(kIconBytes, 0);
  for (int y = 0; y < kIconSize; ++y) {
    for (int x = 0; x < kIconSize; ++x) {
      const Rgba* colour = on_bar(x, y)                  ? &kBar
                           : inside_rounded_square(x, y) ? &kBackground
                                                         : nullptr;
      if (colour != nullptr) {
        std::copy(colour->begin(), colour->end(),
                  pixels.begin() + (static_cast<std::ptrdiff_t>(y) * kIconSize + x) * 4);
      }
    }
  }
  return pixels;
}

} // namespace trelm_chat
