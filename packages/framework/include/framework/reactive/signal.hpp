#pragma once
// Signals: copyable handles to a value owned by a component scope.
//
// `get()` (and `read()`, `with()`, `track()`) subscribe the current observer (a render, an effect,
// a memo or a resource's loader); `peek()` does not. `set()` notifies only when the new value
// differs (`==`) from the one held; `update()` notifies after every change in place, unless its
// function returns false ("nothing changed"). Nothing renders synchronously: renders and effects
// run in the next flush.
//
// A signal dies with the scope that created it. Handles may outlive it (tasks and callbacks keep
// copies): a write through such a handle does nothing, and `peek()` gives the last value. A
// subscribing read of such a handle from a render, an effect or a memo is a stale handle in a
// live component, a programming error: debug builds stop the program naming the component, other
// builds log it once as an ERROR and give the last value.
//
// UI thread only.

#include "framework/reactive/graph.hpp"

#include <concepts>
#include <cstdlib>
#include <memory>
#include <type_traits>
#include <utility>

namespace framework {

namespace detail {

class DisposableNode {
public:
  virtual ~DisposableNode() = default;
  virtual void dispose() = 0;
};

template <class T> class SignalNode final : public Source, public DisposableNode {
public:
  explicit SignalNode(T initial) : value(std::move(initial)) {}
  void dispose() override {
    disposed = true;
    unlink_subscribers();
  }
  T value;
  bool disposed = false;
  bool stale_read_reported = false;
};

// A subscribing read of a signal whose scope is gone (see the header comment). Reports it once
// per signal when something is observing; reads outside renders, effects and memos are harmless.
void note_stale_read(bool& reported);

// Registers a node with the current scope, which disposes it when it unmounts. Without a current
// scope (outside any render, effect, handler or task) the program stops with a message.
void adopt_node(std::shared_ptr<DisposableNode> node, const char* what);

// What a handle to nothing reads: `T{}` (a type without a default value cannot be read so).
template <class T> const T& empty_value_ref() {
  if constexpr (std::is_default_constructible_v<T>) {
    static const T empty{};
    return empty;
  } else {
    std::abort();
  }
}

} // namespace detail

template <class T> class ReadSignal;

template <class T> class Signal {
public:
  // A handle to nothing: reads give `T{}`, writes do nothing.
  Signal() = default;

  T get() const { return read(); }
  T peek() const { return read_untracked(); }
  // The value without a copy; subscribes. The reference is valid until the next write.
  const T& read() const {
    if (!node_)
      return detail::empty_value_ref<T>();
    if (node_->disposed) {
      detail::note_stale_read(node_->stale_read_reported);
      return node_->value;
    }
    node_->track();
    return node_->value;
  }
  const T& read_untracked() const { return node_ ? node_->value : detail::empty_value_ref<T>(); }
  template <class F> decltype(auto) with(F&& f) const { return f(read()); }

  // Writes `value` and notifies, unless it equals the value held (then nothing happens).
  void set(T value) const {
    if (!live())
      return;
    if constexpr (std::equality_comparable<T>) {
      if (node_->value == value)
        return;
    }
    node_->value = std::move(value);
    node_->notify();
  }
  // Changes the value in place, then notifies. When `f` returns a bool, it tells whether it
  // changed anything: false notifies no one. (No comparison is made: use it for large values.)
  template <class F> void update(F&& f) const {
    if (!live())
      return;
    if constexpr (std::is_same_v<std::invoke_result_t<F&, T&>, bool>) {
      if (!f(node_->value))
        return;
    } else {
      f(node_->value);
    }
    node_->notify();
  }

  // False once the owning scope is gone (or for a default handle).
  bool alive() const { return live(); }
  ReadSignal<T> read_only() const;

  // Handles compare by identity.
  friend bool operator==(const Signal& a, const Signal& b) { return a.node_ == b.node_; }

  // Creates a signal owned by the current scope. Prefer `use_signal` in renders.
  static Signal create(T initial) {
    Signal s;
    s.node_ = std::make_shared<detail::SignalNode<T>>(std::move(initial));
    detail::adopt_node(s.node_, "a signal");
    return s;
  }

private:
  friend class ReadSignal<T>;
  bool live() const { return node_ && !node_->disposed; }

  std::shared_ptr<detail::SignalNode<T>> node_;
};

// A signal that may be read but not written.
template <class T> class ReadSignal {
public:
  ReadSignal() = default;
  ReadSignal(const Signal<T>& s) : signal_(s) {}

  T get() const { return signal_.get(); }
  T peek() const { return signal_.peek(); }
  const T& read() const { return signal_.read(); }
  const T& read_untracked() const { return signal_.read_untracked(); }
  template <class F> decltype(auto) with(F&& f) const { return signal_.with(std::forward<F>(f)); }
  bool alive() const { return signal_.alive(); }

  friend bool operator==(const ReadSignal& a, const ReadSignal& b) {
    return a.signal_ == b.signal_;
  }

private:
  Signal<T> signal_;
};

template <class T> ReadSignal<T> Signal<T>::read_only() const {
  return ReadSignal<T>(*this);
}

namespace detail {
template <class S>
concept Readable = requires(const S& source) {
  source.read();
};
} // namespace detail

// Subscribes what is running (a render, an effect, a memo) to each source (a signal, a memo, a
// resource) as reading it would, without using its value: for a body that must run again when
// something changes that it does not otherwise read, e.g. an effect that scrolls when the end of
// a list moves.
namespace detail {
template <Readable Source> void subscribe_to(const Source& source) {
  [[maybe_unused]] const auto& value = source.read();
}
} // namespace detail

template <detail::Readable... Sources> void track(const Sources&... sources) {
  (detail::subscribe_to(sources), ...);
}

} // namespace framework
