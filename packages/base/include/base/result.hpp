#pragma once
// A value or an error, for results that cross module boundaries without exceptions.

#include <cassert>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace base {

// Wraps an error value so that Result<T, E> can be built from it even when T and E are the same
// type.
template <class E> struct Err {
  // A constructor rather than an aggregate, so that `Err(text)` reads the same to every compiler.
  Err(E e) : error(std::move(e)) {}
  E error;
};
template <class E> Err(E) -> Err<E>;
Err(const char*)->Err<std::string>;

template <class T, class E = std::string> class [[nodiscard]] Result {
public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  template <class U>
  requires std::is_constructible_v<E, U> Result(Err<U> err)
      : state_(std::in_place_index<1>, E(std::move(err.error))) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return assert(ok()), std::get<0>(state_); }
  const T& value() const& { return assert(ok()), std::get<0>(state_); }
  T&& value() && { return assert(ok()), std::get<0>(std::move(state_)); }
  const E& error() const& { return assert(!ok()), std::get<1>(state_); }
  E&& error() && { return assert(!ok()), std::get<1>(std::move(state_)); }

  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  template <class U> T value_or(U&& fallback) const& {
    return ok() ? std::get<0>(state_) : T(std::forward<U>(fallback));
  }

  bool operator==(const Result&) const = default;

private:
  std::variant<T, E> state_;
};

// Success without a value, or an error.
template <class E> class [[nodiscard]] Result<void, E> {
public:
  Result() = default;
  template <class U>
  requires std::is_constructible_v<E, U> Result(Err<U> err)
      : error_(E(std::move(err.error))), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const E& error() const& { return assert(failed_), error_; }
  E&& error() && { return assert(failed_), std::move(error_); }

  bool operator==(const Result&) const = default;

private:
  E error_{};
  bool failed_ = false;
};

} // namespace base
