/*
 * Drives an untyped array of fixed-size elements, addressed from 1, through insertion, removal,
 * search, sorting, locking, growth and the adoption of malloc blocks. Four-byte tests fill the
 * array with Append and read it back with Contents, so expected states are plain vectors; Pair
 * gives equal elements that can still be told apart. Special comparators count calls, force the
 * virtual road or try to change the array in the middle of a search. A comparator passed to the
 * constructor belongs to the array, so tests look at it only while the array lives. Library
 * reports collect in the file-wide gReported while a ReportCatcher is in scope.
 */
#include "core/containers/DynamicArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/containers/ArrayIterator.h"
#include "core/containers/LibraryError.h"

// Allocation failures are among the behaviours tested here: let the sanitizer's allocator answer
// null for an impossible size, as the system's allocator does, instead of stopping the process.
extern "C" __attribute__((used, visibility("default"))) const char* __asan_default_options() {
    // The sanitizer runtime finds this function by its name, hence the C linkage; the attributes
    // keep the linker from dropping or hiding it.
    return "allocator_may_return_null=1";
}

namespace {

// Means the last element when reading, removing or moving, but the place after it when inserting.
// InsertionPoint also returns it for an array that is not sorted.
constexpr uint32_t kEnd = CDynamicArray::kEndIndex;

std::vector<std::string> gReported;

// Copies the text, so the record does not depend on how long the caller's pointer stays valid.
void RecordReport(const char* text) {
    gReported.emplace_back(text);
}

// Catches what the library reports for the length of one test.
class ReportCatcher {
public:
    // Clearing drops what an earlier test recorded. Declare the catcher before the array: locals
    // die in reverse order, so the hook then outlasts the array.
    ReportCatcher() : previous_(SetLibraryErrorHook(&RecordReport)) { gReported.clear(); }
    ~ReportCatcher() { SetLibraryErrorHook(previous_); }

private:
    LibraryErrorHook previous_;
};


// Needs an array of four-byte elements, because InsertAt gets only an address here and no source
// length. One call per value also makes the array grow step by step, as real use would.
void Append(CDynamicArray& array, const std::vector<int32_t>& values) {
    for (int32_t v : values) array.InsertAt(1, kEnd, &v);
}

// Also for four-byte elements only: GetAt writes a whole element into v, and a larger one would
// overrun it.
std::vector<int32_t> Contents(const CDynamicArray& array) {
    std::vector<int32_t> values;
    for (uint32_t i = 1; i <= array.Count(); ++i) {
        int32_t v = 0;
        EXPECT_TRUE(array.GetAt(i, &v));
        values.push_back(v);
    }
    return values;
}

// An element of two 32-bit halves ordered by the first half only, so that equal elements can be
// told apart by the second.
struct Pair {
    int32_t key;
    int32_t tag;
};

// Leaves tag out of every answer, so pairs {2, 0} and {2, 1} count as equal. The bytes are copied
// into locals, which asks no alignment of the pointers. The difference of two comparisons gives
// -1, 0 or 1 without the overflow that subtracting far-apart keys could cause.
class PairComparator : public CKeyComparator {
public:
    int Compare(const void* a, const void* b, uint32_t, uint32_t) const override {
        Pair x, y;
        std::memcpy(&x, a, sizeof x);
        std::memcpy(&y, b, sizeof y);
        return (x.key > y.key) - (x.key < y.key);
    }
    // Searches by the bare key.
    int CompareToKey(const void* element, uint32_t, const void* key) const override {
        Pair x;
        std::memcpy(&x, element, sizeof x);
        // The two sides have different layouts: the element is a whole Pair, the key a lone
        // int32_t. Element key 30 against key 25 gives 1.
        const int32_t k = *static_cast<const int32_t*>(key);
        return (x.key > k) - (x.key < k);
    }
};

std::vector<Pair> PairContents(const CDynamicArray& array) {
    std::vector<Pair> values(array.Count());
    // Array index i lands in vector slot i - 1.
    for (uint32_t i = 1; i <= array.Count(); ++i) EXPECT_TRUE(array.GetAt(i, &values[i - 1]));
    return values;
}

TEST(DynamicArrayTest, GetAtAddressesOneToCountAndTheEnd) {
    CDynamicArray array(4);
    Append(array, {10, 20, 30});
    struct Case {
        uint32_t index;
        bool found;
        int32_t value;
    } cases[] = {
        {0, false, 0}, {1, true, 10}, {3, true, 30}, {4, false, 0}, {kEnd, true, 30},
        {0xFFFFFFFF, false, 0},
    };
    for (const Case& c : cases) {
        // Starting from -1 shows that a refused index leaves the output alone. The table also
        // tells kEnd from 0xFFFFFFFF: the first finds the last element, the second finds nothing.
        int32_t value = -1;
        EXPECT_EQ(array.GetAt(c.index, &value), c.found) << c.index;
        EXPECT_EQ(value, c.found ? c.value : -1) << c.index;
    }
    CDynamicArray empty(4);
    int32_t value = 0;
    EXPECT_FALSE(empty.GetAt(1, &value));
    // With no elements there is no last one, so even the end index is refused.
    EXPECT_FALSE(empty.GetAt(kEnd, &value));
}

TEST(DynamicArrayTest, GetAtBoundedCopiesAtMostTheElement) {
    CDynamicArray array(6);
    array.InsertAt(1, 1, "abcdef");
    char buffer[8] = {};
    // Goes in as the room in the buffer and comes out as the bytes copied: 3 stays 3, while 100
    // comes back as 6, the element size. The buffer starts zeroed, which is what ends "abc" for
    // the string comparison.
    uint32_t length = 3;
    ASSERT_TRUE(array.GetAtBounded(1, buffer, &length));
    EXPECT_EQ(length, 3u);
    EXPECT_STREQ(buffer, "abc");
    length = 100;
    ASSERT_TRUE(array.GetAtBounded(kEnd, buffer, &length));
    EXPECT_EQ(length, 6u);
    EXPECT_EQ(std::string(buffer, 6), "abcdef");
    EXPECT_FALSE(array.GetAtBounded(2, buffer, &length));
}

// The answer is the index of the first new element, or 0 if nothing was inserted. An index past
// the end is brought back to count + 1, so 100 becomes 4 for three elements. One source element is
// repeated n times, as in {1, 2, 9, 9, 3}.
TEST(DynamicArrayTest, InsertAtTable) {
    struct Case {
        const char* name;
        uint32_t n;
        uint32_t index;
        uint32_t expectedIndex;
        std::vector<int32_t> expected;
    } cases[] = {
        {"n = 0 inserts nothing", 0, 1, 0, {1, 2, 3}},
        {"index 0 inserts at 1", 1, 0, 1, {9, 1, 2, 3}},
        {"index 1", 1, 1, 1, {9, 1, 2, 3}},
        {"in the middle, several", 2, 3, 3, {1, 2, 9, 9, 3}},
        {"at count inserts before the last", 1, 3, 3, {1, 2, 9, 3}},
        {"count + 1 appends", 1, 4, 4, {1, 2, 3, 9}},
        {"beyond the count appends", 1, 100, 4, {1, 2, 3, 9}},
        {"the end index appends", 3, kEnd, 4, {1, 2, 3, 9, 9, 9}},
    };
    for (const Case& c : cases) {
        CDynamicArray array(4);
        Append(array, {1, 2, 3});
        const int32_t nine = 9;
        EXPECT_EQ(array.InsertAt(c.n, c.index, &nine), c.expectedIndex) << c.name;
        EXPECT_EQ(Contents(array), c.expected) << c.name;
    }
}

TEST(DynamicArrayTest, InsertAtZeroesWhatTheSourceDoesNotCover) {
    CDynamicArray array(8);
    array.InsertAt(1, 1, "xyz", 3);
    // A null source gives elements of zero bytes, here numbers 2 and 3. In element 1 the source
    // covers three of eight bytes and the other five must be zero.
    array.InsertAt(2, kEnd, nullptr);
    char element[8];
    ASSERT_TRUE(array.GetAt(1, element));
    // The explicit lengths matter: without them both strings would stop at the first zero byte and
    // the padding would go unchecked.
    EXPECT_EQ(std::string(element, 8), std::string("xyz\0\0\0\0\0", 8));
    ASSERT_TRUE(array.GetAt(3, element));
    EXPECT_EQ(std::string(element, 8), std::string(8, '\0'));
}

TEST(DynamicArrayTest, InsertAtTakesASourceInsideTheArrayWhileItGrows) {
    CDynamicArray array(4);
    Append(array, {1, 2, 3, 4});
    array.CompactData();  // full: the next insertion must move the block
    // The source points into the very block that is moved and shifted. Three insertions at the
    // front push the old first element into slot 4, so reading the source after the shift would
    // yield 1 instead of 4.
    array.InsertAt(3, 1, array.ElementPtr(4));
    EXPECT_EQ(Contents(array), (std::vector<int32_t>{4, 4, 4, 1, 2, 3, 4}));
}

// The number removed is cut to what follows the index: five from index 5 of six elements removes
// two. In the last row index + n is 2^32, which wraps to 0 in 32 bits, so a bound computed from
// that sum would fail here.
TEST(DynamicArrayTest, RemoveAtTable) {
    struct Case {
        const char* name;
        uint32_t n;
        uint32_t index;
        std::vector<int32_t> expected;
    } cases[] = {
        {"five from count - 1 removes the last two", 5, 5, {1, 2, 3, 4}},
        {"the end index removes the last", 1, kEnd, {1, 2, 3, 4, 5}},
        {"two from the front", 2, 1, {3, 4, 5, 6}},
        {"from the middle", 2, 3, {1, 2, 5, 6}},
        {"n = 0", 0, 1, {1, 2, 3, 4, 5, 6}},
        {"index 0", 1, 0, {1, 2, 3, 4, 5, 6}},
        {"beyond the count", 1, 7, {1, 2, 3, 4, 5, 6}},
        {"everything", 0xFFFFFFFF, 1, {}},
    };
    for (const Case& c : cases) {
        CDynamicArray array(4);
        Append(array, {1, 2, 3, 4, 5, 6});
        array.RemoveAt(c.n, c.index);
        EXPECT_EQ(Contents(array), c.expected) << c.name;
    }
}

TEST(DynamicArrayTest, ReplaceAtOverwritesUpToTheLastAndClearsSorted) {
    CDynamicArray array(4);
    Append(array, {1, 2, 3, 4});
    array.Sort();
    ASSERT_TRUE(array.IsSorted());
    const int32_t seven = 7;
    // Only elements 3 and 4 exist from index 3 on, so two of the five requested are overwritten
    // and the count stays at four.
    array.ReplaceAt(5, 3, &seven);
    EXPECT_EQ(Contents(array), (std::vector<int32_t>{1, 2, 7, 7}));
    EXPECT_FALSE(array.IsSorted());
    // Index 0, n = 0 and an index past the count all change nothing. InsertAt differs: it takes 0
    // for 1 and appends past the end.
    array.ReplaceAt(1, 0, &seven);
    array.ReplaceAt(0, 1, &seven);
    array.ReplaceAt(1, 5, &seven);
    EXPECT_EQ(Contents(array), (std::vector<int32_t>{1, 2, 7, 7}));
}

TEST(DynamicArrayTest, SwapAndMove) {
    CDynamicArray array(4);
    Append(array, {1, 2, 3, 4});
    // Moving takes the element out and closes the gap, so it ends at index 3 of the result, with 2
    // and 3 each one place further forward.
    array.Move(1, 3);
    EXPECT_EQ(Contents(array), (std::vector<int32_t>{2, 3, 1, 4}));
    array.Move(kEnd, 1);
    EXPECT_EQ(Contents(array), (std::vector<int32_t>{4, 2, 3, 1}));
    array.Swap(1, kEnd);
    EXPECT_EQ(Contents(array), (std::vector<int32_t>{1, 2, 3, 4}));
    // Index 0 and index 5 of four elements name nothing, so both calls are ignored rather than
    // brought into range.
    array.Swap(0, 2);
    array.Move(2, 5);
    EXPECT_EQ(Contents(array), (std::vector<int32_t>{1, 2, 3, 4}));
}

TEST(DynamicArrayTest, KeepSortedArrayIgnoresIndexSwapAndMove) {
    CDynamicArray array(4, nullptr, true);
    // The requested index 1 is ignored and each value goes to its sorted place; a nonzero answer
    // tells that it went in.
    for (int32_t v : {5, 1, 3, 4}) EXPECT_NE(array.InsertAt(1, 1, &v), 0u);
    EXPECT_EQ(Contents(array), (std::vector<int32_t>{1, 3, 4, 5}));
    // Either call would break the order that binary search relies on, so a keep-sorted array
    // ignores both.
    array.Swap(1, 4);
    array.Move(1, 4);
    EXPECT_EQ(Contents(array), (std::vector<int32_t>{1, 3, 4, 5}));
    EXPECT_TRUE(array.IsSorted());
    // A replaced value moves to its sorted place.
    const int32_t nine = 9;
    // Index 2 held 3. The new 9 cannot stay between 1 and 5, so it goes to the end and 4 moves up
    // to index 2, where Find must then meet it.
    array.ReplaceAt(1, 2, &nine);
    EXPECT_EQ(Contents(array), (std::vector<int32_t>{1, 4, 5, 9}));
    const int32_t four = 4;
    EXPECT_EQ(array.Find(&four), 2u);
}

TEST(DynamicArrayTest, KeepSortedPutsAnEqualElementInFrontOfItsEqual) {
    CDynamicArray array(sizeof(Pair), new PairComparator, true);
    const Pair pairs[] = {{2, 0}, {1, 0}, {3, 0}, {2, 1}};
    // The insertion point is the first place whose element is not less than the new one. The
    // result is {1, 0}, {2, 1}, {2, 0}, {3, 0}; only the tags show which 2 came later.
    for (const Pair& p : pairs) array.InsertAt(1, kEnd, &p);
    const std::vector<Pair> got = PairContents(array);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[1].key, 2);
    EXPECT_EQ(got[1].tag, 1) << "the later 2 goes in front of the earlier";
    EXPECT_EQ(got[2].tag, 0);
}

