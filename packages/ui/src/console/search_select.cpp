#include "ui/console/search_select.hpp"

namespace ui::console::search_select {

SelectOption SelectOption::make(std::string value, std::string label) {
  return SelectOption{std::move(value), std::move(label), std::nullopt, std::nullopt};
}

std::vector<SelectOption> filter_select_options(const std::vector<SelectOption>& options,
                                                const std::string& query_lower) {
  static_cast<void>(query_lower);
  return options;
}

framework::Node SearchSelect::render() const {
  return framework::Node();
}

} // namespace ui::console::search_select
