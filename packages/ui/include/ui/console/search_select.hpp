#pragma once
// A filterable drop-down: a text input that shows the selected option's label while closed and
// becomes a search field while open, with the matching options below (or above) it.
//
// UI thread only.

#include "framework/dom/node.hpp"
#include "framework/reactive/hooks.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui::console::search_select {

struct SelectOption {
  std::string value;                 // handed to `onchange`; compared with the selected value
  std::string label;                 // shown in the row and, while closed, in the input
  std::optional<std::string> detail; // tooltip of the status dot
  std::optional<bool> ok;            // status dot: true "ok", false "no", none no dot

  // An option without detail and without a dot.
  static SelectOption make(std::string_view value, std::string_view label);

  bool operator==(const SelectOption&) const = default;
};

// The options whose lower-cased label, or else lower-cased value, contains `query_lower` (already
// lower-cased); all of them for an empty query. Keeps their order.
std::vector<SelectOption> filter_select_options(const std::vector<SelectOption>& options,
                                                const std::string& query_lower);

struct SearchSelect {
  std::string value;
  std::vector<SelectOption> options;
  framework::Callback<void(std::string)> onchange;
  std::string placeholder;
  std::optional<std::string> search_placeholder; // none: the language's default
  std::optional<std::string> empty_text;         // none: the language's default
  std::string aria_label;                        // empty: the effective search placeholder
  std::string style;
  bool disabled = false;
  bool prov_sel = false;
  bool drop_up = false;
  bool auto_place = false; // accepted; changes nothing

  bool operator==(const SearchSelect&) const = default;
  framework::Node render() const;
};

} // namespace ui::console::search_select
