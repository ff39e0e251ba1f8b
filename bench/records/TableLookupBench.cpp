// Finding a record of a large table by its id, as the lists do for every user name of a row, the
// defect window's save does, and every lookup of a defect by id does. A table of 100,000 records
// (ids 1..100,000), in two orders: the file's (ids ascending, as a load without a sort leaves it)
// and shuffled (as a sort by any other field leaves it). Rows:
//
//   walk       the list walked from the start until the id is met: what FindById cost before it
//              kept a map; timed on every 97th id, reported per lookup
//   findbyid   CRecordTable::FindById of every id, in a shuffled order, the map already built
//   rebuild    one FindById after a change the map cannot follow (a replaced row): the build
//              of the map and the lookup
//
// Each reports nanoseconds per lookup (ns/lookup). A FindById answer that differs from the walk's
// fails the run.
//
// Environment:
//   KORRIN_BENCH_TINY  when set, 2,000 records (the ctest smoke run).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/support/BenchSupport.h"
#include "core/Record.h"
#include "core/RecordTable.h"
#include "core/store/FileFormat.h"

namespace {

constexpr uint32_t kRecords = 100000;
constexpr uint32_t kTinyRecords = 2000;
// The walk looks up every kWalkStride-th id: all of them would take minutes.
constexpr uint32_t kWalkStride = 97;

uint32_t RecordCount() {
    return bench::Tiny() ? kTinyRecords : kRecords;
}

// A table of plain records with ids 1..count, ascending or shuffled; it owns them.
std::unique_ptr<CRecordTable> MakeTable(bool shuffled) {
    const uint32_t count = RecordCount();
    std::vector<CRecord*> records;
    records.reserve(count);
    for (uint32_t id = 1; id <= count; ++id) {
        records.push_back(new CRecord(nullptr));
        records.back()->SetId(id);
    }
    if (shuffled) std::shuffle(records.begin(), records.end(), std::mt19937(28));
    auto table = std::make_unique<CRecordTable>(FourCharCode("dfct"), nullptr);
    table->Reserve(count);
    for (CRecord* record : records) table->InsertAt(1, CRecordTable::kEndIndex, &record);
    return table;
}

CRecord* Walk(const CRecordTable& table, uint32_t id) {
    for (uint32_t i = 1; i <= table.Count(); ++i) {
        CRecord* record = table.RecordAt(i);
        if (record != nullptr && record->Id() == id) return record;
    }
    return nullptr;
}

std::vector<uint32_t> ShuffledIds() {
    std::vector<uint32_t> ids(RecordCount());
    for (uint32_t i = 0; i < ids.size(); ++i) ids[i] = i + 1;
    std::shuffle(ids.begin(), ids.end(), std::mt19937(14));
    return ids;
}

void ReportPerLookup(benchmark::State& state, uint64_t lookups, double seconds) {
    state.SetItemsProcessed(static_cast<int64_t>(lookups));
    state.counters["ns/lookup"] = lookups != 0 ? seconds * 1e9 / double(lookups) : 0.0;
    state.counters["records"] = RecordCount();
}

void BM_TableWalk(benchmark::State& state) {
    const auto table = MakeTable(state.range(0) != 0);
    uint64_t lookups = 0;
    const auto start = bench::Clock::now();
    for (auto _ : state) {
        for (uint32_t id = 1; id <= RecordCount(); id += kWalkStride) {
            benchmark::DoNotOptimize(Walk(*table, id));
            ++lookups;
        }
    }
    ReportPerLookup(state, lookups, bench::Seconds(start));
}

void BM_TableFindById(benchmark::State& state) {
    const auto table = MakeTable(state.range(0) != 0);
    const std::vector<uint32_t> ids = ShuffledIds();
    // Untimed: every answer is the walk's, which builds the map too.
    for (uint32_t id = 1; id <= RecordCount(); id += bench::Tiny() ? 1 : kWalkStride) {
        if (table->FindById(id) != Walk(*table, id)) {
            return bench::Fail(state, "FindById(" + std::to_string(id) + ") is not the walk's");
        }
    }
    uint64_t lookups = 0;
    const auto start = bench::Clock::now();
    for (auto _ : state) {
        for (const uint32_t id : ids) benchmark::DoNotOptimize(table->FindById(id));
        lookups += ids.size();
    }
    ReportPerLookup(state, lookups, bench::Seconds(start));
}

void BM_TableRebuild(benchmark::State& state) {
    const auto table = MakeTable(state.range(0) != 0);
    CRecord* first = table->RecordAt(1);
    uint32_t id = 1;
    uint64_t lookups = 0;
    const auto start = bench::Clock::now();
    for (auto _ : state) {
        table->SetValueAt(1, first);  // a replacement: the map is dropped
        benchmark::DoNotOptimize(table->FindById(id));
        id = id % RecordCount() + 1;
        ++lookups;
    }
    ReportPerLookup(state, lookups, bench::Seconds(start));
}

BENCHMARK(BM_TableWalk)->ArgName("shuffled")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableFindById)->ArgName("shuffled")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableRebuild)->ArgName("shuffled")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
