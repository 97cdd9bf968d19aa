#pragma once
// The budget of one glob call: everything the walk does is counted as it is done, and everything
// it holds while it runs. Work is counted by kind (folders read whole, names tested, path
// components that opens and link resolutions go through, places worked on for a pattern step, and
// every call into the file system) and priced in units of about 5 ns of one core, so that one
// ceiling bounds the time of any mix; memory is counted in bytes held (paths, listings, step sets,
// what is remembered, the matches), with a ceiling of its own on the most held at once. Past
// either ceiling the call stops and fails.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace trelm_chat_runner::tools {

struct GlobWorkCount {
  std::size_t listings = 0; // folders read whole
  std::size_t names = 0;    // each name a pass over a listing tests, each name looked up
  std::size_t opens = 0;    // path components that opening folders went through
  std::size_t links = 0;    // components of link targets resolved (read, looked at, or recalled)
  std::size_t steps = 0;    // pattern steps settled, stepped into, or remembered at a place
  std::size_t fs_calls = 0; // every call into the file system (priced within the kinds above)

  bool operator==(const GlobWorkCount&) const = default;
};

// What each kind costs, in units, measured on the walk: a call into the file system costs most
// (some microseconds on a virtual machine's disk); a listing adds the calls it makes but does not
// count; a component beyond the first of one open, or of a link's target, adds the system's (or
// the walk's own) lookup.
struct GlobPrices {
  std::uint64_t fs_call = 1000;
  std::uint64_t listing = 1500;
  std::uint64_t name = 100;
  std::uint64_t open = 30;
  std::uint64_t link = 50;
  std::uint64_t step = 3;
};

struct GlobBudget {
  std::uint64_t units = 0;
  std::size_t bytes = 0;

  bool operator==(const GlobBudget&) const = default;
};

// About 4 to 7 s of one core on a virtual machine whose file-system calls take microseconds (more
// when its cores are shared), and 48 MB counted (what is held beside it, uncounted, stays within a
// few MB more). A whole walk of 100,000 folders takes about half the work and two fifths of the
// memory; "**/*.txt" over a repository of 100,000 files, which stops at its 500th match, 2% of the
// work and 1% of the memory.
inline constexpr GlobBudget kGlobBudget{1'200'000'000, 48U << 20U};

class GlobWork {
public:
  explicit GlobWork(GlobBudget ceiling = kGlobBudget) : ceiling_(ceiling) {}

  // Each counts what is about to be done; false once the call is past its ceiling, when it should
  // not be done.
  bool listing() { return spend(done_.listings, 1, prices_.listing); }
  bool names(std::size_t count) { return spend(done_.names, count, prices_.name); }
  bool opens(std::size_t components) { return spend(done_.opens, components, prices_.open); }
  bool links(std::size_t components) { return spend(done_.links, components, prices_.link); }
  bool steps(std::size_t count) { return spend(done_.steps, count, prices_.step); }
  void fs_call() { spend(done_.fs_calls, 1, prices_.fs_call); }

  // Bytes taken and given back; false once more is held than the ceiling allows.
  bool hold(std::size_t bytes) {
    held_ += bytes;
    peak_ = std::max(peak_, held_);
    return !exceeded();
  }
  void release(std::size_t bytes) { held_ -= std::min(bytes, held_); }

  bool exceeded() const { return spent_.units > ceiling_.units || peak_ > ceiling_.bytes; }
  const GlobWorkCount& done() const { return done_; }
  // Units spent and the most bytes held at once.
  GlobBudget spent() const { return {spent_.units, peak_}; }
  std::size_t held() const { return held_; }
  // Why the call stopped, once exceeded().
  std::string exceeded_text() const {
    return spent_.units > ceiling_.units
               ? "more than " + std::to_string(ceiling_.units) + " units of work"
               : "more than " + std::to_string(ceiling_.bytes) + " bytes held";
  }

private:
  bool spend(std::size_t& kind, std::size_t count, std::uint64_t price) {
    kind += count;
    spent_.units += count * price;
    return !exceeded();
  }

  GlobBudget ceiling_;
  GlobPrices prices_;
  GlobWorkCount done_;
  GlobBudget spent_;
  std::size_t held_ = 0;
  std::size_t peak_ = 0;
};

// Bytes held for as long as this lives.
class GlobHeld {
public:
  GlobHeld() = default;
  GlobHeld(GlobWork& work, std::size_t bytes) : work_(&work), bytes_(bytes) { work.hold(bytes); }
  GlobHeld(GlobHeld&& other) noexcept
      : work_(std::exchange(other.work_, nullptr)), bytes_(other.bytes_) {}
  GlobHeld& operator=(GlobHeld&& other) noexcept {
    if (this != &other) {
      give_back();
      work_ = std::exchange(other.work_, nullptr);
      bytes_ = other.bytes_;
    }
    return *this;
  }
  GlobHeld(const GlobHeld&) = delete;
  GlobHeld& operator=(const GlobHeld&) = delete;
  ~GlobHeld() { give_back(); }

  // Holds `bytes` more; false once more is held than the ceiling allows.
  bool grow(std::size_t bytes) {
    bytes_ += bytes;
    return work_->hold(bytes);
  }

private:
  void give_back() {
    if (work_ != nullptr) {
      work_->release(bytes_);
    }
  }

  GlobWork* work_ = nullptr;
  std::size_t bytes_ = 0;
};

// What a string holds beyond its own object: its buffer once it is too long to live inside it.
inline std::size_t heap_bytes(const std::string& text) {
  return text.capacity() > 15 ? text.capacity() + 1 : 0;
}

} // namespace trelm_chat_runner::tools
