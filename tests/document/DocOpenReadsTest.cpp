// Opening a project whose file fails one read, as a network share does for a moment: every read
// of the opening fails once, in turn. A read that failed is never taken for a missing counter or
// settings record: the opening reads what it needs or fails with the reason, and whatever the
// outcome a fresh reader finds every counter and settings record as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DocOpenSupport.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "support/ProjectFileFacts.h"
#include "support/ReadFaults.h"

namespace {

using namespace doctest;

// Numbers in use up to 40; the counters above them and above the files and sequence numbers
// handed out; numbering and mail import settings other than a new project's.
constexpr int32_t kNumbersInUse[] = {1, 2, 40};
constexpr uint32_t kAttachmentCounter = 30;
constexpr uint32_t kImportSequence = 12;
constexpr uint32_t kLastDefectNumber = 100;
constexpr uint32_t kDefectFilter = 7;
const char* const kPop3Host = "pop.example.com";

DefectNumberingSettings StoredNumbering() {
    DefectNumberingSettings numbering;
    numbering.numberFennickImports = 0;
    numbering.numberTextImports = 0;
    return numbering;
}

class DocOpenReadsTest : public DocOpenFixture, public ::testing::WithParamInterface<int16_t> {
protected:
    DocOpenReadsTest() { prompts.AllowUnscripted(); }

    // The project every opening starts from, closed.
    void MakeSettledProject(int16_t secured, const std::string& file) {
        MakeProject(secured, file);
        ASSERT_FALSE(HasFatalFailure());
        CDBDoc document(clock);
        ASSERT_TRUE(document.OpenProject(file, "admin", ""));
        for (int32_t number : kNumbersInUse) {
            auto* defect = new CDefectRecord(&document);
            defect->SetSummary("Defect " + std::to_string(number));
            defect->SetNumber(number);
            ASSERT_EQ(document.Defects().AddRecord(defect), dbNoError);
        }
        ASSERT_EQ(document.WriteCounter(kMisc, kMiscAttachmentCounter, kAttachmentCounter), dbNoError);
        ASSERT_EQ(document.WriteCounter(kMisc, kMiscImportSequenceCounter, kImportSequence), dbNoError);
        ASSERT_EQ(document.WriteCounter(kMisc, kMiscDefectNumberCounter, kLastDefectNumber), dbNoError);
        document.SetNumbering(StoredNumbering());
        ASSERT_EQ(document.SaveDefectNumberingSettings(), dbNoError);
        document.SetPop3Host(kPop3Host);
        document.SetAckMailSubmitter(false);
        ASSERT_EQ(document.SaveMailImportSettings(), dbNoError);
        if (secured == 0) ASSERT_EQ(document.SetDefectListFilter(kDefectFilter), dbNoError);
        document.Close();
    }

    std::string CopyOf(const std::string& from, const std::string& name) {
        const std::string to = dir.File(name);
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
        return to;
    }
};

TEST_P(DocOpenReadsTest, AReadThatFailsOnceNeitherRewritesACounterOrASettingsRecordNorPassesUntold) {
    const int16_t secured = GetParam();
    const std::string pristine = dir.File("Pristine.knr");
    MakeSettledProject(secured, pristine);
    ASSERT_FALSE(HasFatalFailure());
    const ProjectFileFacts before = ReadProjectFileFacts(pristine);
    ASSERT_EQ(before.Counter(kMiscDefectNumberCounter), kLastDefectNumber);
    ASSERT_EQ(before.misc.count(kMiscMailImport), 1u);
    ASSERT_EQ(before.misc.count(kMiscUserSettings), secured == 0 ? 1u : 0u);

    // The control: nothing fails, and an opening and a closing change no 'misc' record.
    size_t reads = 0;
    {
        const std::string file = CopyOf(pristine, "Control.knr");
        CDBDoc document(clock);
        reads = CountReads([&] { EXPECT_TRUE(document.OpenProject(file, "admin", "")); });
        EXPECT_EQ(document.GetNumbering(), StoredNumbering());
        document.Close();
        EXPECT_EQ(ReadProjectFileFacts(file).misc, before.misc);
        EXPECT_TRUE(prompts.Shown().empty());
    }
    ASSERT_GT(reads, 20u);

    RecordProperty("read_points", static_cast<int>(reads));
    SweepFindings found;
    for (size_t k = 0; k < reads; ++k) {
        const std::string file = CopyOf(pristine, "Open.knr");
        const size_t toldBefore = prompts.Shown().size();
        bool opened = false;
        {
            CDBDoc document(clock);
            {
                ReadFaults fault = ReadFaults::Once(k);
                opened = document.OpenProject(file, "admin", "");
            }
            if (opened) {
                // What answered success holds: the document has what the file holds.
                found.Expect(document.GetNumbering() == StoredNumbering(), k,
                             "opened with numbering flags the file does not hold");
                found.Expect(document.Defects().Count() == std::size(kNumbersInUse), k,
                             "opened without every defect");
                if (secured == 0) {
                    found.Expect(document.GetPop3Host() == kPop3Host &&
                                     !document.GetAckMailSubmitter(),
                                 k, "opened with mail import settings the file does not hold");
                    found.Expect(document.GetUserSettings().defectFilterId == kDefectFilter, k,
                                 "opened with user settings the file does not hold");
                }
                document.Close();
            }
        }
        if (!opened) {
            found.Expect(prompts.Shown().size() > toldBefore, k, "failed without a word");
            ExpectFileLeftFree(file);
        }
        const ProjectFileFacts after = ReadProjectFileFacts(file);
        found.Expect(after.misc == before.misc, k, "'misc' " + DifferingMisc(before, after) +
                                                       " written over");
        found.Expect(after.Counter(kMiscDefectNumberCounter) >= after.highestDefectNumber, k,
                     "the defect number counter below a number in use");
        found.Expect(after.locksEntered == 0, k, "a record lock left");
    }
    EXPECT_TRUE(found.Empty()) << found.Summary(reads);
}

INSTANTIATE_TEST_SUITE_P(SharedAndSingleUser, DocOpenReadsTest, ::testing::Values(1, 0),
                         [](const ::testing::TestParamInfo<int16_t>& info) {
                             return info.param != 0 ? "Shared" : "SingleUser";
                         });

}  // namespace
