#pragma once
// Hooks: per-instance state kept in call order. A hook creates its value on the first render that
// reaches it (a render may stop early at a suspended resource; a later render that gets further
// creates the hooks after that point then) and returns the same value on every later render.
// Call hooks in the same order on every render: never inside a condition or a loop that varies.
//
// Hooks may be called only while a component renders, on the UI thread. Debug builds check the
// order by call site: a hook called from another line than on the first render stops the program.

#include "framework/detail/scope.hpp"
#include "framework/dom/node.hpp"
#include "framework/reactive/signal.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace framework {

namespace detail {
template <class Init> auto initial_value(Init&& init) {
  if constexpr (std::is_invocable_v<Init&>) {
    return init();
  } else {
    return std::forward<Init>(init);
  }
}
} // namespace detail

// A value of this instance, made by `init()` once. The reference stays valid while it is mounted.
template <class Init>
auto& use_hook(Init&& init, detail::HookSite site = detail::HookSite::here()) {
  using T = std::decay_t<decltype(init())>;
  return detail::current_scope("use_hook").hook<T>(std::forward<Init>(init), site);
}

// A signal of this instance; `initial` is a value or a function that makes it.
template <class Init>
auto use_signal(Init&& initial, detail::HookSite site = detail::HookSite::here()) {
  using T = std::decay_t<decltype(detail::initial_value(std::forward<Init>(initial)))>;
  return use_hook(
      [&] { return Signal<T>::create(detail::initial_value(std::forward<Init>(initial))); }, site);
}

// ----- memos -----------------------------------------------------------------------------------

namespace detail {
// A memo's value and when it is computed again; MemoNode keeps the closure that computes it.
template <class T>
class MemoValue : public MemoBase, public std::enable_shared_from_this<MemoValue<T>> {
public:
  using MemoBase::MemoBase;

  void refresh() override {
    if (!stale || disposed)
      return;
    stale = false;
    begin_run();
    T next = [&] {
      CurrentGuard guard({runtime_, scope_, this});
      return compute();
    }();
    if (!value_ || !(*value_ == next)) {
      value_ = std::move(next);
      notify();
    }
  }
  void source_changed() override {
    if (stale || disposed)
      return;
    stale = true;
    queue_memo(*runtime_, this->weak_from_this());
  }
  const T& value() {
    refresh();
    return *value_;
  }

protected:
  virtual T compute() = 0;

private:
  std::optional<T> value_;
};

// The closure is the latest render's, replaced between computations, never during one. A render
// that brought other properties computes again at once, so that what reads the memo (this render,
// a child, an effect) sees values of the current properties in this very flush.
template <class T, class F> class MemoNode final : public MemoValue<T> {
public:
  MemoNode(RuntimeCore& runtime, Scope& scope, F compute)
      : MemoValue<T>(runtime, scope), properties_version_(scope.properties_version) {
    compute_.emplace(std::move(compute));
  }
  void renew(F compute) {
    compute_.emplace(std::move(compute));
    if (properties_version_ != this->scope().properties_version) {
      properties_version_ = this->scope().properties_version;
      this->stale = true;
      this->refresh();
    }
  }

private:
  T compute() override { return (*compute_)(); }

  std::optional<F> compute_; // closures cannot be assigned, only made again
  std::uint64_t properties_version_;
};
} // namespace detail

// A derived value, recomputed when what it read changes; it notifies its readers only when the
// new value differs (`==`) from the old one.
template <class T> class Memo {
public:
  Memo() = default;
  explicit Memo(std::shared_ptr<detail::MemoValue<T>> node) : node_(std::move(node)) {}

  // A default handle reads `T{}`.
  T get() const { return read(); }
  const T& read() const {
    if (!node_)
      return detail::empty_value_ref<T>();
    const T& v = node_->value();
    node_->track();
    return v;
  }
  T peek() const {
    if (!node_)
      return detail::empty_value_ref<T>();
    return detail::untracked([&] { return node_->value(); });
  }

  friend bool operator==(const Memo& a, const Memo& b) { return a.node_ == b.node_; }

private:
  std::shared_ptr<detail::MemoValue<T>> node_;
};

// A memo of this instance. It runs the closure of the latest render, as effects do, and computes
// again when a source it read in its last computation changes, or when its component rendered
// with other properties than those of its last computation. So the closure may capture the
// component's properties, handles and contexts; a value the render computed from a signal is not
// followed: read the signal inside the memo instead.
template <class F> auto use_memo(F compute, detail::HookSite site = detail::HookSite::here()) {
  using T = std::decay_t<decltype(compute())>;
  bool created = false;
  auto& node = use_hook(
      [&] {
        created = true;
        detail::Scope& scope = detail::current_scope("use_memo");
        auto made =
            std::make_shared<detail::MemoNode<T, F>>(scope.runtime, scope, std::move(compute));
        scope.adopt(std::shared_ptr<detail::DisposableNode>(made));
        made->value(); // first value now, without subscribing the render
        return made;
      },
      site);
  if (!created)
    node->renew(std::move(compute));
  return Memo<T>(node);
}

// ----- effects ---------------------------------------------------------------------------------

