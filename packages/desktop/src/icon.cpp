#include "trelm_chat/icon.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

namespace trelm_chat {
namespace {

using Rgb = std::array<int, 3>;

constexpr Rgb kBackground{0x45, 0xE0, 0xA6};
constexpr Rgb kBar{0x06, 0x23, 0x1A};

// The shapes, in units of the design's 64-pixel grid: a square whose edges run through the
// centres of the grid's outer pixels, its corners rounded with this radius, and two bars.
constexpr double kDesign = kIconSize;
constexpr double kInset = 0.5;
constexpr double kCornerRadius = 12;

struct Bar {
  double left, right, top, bottom;
};
constexpr std::array<Bar, 2> kBars{{{19, 24, 16, 38}, {39, 44, 26, 48}}};

// At the size it is designed on, the icon takes one sample at each pixel's centre, so that every
// pixel is whole (the window's crisp icon). At other sizes the shapes' edges fall inside pixels:
// each pixel is the mean of this many samples per axis, in 1/64 steps of cover.
constexpr int kSamples = 8;

bool inside_rounded_square(double x, double y) {
  const double h = std::min(x, kDesign - x) - kInset;
  const double v = std::min(y, kDesign - y) - kInset;
  if (h < 0 || v < 0) {
    return false;
  }
  if (h >= kCornerRadius || v >= kCornerRadius) {
    return true;
  }
  const double dx = kCornerRadius - h;
  const double dy = kCornerRadius - v;
  return dx * dx + dy * dy <= kCornerRadius * kCornerRadius;
}

bool on_bar(double x, double y) {
  return std::any_of(kBars.begin(), kBars.end(), [&](const Bar& bar) {
    return x >= bar.left && x < bar.right && y >= bar.top && y < bar.bottom;
  });
}

// How many of a pixel's samples fall on the background and on a bar.
struct Cover {
  int background = 0;
  int bar = 0;
};

Cover cover_of_pixel(int column, int row, double design_units_per_pixel, int samples) {
  Cover cover;
  for (int sy = 0; sy < samples; ++sy) {
    const double y = (row + (sy + 0.5) / samples) * design_units_per_pixel;
    for (int sx = 0; sx < samples; ++sx) {
      const double x = (column + (sx + 0.5) / samples) * design_units_per_pixel;
      if (on_bar(x, y)) {
        ++cover.bar;
      } else if (inside_rounded_square(x, y)) {
        ++cover.background;
      }
    }
  }
  return cover;
}

std::uint8_t rounded_ratio(int numerator, int denominator) {
  return static_cast<std::uint8_t>((numerator + denominator / 2) / denominator);
}

void paint(std::uint8_t* pixel, const Cover& cover, int samples) {
  const int covered = cover.background + cover.bar;
  if (covered == 0) {
    return;
  }
  for (std::size_t channel = 0; channel < 3; ++channel) {
    pixel[channel] =
        rounded_ratio(cover.background * kBackground[channel] + cover.bar * kBar[channel], covered);
  }
  pixel[3] = rounded_ratio(covered * 255, samples * samples);
}

} // namespace

std::vector<std::uint8_t> draw_icon(int size) {
  if (size < 1 || size > kLargestIconSize) {
    return {};
  }
  const auto side = static_cast<std::size_t>(size);
  std::vector<std::uint8_t> pixels(side * side * 4, 0);
  const double design_units_per_pixel = kDesign / size;
  const int samples = size == kIconSize ? 1 : kSamples;
  for (int row = 0; row < size; ++row) {
    for (int column = 0; column < size; ++column) {
      const std::size_t at = (static_cast<std::size_t>(row) * side + column) * 4;
      paint(&pixels[at], cover_of_pixel(column, row, design_units_per_pixel, samples), samples);
    }
  }
  return pixels;
}

} // namespace trelm_chat
