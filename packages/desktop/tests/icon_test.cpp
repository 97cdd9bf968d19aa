#include "trelm_chat/icon.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <map>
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

TEST(Icon, PixelsAtTheCornersBarsAndTheirEdges) {
  struct Case {
    int x, y;
    Rgba expected;
  };
  const Case cases[] = {
      {0, 0, kTransparent},   {3, 3, kTransparent},  {11, 0, kTransparent}, {0, 11, kTransparent},
      {63, 63, kTransparent}, {63, 0, kTransparent}, {12, 0, kBackground},  {0, 12, kBackground},
      {4, 4, kBackground},    {63, 51, kBackground}, {19, 16, kBar},        {23, 37, kBar},
      {39, 26, kBar},         {43, 47, kBar},        {24, 16, kBackground}, {19, 38, kBackground},
      {38, 26, kBackground},  {39, 25, kBackground},
  };
  const Image icon(trelm_chat::kIconSize);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
    EXPECT_EQ(icon.pixel(c.x, c.y), c.expected);
  }
}

TEST(Icon, CountsOfEachColourAndSymmetricCorners) {
  const Image icon(trelm_chat::kIconSize);
  std::map<Rgba, int> counts;
  for (int y = 0; y < trelm_chat::kIconSize; ++y) {
    for (int x = 0; x < trelm_chat::kIconSize; ++x) {
      ++counts[icon.pixel(x, y)];
      // The rounded square is symmetric in both axes; only the bars break the symmetry.
      if (icon.pixel(x, y) != kBar && icon.pixel(63 - x, 63 - y) != kBar) {
        EXPECT_EQ(icon.pixel(x, y)[3], icon.pixel(63 - x, 63 - y)[3]) << x << "," << y;
      }
    }
  }
  EXPECT_EQ(counts.size(), 3u);
  EXPECT_EQ(counts[kBackground], 3692);
  EXPECT_EQ(counts[kBar], 220);
  EXPECT_EQ(counts[kTransparent], 184);
}

// The icon files of the other sizes draw the same shapes: the covered area is the rounded
// square's, the bars keep whole pixels where the grid allows, edges blend only along the outline,
// and the outline is symmetric.
TEST(Icon, EveryOtherSizeDrawsTheSameShapesWithBlendedEdges) {
  constexpr double kSide =
      63; // of the 64-pixel design: from the first pixel's centre to the last's
  constexpr double kRadius = 12; // of the corners
  struct Case {
    int size;
    int whole_bar_pixels; // -1: the bars' edges fall inside pixels
  };
  const Case cases[] = {{16, -1}, {24, -1}, {32, 44}, {48, -1}, {128, 880}, {512, 14080}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const Image icon(c.size);
    const double scale = c.size / 64.0;
    const int corner = static_cast<int>(std::ceil((kRadius + 0.5) * scale));
    const int rim = static_cast<int>(std::ceil(0.5 * scale));
    double covered = 0;
    int bar_pixels = 0;
    int blended = 0;
    for (int y = 0; y < c.size; ++y) {
      for (int x = 0; x < c.size; ++x) {
        const Rgba p = icon.pixel(x, y);
        covered += p[3] / 255.0;
        bar_pixels += p == kBar ? 1 : 0;
        EXPECT_EQ(p[3], icon.pixel(c.size - 1 - x, c.size - 1 - y)[3]) << x << "," << y;
        EXPECT_EQ(p[3], icon.pixel(c.size - 1 - x, y)[3]) << x << "," << y;
        const int from_edge_x = std::min(x, c.size - 1 - x);
        const int from_edge_y = std::min(y, c.size - 1 - y);
        const bool outline = std::min(from_edge_x, from_edge_y) < rim ||
                             (from_edge_x < corner && from_edge_y < corner);
        if (!outline) {
          EXPECT_EQ(p[3], 255) << x << "," << y;
        }
        blended += p[3] > 0 && p[3] < 255 ? 1 : 0;
      }
    }
    const double area =
        (kSide * kSide - (4 - std::numbers::pi) * kRadius * kRadius) * scale * scale;
    // Eight samples a side: an outline pixel's cover is off by at most half a row of samples.
    const double outline_length = (4 * kSide - (8 - 2 * std::numbers::pi) * kRadius) * scale;
    EXPECT_NEAR(covered, area, outline_length / 16);
    EXPECT_GT(blended, 0);
    if (c.whole_bar_pixels >= 0) {
      EXPECT_EQ(bar_pixels, c.whole_bar_pixels);
    }
  }
  EXPECT_EQ(Image(16).pixel(5, 6), kBar); // the bars stay visible at the smallest size
}

} // namespace