namespace detail {
// The effect keeps the closure of the latest render that reached it, so that it sees that
// render's properties; the closure is replaced between runs, never during one.
template <class F> class FunctionEffect final : public EffectNode {
public:
  FunctionEffect(RuntimeCore& runtime, Scope& scope, F f) : EffectNode(runtime, scope) {
    f_.emplace(std::move(f));
  }
  void body() override { (*f_)(); }
  void renew(F f) { f_.emplace(std::move(f)); }

private:
  std::optional<F> f_; // closures cannot be assigned, only made again
};

template <class F> FunctionEffect<F>& use_function_effect(F& f, const HookSite& site) {
  bool created = false;
  auto* effect = use_hook(
      [&] {
        created = true;
        detail::Scope& scope = detail::current_scope("use_effect");
        auto made = std::make_unique<FunctionEffect<F>>(scope.runtime, scope, std::move(f));
        FunctionEffect<F>* raw = made.get();
        scope.adopt(std::unique_ptr<Observer>(std::move(made)));
        queue_effect(scope.runtime, *raw);
        return raw;
      },
      site);
  if (!created)
    effect->renew(std::move(f));
  return *effect;
}
} // namespace detail

// Runs `f` after the edits of this render have been sent, then again after every flush in which
// a signal it read in its last run changed. Each run calls the closure of the latest render, so
// the properties it captured are current. An effect that reads nothing runs once per mount.
// Effects run in the order they were created.
template <class F> void use_effect(F f, detail::HookSite site = detail::HookSite::here()) {
  detail::use_function_effect(f, site);
}

// Like use_effect, and it also runs after each render whose `value` differs (`==`) from the one
// of the last render that ran it: the way for an effect to follow a property (a record, an id)
// rather than a signal. `f` takes the value (`const T&`) or nothing.
template <class T, class F>
void use_effect_on(const T& value, F f, detail::HookSite site = detail::HookSite::here()) {
  auto& last = use_hook([] { return std::make_shared<std::optional<T>>(); }, site);
  auto run = [f = std::move(f), last] {
    if constexpr (std::is_invocable_v<F&, const T&>) {
      f(**last);
    } else {
      f();
    }
  };
  auto& effect = detail::use_function_effect(run, site);
  if (!*last || !(**last == value)) {
    *last = value;
    detail::queue_effect(effect.runtime, effect);
  }
}

// ----- callbacks -------------------------------------------------------------------------------

template <class Signature> class Callback;

// A callable property with a stable identity: two callbacks are equal when they are the same
// object, so passing one does not make a memoised child render again. `use_callback` keeps one
// identity for the life of the instance while always calling the closure of the latest render.
template <class R, class... Args> class Callback<R(Args...)> {
public:
  Callback() = default;
  template <class F>
  requires(!std::is_same_v<std::decay_t<F>, Callback> && std::is_invocable_r_v<R, F&, Args...>)
      Callback(F f)
      : fn_(std::make_shared<std::function<R(Args...)>>(std::move(f))) {}

  R operator()(Args... args) const {
    if (!fn_ || !*fn_) {
      if constexpr (std::is_void_v<R>) {
        return;
      } else {
        return R{};
      }
    }
    return (*fn_)(std::forward<Args>(args)...);
  }
  explicit operator bool() const { return fn_ && *fn_; }

  friend bool operator==(const Callback& a, const Callback& b) { return a.fn_ == b.fn_; }

  void replace(std::function<R(Args...)> f) const {
    if (fn_)
      *fn_ = std::move(f);
  }

private:
  std::shared_ptr<std::function<R(Args...)>> fn_;
};

template <class Signature, class F>
Callback<Signature> use_callback(F f, detail::HookSite site = detail::HookSite::here()) {
  auto& stable = use_hook([] { return Callback<Signature>(std::function<Signature>()); }, site);
  stable.replace(std::function<Signature>(std::move(f)));
  return stable;
}

// ----- contexts --------------------------------------------------------------------------------

// Provides `value` to this instance and everything mounted below it, found by its type. The value
// of the first render is kept (contexts are usually handles holding signals).
template <class T> T provide_context(T value, detail::HookSite site = detail::HookSite::here()) {
  return use_hook(
      [&] {
        detail::Scope& scope = detail::current_scope("provide_context");
        scope.provide(&detail::TypeTag<T>::id, std::make_shared<T>(value));
        return value;
      },
      site);
}

// The nearest `T` provided by this instance or its ancestors along the mounted tree, or none.
// A plain lookup, not a hook: it may be called anywhere (a render, an effect, a handler, a task),
// any number of times; the instance remembers what it found, so a lookup costs little.
template <class T> std::optional<T> try_use_context() {
  auto found = detail::current_scope("try_use_context").find_context(&detail::TypeTag<T>::id);
  if (!found)
    return std::nullopt;
  return *static_cast<const T*>(found.get());
}

// Like try_use_context, but a missing context stops the program with a message naming the type.
template <class T> T use_context() {
  auto found = try_use_context<T>();
  if (!found) {
    detail::fatal("missing context: no ancestor provides " + detail::demangle(typeid(T).name()));
  }
  return *std::move(found);
}

} // namespace framework
