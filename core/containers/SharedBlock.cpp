#include "core/containers/SharedBlock.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "platform/Memory.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// The bytes of a run that no live block holds are poisoned, so that a read of a freed block is
// caught inside a run as it is on the heap.
#define KORRIN_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define KORRIN_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define KORRIN_POISON(address, size) ((void)(address), (void)(size))
#define KORRIN_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

// The head of a run: how far it is filled, and how many blocks (and the bulk scope that fills
// it) hold it.
struct CSharedBlock::Run {
    size_t used = 0;
    uint32_t references = 0;
};

namespace {

// The block of the scope open on this thread; null outside one.
thread_local CSharedBlock* t_current = nullptr;
// The bulk scopes open on this thread, and the run they fill (null before the first block).
thread_local int t_bulkDepth = 0;
thread_local CSharedBlock::Run* t_run = nullptr;

std::atomic<size_t> g_runsInUse{0};

// The first object lies as aligned as the block.
constexpr size_t kHeader = 16;
// Blocks in a run start as aligned as an object in them needs.
constexpr size_t kBlockAlignment = CSharedBlock::kAlignment;
// The most bytes of objects and texts one block holds (its counts are 32-bit); a scope asking
// for more makes none, and its objects get allocations of their own.
constexpr size_t kLargestBlock = 0xFFFFFFFFu - kHeader - kBlockAlignment;
constexpr size_t kRunHead = 64;
// A block larger than this takes the heap: it would leave too much of a run unused.
constexpr size_t kLargestRunBlock = platform::kRunBytes / 8;

constexpr size_t AlignBlock(size_t size) {
    return (size + kBlockAlignment - 1) & ~(kBlockAlignment - 1);
}

}  // namespace

static_assert(sizeof(CSharedBlock) <= kHeader);
static_assert(kHeader % CSharedBlock::kAlignment == 0);
static_assert(sizeof(CSharedBlock::Run) <= kRunHead);

size_t CSharedBlock::RunsInUse() {
    return g_runsInUse.load(std::memory_order_relaxed);
}

namespace {

// A run let go and kept for the next bulk load, and when it was kept; its pages stay made until
// CoolKeptRuns gives them back.
struct KeptRun {
    void* run;
    CSharedBlock::Clock::time_point kept;
    bool cooled;
};

// The runs let go and kept for the next bulk load (any thread's), at most
// CSharedBlock::kKeptRuns, the latest kept last.
std::mutex g_keptMutex;
std::vector<KeptRun>& KeptRuns() {
    static std::vector<KeptRun>* kept = new std::vector<KeptRun>();  // lives as long as the process
    return *kept;
}

// A run: the latest kept, else one mapped afresh; null when the system gives none.
void* TakeRun() noexcept {
    {
        const std::lock_guard<std::mutex> lock(g_keptMutex);
        std::vector<KeptRun>& kept = KeptRuns();
        if (!kept.empty()) {
            void* run = kept.back().run;
            kept.pop_back();
            KORRIN_UNPOISON(run, platform::kRunBytes);
            return run;
        }
    }
    return platform::MapRun(platform::kRunBytes);
}

// Lets go of one hold on a run; the last keeps it for the next load or gives it back.
void ReleaseRun(CSharedBlock::Run* run) noexcept {
    if (--run->references != 0) return;
    run->~Run();
    g_runsInUse.fetch_sub(1, std::memory_order_relaxed);
    try {
        const std::lock_guard<std::mutex> lock(g_keptMutex);
        std::vector<KeptRun>& kept = KeptRuns();
        if (kept.size() < CSharedBlock::kKeptRuns) {
            if (kept.capacity() < CSharedBlock::kKeptRuns) kept.reserve(CSharedBlock::kKeptRuns);
            // Its pages stay made for now: where the machine is virtual, writing a page the
            // system was told it may take back costs as much as making it afresh, and a project
            // closed is often opened again at once. CoolKeptRuns lets go of them later.
            KORRIN_POISON(run, platform::kRunBytes);
            kept.push_back({run, CSharedBlock::Clock::now(), false});
            return;
        }
    } catch (...) {
        // No room to keep it: it goes back.
    }
    KORRIN_UNPOISON(run, platform::kRunBytes);
    platform::UnmapRun(run, platform::kRunBytes);
}

// Lets go of the bulk scopes' hold on the run they fill; what is left of it is never handed out.
void LetGoOfFilledRun() noexcept {
    CSharedBlock::Run* run = t_run;
    t_run = nullptr;
    KORRIN_POISON(reinterpret_cast<unsigned char*>(run) + run->used,
                  platform::kRunBytes - run->used);
    ReleaseRun(run);
}

}  // namespace