TEST(DynamicArrayTest, KeepSortedAdoptedBlockOutOfOrderIsSortedBeforeInserting) {
    // The array takes the block over, which is why it comes from malloc and is not freed here. Its
    // count follows from the byte size: 12 bytes of four-byte elements make 3.
    auto* block = static_cast<int32_t*>(std::malloc(3 * sizeof(int32_t)));
    block[0] = 30;
    block[1] = 10;
    block[2] = 20;
    CDynamicArray array(4, block, 3 * sizeof(int32_t), nullptr, false, true);
    EXPECT_EQ(array.Count(), 3u);
    const int32_t fifteen = 15;
    // Searching 30, 10, 20 by halves would give a meaningless place. Sorted first to 10, 20, 30,
    // the array takes 15 at index 2.
    EXPECT_EQ(array.InsertAt(1, kEnd, &fifteen), 2u);
    EXPECT_EQ(Contents(array), (std::vector<int32_t>{10, 15, 20, 30}));
    const int32_t thirty = 30;
    EXPECT_EQ(array.Find(&thirty), 4u);
}

TEST(DynamicArrayTest, InsertionPoint) {
    CDynamicArray array(4);
    const int32_t five = 5;
    EXPECT_EQ(array.InsertionPoint(&five), 1u) << "an empty array is sorted";
    Append(array, {1, 3, 7});
    // The values happen to be in order, yet inserting by index into a plain array still clears the
    // sorted state; only Sort sets it again here.
    EXPECT_FALSE(array.IsSorted());
    EXPECT_EQ(array.InsertionPoint(&five), kEnd);
    array.Sort();
    struct Case {
        int32_t value;
        uint32_t point;
    } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 2}, {5, 3}, {7, 3}, {8, 4}};
    // A value already present gets its own index, as 3 gives 2. One between two elements gets the
    // index of the larger, as 5 gives 3, and one above them all gets count + 1.
    for (const Case& c : cases) EXPECT_EQ(array.InsertionPoint(&c.value), c.point) << c.value;
}

