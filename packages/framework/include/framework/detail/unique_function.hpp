#pragma once
// A move-only `void()` callable, for work that is queued once and run once.

#include <memory>
#include <type_traits>
#include <utility>

namespace framework::detail {

class UniqueFunction {
public:
  UniqueFunction() = default;
  // The constraint keeps moves away from this constructor.
  // NOLINTBEGIN(bugprone-forwarding-reference-overload)
  template <class F>
  requires(!std::is_same_v<std::decay_t<F>, UniqueFunction> && std::is_invocable_v<F&>)
      UniqueFunction(F&& f)
      : impl_(std::make_unique<Impl<std::decay_t<F>>>(std::forward<F>(f))) {}
  // NOLINTEND(bugprone-forwarding-reference-overload)

  explicit operator bool() const { return impl_ != nullptr; }
  void operator()() { impl_->call(); }

private:
  struct Base {
    virtual ~Base() = default;
    virtual void call() = 0;
  };
  template <class F> struct Impl final : Base {
    explicit Impl(F&& f) : f(std::move(f)) {}
    explicit Impl(const F& f) : f(f) {}
    void call() override { f(); }
    F f;
  };
  std::unique_ptr<Base> impl_;
};

} // namespace framework::detail
