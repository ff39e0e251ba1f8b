#include "platform/Memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace platform {

namespace {

// MADV_POPULATE_WRITE, which older C library headers do not name.
#ifdef MADV_POPULATE_WRITE
constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
constexpr int kPopulateWrite = 23;
#endif

}  // namespace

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
    // The run's pages are made in one call rather than one page fault each. (Huge pages would
    // cost fewer faults still, but where the kernel must compact memory to find one, the first
    // touch of a run stalls for longer than all its small pages take.) A kernel before 5.14
    // refuses the call, and the pages come with the first touches as usual.
    ::madvise(reinterpret_cast<void*>(aligned), bytes, kPopulateWrite);
    return reinterpret_cast<void*>(aligned);
}

void UnmapRun(void* run, size_t bytes) noexcept {
    if (run != nullptr) ::munmap(run, bytes);
}

void ReleaseRunPages(void* run, size_t bytes) noexcept {
    if (run != nullptr) ::madvise(run, bytes, MADV_FREE);
}

}  // namespace platform