// Counts the comparisons it is asked for, answering as the int comparator does.
class CountingComparator : public CIntKeyComparator {
public:
    // Both overrides count, so the total does not depend on which of the two a search calls.
    int Compare(const void* a, const void* b, uint32_t la, uint32_t lb) const override {
        ++calls;
        return CIntKeyComparator::Compare(a, b, la, lb);
    }
    bool IsEqual(const void* a, const void* b, uint32_t la, uint32_t lb) const override {
        ++calls;
        return CIntKeyComparator::IsEqual(a, b, la, lb);
    }
    // Mutable because the comparisons are const. Tests read it through their own pointer and can
    // reset it between phases.
    mutable int calls = 0;
};

TEST(DynamicArrayTest, FindOnAnEmptyArrayAsksNoComparator) {
    auto* comparator = new CountingComparator;
    CDynamicArray array(4, comparator);
    const int32_t one = 1;
    EXPECT_EQ(array.Find(&one), 0u);
    Append(array, {1});
    // Emptying by removal must behave like never having been filled. The final count of 0 also
    // shows that inserting and removing by index compare nothing.
    array.RemoveAt(1, 1);
    EXPECT_EQ(array.Find(&one), 0u);
    EXPECT_EQ(comparator->calls, 0);
}

TEST(DynamicArrayTest, FindIsLinearUntilSortedThenBinary) {
    auto* comparator = new CountingComparator;
    CDynamicArray array(4, comparator);
    std::vector<int32_t> values(1000);
    // 7919 shares no factor with 1000, so this is a shuffle of 0 to 999 with each value once. The
    // last one is 999 * 7919 % 1000 = 81, which a linear search meets only at its 1000th step.
    for (int32_t i = 0; i < 1000; ++i) values[i] = (i * 7919) % 1000;
    Append(array, values);
    const int32_t target = values[999];
    EXPECT_EQ(array.Find(&target), 1000u);
    EXPECT_EQ(comparator->calls, 1000) << "unsorted: every element in turn";
    array.Sort();
    comparator->calls = 0;
    // Sorted, value 81 stands at index 82, since values start at 0 and indices at 1. Ten
    // comparisons suffice because 2^10 = 1024 exceeds 1000.
    EXPECT_EQ(array.Find(&target), uint32_t(target) + 1);
    EXPECT_LE(comparator->calls, 10);
    const int32_t absent = 1000;
    EXPECT_EQ(array.Find(&absent), 0u);
}

