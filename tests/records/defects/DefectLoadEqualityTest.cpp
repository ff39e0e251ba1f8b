// Loading defects gives what the landed code gave: the golden file tests/records/golden/
// defects-40.knr and the plain texts of its defects (defects-40.txt), both made by the code
// landed before issue 28:
//
//   KORRIN_GOLDEN_OUT=defects-40.knr build/asan/tests/test_records
//       --gtest_also_run_disabled_tests --gtest_filter=DefectLoadEqualityTest.DISABLED_MakeGoldenFile
//   for n in 1..40: kntool records show defects-40.knr n   (the deleted 5 and 25 have none)
//
// each text preceded by a line "==== defect N ====".
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "DefectGoldenProject.h"
#include "records/defects/DefectRecord.h"
#include "support/ScriptedPromptService.h"
#include "support/TempDir.h"

namespace {

using namespace goldendefects;

std::string GoldenPath(const char* name) {
    return std::string(KORRIN_SOURCE_DIR) + "/tests/records/golden/" + name;
}

// The texts of defects-40.txt by defect number.
std::map<int32_t, std::string> GoldenTexts() {
    std::ifstream in(GoldenPath("defects-40.txt"), std::ios::binary);
    std::stringstream whole;
    whole << in.rdbuf();
    const std::string text = whole.str();
    std::map<int32_t, std::string> texts;
    const std::string mark = "==== defect ";
    size_t at = text.find(mark);
    while (at != std::string::npos) {
        const size_t numberEnd = text.find(" ====\n", at);
        const int32_t number = std::stoi(text.substr(at + mark.size(), numberEnd - at - mark.size()));
        const size_t start = numberEnd + 6;
        const size_t next = text.find(mark, start);
        texts[number] = text.substr(start, next == std::string::npos ? std::string::npos
                                                                      : next - start);
        at = next;
    }
    return texts;
}

class DefectLoadEqualityTest : public testing::Test {
protected:
    DefectLoadEqualityTest() : installed_(prompts_) { prompts_.AllowUnscripted(); }

    TempDir dir_;
    ScriptedPromptService prompts_;
    ScopedPromptService installed_;
};

// Makes the golden file at $KORRIN_GOLDEN_OUT; run by hand only (see the top of the file).
TEST_F(DefectLoadEqualityTest, DISABLED_MakeGoldenFile) {
    const char* out = std::getenv("KORRIN_GOLDEN_OUT");
    ASSERT_NE(out, nullptr) << "set KORRIN_GOLDEN_OUT to the file to make";
    DefectGoldenProject project;
    ASSERT_EQ(MakeDefectGoldenProject(project, out), "");
}

TEST_F(DefectLoadEqualityTest, TheGoldenFileLoadsToTheLandedRenderings) {
    // A copy: opening a file may write to it (its message purge).
    const std::string path = dir_.File("defects-40.knr");
    {
        std::ifstream in(GoldenPath("defects-40.knr"), std::ios::binary);
        std::ofstream out(path, std::ios::binary);
        out << in.rdbuf();
    }
    const std::map<int32_t, std::string> golden = GoldenTexts();
    ASSERT_EQ(golden.size(), kDefectCount - 2);
    DefectGoldenProject project;
    ASSERT_EQ(OpenDefectGoldenProject(project, path), "");
    ASSERT_EQ(project.defects.Count(), kDefectCount);
    size_t compared = 0;
    for (uint32_t i = 1; i <= project.defects.Count(); ++i) {
        auto* defect = static_cast<CDefectRecord*>(project.defects.RecordAt(i));
        if (defect->IsDeleted()) continue;
        const auto found = golden.find(defect->GetNumber());
        ASSERT_NE(found, golden.end()) << defect->GetNumber();
        EXPECT_EQ(PlainText(*defect), found->second) << "defect " << defect->GetNumber();
        ++compared;
    }
    EXPECT_EQ(compared, golden.size());
}

TEST_F(DefectLoadEqualityTest, LoadAllGivesWhatEachDefectsOwnReadGives) {
    const std::string path = dir_.File("defects-40.knr");
    WriteFileBytes(path, ReadFileBytes(GoldenPath("defects-40.knr")));
    DefectGoldenProject whole;
    ASSERT_EQ(OpenDefectGoldenProject(whole, path), "");
    // A second station: every table but the defects loaded whole, each defect by its own read.
    DefectGoldenProject single;
    ASSERT_EQ(single.store.Open(path), dbNoError);
    for (CRecordTable* table : single.Tables()) {
        if (table != &single.defects) table->LoadAll(true);
    }
    for (uint32_t i = 1; i <= whole.defects.Count(); ++i) {
        auto* loaded = static_cast<CDefectRecord*>(whole.defects.RecordAt(i));
        auto* read = static_cast<CDefectRecord*>(single.defects.LoadRecord(loaded->Id()));
        ASSERT_NE(read, nullptr) << loaded->Id();
        EXPECT_EQ(PlainText(*read), PlainText(*loaded)) << "defect " << loaded->Id();
        EXPECT_EQ(read->IsDeleted(), loaded->IsDeleted());
    }
}

}  // namespace
