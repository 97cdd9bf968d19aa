/*
 * Replaces the program's global allocation functions so that each block handed out or taken back
 * is counted, at the size malloc_usable_size gives, to the account in the calling thread's
 * current_account. AllocationScope sets that pointer for its lifetime and restores the previous
 * one at its end, so scopes nest. allocate keeps the standard operator new's loop of retrying
 * through the new-handler; deallocate counts the block off before freeing it.
 */
#include "budget/allocation_account.hpp"

#include <cstdlib>
#include <malloc.h>
#include <new>

namespace trelm_chat_runner::tools {
namespace {

// The account of the work this thread does now. A plain pointer, constant-initialised, so that
// the allocator reads it without any initialisation of its own.
thread_local AllocationAccount* current_account = nullptr;

} // namespace

// The previous account is saved before it is replaced, so scopes must end in the reverse order
// they began, or the wrong account is named again.
AllocationScope::AllocationScope(AllocationAccount* account) : before_(current_account) {
  current_account = account;
}

AllocationScope::~AllocationScope() {
  current_account = before_;
}

AllocationAccount* current_allocation_account() {
  return current_account;
}

namespace detail {

void note_allocated(void* block) {
  if (AllocationAccount* account = current_account; account != nullptr && block != nullptr) {
    account->add(static_cast<std::int64_t>(::malloc_usable_size(block)));
  }
}

void note_freed(void* block) {
  // delete of a null pointer reaches here with null, which must count nothing.
  if (AllocationAccount* account = current_account; account != nullptr && block != nullptr) {
    account->add(-static_cast<std::int64_t>(::malloc_usable_size(block)));
  }
}

void* allocate(std::size_t size, std::size_t alignment, bool nothrow) {
  // A zero-byte request still gets a distinct non-null block, as operator new must give one.
  if (size == 0) {
    size = 1;
  }
  for (;;) {
    void* block = nullptr;
    // Plain new passes alignment 0 and so takes malloc, which already aligns to the default; only
    // larger alignments go to posix_memalign, whose nonzero return leaves no block.
    if (alignment <= __STDCPP_DEFAULT_NEW_ALIGNMENT__) {
      block = std::malloc(size);
    } else if (::posix_memalign(&block, alignment, size) != 0) {
      block = nullptr;
    }
    if (block != nullptr) {
      note_allocated(block);
      return block;
    }
    // As the standard allocator does: the new-handler may free memory, else the allocation fails.
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) {
      if (nothrow) {
        return nullptr;
      }
      throw std::bad_alloc();
    }
    // The handler may free memory and return, and the loop tries again; it may also throw or end
    // the program, which leaves the loop.
    handler();
  }
}

void deallocate(void* block) noexcept {
  // Counted before free, while malloc_usable_size can still read the block.
  note_freed(block);
  std::free(block);
}

} // namespace detail
} // namespace trelm_chat_runner::tools

// The program's allocation functions: the standard ones' behaviour, with the block counted to
// the account the thread works for.
namespace alloc = trelm_chat_runner::tools::detail;

void* operator new(std::size_t size) {
  return alloc::allocate(size, 0, false);
}
void* operator new[](std::size_t size) {
  return alloc::allocate(size, 0, false);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  // allocate with nothrow returns null only when no handler is set; a handler that throws is
  // caught here, so the nothrow forms never throw.
  try {
    return alloc::allocate(size, 0, true);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return alloc::allocate(size, 0, true);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return alloc::allocate(size, static_cast<std::size_t>(alignment), false);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return alloc::allocate(size, static_cast<std::size_t>(alignment), false);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  try {
    return alloc::allocate(size, static_cast<std::size_t>(alignment), true);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  try {
    return alloc::allocate(size, static_cast<std::size_t>(alignment), true);
  } catch (...) {
    return nullptr;
  }
}

// Every delete form, sized or aligned, goes to deallocate: free releases blocks from both malloc
// and posix_memalign, and the size is not needed since the allocator knows it.
void operator delete(void* block) noexcept {
  alloc::deallocate(block);
}
void operator delete[](void* block) noexcept {
  alloc::deallocate(block);
}
void operator delete(void* block, std::size_t) noexcept {
  alloc::deallocate(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  alloc::deallocate(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
  alloc::deallocate(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
  alloc::deallocate(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
  alloc::deallocate(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
  alloc::deallocate(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
  alloc::deallocate(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
  alloc::deallocate(block);
}
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  alloc::deallocate(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  alloc::deallocate(block);
}
