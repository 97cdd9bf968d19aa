#pragma once
// The budget of one glob call: everything the walk does is counted as it is done, and everything
// it holds while it runs. Work is counted by kind, each kind by what it walks (folders read whole,
// names read and gone over, bytes of names decoded and of paths built, the matcher's passes over
// its state, path components that opens and link resolutions go through, pattern steps, the
// pattern's characters compiled, and every call into the file system), and priced in units of
// about a nanosecond of one core, so that one ceiling bounds the time of any mix; memory is
// counted in bytes held (paths, listings, step sets, what is remembered, the matches), with a
// ceiling of its own on the most held at once. Past either ceiling the call stops and fails. What
// it holds is also drawn, a step at a time, from the share it is given of the runner's one memory
// ceiling (memory_ceiling.hpp), which the calls running beside it draw on too, together with
// whatever else the call's thread allocates for it (drawn_memory.hpp): when that has no room left,
// the call stops as well.
//
// Whatever the prices, the call also stops once its thread has used three times the processor
// time its ceiling is priced at (processor_backstop.hpp): work that is still priced wrong stays
// bounded.

#include "budget/drawn_memory.hpp"
#include "budget/processor_backstop.hpp"
#include "trelm_chat_runner/tools/memory_ceiling.hpp"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

namespace trelm_chat_runner::tools {

struct GlobWorkCount {
  std::size_t listings = 0; // folders read whole
  std::size_t scanned = 0;  // KiB of those folders as the system gives their size: what it reads
  std::size_t entries = 0;  // names read from listings
  std::size_t read = 0;     // their bytes (hashed by the system, copied, compared by the sort)
  std::size_t names = 0;    // each name a pass over a listing goes over, each name looked up
  std::size_t bytes = 0;    // bytes of names decoded, and of paths built or copied
  std::size_t matching = 0; // the matcher's work for the names it tested (glob_matcher.hpp)
  std::size_t opens = 0;    // path components that opening folders went through
  std::size_t links = 0;    // components of link targets resolved (read, looked at, or recalled)
  std::size_t steps = 0;    // pattern steps settled (and sorted), stepped into, remembered, climbed
  std::size_t pattern = 0;  // bytes of the pattern compiled
  std::size_t fs_calls = 0; // every call into the file system (priced within the kinds above)

  bool operator==(const GlobWorkCount&) const = default;
};

// What each kind costs, in units of about a nanosecond of one core: fitted to the processor time
// of calls over trees and patterns of every shape (bench/runner_glob.cpp --prices), with a call
// into the file system and an open's component pinned to what they measure alone (the calls that
// open and list a folder always come together, so a fit cannot tell them apart). A call into the
// file system costs most (half a microsecond here, more on a busy machine); a listing adds what its
// calls do not count (its buffer, the close) and the folder's size what the system reads of it,
// however few names it hands over (each call that hands some over is counted); a name read from it,
// the system's copy and the sort; a name gone over, the loop that decodes and tests it and queues
// what it leads to; an open's component beyond the first, the system's lookup; a component a link's
// target or a root is resolved through, a look at what is known of it and the step to it (its
// system calls, when it is not known yet, are counted apart). So the bench's calls of every shape
// spend between 0.8 and 1.3 ns a unit where the prices were fitted, and between 0.55 and 1.7 ns
// on a machine whose system calls cost three to five times as much, once machine_prices() has
// scaled those kinds.
struct GlobPrices {
  std::uint64_t fs_call = 600;
  std::uint64_t listing = 1800;
  // A KiB of a folder the system reads to list it: from 55 to 190 ns for a folder larger than the
  // processor's caches (a folder emptied of 300,000 names is 24 MB), from one listing to the next
  // and from one machine to the next. Priced so that the middle of that range (100 ns) spends what
  // the other kinds spend a unit once scaled (0.55 to 1.05 ns, about 0.75), which keeps both ends
  // within three times of the rest; at 100 units a slow machine's listing spent 1.9 ns a unit.
  // Not scaled with the kernel's calls: it is the kernel going over memory, not entering it.
  std::uint64_t scanned = 140;
  std::uint64_t entry = 170;
  std::uint64_t read = 5;
  std::uint64_t name = 300;
  std::uint64_t byte = 3;
  std::uint64_t matching = 1;
  std::uint64_t open = 60;
  std::uint64_t link = 150;
  std::uint64_t step = 7;
  std::uint64_t pattern = 40;

  bool operator==(const GlobPrices&) const = default;
};

// The prices above with the kinds that are calls into the kernel (a call into the file system, a
// listing, an open's component) scaled by what such calls cost on this machine against what they
// cost where the prices were fitted (fs_call's 600 ns), measured once a process. System calls cost
// several times more on some machines (a virtual machine with costly entries into the kernel, say)
// while the rest costs the same, and a walk of folders there would otherwise spend several times
// the time its ceiling is priced at. Never below the fitted prices.
GlobPrices machine_prices();

struct GlobBudget {
  std::uint64_t units = 0;
  std::size_t bytes = 0;