// The inline comparisons of the shared comparators must give what the virtual ones give. A
// comparator of a derived class takes the virtual road with the same answers.
TEST(DynamicArrayTest, InlineAndVirtualComparisonsAgree) {
    struct Order {
        const char* name;
        // A factory, because each array takes ownership of its comparator and the two may not
        // share one. The casts in the first two rows give those lambdas the exact return type that
        // conversion to this pointer requires.
        CKeyComparator* (*make)();
        uint32_t elementSize;
    } orders[] = {
        {"int", [] { return static_cast<CKeyComparator*>(new CIntKeyComparator); }, 4},
        {"unsigned", [] { return static_cast<CKeyComparator*>(new CUnsignedKeyComparator); }, 4},
        {"bytes", [] { return new CKeyComparator; }, 4},
        {"bytes of 3", [] { return new CKeyComparator; }, 3},
    };
    // Owns the comparator it wraps and forwards Compare to it. Its own type is none of the shared
    // ones, which is what sends the array down the virtual road.
    class Virtual : public CKeyComparator {
    public:
        explicit Virtual(CKeyComparator* inner) : inner_(inner) {}
        ~Virtual() override { delete inner_; }
        int Compare(const void* a, const void* b, uint32_t la, uint32_t lb) const override {
            return inner_->Compare(a, b, la, lb);
        }

    private:
        CKeyComparator* inner_;
    };
    // The fixed seed repeats the same sequence in every run, so a mismatch can be reproduced.
    std::mt19937 random(7);
    for (const Order& order : orders) {
        CDynamicArray fast(order.elementSize, order.make(), true);
        CDynamicArray slow(order.elementSize, new Virtual(order.make()), true);
        std::vector<uint32_t> inserted;
        for (int i = 0; i < 500; ++i) {
            // Few distinct values, with the sign bit and byte order both mattering.
            const uint32_t value = (random() % 16) * 0x11000001u;
            inserted.push_back(value);
            EXPECT_EQ(fast.InsertAt(1, 1, &value), slow.InsertAt(1, 1, &value)) << order.name;
        }
        ASSERT_EQ(fast.Count(), slow.Count());
        EXPECT_EQ(std::memcmp(fast.ElementPtr(1), slow.ElementPtr(1),
                              fast.Count() * order.elementSize),
                  0)
            << order.name;
        for (uint32_t value : inserted) {
            EXPECT_EQ(fast.Find(&value), slow.Find(&value)) << order.name;
            // What counts is that both arrays agree, not that nothing is found: on a little-endian
            // machine 0x11000001 + 1 and 0x22000002 share their first three bytes, 02 00 00.
            const uint32_t absent = value + 1;
            EXPECT_EQ(fast.Find(&absent), slow.Find(&absent)) << order.name;
        }
    }
}

