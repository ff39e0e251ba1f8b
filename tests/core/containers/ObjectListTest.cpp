/*
 * Checks a list of untyped pointers whose positions count from 1, with 0 as the answer for a value
 * not found. Items live in the tests and the list holds only their addresses, so they must stay in
 * place while it is used. Ordering goes through CompareItems, which a derived list overrides, or
 * through a callback given to ShellSort. Further tests cover changes refused during a sort,
 * invalid positions and the search for the first occurrence.
 */
#include "core/containers/ObjectList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/containers/LibraryError.h"

namespace {

struct Item {
    int rank;
    std::string name;
};

// Orders items by rank, as a record table orders its records by a column.
class ItemList : public CObjectList {
public:
    int CompareItems(void* a, void* b) const override {
        const int x = static_cast<Item*>(a)->rank;
        const int y = static_cast<Item*>(b)->rank;
        // Gives -1, 0 or 1 without subtracting the ranks, which could overflow for values far
        // apart.
        return (x > y) - (x < y);
    }
};

// Joins the names in list order, so a whole order can be compared as one string.
std::string Names(const CObjectList& list) {
    std::string names;
    for (uint32_t i = 1; i <= list.Count(); ++i) {
        names += static_cast<Item*>(list.GetValueAt(i))->name;
    }
    return names;
}

// Appends the pointer value (InsertAt copies the element at the address it is given).
void Add(CObjectList& list, void* value) {
    list.InsertAt(1, CDynamicArray::kEndIndex, &value);
}

void* Address(uintptr_t value) {
    return reinterpret_cast<void*>(value);
}

TEST(ObjectListTest, HoldsWholePointers) {
    CObjectList list;
    EXPECT_EQ(list.ElementSize(), sizeof(void*));
    // Pointers that agree in their low 32 bits stay apart.
    const uintptr_t high = sizeof(void*) > 4 ? uintptr_t(1) << 32 : 0;
    void* low = Address(0x1000);
    // With 64-bit pointers this is 0x8000000100001000, whose low half equals that of 0x1000. Code
    // that kept only 32 bits would take the two for the same value.
    void* wide = Address(0x1000 | high | (uintptr_t(1) << (8 * sizeof(void*) - 1)));
    // The larger address goes in first, so that Sort has to swap the two.
    Add(list, wide);
    Add(list, low);
    EXPECT_EQ(list.IndexOf(low), 2u);
    EXPECT_EQ(list.IndexOf(wide), 1u);
    EXPECT_EQ(list.GetValueAt(1), wide);
    // The base order is by unsigned address: the top bit set sorts last.
    EXPECT_EQ(list.CompareItems(low, wide), -1);
    EXPECT_EQ(list.CompareItems(wide, low), 1);
    EXPECT_EQ(list.CompareItems(low, low), 0);
    list.Sort();
    EXPECT_EQ(list.GetValueAt(1), low);
    EXPECT_EQ(list.GetValueAt(2), wide);
}

TEST(ObjectListTest, InsertSortedKeepsEqualItemsInInsertionOrder) {
    Item a{2, "a"}, b{1, "b"}, c{2, "c"}, d{3, "d"}, e{2, "e"}, f{0, "f"};
    ItemList list;
    // The ranks arrive as 2, 1, 2, 3, 2, 0. An equal rank goes behind those already there, so a, c
    // and e keep their order between b and d, and f ends up in front.
    for (Item* item : {&a, &b, &c, &d, &e, &f}) list.InsertSorted(item);
    EXPECT_EQ(Names(list), "fbaced");
}

TEST(ObjectListTest, SortOrdersByCompareItems) {
    std::vector<Item> items;
    // Ranks repeat after 101 items: items 0 and 101 both get 0. The check below therefore allows
    // equal neighbours and does not test their order.
    for (int i = 0; i < 200; ++i) items.push_back({(i * 37) % 101, std::to_string(i)});
    ItemList list;
    // Adding starts once the vector is full, because its growth would move the items and leave the
    // list with stale addresses.
    for (Item& item : items) Add(list, &item);
    list.Sort();
    ASSERT_EQ(list.Count(), 200u);
    for (uint32_t i = 2; i <= list.Count(); ++i) {
        EXPECT_LE(static_cast<Item*>(list.GetValueAt(i - 1))->rank,
                  static_cast<Item*>(list.GetValueAt(i))->rank);
    }
}

TEST(ObjectListTest, ShellSortTakesACallbackAndUserData) {
    Item items[] = {{3, "c"}, {1, "a"}, {4, "d"}, {1, "b"}, {5, "e"}};
    CObjectList list;
    for (Item& item : items) Add(list, &item);
    int calls = 0;
    // Descending by rank; counts its calls through the user data.
    list.ShellSort(
        [](void* a, void* b, void* user) {
            ++*static_cast<int*>(user);
            // The swapped operands give the descending order; the ranks are small enough for the
            // difference not to overflow.
            return static_cast<Item*>(b)->rank - static_cast<Item*>(a)->rank;
        },
        &calls);
    EXPECT_GT(calls, 0);
    std::string ranks;
    for (uint32_t i = 1; i <= list.Count(); ++i) {
        ranks += std::to_string(static_cast<Item*>(list.GetValueAt(i))->rank);
    }
    EXPECT_EQ(ranks, "54311");
}

// Lies outside the test so that the hook, a lambda without captures, can reach it.
std::vector<std::string> gReported;

TEST(ObjectListTest, ACallbackCannotChangeTheListDuringASort) {
    const LibraryErrorHook previous =
        SetLibraryErrorHook([](const char* text) { gReported.emplace_back(text); });
    gReported.clear();
    Item items[] = {{2, "b"}, {1, "a"}};
    CObjectList list;
    for (Item& item : items) Add(list, &item);
    list.ShellSort(
        [](void* a, void* b, void* user) {
            // The user data is the list being sorted. The removal is refused and reported, and the
            // sort still finishes with both items.
            static_cast<CObjectList*>(user)->RemoveAt(1, 1);
            return static_cast<Item*>(a)->rank - static_cast<Item*>(b)->rank;
        },
        &list);
    // Put back before the checks, since a failing ASSERT leaves the test at once.
    SetLibraryErrorHook(previous);
    EXPECT_EQ(list.Count(), 2u);
    EXPECT_EQ(Names(list), "ab");
    ASSERT_FALSE(gReported.empty());
    EXPECT_EQ(gReported.front(), "Can't remove from a locked Array");
}

TEST(ObjectListTest, AbsentValuesAndInvalidIndexes) {
    Item a{1, "a"}, b{2, "b"};
    ItemList list;
    list.InsertSorted(&a);
    EXPECT_EQ(list.IndexOf(&b), 0u);
    list.RemoveValue(&b);
    EXPECT_EQ(list.Count(), 1u);
    EXPECT_EQ(list.GetValueAt(0), nullptr);
    EXPECT_EQ(list.GetValueAt(2), nullptr);
    // Setting a position past the end neither stores the value nor lengthens the list.
    list.SetValueAt(2, &b);
    EXPECT_EQ(list.Count(), 1u);
    list.SetValueAt(1, &b);
    EXPECT_EQ(list.GetValueAt(1), &b);
    list.RemoveValue(&b);
    EXPECT_EQ(list.Count(), 0u);
}

TEST(ObjectListTest, RemoveValueTakesTheFirstOccurrence) {
    Item a{1, "a"}, b{2, "b"};
    CObjectList list;
    for (Item* item : {&a, &b, &a}) Add(list, item);
    // From a, b, a the result is "ba"; taking the last occurrence would leave "ab".
    list.RemoveValue(&a);
    EXPECT_EQ(Names(list), "ba");
}

TEST(ObjectListTest, IndexOfFindsTheFirstOccurrenceAtEveryPlaceOfListsOfManyLengths) {
    // Lengths around the blocks the search compares at once, every place, a repeat, and absent.
    std::vector<Item> items(40);
    Item absent{0, "absent"};
    for (uint32_t length : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 33u}) {
        SCOPED_TRACE(length);
        CObjectList list;
        for (uint32_t i = 0; i < length; ++i) Add(list, &items[i]);
        for (uint32_t i = 0; i < length; ++i) EXPECT_EQ(list.IndexOf(&items[i]), i + 1);
        EXPECT_EQ(list.IndexOf(&absent), 0u);
        EXPECT_EQ(list.IndexOf(nullptr), 0u);
        if (length > 0) {
            // The repeat lands at position length + 1, yet the search must still answer 1.
            Add(list, &items[0]);
            EXPECT_EQ(list.IndexOf(&items[0]), 1u);
            // With 40 items and a greatest length of 33, this index stays inside the vector, and
            // that item was never added.
            EXPECT_EQ(list.IndexOf(&items[length]), 0u);
        }
    }
}

}  // namespace
