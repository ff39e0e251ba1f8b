// CObjectList is a list of object pointers whose order the deriving class defines: the base of
// every record table and of a record's list of the windows that show it.
//
// The list holds the pointers only. Destroying it frees none of the objects; whoever owns them
// deletes them.
//
// Order: CompareItems answers -1, 0 or 1 for two objects; Sort and InsertSorted use it. The base
// orders the pointers by address. A derived CompareItems must answer exactly -1 when a sorts
// before b, since InsertSorted looks for that answer.
//
// Finding an object (IndexOf, RemoveValue) compares pointers, never calls CompareItems.
#pragma once

#include <cstdint>

#include "core/containers/ValueArray.h"

class CObjectList : public CValueArray {
public:
    // How ShellSort orders two objects: positive when a belongs after b.
    using ItemCompareFunction = int (*)(void* a, void* b, void* userData);

    CObjectList();

    // Orders the list with CompareItems (a Shell sort, so equal objects may change places). The
    // sorted flag is neither tested nor set: the order is the deriving class's, not the
    // comparator's.
    void Sort() override;

    // Inserts value behind every object that does not sort after it, so objects that compare
    // equal stay in the order they were inserted. The list must be in order (sorted, or built by
    // these inserts): the place is found by halving, in log n comparisons.
    virtual void InsertSorted(void* value);
    // Removes the first occurrence of value; nothing when it is absent.
    virtual void RemoveValue(void* value);
    // -1, 0 or 1 as a sorts before, with or after b. The base orders the addresses unsigned.
    virtual int CompareItems(void* a, void* b) const;
    // Shell-sorts the list with callback (a, b, userData), which answers positive when a belongs
    // after b; an answer of 0 or less leaves a pair as it stands.
    virtual void ShellSort(ItemCompareFunction callback, void* userData);
    // The object at index, or null when index is outside 1..count.
    virtual void* GetValueAt(uint32_t index) const;
    // Overwrites the pointer at index; nothing for an invalid index.
    virtual void SetValueAt(uint32_t index, void* value);
    // Index of the first occurrence of value, 0 when absent.
    virtual uint32_t IndexOf(const void* value) const;
};
