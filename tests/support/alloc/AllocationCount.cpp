/*
 * Replaces the global operator new and delete with forms built on malloc and free, so that
 * allocations can be counted or one of them made to fail. The new forms go through
 * CountedAllocate, which reads the atomics that AllocationCount and AllocationFailure set. That
 * state is shared by the whole program, so allocations on other threads count too.
 */
#include "support/alloc/AllocationCount.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// A number rather than a flag, so that AllocationCount objects can overlap: counting stops when
// the last one is destroyed.
std::atomic<int> gCounting{0};
std::atomic<uint64_t> gAllocations{0};
std::atomic<bool> gFailing{false};
std::atomic<uint64_t> gFailAt{0};
std::atomic<uint64_t> gSinceArmed{0};
std::atomic<bool> gFailed{false};

void* CountedAllocate(std::size_t size) {
    if (gCounting.load(std::memory_order_relaxed) != 0) {
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    }
    // gSinceArmed advances only while armed, and fetch_add gives the value before the increment.
    // With gFailAt 2, calls see 0, 1, 2: the third fails, and later ones see 3 and up and pass.
    // The failed call has already been counted above.
    if (gFailing.load(std::memory_order_relaxed) &&
        gSinceArmed.fetch_add(1, std::memory_order_relaxed) == gFailAt.load(std::memory_order_relaxed)) {
        gFailed = true;
        return nullptr;
    }
    // malloc(0) may return null, which the throwing forms would take for exhaustion.
    return std::malloc(size != 0 ? size : 1);
}

}  // namespace

// The total is never reset, so each object keeps its starting value: from 40 to 43, Made() gives
// 3.
AllocationCount::AllocationCount() : start_(gAllocations.load()) { gCounting.fetch_add(1); }
AllocationCount::~AllocationCount() { gCounting.fetch_sub(1); }
uint64_t AllocationCount::Made() const { return gAllocations.load() - start_; }

AllocationFailure::AllocationFailure(uint64_t failAt) {
    gFailAt = failAt;
    gSinceArmed = 0;
    gFailed = false;
    // Armed last, once the target and the counter are set.
    gFailing = true;
}
AllocationFailure::~AllocationFailure() { gFailing = false; }
bool AllocationFailure::Failed() const { return gFailed.load(); }

void* operator new(std::size_t size) {
    if (void* block = CountedAllocate(size)) return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* block = CountedAllocate(size)) return block;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return CountedAllocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return CountedAllocate(size);
}
// Blocks come from malloc, so each delete form must release them with free.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
