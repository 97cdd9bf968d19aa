#include "trelm_chat/icon.hpp"

#include <array>
#include <cstdint>
#include <gtest/gtest.h>
#include <map>

namespace {

using Rgba = std::array<std::uint8_t, 4>;

constexpr Rgba kTransparent{0, 0, 0, 0};
constexpr Rgba kBackground{0x45, 0xE0, 0xA6, 0xFF};
constexpr Rgba kBar{0x06, 0x23, 0x1A, 0xFF};

Rgba pixel(const std::vector<std::uint8_t>& image, int x, int y) {
  const auto at = static_cast<std::size_t>((y * trelm_chat::kIconSize + x) * 4);
  return {image[at], image[at + 1], image[at + 2], image[at + 3]};
}

TEST(Icon, IsSixtyFourSquarePixelsOfFourBytes) {
  EXPECT_EQ(trelm_chat::draw_icon().size(), 16384u);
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
  const auto image = trelm_chat::draw_icon();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
    EXPECT_EQ(pixel(image, c.x, c.y), c.expected);
  }
}

TEST(Icon, CountsOfEachColourAndSymmetricCorners) {
  const auto image = trelm_chat::draw_icon();
  std::map<Rgba, int> counts;
  for (int y = 0; y < trelm_chat::kIconSize; ++y) {
    for (int x = 0; x < trelm_chat::kIconSize; ++x) {
      ++counts[pixel(image, x, y)];
      // The rounded square is symmetric in both axes; only the bars break the symmetry.
      if (pixel(image, x, y) != kBar && pixel(image, 63 - x, 63 - y) != kBar) {
        EXPECT_EQ(pixel(image, x, y)[3], pixel(image, 63 - x, 63 - y)[3]) << x << "," << y;
      }
    }
  }
  EXPECT_EQ(counts.size(), 3u);
  EXPECT_EQ(counts[kBackground], 3692);
  EXPECT_EQ(counts[kBar], 220);
  EXPECT_EQ(counts[kTransparent], 184);
}

} // namespace
