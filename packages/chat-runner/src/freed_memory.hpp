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

// From now on, for the whole process, blocks of 1 MiB and more are mapped on their own and go back
// to the system as soon as they are freed, and an arena gives back a free top of more than 2 MiB.
// glibc would otherwise raise that size to the largest block freed (up to 32 MiB): after the first
// frame of 16 MiB every later one would come from an arena, and malloc_trim cannot give back an
// arena's free top but the main one's, so the runner would keep a frame's worth in each arena.
void map_large_blocks_apart();

} // namespace trelm_chat_runner
