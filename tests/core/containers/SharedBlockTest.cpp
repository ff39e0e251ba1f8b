// The shared block of a loaded record: objects placed in it live and die one by one, a block
// measured short hands the rest to the heap, and a text taken from a block never outlives it
// (AddressSanitizer reports a read of a freed block, also inside a run of a bulk load).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/containers/CountedString.h"
#include "core/containers/SharedBlock.h"
#include "platform/Memory.h"

namespace {

// A part of a record, as the record classes opt in.
struct Part {
    static void* operator new(size_t size) { return CSharedBlock::NewObject(size); }
    static void operator delete(void* part) noexcept { CSharedBlock::DeleteObject(part); }
    uint32_t value = 0;
    CCountedString text;
};

constexpr const char* kText = "A text longer than any terminator kept inside a string";
const size_t kTextBytes = std::strlen(kText) + 1;

std::vector<std::unique_ptr<Part>> MakeParts(size_t count, size_t room) {
    std::vector<std::unique_ptr<Part>> parts;
    parts.reserve(count);
    const CSharedBlock::Scope scope(room);
    for (size_t n = 0; n < count; ++n) {
        parts.push_back(std::make_unique<Part>());
        parts.back()->value = static_cast<uint32_t>(n);
        parts.back()->text.SetText(kText);
    }
    return parts;
}

size_t Room(size_t parts) { return parts * (CSharedBlock::SlotBytes(sizeof(Part)) + kTextBytes); }

// Each case frees the parts in another order, or keeps some past the others' end.
TEST(SharedBlockTest, PartsLiveAndDieInAnyOrder) {
    for (int order = 0; order < 3; ++order) {
        SCOPED_TRACE(order);
        std::vector<std::unique_ptr<Part>> parts = MakeParts(5, Room(5));
        if (order == 1) std::reverse(parts.begin(), parts.end());
        if (order == 2) std::swap(parts[0], parts[3]);
        std::unique_ptr<Part> kept = std::move(parts[2]);
        while (!parts.empty()) parts.pop_back();
        EXPECT_STREQ(kept->text.GetText(), kText);
    }
}

TEST(SharedBlockTest, AShortMeasureHandsTheRestToTheHeap) {
    for (size_t room : {size_t(0), Room(2), Room(2) + 7, Room(5)}) {
        SCOPED_TRACE(room);
        std::vector<std::unique_ptr<Part>> parts = MakeParts(5, room);
        for (size_t n = 0; n < parts.size(); ++n) {
            EXPECT_EQ(parts[n]->value, n);
            EXPECT_STREQ(parts[n]->text.GetText(), kText);
        }
    }
}

TEST(SharedBlockTest, ATextMovedOrCopiedOutOutlivesItsBlock) {
    CCountedString moved;
    CCountedString assigned("something else");
    CCountedString copied;
    {
        std::vector<std::unique_ptr<Part>> parts = MakeParts(2, Room(2));
        moved = std::move(parts[0]->text);
        CCountedString constructed(std::move(parts[1]->text));
        assigned = std::move(constructed);
        copied = parts[1]->text;
        EXPECT_EQ(parts[0]->text.GetText(), nullptr);
    }
    EXPECT_STREQ(moved.GetText(), kText);
    EXPECT_STREQ(assigned.GetText(), kText);
    EXPECT_EQ(copied.GetText(), nullptr);  // the moved-from text had none
}

TEST(SharedBlockTest, AChangedTextLeavesTheBlockAndStringsOutsideNeverEnter) {
    std::vector<std::unique_ptr<Part>> parts = MakeParts(1, Room(1) + 64);
    parts[0]->text.Append(" and more");
    parts[0]->text.TrimSpaces();
    CCountedString outside;
    {
        const CSharedBlock::Scope scope(256);
        outside.SetText(kText);  // not inside the block: its own allocation
    }
    parts.clear();
    EXPECT_STREQ(outside.GetText(), kText);
}

TEST(SharedBlockTest, ScopesDoNotNest) {
    std::vector<std::unique_ptr<Part>> parts;
    {
        const CSharedBlock::Scope outer(Room(2));
        parts.push_back(std::make_unique<Part>());
        {
            const CSharedBlock::Scope inner(Room(8));
            parts.push_back(std::make_unique<Part>());
        }
        parts.push_back(std::make_unique<Part>());  // past the outer block's room: the heap
        for (auto& part : parts) part->text.SetText(kText);
    }
    for (const auto& part : parts) EXPECT_STREQ(part->text.GetText(), kText);
}

}  // namespace

