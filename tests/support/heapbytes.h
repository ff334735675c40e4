#pragma once

// The bytes the process holds on the heap now, for tests and fuzz targets that
// bound what reading outside input may keep. Under AddressSanitizer its own
// allocator counts them; otherwise glibc's.

#include <cstddef>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARNELL_HEAPBYTES_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TARNELL_HEAPBYTES_ASAN 1
#endif

#ifdef TARNELL_HEAPBYTES_ASAN
// From the sanitizer runtime (declared here: GCC ships no header for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace testsupport {

inline std::size_t heapBytes()
{
#ifdef TARNELL_HEAPBYTES_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

} // namespace testsupport
