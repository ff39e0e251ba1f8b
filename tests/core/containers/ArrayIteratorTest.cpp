/*
 * Checks that a CArrayIterator keeps its place in a CDynamicArray while the array is changed
 * around it. Indexes start at 1, position 0 lies before the first element, and Next steps forward
 * before it hands out a value. What a walk should yield depends on where a change lands: in front
 * of the iterator it is not seen, behind it is met later, and removing the current element leaves
 * the iterator between its neighbours until the next step. The fixture's array_ is reached through
 * Fill and Insert, while tests that need a fresh or destructible array build their own.
 */
#include "core/containers/ArrayIterator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "core/containers/DynamicArray.h"

namespace {

constexpr uint32_t kEnd = CDynamicArray::kEndIndex;

class ArrayIteratorTest : public testing::Test {
protected:
    // Fills the array with first, first + 1, ... up to count values.
    void Fill(int32_t count, int32_t first = 1) {
        // Appending to an empty array with first = 1 puts value v at index v, so the tests can
        // name an element by either number until the first change.
        for (int32_t v = first; v < first + count; ++v) array_.InsertAt(1, kEnd, &v);
    }
    void Insert(int32_t value, uint32_t index) { array_.InsertAt(1, index, &value); }
    // What is left of a walk (cut short should a fault make it endless).
    static std::vector<int32_t> Rest(CArrayIterator& it) {
        // The walk goes on from where the iterator stands, so its current element is left out:
        // placed at 3 over the values 1 to 5, it gives 4 and 5. Afterwards the iterator is
        // normally at the end, and needs a Seek before it can yield again.
        std::vector<int32_t> values;
        int32_t v;
        while (values.size() < kWalkLimit && it.Next(&v)) values.push_back(v);
        return values;
    }
    static constexpr size_t kWalkLimit = 10000;

    CDynamicArray array_{4};
};

TEST_F(ArrayIteratorTest, WalksEveryElementThenAnswersFalse) {
    Fill(3);
    CArrayIterator it(&array_);
    int32_t v = 0;
    EXPECT_FALSE(it.Current(&v)) << "made at 0: before the first";
    EXPECT_EQ(Rest(it), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_FALSE(it.Next(&v));
    EXPECT_FALSE(it.Current(&v));
}

// Seek(i) makes element i current rather than next, so Current answers at once and Next gives i +
// 1. Seek(0) goes back before the first element, and an index past the count leaves nothing to
// read in either call.
TEST_F(ArrayIteratorTest, SeekPlacesTheIterator) {
    Fill(5);
    CArrayIterator it(&array_, 3);
    int32_t v = 0;
    ASSERT_TRUE(it.Current(&v));
    EXPECT_EQ(v, 3);
    EXPECT_EQ(Rest(it), (std::vector<int32_t>{4, 5}));
    it.Seek(0);
    EXPECT_EQ(Rest(it), (std::vector<int32_t>{1, 2, 3, 4, 5}));
    it.Seek(0xFFFFFFFF);
    EXPECT_FALSE(it.Current(&v));
    EXPECT_FALSE(it.Next(&v));
}

// An iterator over an empty array and one made with a null array must both answer false, without
// the caller having to check first.
TEST_F(ArrayIteratorTest, EmptyArrayAndNullArrayYieldNothing) {
    CArrayIterator it(&array_);
    int32_t v;
    EXPECT_FALSE(it.Next(&v));
    CArrayIterator none(nullptr);
    EXPECT_FALSE(none.Next(&v));
    EXPECT_FALSE(none.Current(&v));
}

// On value 2 at index 2, the removal moves 3 down to index 2. A plain step to index 3 would then
// skip to 4, so Next has to yield what now stands at the removed element's index.
TEST_F(ArrayIteratorTest, RemovingTheCurrentYieldsItsSuccessor) {
    Fill(10);
    CArrayIterator it(&array_);
    std::vector<int32_t> seen;
    int32_t v;
    while (it.Next(&v)) {
        seen.push_back(v);
        if (v % 2 == 0) array_.RemoveAt(1, it.Position());
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // A second iterator reads the array afresh, showing that the removals took effect and that the
    // first walk was not simply reading old contents.
    CArrayIterator check(&array_);
    EXPECT_EQ(Rest(check), (std::vector<int32_t>{1, 3, 5, 7, 9}));
}

TEST_F(ArrayIteratorTest, RemovingTheLastWhileOnItEndsTheWalk) {
    Fill(3);
    CArrayIterator it(&array_, 3);
    // Removes two elements starting at index 2, the values 2 and 3, so the iterator's own element
    // goes and nothing is left behind it to step to.
    array_.RemoveAt(2, 2);
    int32_t v;
    EXPECT_FALSE(it.Current(&v));
    EXPECT_FALSE(it.Next(&v));
}

TEST_F(ArrayIteratorTest, AnInsertionInFrontIsNotYieldedTwice) {
    Fill(4);
    CArrayIterator it(&array_);
    std::vector<int32_t> seen;
    int32_t v;
    // The size limit matters here: an iterator that failed to shift with the insertions could meet
    // the same value again, insert again and never finish.
    while (seen.size() < kWalkLimit && it.Next(&v)) {
        seen.push_back(v);
        // In front of the current element, at it, and the first element: none comes back.
        if (v == 2) Insert(100, it.Position());
        // By now the array is 1, 100, 2, 3, 4 with the iterator at index 4. Inserting at 1 must
        // move it to 5, so that Next reads the value 4 at index 6 and not the 3 again.
        if (v == 3) Insert(200, 1);
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3, 4}));
}

TEST_F(ArrayIteratorTest, AnInsertionBehindTheCurrentIsYielded) {
    Fill(3);
    CArrayIterator it(&array_);
    std::vector<int32_t> seen;
    int32_t v;
    while (it.Next(&v)) {
        seen.push_back(v);
        if (v == 1) Insert(100, it.Position() + 1);
        // The iterator still stands on the last element, so an append is met by the next step.
        // Once Next has answered false this no longer holds, as AnIteratorAtTheEndStaysThere
        // shows.
        if (v == 3) Insert(300, kEnd);
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 100, 2, 3, 300}));
}

