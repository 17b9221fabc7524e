#pragma once

// The bytes the heap holds for the program now: what was asked for and not yet freed under
// AddressSanitizer (blocks in its quarantine do not count), the allocator's own count of bytes
// in use otherwise. Memory growth is checked as the ratio of this figure at two sizes.

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define QV_HEAP_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_HEAP_ASAN 1
#endif
#endif

#ifdef QV_HEAP_ASAN
// The sanitizer runtime's allocator interface; not every compiler ships the header declaring it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace qv::test {

inline std::size_t heapInUse() {
#ifdef QV_HEAP_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

} // namespace qv::test
