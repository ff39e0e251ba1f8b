// Large runs of memory taken straight from the system, for allocators that fill many small objects
// into one run and give the run back whole: a run is aligned to its own size and asked to be
// backed by huge pages where the system offers them, so that a program that fills hundreds of
// megabytes takes one page fault per huge page instead of one per 4 KiB page.
//
//   void* run = platform::MapRun(platform::kRunBytes);
//   if (run == nullptr) ... use the heap instead ...
//   ...
//   platform::UnmapRun(run, platform::kRunBytes);
//
// A run's bytes start as zeros and take no memory until first touched. Where huge pages are not
// offered (or the system has none free), the run is backed by ordinary pages: nothing but the
// speed differs.
#pragma once

#include <cstddef>

namespace platform {

// The size of a run that fills exactly one huge page of x86-64.
inline constexpr size_t kRunBytes = size_t{2} << 20;

// A run of bytes bytes (a power of two, at least the system's page size) aligned to bytes; null
// when the system gives none.
void* MapRun(size_t bytes) noexcept;
// Gives back a run MapRun made, of the size it was made with; nothing for null.
void UnmapRun(void* run, size_t bytes) noexcept;
// Tells the system that the bytes of a run may be taken back whenever it needs memory: until it
// does, they stay as they are and cost no page fault when written again; once it has, they read
// as zeros. The run stays mapped.
void ReleaseRunPages(void* run, size_t bytes) noexcept;

}  // namespace platform
