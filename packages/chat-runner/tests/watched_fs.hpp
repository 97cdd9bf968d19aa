#pragma once
// A file-system layer that notes what is asked of it: each call, and every name handed to it.

#include <functional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace tools_test {

// `System` (the system itself, or a layer above it) noting every name a lookup hands it, and
// running `on_call` before each call.
template <class System> class Watched : public System {
public:
  std::vector<std::string> names;
  std::function<void(const char*)> on_call;

  int open_folder(int dir, const char* name) override {
    noted(name);
    return System::open_folder(dir, name);
  }
  int stat_at(int dir, const char* name, struct stat& info) override {
    noted(name);
    return System::stat_at(dir, name, info);
  }
  ssize_t read_link(int dir, const char* name, char* buffer, std::size_t size) override {
    noted(name);
    return System::read_link(dir, name, buffer, size);
  }

  // Whether each name was one component (or "/" itself): no path was handed over whole.
  bool one_component_each() const {
    for (const std::string_view name : names) {
      if (name != "/" && name.find('/') != std::string_view::npos) {
        return false;
      }
    }
    return true;
  }

protected:
  void noted(const char* name) {
    names.emplace_back(name);
    if (on_call) {
      on_call(name);
    }
  }
};

} // namespace tools_test
