// The exchange dialogs' file work, offscreen, each against a tool that does the least of it:
//
//   FindSettingsBlock  the scan of a 64 MiB reporter program whose block lies 1 KiB before its
//                      end, against `grep -c -a -F 'F*N*'` on the same file and a memmem over
//                      the mapped file (the floor). Goals: at most 1.5 times grep, under 300 ms.
//   SetFilePreview     the Import dialog's Set File on a 100,000-line comma file, up to the
//                      first preview shown, against `wc -l` on the same file; then 1,000 presses
//                      of ">" against ReadDelimitedLineAt and the split of the same lines alone.
//                      Goals: at most 4 times wc and under 500 ms; at most 3 times the reads.
//
// Every figure is warm (the file read once before) and the fastest of several passes; a missed
// goal is reported, not failed.
//
// Environment:
//   KORRIN_BENCH_DIR   where the files go.
//   KORRIN_BENCH_TINY  when set, a 1 MiB program, 2,000 lines and 100 presses, one pass.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include <QApplication>

#include "bench/support/BenchSupport.h"
#include "document/DBDoc.h"
#include "exchange/FennickSettingsBlock.h"
#include "exchange/text/BufferedFile.h"
#include "exchange/text/DelimitedLine.h"
#include "exchange/text/ImportSettings.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/ModalDialog.h"
#include "platform/PromptService.h"
#include "tools/demo/FennickFileWriter.h"
#include "ui/exchange/ImportDialog.h"

namespace {

using bench::Clock;
using bench::KeepFastest;
using bench::Seconds;

int Passes() { return bench::Tiny() ? 1 : 5; }
size_t ProgramBytes() { return bench::Tiny() ? (size_t(1) << 20) : (size_t(64) << 20); }
int Lines() { return bench::Tiny() ? 2000 : 100000; }
int Presses() { return bench::Tiny() ? 100 : 1000; }


// Seconds a shell command takes, its standard output discarded; negative when it failed.
double TimeCommand(const std::string& command) {
    const Clock::time_point began = Clock::now();
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    const double seconds = Seconds(began);
    return status == -1 ? -1 : seconds;
}

// Answers the file dialog with path and runs the dialog's script once it is open.
class BenchPrompts : public platform::PromptService {
public:
    std::string path;
    std::function<void(platform::ModalDialog&)> script;