TEST(DynamicArrayTest, SortOrdersThroughTheComparator) {
    std::vector<int32_t> values;
    std::mt19937 random(3);
    for (int i = 0; i < 2000; ++i) values.push_back(int32_t(random()));
    // The extremes catch a comparison done by subtraction, which would overflow between them.
    values.push_back(INT32_MIN);
    values.push_back(INT32_MAX);
    CDynamicArray array(4);
    Append(array, values);
    array.Sort();
    EXPECT_TRUE(array.IsSorted());
    std::sort(values.begin(), values.end());
    EXPECT_EQ(Contents(array), values);

    CDynamicArray unsignedArray(4, new CUnsignedKeyComparator);
    // Read as unsigned, -1 is 0xFFFFFFFF and so sorts last.
    Append(unsignedArray, {-1, 2, 1});
    unsignedArray.Sort();
    EXPECT_EQ(Contents(unsignedArray), (std::vector<int32_t>{1, 2, -1}));
}

TEST(DynamicArrayTest, FindKeyAndKeyInsertionPoint) {
    CDynamicArray array(sizeof(Pair), new PairComparator, true);
    for (int32_t key : {40, 10, 30, 20}) {
        // The tag plays no part in the lookups. FindKey takes only the four-byte key, where Find
        // would expect a whole eight-byte Pair.
        const Pair p{key, key * 2};
        array.InsertAt(1, kEnd, &p);
    }
    const int32_t thirty = 30;
    const int32_t twentyFive = 25;
    EXPECT_EQ(array.FindKey(&thirty), 3u);
    EXPECT_EQ(array.FindKey(&twentyFive), 0u);
    // Among 10, 20, 30, 40 the value 25 belongs before 30, at index 3, and 30 gives that same
    // index as the first element not less than it.
    EXPECT_EQ(array.KeyInsertionPoint(&twentyFive), 3u);
    EXPECT_EQ(array.KeyInsertionPoint(&thirty), 3u);
}

TEST(DynamicArrayTest, FindKeyWithoutAKeyFormIsReported) {
    ReportCatcher catcher;
    CDynamicArray array(4);
    Append(array, {1, 2});
    const int32_t key = 1;
    EXPECT_EQ(array.FindKey(&key), 0u);
    // Must stop the test when nothing was reported, since front() on an empty vector is undefined.
    // Only the first report is compared, so one for each element would also pass.
    ASSERT_FALSE(gReported.empty());
    EXPECT_EQ(gReported.front(), "CompareToKey not implemented");
}

