#pragma once
// The region flag: a small drawing of a country or region, labelled for screen readers.

#include "framework/dom/node.hpp"

#include <string>

namespace ui::console {

struct Flag {
  std::string code;       // a region or country code as the service gives it
  std::string class_name; // further CSS classes of the element

  bool operator==(const Flag&) const = default;
  framework::Node render() const;
};

} // namespace ui::console