    platform::PromptAnswer Show(const platform::Prompt&) override { return platform::PromptAnswer::Ok; }
    std::string ChooseFile(const platform::FileDialog&) override { return path; }
    int RunModal(platform::ModalDialog& dialog) override {
        dialog.Open();
        if (script) script(dialog);
        if (!dialog.IsEnded()) dialog.Dismiss();
        return dialog.Result();
    }
};

void BM_FindSettingsBlock(benchmark::State& state) {
    for (auto _ : state) {
        const std::string dir = bench::BenchDir();
        const std::string path = dir + "/fennick-bench.exe";
        const size_t after = 1024;
        {
            const std::string block = FennickFileWriter("F*N*", 3).Data();
            std::ofstream out(path, std::ios::binary);
            out << FennickProgramBytes(block, 4096, ProgramBytes() - 4096 - after, after);
        }
        const uint64_t expected = ProgramBytes() - 4096 - after;
        // Warm: the file is in the page cache before anything is timed.
        TimeCommand("cat '" + path + "'");

        double ours = -1, grep = -1, floor = -1;
        for (int n = 0; n < Passes(); ++n) {
            const Clock::time_point began = Clock::now();
            const std::optional<FennickBlockLocation> found = FindSettingsBlock(path);
            KeepFastest(ours, Seconds(began));
            if (!found || found->offset != expected) return bench::Fail(state, "the block was not found");
        }
        for (int n = 0; n < Passes(); ++n) {
            const double seconds = TimeCommand("grep -c -a -F 'F*N*' '" + path + "'");
            if (seconds < 0) return bench::Fail(state, "grep could not run");
            KeepFastest(grep, seconds);
        }
        for (int n = 0; n < Passes(); ++n) {
            const Clock::time_point began = Clock::now();
            const int fd = open(path.c_str(), O_RDONLY);
            const size_t size = ProgramBytes();
            void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
            const void* hit = mapped != MAP_FAILED ? memmem(mapped, size, "F*N*", 4) : nullptr;
            const bool ok = hit != nullptr && static_cast<const char*>(hit) - static_cast<const char*>(mapped) ==
                                                  static_cast<ptrdiff_t>(expected);
            if (mapped != MAP_FAILED) munmap(mapped, size);
            close(fd);
            KeepFastest(floor, Seconds(began));
            if (!ok) return bench::Fail(state, "memmem did not find the block");
        }
        std::remove(path.c_str());
        state.SetIterationTime(ours);
        state.counters["grep_ms"] = grep * 1e3;
        state.counters["memmem_ms"] = floor * 1e3;
        const double ratio = ours / grep;
        std::printf("\nExchangeDialogs FindSettingsBlock: %.0f MiB on %s, load %s\n", ProgramBytes() / 1048576.0,
                    bench::FileSystemName(dir).c_str(), bench::LoadAverage().c_str());
        std::printf("  ours %.2f ms, grep %.2f ms, memmem %.2f ms; ratio to grep %.2f (<= 1.5 %s), "
                    "under 300 ms %s\n",
                    ours * 1e3, grep * 1e3, floor * 1e3, ratio, bench::Verdict(ratio <= 1.5),
                    bench::Verdict(ours < 0.3));
    }
}

void BM_SetFilePreview(benchmark::State& state) {
    for (auto _ : state) {
        const std::string dir = bench::BenchDir();
        const std::string path = dir + "/import-bench.csv";
        {
            std::ofstream out(path, std::ios::binary);
            for (int line = 1; line <= Lines(); ++line) {
                out << "Defect " << line << " summary,\"A description, with a comma\",Cosmetic,Before Beta\r\n";
            }
        }
        TimeCommand("cat '" + path + "'");
        GetImportSettings() = ImportSettings{};
        GetImportSettings().fieldDelimiter = ',';

        platform::ManualClock clock;
        CDBDoc document(clock);
        BenchPrompts prompts;
        prompts.path = path;
        platform::SetPromptService(&prompts);

        double ours = -1, wc = -1, presses = -1, reads = -1;
        uint32_t lines = 0;
        for (int n = 0; n < Passes(); ++n) {
            CImportDialog dialog(document);
            double setFile = 0, stepping = 0;
            prompts.script = [&](platform::ModalDialog& opened) {
                Clock::time_point began = Clock::now();
                opened.PressButton(CImportDialog::kSetFile);
                setFile = Seconds(began);
                lines = dialog.LineCount();
                began = Clock::now();
                for (int press = 0; press < Presses(); ++press) opened.PressButton(CImportDialog::kNext);
                stepping = Seconds(began);
                opened.PressButton(platform::kIdCancel);
            };
            dialog.DoModal();
            KeepFastest(ours, setFile);
            KeepFastest(presses, stepping);
        }
        platform::SetPromptService(nullptr);
        if (lines != static_cast<uint32_t>(Lines())) return bench::Fail(state, "the dialog counted other lines");

        for (int n = 0; n < Passes(); ++n) {
            const double seconds = TimeCommand("wc -l '" + path + "'");
            if (seconds < 0) return bench::Fail(state, "wc could not run");
            KeepFastest(wc, seconds);
        }
        // The reads and splits of the same lines alone, through the same index.
        for (int n = 0; n < Passes(); ++n) {
            CBufferedReader file(platform::File::Open(path, platform::OpenMode::ReadOnly));
            uint32_t count = 0;
            const std::vector<uint64_t> index = IndexDelimitedFile(file, '\r', count, true);
            const Clock::time_point began = Clock::now();
            CDelimitedLine fields;
            fields.SetDelimiter(',');
            std::string line, value;
            for (int press = 0; press < Presses() && press + 1 < static_cast<int>(index.size()); ++press) {
                ReadDelimitedLineAt(file, index[press + 1], '\r', line, true);
                fields.Split(line.data(), line.size(), true);
                while (fields.NextField(value)) CleanField(value, true);
            }
            KeepFastest(reads, Seconds(began));
        }
        std::remove(path.c_str());
        state.SetIterationTime(ours);
        state.counters["wc_ms"] = wc * 1e3;
        const double fileRatio = ours / wc;
        const double pressRatio = presses / reads;
        std::printf("\nExchangeDialogs SetFilePreview: %d lines on %s, load %s\n", Lines(),
                    bench::FileSystemName(dir).c_str(), bench::LoadAverage().c_str());
        std::printf("  Set File to preview %.2f ms, wc -l %.2f ms; ratio %.2f (<= 4 %s), under 500 ms %s\n",
                    ours * 1e3, wc * 1e3, fileRatio, bench::Verdict(fileRatio <= 4), bench::Verdict(ours < 0.5));
        std::printf("  %d presses of \">\" %.2f ms, reads and splits alone %.2f ms; ratio %.2f (<= 3 %s)\n",
                    Presses(), presses * 1e3, reads * 1e3, pressRatio, bench::Verdict(pressRatio <= 3));
    }
}

const bool kRegistered = [] {
    bench::Once(benchmark::RegisterBenchmark("ExchangeDialogs/FindSettingsBlock", BM_FindSettingsBlock));
    bench::Once(benchmark::RegisterBenchmark("ExchangeDialogs/SetFilePreview", BM_SetFilePreview));
    return true;
}();

}  // namespace
