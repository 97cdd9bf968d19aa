#pragma once
// How the open conversation keeps its state in step with the page's record of it, whose newer
// versions arrive as properties. Hooks: call them at the same place on every render. UI thread.

#include "framework/reactive/hooks.hpp"
#include "framework/reactive/signal.hpp"

#include <memory>
#include <optional>
#include <string>

namespace ui::chat::shell {

// Writes `value` only when the signal holds another one, since every write notifies.
template <class T> void set_if_changed(const framework::Signal<T>& signal, const T& value) {
  if (!(signal.peek() == value)) {
    signal.set(value);
  }
}

// A property as a signal, so that effects (which keep their first closure) see its new values.
// Written only when the value differs.
template <class T> framework::Signal<T> use_property(const T& value) {
  auto signal = framework::use_signal(value);
  set_if_changed(signal, value);
  return signal;
}

// Calls `apply` with one field of the record (none while there is no record) each time that field
// changes, starting from the record the component was first rendered with. A member's own choice
// (a model picked for the next message, a visibility set here) then stands until the record
// itself changes that field, not whenever another field of it moves (a title update); and a field
// that becomes known after the first render (the record arriving late) is taken up then.
template <class Record, class Field, class Apply>
void use_record_field_sync(const framework::Signal<std::optional<Record>>& record, Field field,
                           Apply apply) {
  auto last = framework::use_hook([&] {
    const auto& current = record.peek();
    return std::make_shared<std::optional<std::string>>(
        current ? std::optional<std::string>(field(*current)) : std::nullopt);
  });
  framework::use_effect([record, field, apply, last] {
    const auto& current = record.read();
    std::optional<std::string> value =
        current ? std::optional<std::string>(field(*current)) : std::nullopt;
    if (value == *last) {
      return;
    }
    *last = value;
    apply(value);
  });
}

} // namespace ui::chat::shell
