#pragma once
// The budget of one call of the file tools ("fs.read", "fs.write", "fs.list", and the gate's look
// at where a write lands): what resolving its path may do, within a bound of components far above
// what any real path needs, and what the call holds (the places its resolution met, the listings
// it read to match a name, the file it reads), drawn from the runner's memory ceiling together
// with whatever else its thread allocates for it. Whatever it counts, the call stops once its
// thread has used, for one root it tries, three times the processor time its bound is priced at.

#include "budget/drawn_memory.hpp"
#include "budget/processor_backstop.hpp"
#include "paths/resolution_fs.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <stop_token>
#include <string>

namespace trelm_chat_runner::tools {

// Components resolved for one root at most: a 64 kB text has 32,768, forty links add 82,000
// more, and a component costs about a microsecond.
inline constexpr std::size_t kMaxPathComponents = 500'000;
// Entries that lookups in maps of names compared (probes) counted as one component: a probe is a
// hop to an entry and a look at its kept hash (now and then its name), tens of ns against a
// component's microsecond. A root's probes are added up and counted in whole components, rounded
// up, against the same bound.
inline constexpr std::size_t kProbesPerComponent = 64;
// Bytes one call's resolution holds at most (the places met, the links' targets, the names listed).
inline constexpr std::size_t kMaxPathResolutionBytes = std::size_t{32} << 20U;
// Three times what a root's bound of components is priced at.
inline constexpr std::chrono::nanoseconds kFileToolProcessorLimit = std::chrono::milliseconds(1500);

inline Backstop file_tool_backstop() {
  return Backstop{thread_processor_time, kFileToolProcessorLimit};
}

class FileToolWork : public ResolutionCounter {
public:
  // `share` and `allocations` (either may be none) must outlive it.
  explicit FileToolWork(MemoryShare* share = nullptr, AllocationAccount* allocations = nullptr,
                        std::stop_token stop = {}, Backstop backstop = file_tool_backstop());

  bool component() override;
  void system_call() override;
  void probes(std::size_t count) override;
  bool listing(std::size_t folder_bytes) override;
  bool entry(std::size_t name_bytes) override;
  bool hold(std::size_t bytes) override;
  void release(std::size_t bytes) override;
  // "path resolution stopped: " and the reason.
  std::string exceeded_text() const override;

  // The bound of components, and the processor time it is priced at, count afresh for each root
  // a call tries.
  void next_root() {
    components_ = 0;
    probes_ = 0;
    backstop_.restart();
  }
  bool exceeded() const;
  // Why the call stopped, once exceeded(): "more than ...".
  std::string reason() const;

private:
  bool count(std::uint64_t units, bool system_call = false);
  // Components and probes, as components.
  std::size_t counted() const {
    return components_ + (probes_ + kProbesPerComponent - 1) / kProbesPerComponent;
  }

  std::size_t components_ = 0;
  std::size_t probes_ = 0;
  ProcessorBackstop backstop_;
  DrawnMemory memory_;
};

} // namespace trelm_chat_runner::tools
