// Large runs of memory taken straight from the system, for allocators that fill many small objects
// into one run and give the run back whole: a run is aligned to its own size and its pages are
// made at once, in one call, so that a program that fills hundreds of megabytes does not take a
// page fault per 4 KiB page (dear where the machine is virtual).
//
//   void* run = platform::MapRun(platform::kRunBytes);
//   if (run == nullptr) ... use the heap instead ...
//   ...
//   platform::UnmapRun(run, platform::kRunBytes);
//
// A run's bytes start as zeros. Where the system cannot make the pages at once, they come with
// the first touches as usual: nothing but the speed differs.
#pragma once

#include <cstddef>

namespace platform {

// The size of a run: as large as one huge page of x86-64.
inline constexpr size_t kRunBytes = size_t{2} << 20;

// A run of bytes bytes (a power of two, at least the system's page size) aligned to bytes; null
// when the system gives none.
void* MapRun(size_t bytes) noexcept;
// Gives back a run MapRun made, of the size it was made with; nothing for null.
void UnmapRun(void* run, size_t bytes) noexcept;
// Lets the system take back the pages of a run kept for later whenever it needs memory, without
// writing them to swap: until it does, they stay made and cost nothing when written again; once
// it has, they read as zeros and come back with the first touches. The run stays mapped.
void ReleaseRunPages(void* run, size_t bytes) noexcept;

}  // namespace platform
