#include "trelm_chat/icon.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

namespace {

using Rgba = std::array<std::uint8_t, 4>;

constexpr Rgba kTransparent{0, 0, 0, 0};
constexpr Rgba kBackground{0x45, 0xE0, 0xA6, 0xFF};
constexpr Rgba kBar{0x06, 0x23, 0x1A, 0xFF};

struct Image {
  int size;
  std::vector<std::uint8_t> rgba;

  explicit Image(int side) : size(side), rgba(trelm_chat::draw_icon(side)) {}
  Rgba pixel(int x, int y) const {
    const auto at = static_cast<std::size_t>((y * size + x) * 4);
    return {rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
  }
};

TEST(Icon, HasFourBytesPerPixelAtEverySizeAThemeUsesAndNothingElse) {
  EXPECT_EQ(trelm_chat::draw_icon().size(), 16384u);
  for (int size : {1, 16, 24, 48, 64, 128, 512, 1024}) {
    EXPECT_EQ(trelm_chat::draw_icon(size).size(), static_cast<std::size_t>(size * size * 4))
        << size;
  }
  for (int size : {0, -1, 1025}) {
    EXPECT_TRUE(trelm_chat::draw_icon(size).empty()) << size;
  }
}

TEST(Icon, TheWindowsPixelsAtTheCornersEdgesAndBars) {
  struct Case {
    int x, y;
    Rgba expected;
  };
  const Case cases[] = {
      {0, 0, kTransparent},  {63, 63, kTransparent}, {63, 0, kTransparent}, {0, 32, kBackground},
      {32, 0, kBackground},  {63, 32, kBackground},  {32, 63, kBackground}, {13, 0, kBackground},
      {4, 4, kBackground},   {19, 16, kBar},         {23, 37, kBar},        {39, 26, kBar},
      {43, 47, kBar},        {24, 16, kBackground},  {19, 38, kBackground}, {18, 16, kBackground},
      {38, 26, kBackground}, {39, 25, kBackground},
  };
  const Image icon(trelm_chat::kIconSize);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
    EXPECT_EQ(icon.pixel(c.x, c.y), c.expected);
  }
}

// The shapes are the same at every size: the covered area is the rounded square's, the bars
// keep their pixels whole where the grid allows, edges blend only along the rounded corners, and
// the outline is symmetric.
TEST(Icon, EverySizeDrawsTheSameShapes) {
  constexpr double kRadius = 12.5; // of 64
  struct Case {
    int size;
    int whole_bar_pixels; // -1: the bars' edges fall inside pixels
  };
  const Case cases[] = {{16, -1}, {32, 44}, {48, -1}, {64, 220}, {128, 880}, {512, 14080}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const Image icon(c.size);
    const double scale = c.size / 64.0;
    const double corner = std::ceil(kRadius * scale);
    double covered = 0;
    int bar_pixels = 0;
    for (int y = 0; y < c.size; ++y) {
      for (int x = 0; x < c.size; ++x) {
        const Rgba p = icon.pixel(x, y);
        covered += p[3] / 255.0;
        bar_pixels += p == kBar ? 1 : 0;
        EXPECT_EQ(p[3], icon.pixel(c.size - 1 - x, c.size - 1 - y)[3]) << x << "," << y;
        EXPECT_EQ(p[3], icon.pixel(c.size - 1 - x, y)[3]) << x << "," << y;
        const bool near_a_corner =
            std::min(x, c.size - 1 - x) < corner && std::min(y, c.size - 1 - y) < corner;
        if (!near_a_corner) {
          EXPECT_EQ(p[3], 255) << x << "," << y;
        }
      }
    }
    const double area = (64.0 * 64.0 - (4 - std::numbers::pi) * kRadius * kRadius) * scale * scale;
    EXPECT_NEAR(covered, area, 0.002 * area);
    if (c.whole_bar_pixels >= 0) {
      EXPECT_EQ(bar_pixels, c.whole_bar_pixels);
    }
  }
  EXPECT_EQ(Image(16).pixel(5, 6), kBar); // the bars stay visible at the smallest size
}

} // namespace
