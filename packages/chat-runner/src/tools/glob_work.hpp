#pragma once
// The work of one glob call, counted as it is done: folders read whole, and names tested (each
// name a pass over a listing looks at, and each name looked up directly). The walk works on each
// place once for each step of the pattern, so the count grows with folders times steps; the
// ceiling is a backstop for any pattern that would still cost more than that.

#include <cstddef>
#include <string>

namespace trelm_chat_runner::tools {

struct GlobWorkCount {
  std::size_t listings = 0;
  std::size_t names = 0;

  bool operator==(const GlobWorkCount&) const = default;
};

// Walking every folder of a 100,000-folder tree lists each folder once, and "name/.." checks
// list a folder about once more: 10 listings a folder is room to spare. A repository of that
// many folders holds a million or two names, each tested about once a pass: 20 million is a
// few passes over ten times that. At the ceiling a call has run for seconds, not hours.
inline constexpr GlobWorkCount kGlobWorkCeiling{1'000'000, 20'000'000};

class GlobWork {
public:
  explicit GlobWork(GlobWorkCount ceiling = kGlobWorkCeiling) : ceiling_(ceiling) {}

  // Each counts what is about to be done; false once the call is past its ceiling, when it
  // should not be done.
  bool listing() {
    ++done_.listings;
    return !exceeded();
  }
  bool names(std::size_t count) {
    done_.names += count;
    return !exceeded();
  }

  bool exceeded() const {
    return done_.listings > ceiling_.listings || done_.names > ceiling_.names;
  }
  const GlobWorkCount& done() const { return done_; }
  // Why the call stopped, once exceeded().
  std::string exceeded_text() const {
    return done_.listings > ceiling_.listings
               ? "more than " + std::to_string(ceiling_.listings) + " folder listings"
               : "more than " + std::to_string(ceiling_.names) + " names tested";
  }

private:
  GlobWorkCount ceiling_;
  GlobWorkCount done_;
};

} // namespace trelm_chat_runner::tools