// A comparator that tries to change the array it compares for.
class MeddlingComparator : public CIntKeyComparator {
public:
    int Compare(const void* a, const void* b, uint32_t la, uint32_t lb) const override {
        Meddle();
        return CIntKeyComparator::Compare(a, b, la, lb);
    }
    bool IsEqual(const void* a, const void* b, uint32_t la, uint32_t lb) const override {
        Meddle();
        return CIntKeyComparator::IsEqual(a, b, la, lb);
    }
    // Runs inside a comparison, while the array is locked by its own search or sort. Both calls
    // must be refused, and insertedAt keeps the answer of the latest insertion.
    void Meddle() const {
        const int32_t v = 99;
        insertedAt = array->InsertAt(1, 1, &v);
        array->RemoveAt(1, 1);
    }
    // Set after construction, because the array needs its comparator first. It must be set before
    // the first comparison, as Meddle uses it unchecked.
    CDynamicArray* array = nullptr;
    // Starts at a value that is not 0, so finding 0 later proves both that Meddle ran and that the
    // insertion was refused.
    mutable uint32_t insertedAt = 12345;
};

TEST(DynamicArrayTest, AComparatorCannotChangeTheArrayDuringASearchOrSort) {
    ReportCatcher catcher;
    auto* comparator = new MeddlingComparator;
    CDynamicArray array(4, comparator);
    comparator->array = &array;
    Append(array, {3, 1, 2});
    const int32_t two = 2;
    EXPECT_EQ(array.Find(&two), 3u);
    EXPECT_EQ(comparator->insertedAt, 0u);
    // Each comparison that meddles adds two reports, so the number depends on the search; the
    // first two are enough and must exist before they are indexed.
    ASSERT_GE(gReported.size(), 2u);
    EXPECT_EQ(gReported[0], "Can't insert into a locked Array");
    EXPECT_EQ(gReported[1], "Can't remove from a locked Array");
    array.Sort();
    EXPECT_EQ(Contents(array), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(array.Find(&two), 2u);
    // Unlocked again afterwards.
    EXPECT_EQ(array.InsertAt(1, kEnd, &two), 4u);
}

TEST(DynamicArrayTest, LockRefusesChangesUntilUnlocked) {
    ReportCatcher catcher;
    CDynamicArray array(4);
    Append(array, {1, 2});
    array.Lock();
    const int32_t three = 3;
    EXPECT_EQ(array.InsertAt(1, kEnd, &three), 0u);
    array.RemoveAt(1, 1);
    EXPECT_EQ(Contents(array), (std::vector<int32_t>{1, 2}));
    // Exact equality: one report for each refused call, and none for the reads made by Contents
    // under the lock.
    EXPECT_EQ(gReported, (std::vector<std::string>{"Can't insert into a locked Array",
                                                   "Can't remove from a locked Array"}));
    array.Unlock();
    EXPECT_EQ(array.InsertAt(1, kEnd, &three), 3u);
}

TEST(DynamicArrayTest, ImpossibleSizesThrowOneAndChangeNothing) {
    CDynamicArray array(4);
    Append(array, {1, 2, 3});
    const size_t capacity = array.Capacity();
    // An unchanged address, together with the capacity, shows that the refused call did not touch
    // the block.
    const void* block = array.ElementPtr(1);
    const int32_t v = 4;
    struct Case {
        const char* name;
        void (*grow)(CDynamicArray&, const int32_t&);
    } cases[] = {
        {"Reserve whose byte size overflows",
         [](CDynamicArray& a, const int32_t&) { a.Reserve(SIZE_MAX / 4); }},
        {"Reserve past the addressable count",
         [](CDynamicArray& a, const int32_t&) { a.Reserve(0xFFFFFFFF); }},
        {"InsertAt past the addressable count",
         [](CDynamicArray& a, const int32_t& x) { a.InsertAt(CDynamicArray::kMaxCount, 1, &x); }},
    };
    // Reserve counts on top of the elements present. With a 64-bit size_t, SIZE_MAX / 4 more than
    // 3 elements needs 2^64 + 8 bytes, which would wrap to a request for 8.
    for (const Case& c : cases) {
        try {
            c.grow(array, v);
            ADD_FAILURE() << c.name << " did not throw";
        } catch (int status) {
            EXPECT_EQ(status, 1) << c.name;
        }
        EXPECT_EQ(Contents(array), (std::vector<int32_t>{1, 2, 3})) << c.name;
        EXPECT_EQ(array.Capacity(), capacity) << c.name;
        EXPECT_EQ(array.ElementPtr(1), block) << c.name;
    }
}

// The allocator itself refuses: blocks of 2^48 bytes and more lie beyond any address space, so
// realloc answers null (the sanitizer's allocator too, as this binary asks it to above).
TEST(DynamicArrayTest, RefusedAllocationThrowsOneAndChangesNothing) {
    constexpr uint32_t kElementSize = 1u << 20;
    // The product fits a 64-bit size_t, so it is the allocator and not an arithmetic overflow that
    // has to say no.
    constexpr uint32_t kTooMany = 1u << 28;  // 2^48 bytes
    CDynamicArray array(kElementSize);
    // The length 6 includes the terminating zero, as does the 7 below, so the elements can be read
    // back as C strings.
    array.InsertAt(1, kEnd, "first", 6);
    array.InsertAt(1, kEnd, "second", 7);
    CArrayIterator it(&array);
    // Puts the walk on element 1, right where the failing InsertAt aims. Had the array told its
    // iterators before it had the memory, the position would shift.
    ASSERT_TRUE(it.Next(nullptr));
    const size_t capacity = array.Capacity();
    const void* block = array.ElementPtr(1);
    struct Case {
        const char* name;
        void (*grow)(CDynamicArray&);
    } cases[] = {
        {"Reserve", [](CDynamicArray& a) { a.Reserve(kTooMany); }},
        {"InsertAt", [](CDynamicArray& a) { a.InsertAt(kTooMany, 1, nullptr); }},
    };
    for (const Case& c : cases) {
        try {
            c.grow(array);
            ADD_FAILURE() << c.name << " did not throw";
        } catch (int status) {
            EXPECT_EQ(status, 1) << c.name;
        }
        EXPECT_EQ(array.Count(), 2u) << c.name;
        EXPECT_EQ(array.Capacity(), capacity) << c.name;
        EXPECT_EQ(array.ElementPtr(1), block) << c.name;
        EXPECT_STREQ(static_cast<const char*>(array.ElementPtr(2)), "second") << c.name;
    }
    // The iterator was told of nothing: the walk goes on where it was.
    EXPECT_EQ(it.Position(), 1u);
    ASSERT_TRUE(it.Next(nullptr));
    EXPECT_EQ(it.Position(), 2u);
}

TEST(DynamicArrayTest, GrowthIsGeometricAndRemovalsKeepTheBlock) {
    CDynamicArray array(4);
    int reallocations = 0;
    size_t capacity = array.Capacity();
    for (int32_t i = 0; i < 100000; ++i) {
        array.InsertAt(1, kEnd, &i);
        if (array.Capacity() != capacity) ++reallocations;
        capacity = array.Capacity();
    }
    // Doubling from one element passes 100000 after 17 steps, as 2^17 = 131072. Growth by a small
    // fixed step would need far more than 20.
    EXPECT_LE(reallocations, 20);
    // Leaves the last ten values. Counting began at 0, so index 99991, now the first, holds 99990,
    // and the block keeps its full size.
    array.RemoveAt(99990, 1);
    EXPECT_EQ(array.Count(), 10u);
    EXPECT_EQ(array.Capacity(), capacity);
    int32_t first = 0;
    ASSERT_TRUE(array.GetAt(1, &first));
    EXPECT_EQ(first, 99990);
}

TEST(DynamicArrayTest, ReserveAndCompactDataAreExact) {
    CDynamicArray array(4);
    Append(array, {1, 2, 3});
    // Asks for room beyond the current count, and Capacity answers in bytes: (3 + 10) * 4 = 52.
    // Reserve(0) therefore trims the block to the three elements, 12 bytes.
    array.Reserve(10);
    EXPECT_EQ(array.Capacity(), 13u * 4);
    array.Reserve(0);
    EXPECT_EQ(array.Capacity(), 3u * 4);
    Append(array, {4});
    array.RemoveAt(2, 1);
    const void* data = array.CompactData();
    EXPECT_EQ(data, array.ElementPtr(1));
    EXPECT_EQ(array.Capacity(), 2u * 4);
    EXPECT_EQ(Contents(array), (std::vector<int32_t>{3, 4}));
    array.RemoveAt(2, 1);
    // An empty array gives up its block altogether, so callers of CompactData must expect null.
    EXPECT_EQ(array.CompactData(), nullptr);
    EXPECT_EQ(array.Capacity(), 0u);
}

TEST(DynamicArrayTest, FindAndRemove) {
    CDynamicArray array(4);
    Append(array, {5, 6, 5});
    const int32_t five = 5;
    const int32_t seven = 7;
    // Only the first match goes: {5, 6, 5} keeps its second 5. The absent 7 changes nothing.
    array.FindAndRemove(&five);
    array.FindAndRemove(&seven);
    EXPECT_EQ(Contents(array), (std::vector<int32_t>{6, 5}));
}

TEST(DynamicArrayTest, ByteComparatorFindsWholeElementsOnly) {
    CDynamicArray array(3);
    array.InsertAt(1, kEnd, "abc");
    array.InsertAt(1, kEnd, "abd");
    EXPECT_EQ(array.Comparator(), GetByteComparator());
    EXPECT_EQ(array.Find("abd"), 2u);
    EXPECT_EQ(array.Find("ab", 2), 0u) << "a prefix is not an equal element";
    array.Sort();
    EXPECT_EQ(array.Find("abc"), 1u);
    // A shorter source sorts before the element it begins, so "ab" belongs in front of "abc".
    EXPECT_EQ(array.InsertionPoint("ab", 2), 1u);
}

TEST(DynamicArrayTest, DefaultComparatorsAreSharedAndNotOwned) {
    {
        // Four-byte elements get the signed int comparison by default, and two-byte ones the
        // comparison by bytes. The inner scope destroys both arrays; deleting a shared comparator
        // there would leave the last check calling a dead object.
        CDynamicArray ints(4);
        CDynamicArray bytes(2);
        EXPECT_EQ(ints.Comparator(), GetIntComparator());
        EXPECT_EQ(bytes.Comparator(), GetByteComparator());
    }
    // Still usable after arrays that used them are gone.
    const int32_t a = 1, b = 2;
    EXPECT_EQ(GetIntComparator()->Compare(&a, &b, 4, 4), -1);
}

}  // namespace