size_t CSharedBlock::CoolKeptRuns(Clock::time_point now) noexcept {
    const std::lock_guard<std::mutex> lock(g_keptMutex);
    size_t cooled = 0;
    for (KeptRun& kept : KeptRuns()) {
        if (kept.cooled || now - kept.kept < kKeptRunsWarm) continue;
        // Kept, not held: a process that does not load again must not pin what it freed.
        platform::ReleaseRunPages(kept.run, platform::kRunBytes);
        kept.cooled = true;
        ++cooled;
    }
    return cooled;
}

CSharedBlock::BulkScope::BulkScope() {
    ++t_bulkDepth;
}

CSharedBlock::BulkScope::~BulkScope() {
    if (--t_bulkDepth == 0 && t_run != nullptr) LetGoOfFilledRun();
}

CSharedBlock* CSharedBlock::Make(size_t bytes) {
    const size_t whole = AlignBlock(kHeader + bytes);
    if (t_bulkDepth > 0 && whole <= kLargestRunBlock) {
        if (t_run != nullptr && platform::kRunBytes - t_run->used < whole) LetGoOfFilledRun();
        if (t_run == nullptr) {
            if (void* memory = TakeRun()) {
                t_run = new (memory) Run();
                t_run->used = kRunHead;
                t_run->references = 1;  // the bulk scope's, while it fills the run
                g_runsInUse.fetch_add(1, std::memory_order_relaxed);
            }
        }
        if (t_run != nullptr) {
            unsigned char* memory = reinterpret_cast<unsigned char*>(t_run) + t_run->used;
            t_run->used += whole;
            ++t_run->references;
            auto* block = new (memory) CSharedBlock();
            block->front_ = 0;
            block->end_ = static_cast<uint32_t>(bytes);
            block->runBytes_ = static_cast<uint32_t>(whole);
            return block;
        }
    }
    void* memory = ::operator new(kHeader + bytes);
    auto* block = new (memory) CSharedBlock();
    block->front_ = 0;
    block->end_ = static_cast<uint32_t>(bytes);
    return block;
}

CSharedBlock::Run* CSharedBlock::OwnRun() noexcept {
    if (runBytes_ == 0) return nullptr;
    return reinterpret_cast<Run*>(reinterpret_cast<uintptr_t>(this) &
                                  ~(uintptr_t{platform::kRunBytes} - 1));
}

unsigned char* CSharedBlock::Begin() noexcept {
    return reinterpret_cast<unsigned char*>(this) + kHeader;
}

bool CSharedBlock::Holds(const void* address) const noexcept {
    const auto* begin = reinterpret_cast<const unsigned char*>(this) + kHeader;
    const auto* at = static_cast<const unsigned char*>(address);
    // The objects lie before front_: a string inside one of them lies there too.
    return at >= begin && at < begin + front_;
}

void CSharedBlock::Release() noexcept {
    if (--references_ != 0) return;
    Run* run = OwnRun();
    const size_t whole = runBytes_;
    this->~CSharedBlock();
    if (run == nullptr) {
        ::operator delete(static_cast<void*>(this));
        return;
    }
    KORRIN_POISON(this, whole);
    ReleaseRun(run);
}

CSharedBlock::Scope::Scope(size_t bytes) {
    if (bytes == 0 || bytes > kLargestBlock || t_current != nullptr) return;
    block_ = Make(bytes);
    block_->references_ = 1;
    t_current = block_;
}

CSharedBlock::Scope::~Scope() {
    if (block_ == nullptr) return;
    t_current = nullptr;
    block_->Release();
}

void* CSharedBlock::NewObject(size_t size) {
    CSharedBlock* block = t_current;
    const size_t slot = SlotBytes(size);
    unsigned char* start;
    if (block != nullptr && block->end_ - block->front_ >= slot) {
        start = block->Begin() + block->front_;
        block->front_ += static_cast<uint32_t>(slot);
        ++block->references_;
    } else {
        block = nullptr;
        start = static_cast<unsigned char*>(::operator new(slot));
    }
    std::memcpy(start, &block, sizeof block);
    return start + kPrefix;
}

void CSharedBlock::DeleteObject(void* object) noexcept {
    if (object == nullptr) return;
    unsigned char* start = static_cast<unsigned char*>(object) - kPrefix;
    CSharedBlock* block;
    std::memcpy(&block, start, sizeof block);
    if (block == nullptr) {
        ::operator delete(static_cast<void*>(start));
    } else {
        block->Release();
    }
}

char* CSharedBlock::TakeText(const void* holder, size_t bytes) noexcept {
    CSharedBlock* block = t_current;
    if (block == nullptr || !block->Holds(holder) || block->end_ - block->front_ < bytes) {
        return nullptr;
    }
    block->end_ -= static_cast<uint32_t>(bytes);
    return reinterpret_cast<char*>(block->Begin() + block->end_);
}
