// A station killed inside an import run: at every kill point before the run's counter write and
// before each of its adds, a fresh station finds a sound file that holds everything stored before,
// no stored number above the counter, and a later import gives no number twice.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <set>
#include <string>
#include <vector>

#include "document/DBDoc.h"
#include "core/store/FileFormat.h"
#include "exchange/text/DelimitedImport.h"
#include "fakes/FakeListWindows.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "support/ForkedChild.h"
#include "support/ScriptedPromptService.h"
#include "support/TempDir.h"
#include "TextFiles.h"

namespace {

constexpr uint32_t kMisc = FourCharCode("misc");

std::vector<FieldMapEntry> SummaryMap() {
    return {MakeFieldMapEntry(FourCharCode("dfct"), 2, true, "Summary")};
}

// The numbers of the stored defects, and the counter; false when the file does not open or a
// record is damaged.
bool ReadBack(const std::string& path, std::vector<int32_t>& numbers, uint32_t& counter) {
    ScriptedPromptService prompts;  // a damaged record would be offered for deletion: a failure
    ScopedPromptService installed(prompts);
    platform::ManualClock clock;
    CDBDoc document(clock);
    if (document.AttachFile(path) != dbNoError) return false;
    document.Defects().LoadAll(false);
    numbers.clear();
    for (uint32_t i = 1; i <= document.Defects().Count(); ++i) {
        numbers.push_back(static_cast<CDefectRecord*>(document.Defects().RecordAt(i))->GetNumber());
    }
    return document.ReadCounter(kMisc, kMiscDefectNumberCounter, counter) == dbNoError &&
           prompts.Shown().empty();
}

ImportResult ImportInto(const std::string& project, const std::string& file, fakes::FakeRecordListFrame* list) {
    platform::ManualClock clock;
    CDBDoc document(clock);
    if (document.AttachFile(project) != dbNoError) return {};
    document.Defects().LoadAll(false);
    if (list) document.SetListFrame(ListWindowKind::kDefects, list);
    const auto map = SummaryMap();
    ImportResult result = ImportDelimitedFile(document, file, map.data(), map.size(), ',', '\r', 0, false, true);
    document.SetListFrame(ListWindowKind::kDefects, nullptr);
    return result;
}

TEST(TextImportKillTest, AStationKilledInsideARunLeavesASoundFile) {
    TempDir dir;
    ScriptedPromptService prompts;
    prompts.AllowUnscripted();
    ScopedPromptService installed(prompts);
    const std::string base = dir.File("Base.knr");
    {
        platform::ManualClock clock;
        CDBDoc document(clock);
        ASSERT_TRUE(document.CreateProject(base, 1));
        document.Close();
    }
    ASSERT_EQ(ImportInto(base, WriteTextFile(dir, "three.csv", "a\r\nb\r\nc\r\n"), nullptr).added, 3u);
    std::string fifty;
    for (int i = 1; i <= 50; ++i) fifty += "Killed run line " + std::to_string(i) + "\r\n";
    const std::string fiftyFile = WriteTextFile(dir, "fifty.csv", fifty);
    const std::string fiveFile = WriteTextFile(dir, "five.csv", "v\r\nw\r\nx\r\ny\r\nz\r\n");
    const std::vector<uint8_t> baseBytes = ReadFileBytes(base);

    const std::string work = dir.File("Work.knr");
    int kills = 0;
    for (size_t addsBefore = 0; addsBefore <= 50; ++addsBefore) {
        SCOPED_TRACE("killed after " + std::to_string(addsBefore) + " adds");
        WriteFileBytes(work, baseBytes);
        ForkedChild child([&](int, int) {
            fakes::FakeRecordListFrame list(ListWindowKind::kDefects);
            platform::SetWriteHook([&](const platform::WriteHookCall& call) {
                if (!call.isSync && call.path == work && list.rows.size() >= addsBefore) raise(SIGKILL);
                return platform::WriteHookDecision{};
            });
            ImportInto(work, fiftyFile, &list);
            return 0;
        });
        ASSERT_TRUE(child.Started());
        const int status = child.Wait(60000);
        ASSERT_NE(status, -1);
        if (WIFEXITED(status)) break;  // no write left to die before
        ASSERT_TRUE(WIFSIGNALED(status));
        ++kills;

        std::vector<int32_t> numbers;
        uint32_t counter = 0;
        ASSERT_TRUE(ReadBack(work, numbers, counter));
        ASSERT_GE(numbers.size(), 3u);  // everything stored before the killed run
        std::set<int32_t> held(numbers.begin(), numbers.end());
        EXPECT_EQ(held.size(), numbers.size());
        for (int32_t n : numbers) EXPECT_LE(uint32_t(n), counter);

        ASSERT_EQ(ImportInto(work, fiveFile, nullptr).added, 5u);
        std::vector<int32_t> after;
        ASSERT_TRUE(ReadBack(work, after, counter));
        const std::set<int32_t> all(after.begin(), after.end());
        EXPECT_EQ(all.size(), numbers.size() + 5);
    }
    EXPECT_GE(kills, 50);
}

}  // namespace