namespace {

// Opens the protected adoption to the tests.
class AdoptingArray : public CDynamicArray {
public:
    using CDynamicArray::CDynamicArray;
    using CDynamicArray::AdoptBlock;
};

// Makes a block an array can take over. T is named at the call because bare literals would deduce
// int, and it must be a type that may be copied byte by byte.
template <typename T>
void* MallocCopy(std::initializer_list<T> values) {
    void* block = std::malloc(values.size() * sizeof(T));
    std::memcpy(block, values.begin(), values.size() * sizeof(T));
    return block;
}

}  // namespace

TEST(DynamicArrayTest, AdoptBlockTakesTheNewSizeAndItsComparator) {
    AdoptingArray array(4);
    Append(array, {5, 6, 7});
    // Sets the sorted state so that the adoption below can be seen to clear it: the new block's
    // order is unknown.
    array.Sort();
    // Two-byte elements: the shared byte comparator must replace the 4-byte int one, or Find
    // would read four bytes of each two-byte element.
    ASSERT_TRUE(array.AdoptBlock(2, MallocCopy<uint16_t>({0x0102, 0x0304, 0x0506}), 6));
    EXPECT_EQ(array.Count(), 3u);
    EXPECT_EQ(array.ElementSize(), 2u);
    EXPECT_EQ(array.Capacity(), 6u);
    EXPECT_FALSE(array.IsSorted());
    EXPECT_EQ(array.Comparator(), GetByteComparator());
    const uint16_t sought = 0x0506;
    EXPECT_EQ(array.Find(&sought), 3u);

    // Returning to four bytes must bring the int comparator back. By bytes, -1 is four times 0xFF
    // and would sort after 9.
    ASSERT_TRUE(array.AdoptBlock(4, MallocCopy<int32_t>({-1, 9}), 8));
    EXPECT_EQ(array.Comparator(), GetIntComparator());
    EXPECT_EQ(Contents(array), (std::vector<int32_t>{-1, 9}));
    array.Sort();
    EXPECT_EQ(Contents(array), (std::vector<int32_t>{-1, 9})) << "signed order";

    ASSERT_TRUE(array.AdoptBlock(4, nullptr, 0));
    EXPECT_EQ(array.Count(), 0u);
}