  bool operator==(const GlobBudget&) const = default;
};

// About 4 to 10 s of one core (more when its cores are shared), and 48 MB counted (what is held
// beside it, uncounted, stays within a few MB more). A whole walk of 100,000 folders takes an
// eighth of the work and two fifths of the memory; "**/*.txt" over 100,000 files in 1,000 folders,
// walked whole, about 1% of each.
inline constexpr GlobBudget kGlobBudget{5'000'000'000, 48U << 20U};
// What a unit is priced at.
inline constexpr std::chrono::nanoseconds kGlobUnitTime{1};

// The processor time after which a call stops whatever it has counted: three times what its
// ceiling is priced at (15 s), measured on the call's own thread from its start.
inline constexpr std::chrono::nanoseconds kGlobProcessorLimit =
    3 * kGlobBudget.units * kGlobUnitTime;

inline Backstop glob_backstop() {
  return Backstop{thread_processor_time, kGlobProcessorLimit};
}

class GlobWork {
public:
  // `shared` and `allocations`, when given, must outlive the work; the oldest running walk waits
  // a while for room there, until `stop` is requested.
  explicit GlobWork(GlobBudget ceiling = kGlobBudget, Backstop backstop = glob_backstop(),
                    MemoryShare* shared = nullptr, std::stop_token stop = {},
                    GlobPrices prices = {}, AllocationAccount* allocations = nullptr)
      : ceiling_(ceiling), backstop_(std::move(backstop)), prices_(prices),
        memory_(shared, allocations, std::move(stop)) {}
  GlobWork(const GlobWork&) = delete;
  GlobWork& operator=(const GlobWork&) = delete;

  // Each counts what is about to be done; false once the call is past its ceiling, when it should
  // not be done.
  // A folder about to be read whole, `folder_bytes` long as the system gives its size: a folder
  // that once held many entries keeps its size, and the system reads all of it whatever it holds
  // now.
  bool listing(std::size_t folder_bytes) {
    return spend(done_.listings, 1, prices_.listing, true) &&
           spend(done_.scanned, (folder_bytes + kKiB - 1) / kKiB, prices_.scanned, true);
  }
  // One name of `bytes` bytes read from a listing.
  bool entry(std::size_t bytes) {
    return spend(done_.entries, 1, prices_.entry) && spend(done_.read, bytes, prices_.read);
  }
  bool names(std::size_t count) { return spend(done_.names, count, prices_.name); }
  bool bytes(std::size_t count) { return spend(done_.bytes, count, prices_.byte); }
  bool matching(std::size_t work) { return spend(done_.matching, work, prices_.matching); }
  bool opens(std::size_t components) { return spend(done_.opens, components, prices_.open, true); }
  bool links(std::size_t components) { return spend(done_.links, components, prices_.link); }
  bool steps(std::size_t count) { return spend(done_.steps, count, prices_.step); }
  bool pattern(std::size_t characters) { return spend(done_.pattern, characters, prices_.pattern); }
  void fs_call() { spend(done_.fs_calls, 1, prices_.fs_call, true); }

  // Bytes taken and given back; false once more is held than the ceiling allows.
  bool hold(std::size_t bytes) {
    memory_.hold(bytes);
    return !exceeded();
  }
  void release(std::size_t bytes) { memory_.release(bytes); }

  bool exceeded() const {
    return spent_.units > ceiling_.units || memory_.peak() > ceiling_.bytes ||
           backstop_.out_of_time() || memory_.out_of_room();
  }
  const GlobWorkCount& done() const { return done_; }
  // Units spent and the most bytes held at once.
  GlobBudget spent() const { return {spent_.units, memory_.peak()}; }
  std::size_t held() const { return memory_.held(); }
  // Why the call stopped, once exceeded().
  std::string exceeded_text() const {
    if (backstop_.out_of_time()) {
      return backstop_.exceeded_text();
    }
    if (spent_.units > ceiling_.units) {
      return "more than " + std::to_string(ceiling_.units) + " units of work";
    }
    if (memory_.out_of_room() && memory_.peak() <= ceiling_.bytes) {
      return memory_.exceeded_text();
    }
    return "more than " + std::to_string(ceiling_.bytes) + " bytes held";
  }

private:
  // `system_call`: a call into the system, which may take long whatever it is priced at.
  bool spend(std::size_t& kind, std::size_t count, std::uint64_t price, bool system_call = false) {
    kind += count;
    const std::uint64_t units = count * price;
    spent_.units += units;
    backstop_.count(units, system_call);
    memory_.cover_allocations();
    return !exceeded();
  }

  static constexpr std::size_t kKiB = 1024;

  GlobBudget ceiling_;
  ProcessorBackstop backstop_;
  GlobPrices prices_;
  GlobWorkCount done_;
  GlobBudget spent_;
  DrawnMemory memory_;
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
