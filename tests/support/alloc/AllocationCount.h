// Counts the allocations a piece of code makes, for tests that show it makes none, and fails one
// of them, for tests that show what a failed allocation leaves.
//
//   AllocationCount count;
//   ... code under test ...
//   EXPECT_EQ(count.Made(), 0u);
//
//   for (uint64_t k = 0; k < made; ++k) {      // made: AllocationCount of a control run
//       AllocationFailure failure(k);          // the k-th allocation from now fails
//       try { ... code under test ... } catch (...) {}
//   }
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

// Fails the failAt-th allocation through operator new (counted from 0) made after this object,
// and no other, as an exhausted heap would: the throwing forms throw std::bad_alloc, the nothrow
// forms answer null. One at a time; blocks that malloc and realloc give are not counted.
class AllocationFailure {
public:
    explicit AllocationFailure(uint64_t failAt);
    ~AllocationFailure();
    AllocationFailure(const AllocationFailure&) = delete;
    AllocationFailure& operator=(const AllocationFailure&) = delete;

    // Whether the allocation came and failed.
    bool Failed() const;
};