// A comparator handed over by the caller stays through an adoption of the same element size,
// unlike the shared defaults, which follow the size.
TEST(DynamicArrayTest, AdoptBlockKeepsAnOwnedComparatorAndTellsIterators) {
    auto* comparator = new CountingComparator;
    AdoptingArray array(4, comparator);
    Append(array, {1, 2, 3});
    CArrayIterator it(&array);
    int32_t value = 0;
    ASSERT_TRUE(it.Next(&value));
    ASSERT_TRUE(array.AdoptBlock(4, MallocCopy<int32_t>({40, 50}), 8));
    EXPECT_EQ(array.Comparator(), comparator);
    EXPECT_FALSE(it.Current(&value)) << "the element the walk stood on is gone";
    EXPECT_FALSE(it.Next(&value)) << "a walk over replaced contents ends; it reads no old block";
    CArrayIterator fresh(&array);
    ASSERT_TRUE(fresh.Next(&value));
    EXPECT_EQ(value, 40);
}

TEST(DynamicArrayTest, AdoptBlockWhileLockedFreesTheBlockAndChangesNothing) {
    ReportCatcher catcher;
    AdoptingArray array(4);
    Append(array, {1, 2});
    array.Lock();
    // The call takes the block even when it fails, so the caller must not free it afterwards. The
    // refusal is reported as a removal, since adopting would discard the old elements.
    EXPECT_FALSE(array.AdoptBlock(4, MallocCopy<int32_t>({9}), 4));
    array.Unlock();
    EXPECT_EQ(Contents(array), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(gReported, (std::vector<std::string>{"Can't remove from a locked Array"}));
}
