#pragma once
// An immutable value shared between renders, properties and signals without copying it.
// Two `Shared` compare equal when they point at the same value, and otherwise when the values
// compare equal: memoised components and keyed lists skip unchanged rows at the cost of a pointer
// comparison.

#include <memory>
#include <utility>

namespace framework {

template <class T> class Shared {
public:
  Shared() : value_(std::make_shared<const T>()) {}
  Shared(T value) : value_(std::make_shared<const T>(std::move(value))) {}

  const T& get() const { return *value_; }
  const T& operator*() const { return *value_; }
  const T* operator->() const { return value_.get(); }

  bool same_as(const Shared& other) const { return value_ == other.value_; }

  friend bool operator==(const Shared& a, const Shared& b) {
    return a.value_ == b.value_ || *a.value_ == *b.value_;
  }

private:
  std::shared_ptr<const T> value_;
};

} // namespace framework
