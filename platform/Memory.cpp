#include "platform/Memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace platform {

void* MapRun(size_t bytes) noexcept {
    // Twice the size, so that an aligned run lies inside; the rest is given back at once.
    const size_t mapped = bytes * 2;
    void* memory = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                          -1, 0);
    if (memory == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<uintptr_t>(memory);
    const uintptr_t aligned = (start + bytes - 1) & ~(uintptr_t{bytes} - 1);
    const size_t head = aligned - start;
    if (head != 0) ::munmap(memory, head);
    const size_t tail = mapped - head - bytes;
    if (tail != 0) ::munmap(reinterpret_cast<void*>(aligned + bytes), tail);
#ifdef MADV_HUGEPAGE
    // Only advice: a system without transparent huge pages refuses it and backs the run as usual.
    ::madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<void*>(aligned);
}

void UnmapRun(void* run, size_t bytes) noexcept {
    if (run != nullptr) ::munmap(run, bytes);
}

void ReleaseRunPages(void* run, size_t bytes) noexcept {
#ifdef MADV_FREE
    if (run != nullptr) ::madvise(run, bytes, MADV_FREE);
#endif
}

}  // namespace platform
