// Compaction of a project where many defects marked deleted hold attachments in the project
// file: the delete of each marked defect, as the compaction makes it (the defect, then each of
// its attachment records no other defect of the project names), followed by the store's
// Compact. Every defect names one attachment record of its own; every 20th is marked deleted.
// The delete of a defect with stored attachments walks the project's defects to find records a
// merge or a duplicate shares, so the cost grows with deleted defects times project size.
//
// The project is made once per run, copied for every pass and opened untimed; each figure is
// the fastest pass. It runs on the single-user file, and on the same file made multi-user with
// no other station writing: there every delete asks the store whether another station wrote
// since this one last took the others' changes in, which must cost no read of its own.
//
// Environment:
//   KORRIN_BENCH_DIR   where the files go (default: this program's build folder).
//   KORRIN_BENCH_TINY  when set, 500 defects and one pass (the ctest smoke run).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/document/DocumentBenches.h"
#include "bench/support/BenchSupport.h"
#include "core/store/FileFormat.h"
#include "core/store/RecordStore.h"
#include "document/DBDoc.h"
#include "fakes/FakeServices.h"
#include "records/defects/Attachment.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/defects/ReportedByEntry.h"

#ifndef KORRIN_BENCH_BUILD_DIR
#define KORRIN_BENCH_BUILD_DIR "."
#endif

namespace {

constexpr uint32_t kDefectCount = 20000;
constexpr uint32_t kTinyDefectCount = 500;
constexpr uint32_t kDeletedEvery = 20;

std::string PristinePath() { return bench::BenchDir(KORRIN_BENCH_BUILD_DIR) + "/compact_pristine.knr"; }
std::string PassPath() { return bench::BenchDir(KORRIN_BENCH_BUILD_DIR) + "/compact_pass.knr"; }

std::string g_problem;
double g_fastest[2] = {0, 0};
uint32_t g_deleted = 0;

bool MakePristine() {
    const uint32_t count = bench::Tiny() ? kTinyDefectCount : kDefectCount;
    std::filesystem::remove(PristinePath());
    CDBDoc document;
    if (!document.CreateProject(PristinePath(), 0)) return false;
    document.SetAttachmentsInDatabase(true);
    CRecordStore* store = document.GetRecordStore();
    {
        CExclusiveAccess access(*store, true);
        if (access.Status() != dbNoError) return false;
        const std::string contents(512, 'x');
        for (uint32_t n = 1; n <= count; ++n) {
            uint32_t id = 0;
            if (store->AddRecord(kAttachmentTable, contents.data(), uint32_t(contents.size()), &id) != dbNoError) {
                return false;
            }
            auto* defect = static_cast<CDefectRecord*>(document.Defects().CreateRecord());
            defect->SetSummary("Defect " + std::to_string(n));
            auto entry = std::make_unique<CReportedByEntry>(&document);
            auto attachment = std::make_unique<CAttachment>();
            attachment->SetName("log.txt");
            attachment->SetSize(uint32_t(contents.size()));
            attachment->SetStorage(id);
            entry->AddAttachment(std::move(attachment));
            defect->AddReportedByEntry(std::move(entry));
            if (document.Defects().AddRecord(defect) != dbNoError) return false;
        }
    }
    for (uint32_t n = document.Defects().Count(); n >= 1; --n) {
        CRecord* record = document.Defects().RecordAt(n);
        if (record->Id() % kDeletedEvery == 0 && document.Defects().DeleteRecord(record, true) != dbNoError) return false;
    }
    document.Close();
    return true;
}

void BM_CompactDeletedWithAttachments(benchmark::State& state) {
    if (!g_problem.empty()) {
        state.SkipWithError(g_problem.c_str());
        return;
    }
    fakes::FakeServices services;
    const bool shared = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::copy_file(PristinePath(), PassPath(), std::filesystem::copy_options::overwrite_existing);
        if (shared) {
            CRecordStore store;
            if (store.Open(PassPath()) != dbNoError || store.SetMultiUser(1) != dbNoError) {
                state.SkipWithError("could not make the copy multi-user");
                return;
            }
        }
        auto document = std::make_unique<CDBDoc>();
        if (!document->OpenProjectFile(PassPath())) {
            state.SkipWithError("could not open the copy");
            return;
        }
        state.ResumeTiming();
        const auto start = bench::Clock::now();
        uint32_t deleted = 0;
        CDefectTable& defects = document->Defects();
        for (uint32_t n = defects.Count(); n >= 1; --n) {
            CRecord* record = defects.RecordAt(n);
            if (!record->IsDeleted()) continue;
            if (defects.DeleteRecord(record, false) != dbNoError) {
                state.SkipWithError("a delete failed");
                return;
            }
            ++deleted;
        }
        if (document->GetRecordStore()->Compact() != dbNoError) {
            state.SkipWithError("compaction failed");
            return;
        }
        const double seconds = bench::Seconds(start);
        state.PauseTiming();
        double& fastest = g_fastest[shared ? 1 : 0];
        if (fastest == 0 || seconds < fastest) fastest = seconds;
        g_deleted = deleted;
        document.reset();
        state.ResumeTiming();
    }
}

void PrintSummary() {
    if (!g_problem.empty()) return;
    for (const int shared : {0, 1}) {
        std::printf("Compaction (%s file): %u deleted defects with stored attachments of %u: fastest %.1f ms\n",
                    shared != 0 ? "multi-user" : "single-user", g_deleted,
                    bench::Tiny() ? kTinyDefectCount : kDefectCount, g_fastest[shared] * 1000);
    }
}

}  // namespace

documentbench::Part documentbench::RegisterCompactBench() {
    if (!MakePristine()) g_problem = "could not make the project";
    auto* bench = benchmark::RegisterBenchmark("BM_CompactDeletedWithAttachments", BM_CompactDeletedWithAttachments);
    bench->Arg(0)->Arg(1)->ArgName("multiuser")->Unit(benchmark::kMillisecond)->Iterations(bench::Tiny() ? 1 : 5);
    return {"Compaction of deleted defects holding attachments\n", PrintSummary, {PristinePath(), PassPath()}};
}