// A bulk load's blocks fill runs; a run is let go with the last of its blocks, whatever the order,
// and a block too large for a run comes from the heap.
TEST(SharedBlockTest, ABulkLoadFillsRunsAndLetsEachGoWithItsLastBlock) {
    // Ten of these fill a run; fifteen take two.
    constexpr size_t kBlockRoom = 200000;
    constexpr size_t kBlocks = 15;
    const size_t before = CSharedBlock::RunsInUse();
    std::vector<std::unique_ptr<Part>> parts;
    std::unique_ptr<Part> large;
    {
        const CSharedBlock::BulkScope bulk;
        for (size_t n = 0; n < kBlocks; ++n) {
            const CSharedBlock::Scope scope(kBlockRoom);
            parts.push_back(std::make_unique<Part>());
            parts.back()->value = static_cast<uint32_t>(n);
            parts.back()->text.SetText(kText);
        }
        const CSharedBlock::Scope scope(platform::kRunBytes);
        large = std::make_unique<Part>();
        large->text.SetText(kText);
    }
    EXPECT_EQ(CSharedBlock::RunsInUse(), before + 2);
    // A run is aligned to its size: the run a part lies in.
    const auto runOf = [](const Part* part) {
        return reinterpret_cast<uintptr_t>(part) & ~(uintptr_t{platform::kRunBytes} - 1);
    };
    const uintptr_t firstRun = runOf(parts.front().get());
    const uintptr_t secondRun = runOf(parts.back().get());
    EXPECT_NE(firstRun, secondRun);
    // The first run's blocks, the last one first.
    for (size_t n = 10; n-- > 1;) parts[n].reset();
    EXPECT_EQ(CSharedBlock::RunsInUse(), before + 2);
    parts[0].reset();
    EXPECT_EQ(CSharedBlock::RunsInUse(), before + 1);
    for (size_t n = 10; n < kBlocks; ++n) {
        EXPECT_EQ(parts[n]->value, n);
        EXPECT_STREQ(parts[n]->text.GetText(), kText);
    }
    parts.clear();
    EXPECT_EQ(CSharedBlock::RunsInUse(), before);
    EXPECT_STREQ(large->text.GetText(), kText);
    // A run kept from this load serves the next one.
    {
        const CSharedBlock::BulkScope bulk;
        const CSharedBlock::Scope scope(kBlockRoom);
        parts.push_back(std::make_unique<Part>());
        parts.back()->text.SetText(kText);
    }
    EXPECT_EQ(CSharedBlock::RunsInUse(), before + 1);
    EXPECT_TRUE(runOf(parts.back().get()) == firstRun || runOf(parts.back().get()) == secondRun);
    EXPECT_STREQ(parts.back()->text.GetText(), kText);
    parts.clear();
    EXPECT_EQ(CSharedBlock::RunsInUse(), before);
}

// A run let go keeps its pages made for a load that comes soon; once it has waited long enough,
// the timer's call leaves them to the system, once, and the run still serves the next load.
TEST(SharedBlockTest, AKeptRunCoolsOnceItHasWaited) {
    constexpr size_t kBlockRoom = 200000;
    const CSharedBlock::Clock::time_point before = CSharedBlock::Clock::now();
    {
        const CSharedBlock::BulkScope bulk;
        const CSharedBlock::Scope scope(kBlockRoom);
        auto part = std::make_unique<Part>();
        part->text.SetText(kText);
    }
    const CSharedBlock::Clock::time_point after = CSharedBlock::Clock::now();
    // None has waited yet; once this one has, it cools with any an earlier test kept.
    EXPECT_EQ(CSharedBlock::CoolKeptRuns(before), 0U);
    EXPECT_GE(CSharedBlock::CoolKeptRuns(after + CSharedBlock::kKeptRunsWarm), 1U);
    EXPECT_EQ(CSharedBlock::CoolKeptRuns(after + 2 * CSharedBlock::kKeptRunsWarm), 0U);

    std::unique_ptr<Part> part;
    {
        const CSharedBlock::BulkScope bulk;
        const CSharedBlock::Scope scope(kBlockRoom);
        part = std::make_unique<Part>();
        part->value = 7;
        part->text.SetText(kText);
    }
    EXPECT_EQ(part->value, 7U);
    EXPECT_STREQ(part->text.GetText(), kText);
}
