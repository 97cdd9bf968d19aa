#pragma once
// DOM events that components listen to, the data the page reports with them, and the declarative
// rule by which the page prevents the browser's default action before the handler runs in C++.

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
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
  bool prevented_only = false;   // OnKeys: the page reports only the events the rule prevents
  bool holds_field = false;      // OnKeys: a prevented key holds its field (below)

  static PreventDefault never() { return {}; }
  static PreventDefault always() { return {Mode::Always, {}, Shift::Any}; }
  // A key rule never prevents while the input method is composing.
  static PreventDefault on_keys(std::vector<std::string> keys, Shift shift = Shift::Any) {
    return {Mode::OnKeys, std::move(keys), shift};
  }
  // A key rule whose handler hears only the keys it prevents: the page posts nothing to the
  // program for the other keys, so typing into a field that only cares about Enter costs no
  // message a key.
  PreventDefault reporting_prevented_only() const {
    PreventDefault rule = *this;
    rule.prevented_only = mode == Mode::OnKeys;
    return rule;
  }

  // A key rule whose prevented keys hold the field they were typed in: from that moment the field
  // takes no typing until the page has applied the program's answer to the key (the first batch
  // sent after its handler ran). Keys typed meanwhile are not taken, so none lands in a value
  // that the handler is about to replace (the message field emptied by Enter).
  PreventDefault holding_the_field() const {
    PreventDefault rule = *this;
    rule.holds_field = mode == Mode::OnKeys;
    return rule;
  }

  // What the page decides for one event; the headless host uses it to report what a browser did.
  bool prevents(const EventData& event) const;
  // Whether the page reports the event to the program at all.
  bool reports(const EventData& event) const { return !prevented_only || prevents(event); }

  bool operator==(const PreventDefault&) const = default;
};

// A copyable handler of one event: a component's file instantiates one small class for each
// handler it declares (lighter to compile than std::function). UI thread only.
class EventHandler {
public:
  EventHandler() = default;
  // The constraint keeps copies and moves away from this constructor.
  // NOLINTBEGIN(bugprone-forwarding-reference-overload)
  template <class F>
  requires(!std::is_same_v<std::decay_t<F>, EventHandler> &&
           std::is_invocable_v<std::decay_t<F>&, const EventData&>) EventHandler(F&& f)
      : impl_(new Impl<std::decay_t<F>>(std::forward<F>(f))) {}
  // NOLINTEND(bugprone-forwarding-reference-overload)
  EventHandler(const EventHandler& other) noexcept : impl_(other.impl_) {
    if (impl_ != nullptr)
      ++impl_->refs;
  }
  EventHandler(EventHandler&& other) noexcept : impl_(std::exchange(other.impl_, nullptr)) {}
  EventHandler& operator=(EventHandler other) noexcept {
    std::swap(impl_, other.impl_);
    return *this;
  }
  ~EventHandler() {
    if (impl_ != nullptr && --impl_->refs == 0)
      delete impl_;
  }

  void operator()(const EventData& event) const {
    if (impl_ != nullptr)
      impl_->call(event);
  }
  explicit operator bool() const { return impl_ != nullptr; }

private:
  struct Base {
    virtual ~Base() = default;
    virtual void call(const EventData& event) = 0;
    int refs = 1; // copies share one handler
  };
  template <class F> struct Impl final : Base {
    explicit Impl(F fn) : f(std::move(fn)) {}
    void call(const EventData& event) override { f(event); }
    F f;
  };

  Base* impl_ = nullptr;
};

} // namespace framework
