#pragma once
// Memory the runner frees in large amounts goes back to the system. glibc's allocator keeps what
// a thread freed for that thread's arena, and large blocks freed once raise the size from which
// it maps blocks on their own, so that the next ones come from the arenas too: a few large frames
// or calls, one after another on different threads, would otherwise keep the sum of their peaks.

#include <cstddef>

namespace trelm_chat_runner {

// Gives the freed memory of every arena back to the system once `freed_bytes`, what was just
// freed, is more than a few MB; less is not worth the walk over the arenas.
void give_back_freed_memory(std::size_t freed_bytes);

} // namespace trelm_chat_runner
