#pragma once

// The bytes the process holds on the heap now, for tests and fuzz targets that
// bound what reading outside input may keep. Under AddressSanitizer its own
// allocator counts them; otherwise glibc's.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <thread>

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

// The most the heap held above what it held when this was made, sampled
// every 200 microseconds on a thread of its own while it lives: what a call
// made in its lifetime allocated at once, even when freed before it returned.
class HeapPeak {
public:
    HeapPeak() : base_(heapBytes()), sampler_([this] {
        while (!stop_.load()) {
            sample();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    })
    {
    }
    ~HeapPeak() { stop(); }
    HeapPeak(const HeapPeak&) = delete;
    HeapPeak& operator=(const HeapPeak&) = delete;

    // Stops sampling (after one last sample) and returns the peak in bytes.
    std::size_t stop()
    {
        if (!stop_.exchange(true)) {
            sampler_.join();
            sample();
        }
        return peak_.load();
    }

private:
    void sample()
    {
        const std::size_t now = heapBytes();
        const std::size_t above = now > base_ ? now - base_ : 0;
        std::size_t seen = peak_.load();
        while (above > seen && !peak_.compare_exchange_weak(seen, above)) {
        }
    }

    const std::size_t base_;
    std::atomic<std::size_t> peak_ = 0;
    std::atomic<bool> stop_ = false;
    std::thread sampler_;
};

} // namespace testsupport
