/*
 * Renders a searchable combobox: a text input that shows the selected label while closed and the
 * search query while open, above a list of matching options. Per-instance state (open flag, query,
 * highlighted row and a fixed element id) is created once through use_hook. Each render and each
 * key press filters the options by the lowercased query and clamps the highlight to the filtered
 * rows. Picking a row by mouse or pressing Enter calls onchange with the option's value and closes
 * the list.
 */
#include "ui/console/search_select.hpp"

#include "ui/i18n/hooks.hpp"
#include "ui/i18n/search_select_texts.hpp"

#include <atomic>
#include <base/text.hpp>
#include <cstddef>
#include <cstdint>

namespace ui::console::search_select {

namespace fw = framework;
namespace html = framework::html;

namespace {

// Every instance's element id takes the next number, for the life of the process.
std::uint64_t next_instance_number() {
  static std::atomic<std::uint64_t> counter{0};
  // fetch_add returns the value before the increment, so the first instance gets 0.
  return counter.fetch_add(1);
}

struct State {
  fw::Signal<bool> open;
  fw::Signal<std::string> query;
  fw::Signal<std::size_t> highlighted;
  std::string id;
};

// `highlighted` within the filtered list: its last row when beyond it, 0 when it is empty.
std::size_t clamp_highlight(std::size_t highlighted, std::size_t count) {
  // Example: highlighted 5 with 3 rows gives 2; with no rows it gives 0.
  return count == 0 ? 0 : std::min(highlighted, count - 1);
}

// What the list shows for the current query and highlight.
struct Listing {
  std::vector<SelectOption> filtered;
  std::size_t current = 0;
};

Listing listing(const std::vector<SelectOption>& options, const std::string& query,
                std::size_t highlighted) {
  // The query is lowercased here because filter_select_options expects an already lowercased
  // query.
  Listing result{filter_select_options(options, base::text::to_lower(query)), 0};
  result.current = clamp_highlight(highlighted, result.filtered.size());
  return result;
}

// Rows are picked on mouse-down with the default action prevented, so the input keeps the focus
// and its focus-out cannot close the list before the pick.
fw::Node option_row(const SelectOption& option, bool selected, bool highlighted,
                    const fw::Callback<void(std::string)>& onchange, const State& state) {
  // A selected row keeps the "on" class even when it is also highlighted.
  const char* row_class = selected ? "combo-opt on" : highlighted ? "combo-opt hl" : "combo-opt";
  auto row = html::button()
                 .attr("type", "button")
                 .attr("role", "option")
                 .attr("aria-selected", selected ? "true" : "false")
                 .cls(row_class)
                 .on(
                     fw::EventName::MouseDown,
                     [onchange, value = option.value, open = state.open] {
                       onchange(value);
                       open.set(false);
                     },
                     fw::PreventDefault::always());
  row.child(html::span().cls("combo-lbl").text(option.label));
  // A status dot appears only when ok is set; its title is the detail text, or empty when there is
  // none.
  if (option.ok) {
    row.child(html::span()
                  .cls(*option.ok ? "combo-dot ok" : "combo-dot no")
                  .attr("title", option.detail.value_or(std::string())));
  }
  return row;
}

} // namespace

SelectOption SelectOption::make(std::string_view value, std::string_view label) {
  SelectOption option;
  option.value = value;
  option.label = label;
  return option;
}

std::vector<SelectOption> filter_select_options(const std::vector<SelectOption>& options,
                                                const std::string& query_lower) {
  // An empty query keeps every option; otherwise an option stays when its lowercased label or
  // value contains the query, in the original order, so "ph" keeps a label "Alpha".
  if (query_lower.empty()) {
    return options;
  }
  std::vector<SelectOption> kept;
  for (const SelectOption& option : options) {
    if (base::text::to_lower(option.label).find(query_lower) != std::string::npos ||
        base::text::to_lower(option.value).find(query_lower) != std::string::npos) {
      kept.push_back(option);
    }
  }
  return kept;
}

fw::Node SearchSelect::render() const {
  const State& state = fw::use_hook([] {
    return State{fw::Signal<bool>::create(false), fw::Signal<std::string>::create(std::string()),
                 fw::Signal<std::size_t>::create(0),
                 "trelm-combo-" + std::to_string(next_instance_number())};
  });
  const auto& defaults = i18n::search_select_texts(i18n::use_lang());
  const std::string effective_search_placeholder =
      search_placeholder.value_or(std::string(defaults.search_placeholder));
  const std::string effective_empty_text = empty_text.value_or(std::string(defaults.empty_text));

  const bool is_open = state.open.get();
  const std::string& query = state.query.read();
  // Takes the label of the first option whose value matches; when none matches, the closed input
  // shows empty text.
  std::string selected_label;
  for (const SelectOption& option : options) {
    if (option.value == value) {
      selected_label = option.label;
      break;
    }
  }
  const Listing shown = listing(options, query, state.highlighted.get());

  // Opening always starts from an empty query and the first row.
  auto open_list = [state] {
    state.query.set(std::string());
    state.highlighted.set(0);
    state.open.set(true);
  };
  // Keys are judged on the state as it is when they arrive, which may be ahead of this render.
  auto on_key = [state, options = options, onchange = onchange](const fw::EventData& event) {
    // The input method's own key handling takes priority while text is being composed.
    if (event.is_composing) {
      return; // the input method owns keys while it composes
    }
    const Listing now = listing(options, state.query.peek(), state.highlighted.peek());
    const std::size_t count = now.filtered.size();
    const std::size_t current = now.current;
    if (event.key == "Enter") {
      // Enter with no matching rows does nothing and leaves the list open.
      if (count > 0) {
        onchange(now.filtered[current].value);
        state.open.set(false);
      }
    } else if (event.key == "ArrowDown") {
      // ArrowDown stops at the last row, and ArrowUp stops at the first.
      state.highlighted.set(clamp_highlight(current + 1, count));
    } else if (event.key == "ArrowUp") {
      state.highlighted.set(current == 0 ? 0 : current - 1);
    } else if (event.key == "Escape") {
      state.open.set(false);
    }
  };

  auto input =
      html::input()
          .cls(prov_sel ? "prov-sel combo-trig" : "cinput combo-trig")
          .attr("type", "text")
          .attr("role", "combobox")
          .attr("aria-expanded", is_open ? "true" : "false")
          .attr("aria-label", aria_label.empty() ? effective_search_placeholder : aria_label)
          .attr("disabled", disabled)
          .attr("autocomplete", "off")
          .attr("data-1p-ignore", "true")
          .attr("data-lpignore", "true")
          .attr("data-form-type", "other")
          .attr("placeholder", is_open ? effective_search_placeholder : placeholder)
          .value(is_open ? query : selected_label)
          .on_focusin(open_list)
          .on_click([state, open_list] {
            // Focus already opens the list; a click reopens it when it was closed by Escape or a
            // pick while the input kept focus.
            if (!state.open.peek()) {
              open_list();
            }
          })
          .on_focusout([state] { state.open.set(false); })
          .on_input([state](const std::string& text) {
            state.query.set(text);
            // Each new query moves the highlight back to the first match.
            state.highlighted.set(0);
          })
          .on_keydown(on_key, fw::PreventDefault::on_keys({"Enter", "ArrowDown", "ArrowUp"}));

  auto combo = html::div().cls("combo").style(style).id(state.id);
  combo.child(input);
  if (is_open) {
    auto list = html::div().attr("role", "listbox").cls(drop_up ? "combo-list up" : "combo-list");
    // An open list with no matches shows the empty text instead of rows.
    if (shown.filtered.empty()) {
      list.child(html::div().cls("combo-empty").text(effective_empty_text));
    }
    for (std::size_t i = 0; i < shown.filtered.size(); ++i) {
      const SelectOption& option = shown.filtered[i];
      list.child(option_row(option, option.value == value, i == shown.current, onchange, state));
    }
    combo.child(list);
  }
  return combo;
}

} // namespace ui::console::search_select