// Each change runs on the array 1, 2, 3, 4, 6, 7, 8, 9, 10, in which the index of an element from
// 6 up is one less than its value. The removed state must keep pointing at the next element to
// yield: removals in front pull it down, removals over it move it to the first survivor behind,
// and insertions at or before its index push it up.
TEST_F(ArrayIteratorTest, RemovedStateFollowsRemovalsAndInsertions) {
    struct Case {
        const char* name;
        void (*change)(CDynamicArray&);
        std::vector<int32_t> rest;
    } cases[] = {
        // The iterator stood on 5 (index 5), which was removed; its next is 6 at index 5.
        {"nothing", [](CDynamicArray&) {}, {6, 7, 8, 9, 10}},
        {"removal before it", [](CDynamicArray& a) { a.RemoveAt(2, 1); }, {6, 7, 8, 9, 10}},
        {"removal of the next", [](CDynamicArray& a) { a.RemoveAt(2, 5); }, {8, 9, 10}},
        {"removal across the next", [](CDynamicArray& a) { a.RemoveAt(3, 4); }, {8, 9, 10}},
        {"removal behind it", [](CDynamicArray& a) { a.RemoveAt(1, 7); }, {6, 7, 9, 10}},
        {"removal of all behind", [](CDynamicArray& a) { a.RemoveAt(9, 4); }, {}},
        {"insertion at it",
         [](CDynamicArray& a) {
             const int32_t x = 100;
             // Both new elements land in front of 6, which moves from index 5 to 7. They count as
             // inserted before the iterator and are not yielded.
             a.InsertAt(2, 5, &x);
         },
         {6, 7, 8, 9, 10}},
        {"insertion before it",
         [](CDynamicArray& a) {
             const int32_t x = 100;
             a.InsertAt(1, 1, &x);
         },
         {6, 7, 8, 9, 10}},
        {"insertion behind it",
         [](CDynamicArray& a) {
             const int32_t x = 100;
             // Index 6 is one past the pending 6 at index 5, so the new element falls between 6
             // and 7 and belongs to the rest of the walk.
             a.InsertAt(1, 6, &x);
         },
         {6, 100, 7, 8, 9, 10}},
        {"removal before it, then insertion at it",
         [](CDynamicArray& a) {
             a.RemoveAt(1, 1);
             const int32_t x = 100;
             // The removal has pulled 6 down to index 4, so this insertion is exactly at the
             // pending position. It passes only if the first change was already tracked when the
             // second came.
             a.InsertAt(1, 4, &x);
         },
         {6, 7, 8, 9, 10}},
    };
    for (const Case& c : cases) {
        CDynamicArray array(4);
        for (int32_t v = 1; v <= 10; ++v) array.InsertAt(1, kEnd, &v);
        CArrayIterator it(&array, 5);
        array.RemoveAt(1, 5);
        c.change(array);
        int32_t v;
        // Index 5 holds the value 6 again in the unchanged case, yet Current must answer false:
        // the iterator is on no element until Next is called.
        EXPECT_FALSE(it.Current(&v)) << c.name;
        EXPECT_EQ(Rest(it), c.rest) << c.name;
    }
}

// A finished walk stays finished. Neither an append behind the end, an insertion in front, nor a
// removal that shifts the elements down may bring the iterator back to life.
TEST_F(ArrayIteratorTest, AnIteratorAtTheEndStaysThere) {
    Fill(2);
    CArrayIterator it(&array_);
    EXPECT_EQ(Rest(it), (std::vector<int32_t>{1, 2}));
    Insert(3, kEnd);
    Insert(0, 1);
    int32_t v;
    EXPECT_FALSE(it.Next(&v));
    array_.RemoveAt(2, 1);
    EXPECT_FALSE(it.Next(&v));
}

