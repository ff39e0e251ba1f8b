// CDynamicArray against the standard library, case by case, on 4-byte integers. Each case runs
// both sides in one process so their times can be read side by side:
//   Append          InsertAt at the end index           vs  push_back
//   SortedInsert    1,000 inserts into a keep-sorted array of N  vs  lower_bound + insert
//   Find            100,000 Finds in a sorted array of N          vs  lower_bound
//   IteratorRemove  a CArrayIterator walk removing one element in a thousand  vs  erase
// With KORRIN_BENCH_TINY set only N = 1,000 runs (the smoke test of ctest).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/containers/ArrayIterator.h"
#include "core/containers/DynamicArray.h"

namespace {

// The plain array appends at this index; the keep-sorted case passes it too and leaves the placing
// to the array.
constexpr uint32_t kEnd = CDynamicArray::kEndIndex;
constexpr int kSortedInserts = 1000;
constexpr int kFinds = 100000;

// 0, 2, 4, ...: the odd numbers are free for inserting.
std::vector<int32_t> EvenNumbers(int64_t n) {
    std::vector<int32_t> values(static_cast<size_t>(n));
    // The largest value is 2 * (n - 1), which is 1,999,998 for a million elements and fits the
    // 32-bit type.
    for (int64_t i = 0; i < n; ++i) values[size_t(i)] = int32_t(2 * i);
    return values;
}

// The fixed seed gives both sides of a case the same values in the same order, so their times
// compare equal work. For n = 1,000 the even draws lie in 0 to 1998 and are all present in
// EvenNumbers(n), while the odd draws lie in 1 to 1999 and are all absent from it. Draws may
// repeat, and n must not be 0.
std::vector<int32_t> RandomValues(int count, int64_t n, bool odd) {
    std::mt19937 random(42);
    std::vector<int32_t> values(static_cast<size_t>(count));
    for (int32_t& v : values) v = int32_t(2 * (random() % uint64_t(n)) + (odd ? 1 : 0));
    return values;
}

// A sorted array adopting a copy of values.
CDynamicArray* AdoptCopy(const std::vector<int32_t>& values, bool keepSorted) {
    const size_t bytes = values.size() * sizeof(int32_t);
    // malloc(0) may return null, so an empty input still asks for one byte.
    void* block = std::malloc(bytes != 0 ? bytes : 1);
    std::memcpy(block, values.data(), bytes);
    // The array takes the block over, so nothing is freed here; the caller deletes the array.
    return new CDynamicArray(4, block, bytes, nullptr, true, keepSorted);
}

// A new array is built in each pass, so growing from empty and destroying it are part of the time,
// as they are for the vector.
void AppendDynamicArray(benchmark::State& state) {
    const int64_t n = state.range(0);
    for (auto _ : state) {
        CDynamicArray array(4);
        for (int32_t i = 0; i < n; ++i) array.InsertAt(1, kEnd, &i);
        // Makes the result count as used, so that the compiler cannot drop the loop that produced
        // it.
        benchmark::DoNotOptimize(array.ElementPtr(1));
    }
}

void AppendVector(benchmark::State& state) {
    const int64_t n = state.range(0);
    for (auto _ : state) {
        std::vector<int32_t> v;
        for (int32_t i = 0; i < n; ++i) v.push_back(i);
        benchmark::DoNotOptimize(v.data());
    }
}

void SortedInsertDynamicArray(benchmark::State& state) {
    const std::vector<int32_t> base = EvenNumbers(state.range(0));
    const std::vector<int32_t> inserts = RandomValues(kSortedInserts, state.range(0), true);
    for (auto _ : state) {
        state.PauseTiming();
        // Each pass needs a fresh copy: reusing one array would leave it 1,000 elements longer
        // every time. Copying and deleting are kept out of the time.
        CDynamicArray* array = AdoptCopy(base, true);
        state.ResumeTiming();
        for (int32_t v : inserts) array->InsertAt(1, kEnd, &v);
        benchmark::DoNotOptimize(array->ElementPtr(1));
        state.PauseTiming();
        delete array;
        state.ResumeTiming();
    }
}

void SortedInsertVector(benchmark::State& state) {
    const std::vector<int32_t> base = EvenNumbers(state.range(0));
    const std::vector<int32_t> inserts = RandomValues(kSortedInserts, state.range(0), true);
    for (auto _ : state) {
        state.PauseTiming();
        auto* v = new std::vector<int32_t>(base);
        state.ResumeTiming();
        // lower_bound finds the first element not less than x, so 7 goes in front of 8 in 0, 2, 4,
        // 6, 8. Repeated draws are inserted again, next to their equals.
        for (int32_t x : inserts) v->insert(std::lower_bound(v->begin(), v->end(), x), x);
        benchmark::DoNotOptimize(v->data());
        state.PauseTiming();
        delete v;
        state.ResumeTiming();
    }
}

void FindDynamicArray(benchmark::State& state) {
    // Finds change nothing, so one array serves all passes and is built before the timed loop.
    CDynamicArray* array = AdoptCopy(EvenNumbers(state.range(0)), false);
    const std::vector<int32_t> targets = RandomValues(kFinds, state.range(0), false);
    for (auto _ : state) {
        uint64_t sum = 0;
        for (int32_t t : targets) sum += array->Find(&t);
        benchmark::DoNotOptimize(sum);
    }
    delete array;
}

void FindVector(benchmark::State& state) {
    const std::vector<int32_t> v = EvenNumbers(state.range(0));
    const std::vector<int32_t> targets = RandomValues(kFinds, state.range(0), false);
    for (auto _ : state) {
        uint64_t sum = 0;
        for (int32_t t : targets) {
            auto it = std::lower_bound(v.begin(), v.end(), t);
            // Positions are summed counting from 1: the target 6 is at offset 3 and adds 4. A
            // missing target would add nothing, though the even draws are all present.
            if (it != v.end() && *it == t) sum += uint64_t(it - v.begin()) + 1;
        }
        benchmark::DoNotOptimize(sum);
    }
}

void IteratorRemoveDynamicArray(benchmark::State& state) {
    std::vector<int32_t> base(static_cast<size_t>(state.range(0)));
    // Values equal their offsets, so the test for multiples of 1000 removes offsets 0, 1000, 2000
    // and so on: 100 removals for 100,000 elements.
    for (size_t i = 0; i < base.size(); ++i) base[i] = int32_t(i);
    for (auto _ : state) {
        state.PauseTiming();
        CDynamicArray* array = AdoptCopy(base, false);
        state.ResumeTiming();
        {
            // The inner block ends the iterator's life before the array it walks is deleted.
            CArrayIterator it(array);
            int32_t v;
            while (it.Next(&v)) {
                // Removes the element Next has just given. The loop makes no correction for the
                // elements that move down and relies on the iterator to carry on from the right
                // place.
                if (v % 1000 == 0) array->RemoveAt(1, it.Position());
            }
        }
        benchmark::DoNotOptimize(array->Count());
        state.PauseTiming();
        delete array;
        state.ResumeTiming();
    }
}

void IteratorRemoveVector(benchmark::State& state) {
    std::vector<int32_t> base(static_cast<size_t>(state.range(0)));
    for (size_t i = 0; i < base.size(); ++i) base[i] = int32_t(i);
    for (auto _ : state) {
        state.PauseTiming();
        auto* v = new std::vector<int32_t>(base);
        state.ResumeTiming();
        for (auto it = v->begin(); it != v->end();) {
            if (*it % 1000 == 0) {
                // erase answers the element after the removed one, so advancing here as well would
                // skip an element unchecked.
                it = v->erase(it);
            } else {
                ++it;
            }
        }
        benchmark::DoNotOptimize(v->size());
        state.PauseTiming();
        delete v;
        state.ResumeTiming();
    }
}

void RegisterAll() {
    std::vector<int64_t> sizes{100000, 1000000};
    if (std::getenv("KORRIN_BENCH_TINY") != nullptr) sizes = {1000};
    struct Case {
        const char* name;
        void (*ours)(benchmark::State&);
        void (*theirs)(benchmark::State&);
    } cases[] = {
        {"Append", AppendDynamicArray, AppendVector},
        {"SortedInsert", SortedInsertDynamicArray, SortedInsertVector},
        {"Find", FindDynamicArray, FindVector},
        {"IteratorRemove", IteratorRemoveDynamicArray, IteratorRemoveVector},
    };
    // Each size registers the two sides one after the other, so they are listed together. Four
    // cases at two sizes make 16 benchmarks, or 8 in the tiny run.
    for (const Case& c : cases) {
        for (int64_t n : sizes) {
            const std::string name = c.name;
            benchmark::RegisterBenchmark((name + "/CDynamicArray").c_str(), c.ours)
                ->Arg(n)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark((name + "/std").c_str(), c.theirs)
                ->Arg(n)
                ->Unit(benchmark::kMicrosecond);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Registration has to come before the run, which covers only registered benchmarks. An
    // unrecognized argument ends the program with 1 before any of them starts.
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
