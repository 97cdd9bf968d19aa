#pragma once
// Path resolution for one call of the file tools (and for the roots and the runner's own folder):
// on the system itself, within a bound of its own far above what any real path needs, so that
// only a text or a tree built to cost meets it, and then the call fails with its text.

#include "paths/path_resolution.hpp"
#include "paths/resolution_fs.hpp"

#include <algorithm>
#include <cstddef>
#include <stop_token>
#include <string>
#include <utility>

namespace trelm_chat_runner::tools {

// Components one call resolves at most: a 64 kB text has 32,768, forty links add 82,000 more,
// and a component costs about a microsecond.
inline constexpr std::size_t kMaxPathComponents = 500'000;
// Entries that lookups in maps of names compared (probes) counted as one component: a probe is a
// hop to an entry and a look at its kept hash (now and then its name), tens of ns against a
// component's microsecond. A call's probes are added up and counted in whole components, rounded
// up, against the same bound.
inline constexpr std::size_t kProbesPerComponent = 64;
// Bytes one call's resolution holds at most (the places met and the links' targets).
inline constexpr std::size_t kMaxPathResolutionBytes = std::size_t{32} << 20U;

class ToolPathBudget : public ResolutionCounter {
public:
  bool component() override {
    ++components_;
    return counted() <= kMaxPathComponents;
  }
  void system_call() override {}
  void probes(std::size_t count) override { probes_ += count; }
  bool hold(std::size_t bytes) override {
    held_ += bytes;
    return held_ <= kMaxPathResolutionBytes;
  }
  void release(std::size_t bytes) override { held_ -= std::min(bytes, held_); }
  std::string exceeded_text() const override {
    return counted() > kMaxPathComponents
               ? "path resolution stopped: more than " + std::to_string(kMaxPathComponents) +
                     " path components"
               : "path resolution stopped: more than " + std::to_string(kMaxPathResolutionBytes) +
                     " bytes held";
  }

private:
  // Components and probes, as components.
  std::size_t counted() const {
    return components_ + (probes_ + kProbesPerComponent - 1) / kProbesPerComponent;
  }

  std::size_t components_ = 0;
  std::size_t probes_ = 0;
  std::size_t held_ = 0;
};

// A resolver of its own for one call.
class ToolPathResolver {
public:
  explicit ToolPathResolver(std::stop_token stop = {})
      : resolver_(system_, budget_, std::move(stop)) {}

  PathResolver& get() { return resolver_; }

private:
  ResolutionFs system_;
  ToolPathBudget budget_;
  PathResolver resolver_;
};

} // namespace trelm_chat_runner::tools
