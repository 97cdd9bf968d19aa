/*
 * Move-only owner of one GLib object pointer. Moving leaves the source empty, and reset or the
 * destructor releases the held object with Release, which defaults to g_object_unref. Release is a
 * template argument so that types such as GBytes can pass their own unref function.
 */
#pragma once
// An owning reference to a GLib object, released with g_object_unref (or the given function).

#include <glib-object.h>
#include <utility>

namespace framework::host::webkit {

template <class T> void unref_object(T* object) {
  g_object_unref(object);
}

template <class T, auto Release = unref_object<T>> class GObjectRef {
public:
  GObjectRef() = default;
  explicit GObjectRef(T* owned) : object_(owned) {}
  GObjectRef(GObjectRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GObjectRef& operator=(GObjectRef&& other) noexcept {
    reset(std::exchange(other.object_, nullptr));
    return *this;
  }
  GObjectRef(const GObjectRef&) = delete;
  GObjectRef& operator=(const GObjectRef&) = delete;
  ~GObjectRef() { reset(); }

  void reset(T* owned = nullptr) {
    if (object_ != nullptr) {
      Release(object_);
    }
    object_ = owned;
  }
  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

private:
  T* object_ = nullptr;
};

} // namespace framework::host::webkit
