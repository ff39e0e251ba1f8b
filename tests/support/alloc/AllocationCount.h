// Counts the allocations a piece of code makes, for tests that show it makes none.
//
//   AllocationCount count;
//   ... code under test ...
//   EXPECT_EQ(count.Made(), 0u);
//
// The count comes from replacing the program's global operator new and delete, so it lives in a
// library of its own (korrin_alloccount) that only dedicated test programs link: a program that
// replaces them loses the sanitizer's check that new and delete, malloc and free are paired.
#pragma once

#include <cstdint>

class AllocationCount {
public:
    AllocationCount();
    ~AllocationCount();
    AllocationCount(const AllocationCount&) = delete;
    AllocationCount& operator=(const AllocationCount&) = delete;

    // Allocations through operator new (any form) since this object was made.
    uint64_t Made() const;

private:
    uint64_t start_;
};
