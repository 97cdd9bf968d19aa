#pragma once
// The console utilities' literal data, kept apart from their logic.

#include <array>
#include <string_view>

namespace ui::console::util::detail {

// The ISO 3166-1 alpha-2 codes that are officially assigned, in ascending order.
extern const std::array<std::string_view, 249> assigned_country_codes;

struct FlagDrawing {
  std::string_view code; // a normalised region code
  std::string_view svg;  // a complete SVG element
};
extern const std::array<FlagDrawing, 24> flag_drawings;
extern const std::string_view placeholder_flag_drawing;

} // namespace ui::console::util::detail