TEST_F(ArrayIteratorTest, AfterTheArrayDiesNextIsFalse) {
    auto array = std::make_unique<CDynamicArray>(4);
    for (int32_t v = 1; v <= 3; ++v) array->InsertAt(1, kEnd, &v);
    auto first = std::make_unique<CArrayIterator>(array.get());
    // Two iterators in different states are attached when the array dies: one that has stepped and
    // one placed by index. Both must be told, and Seek afterwards must not reach into the freed
    // array.
    CArrayIterator second(array.get(), 2);
    int32_t v;
    ASSERT_TRUE(first->Next(&v));
    array.reset();
    EXPECT_FALSE(first->Next(&v));
    EXPECT_FALSE(first->Current(&v));
    EXPECT_FALSE(second.Next(&v));
    second.Seek(1);
    EXPECT_FALSE(second.Current(&v));
    first.reset();  // harmless once the array is gone
}

TEST_F(ArrayIteratorTest, IteratorsUnregisterInAnyOrder) {
    Fill(3);
    auto a = std::make_unique<CArrayIterator>(&array_);
    auto b = std::make_unique<CArrayIterator>(&array_);
    auto c = std::make_unique<CArrayIterator>(&array_);
    b.reset();  // from the middle of the array's list
    a.reset();  // the tail
    int32_t v;
    array_.RemoveAt(1, 1);
    // Only c is still registered when element 1 is removed. Made at position 0, it must step to
    // the value 2, which shows that the list still reaches it after its neighbours left.
    ASSERT_TRUE(c->Next(&v));
    EXPECT_EQ(v, 2);
    c.reset();
    Insert(9, 1);  // no iterator left to tell
    EXPECT_EQ(array_.Count(), 3u);
}

// A walk that changes the array at random: no element may come twice, and every element that was
// there at the start and never removed must come, in array order.
TEST_F(ArrayIteratorTest, RandomChangesDuringAWalkKeepItRight) {
    // The fixed seed gives the same sequence of changes on each run, so a round number in a
    // failure message can be reproduced.
    std::mt19937 random(11);
    for (int round = 0; round < 200; ++round) {
        CDynamicArray array(4);
        const int32_t initial = 1 + int32_t(random() % 30);
        for (int32_t v = 1; v <= initial; ++v) array.InsertAt(1, kEnd, &v);
        // Inserted values start far above the largest initial value, 30, so x <= initial tells
        // original elements from new ones.
        int32_t nextNew = 1000;
        std::set<int32_t> removed;
        std::vector<int32_t> seen;
        CArrayIterator it(&array);
        int32_t v;
        while (seen.size() < kWalkLimit && it.Next(&v)) {
            seen.push_back(v);
            for (int change = int(random() % 3); change > 0; --change) {
                const uint32_t count = array.Count();
                switch (random() % 3) {
                    case 0: {  // insert one or two anywhere, also past the end
                        const int32_t x = nextNew++;
                        const uint32_t n = 1 + random() % 2;
                        // The index ranges from 1 to count + 2, one beyond a plain append. The
                        // returned index is where the elements really went, and the replacements
                        // below must use that rather than the one asked for.
                        const uint32_t at = array.InsertAt(n, 1 + random() % (count + 2), &x);
                        for (uint32_t k = 1; k < n; ++k) {
                            const int32_t y = nextNew++;
                            // One value is passed for n elements, so the further ones get numbers
                            // of their own. Equal values would look like an element that came
                            // twice.
                            array.ReplaceAt(1, at + k, &y);
                        }
                        break;
                    }
                    case 1: {  // remove a run anywhere
                        if (count == 0) break;
                        const uint32_t at = 1 + random() % count;
                        const uint32_t n = 1 + random() % 3;
                        // Values must be noted before RemoveAt takes them. The run may reach past
                        // the end, so the loop stops at count: with count 5, at 5 and n 3, only
                        // element 5 is recorded.
                        for (uint32_t i = at; i < at + n && i <= count; ++i) {
                            int32_t gone;
                            array.GetAt(i, &gone);
                            removed.insert(gone);
                        }
                        array.RemoveAt(n, at);
                        break;
                    }
                    default: {  // remove the current one
                        // Position is 0 when an earlier change in this same step has already
                        // removed the current element, and then there is nothing to remove.
                        if (const uint32_t at = it.Position()) {
                            int32_t gone;
                            array.GetAt(at, &gone);
                            removed.insert(gone);
                            array.RemoveAt(1, at);
                        }
                        break;
                    }
                }
            }
        }
        std::vector<int32_t> sorted = seen;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_TRUE(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end())
            << "round " << round << ": an element came twice";
        std::vector<int32_t> originals;
        for (int32_t x : seen) {
            if (x <= initial) originals.push_back(x);
        }
        // New elements may be inserted anywhere and have no expected order, but the originals went
        // in ascending, so any seen out of order means the iterator went back.
        EXPECT_TRUE(std::is_sorted(originals.begin(), originals.end())) << "round " << round;
        for (int32_t x = 1; x <= initial; ++x) {
            // A removed original may have come before its removal or not at all, so only the
            // survivors are required.
            if (removed.count(x) == 0) {
                EXPECT_TRUE(std::find(seen.begin(), seen.end(), x) != seen.end())
                    << "round " << round << ": " << x << " was skipped";
            }
        }
    }
}

}  // namespace
