/*
 * Converts event names to DOM event type strings and back through one fixed table. It also decides
 * whether a listener's PreventDefault rule applies to a given event.
 */
#include "framework/dom/event.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace framework {

namespace {
constexpr std::array<std::pair<EventName, std::string_view>, 8> kNames{{
    {EventName::Click, "click"},
    {EventName::Submit, "submit"},
    {EventName::Input, "input"},
    {EventName::Change, "change"},
    {EventName::KeyDown, "keydown"},
    {EventName::FocusIn, "focusin"},
    {EventName::FocusOut, "focusout"},
    {EventName::MouseDown, "mousedown"},
}};
} // namespace

std::string_view event_dom_name(EventName name) {
  for (const auto& [n, text] : kNames) {
    if (n == name)
      return text;
  }
  // An enum value missing from the table yields an empty view.
  return "";
}

std::optional<EventName> event_from_dom_name(std::string_view name) {
  for (const auto& [n, text] : kNames) {
    if (text == name)
      return n;
  }
  // The match is exact and case-sensitive, so "Click" yields nullopt.
  return std::nullopt;
}

bool PreventDefault::prevents(const EventData& event) const {
  switch (mode) {
  case Mode::Never:
    return false;
  case Mode::Always:
    return true;
  // An event during IME composition is never prevented; then the shift rule filters; then the key
  // must be listed. With keys {"Enter"} and Shift::NotHeld, Enter is prevented and Shift+Enter is
  // not.
  case Mode::OnKeys:
    if (event.is_composing)
      return false;
    if (shift == Shift::NotHeld && event.shift_key)
      return false;
    if (shift == Shift::Held && !event.shift_key)
      return false;
    return std::find(keys.begin(), keys.end(), event.key) != keys.end();
  }
  // Reached only for a mode value outside the enum.
  return false;
}

} // namespace framework
