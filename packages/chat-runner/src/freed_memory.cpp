/*
 * Adjusts glibc's allocator: it trims every arena after large frees and fixes the process-wide
 * mapping and trim thresholds.
 */
#include "freed_memory.hpp"

#include <malloc.h>

namespace trelm_chat_runner {

void give_back_freed_memory(std::size_t freed_bytes) {
  // Only strictly more than 4 MiB triggers a trim.
  constexpr std::size_t kWorthTrimming = std::size_t{4} << 20U;
  if (freed_bytes > kWorthTrimming) {
    ::malloc_trim(0);
  }
}

void map_large_blocks_apart() {
  constexpr int kMappedFrom = 1 << 20;
  ::mallopt(M_MMAP_THRESHOLD, kMappedFrom);
  ::mallopt(M_TRIM_THRESHOLD, 2 * kMappedFrom);
}

} // namespace trelm_chat_runner
