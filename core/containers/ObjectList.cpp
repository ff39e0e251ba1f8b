#include "core/containers/ObjectList.h"

#include <cstring>

namespace {

int CompareItemsCallback(void* a, void* b, void* list) {
    return static_cast<const CObjectList*>(list)->CompareItems(a, b);
}

void* Load(const void* element) {
    void* value;
    std::memcpy(&value, element, sizeof value);
    return value;
}

void Store(void* element, void* value) {
    std::memcpy(element, &value, sizeof value);
}

}  // namespace

CObjectList::CObjectList() : CValueArray(sizeof(void*), 0) {}

void CObjectList::Sort() {
    ShellSort(&CompareItemsCallback, this);
}

void CObjectList::InsertSorted(void* value) {
    // The list is in order, so the first object that sorts after value is found by halving: a
    // table that grows by a hundred thousand records one add at a time must not compare each
    // with every record before it.
    uint32_t low = 1;
    uint32_t high = Count() + 1;
    {
        LockScope lock(*this);
        while (low < high) {
            const uint32_t middle = low + (high - low) / 2;
            if (CompareItems(value, GetValueAt(middle)) == -1) {
                high = middle;
            } else {
                low = middle + 1;
            }
        }
    }
    InsertAt(1, low, &value);
}

void CObjectList::RemoveValue(void* value) {
    if (const uint32_t index = IndexOf(value)) RemoveAt(1, index);
}

int CObjectList::CompareItems(void* a, void* b) const {
    const auto x = reinterpret_cast<uintptr_t>(a);
    const auto y = reinterpret_cast<uintptr_t>(b);
    return (x > y) - (x < y);
}

void CObjectList::ShellSort(ItemCompareFunction callback, void* userData) {
    const uint32_t count = Count();
    uint32_t h = 1;
    do {
        h = 3 * h + 1;
    } while (h <= count);
    // The callback is outside code: it may not insert or remove while the values are in flight.
    LockScope lock(*this);
    do {
        h /= 3;
        for (uint32_t i = h + 1; i <= count; ++i) {
            void* v = Load(ElementPtr(i));
            uint32_t j = i;
            void* w = Load(ElementPtr(j - h));
            while (callback(w, v, userData) >= 1) {
                Store(ElementPtr(j), w);
                j -= h;
                if (j <= h) break;
                w = Load(ElementPtr(j - h));
            }
            Store(ElementPtr(j), v);
        }
    } while (h > 1);
}

void* CObjectList::GetValueAt(uint32_t index) const {
    if (index < 1 || index > Count()) return nullptr;
    return Load(ElementPtr(index));
}

void CObjectList::SetValueAt(uint32_t index, void* value) {
    SetAt(index, &value);
}

uint32_t CObjectList::IndexOf(const void* value) const {
    const uint32_t count = Count();
    if (count == 0) return 0;
    // A list window finds a changed record in a table of a hundred thousand on every save: the
    // pointers are compared eight at a time with one branch, which the compiler can do in a few
    // vector compares, and only the block holding the match is looked at one by one.
    const auto* data = static_cast<const unsigned char*>(ElementPtr(1));
    constexpr uint32_t kBlock = 8;
    uint32_t i = 0;
    for (; i + kBlock <= count; i += kBlock) {
        const unsigned char* block = data + size_t(i) * sizeof(void*);
        bool hit = false;
        for (uint32_t k = 0; k < kBlock; ++k) hit |= Load(block + k * sizeof(void*)) == value;
        if (hit) break;
    }
    for (; i < count; ++i) {
        if (Load(data + size_t(i) * sizeof(void*)) == value) return i + 1;
    }
    return 0;
}
