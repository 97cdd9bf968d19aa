#pragma once
// DOM events that components listen to, the data the page reports with them, and the declarative
// rule by which the page prevents the browser's default action before the handler runs in C++.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace framework {

enum class EventName { Click, Submit, Input, Change, KeyDown, FocusIn, FocusOut, MouseDown };

// The DOM event type ("click", "keydown", ...), and back.
std::string_view event_dom_name(EventName name);
std::optional<EventName> event_from_dom_name(std::string_view name);

// What the page reports with an event. `value` is set for input and change; `key`, `shift_key` and
// `is_composing` for keydown.
struct EventData {
  std::string value;
  std::string key;
  bool shift_key = false;
  bool is_composing = false;

  bool operator==(const EventData&) const = default;
};

// Decided synchronously in the page when the event happens, since the handler runs later.
struct PreventDefault {
  enum class Mode { Never, Always, OnKeys };
  enum class Shift { Any, NotHeld, Held };

  Mode mode = Mode::Never;
  std::vector<std::string> keys; // OnKeys: the `KeyboardEvent.key` values that prevent
  Shift shift = Shift::Any;      // OnKeys: whether Shift must (not) be held

  static PreventDefault never() { return {}; }
  static PreventDefault always() { return {Mode::Always, {}, Shift::Any}; }
  // A key rule never prevents while the input method is composing.
  static PreventDefault on_keys(std::vector<std::string> keys, Shift shift = Shift::Any) {
    return {Mode::OnKeys, std::move(keys), shift};
  }

  // What the page decides for one event; the headless host uses it to report what a browser did.
  bool prevents(const EventData& event) const;

  bool operator==(const PreventDefault&) const = default;
};

using EventHandler = std::function<void(const EventData&)>;

} // namespace framework
