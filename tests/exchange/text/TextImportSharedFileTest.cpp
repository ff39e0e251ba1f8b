// The text import beside another station of the project in a process of its own: numbers taken
// by both stay unique, a defect the other station holds is skipped, and every update reaches it.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "document/DBDoc.h"
#include "core/store/FileFormat.h"
#include "exchange/text/DelimitedImport.h"
#include "fakes/FakeServices.h"
#include "platform/Clock.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "support/ScriptedPromptService.h"
#include "support/TempDir.h"
#include "support/station/StationProcess.h"
#include "TextFiles.h"

namespace {

// Imports delimited text into a project that a second process has open at the same time, then
// compares what both sides hold. The fixture creates the project and one user, starts the station
// process on the same path and speaks with it in text lines: Send gives a command, ReadLine
// collects an answer, and Ask returns the answer directly. The user has to be stored before the
// station starts, because the station is started under that login name.
constexpr uint32_t kMisc = FourCharCode("misc");

class TextImportSharedFileTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(document_.CreateProject(path_, 1));
        auto* ann = new CUserRecord(&document_);
        ann->SetFirstName("Ann");
        ann->SetLoginName("ann");
        ASSERT_EQ(document_.Users().AddRecord(ann), dbNoError);
        prompts_.AllowUnscripted();
        ASSERT_TRUE(station_.Start(KORRIN_STATION, path_, "ann")) << station_.Failure();
        // One exchange shows that the station answers before a test body relies on it.
        ASSERT_EQ(station_.Ask("go"), "go");
    }

    // The position of a code is its column: {1, 2} puts the first column into field 1 and the
    // second into field 2.
    ImportResult Import(const std::string& text, std::initializer_list<int32_t> codes) {
        std::vector<FieldMapEntry> map;
        for (int32_t code : codes) map.push_back(MakeFieldMapEntry(FourCharCode("dfct"), code, true, "f"));
        const std::string path = WriteTextFile(dir_, "in.csv", text);
        return ImportDelimitedFile(document_, path, map.data(), map.size(), ',', '\r', 0, false, true);
    }

    // Members are destroyed in reverse order, so the station goes first and the directory with the
    // project file last.
    TempDir dir_;
    std::string path_ = dir_.File("Shared.knr");
    fakes::FakeServices services_;
    CDBDoc document_{platform::SystemClock()};
    ScriptedPromptService prompts_;
    ScopedPromptService installed_{prompts_};
    StationProcess station_;
};

TEST_F(TextImportSharedFileTest, NumbersTakenMeanwhileStayUnique) {
    std::string text;
    for (int i = 1; i <= 500; ++i) text += "Line " + std::to_string(i) + "\r\n";
    // The answer is not waited for here, so the station can take its 100 numbers while the import
    // below is running.
    ASSERT_TRUE(station_.Send("increment misc 7 100"));
    const ImportResult result = Import(text, {2});
    ASSERT_EQ(result.added, 500u);
    const std::optional<std::string> taken = station_.ReadLine();
    ASSERT_TRUE(taken.has_value());

    std::set<uint32_t> numbers;
    uint32_t highest = 0;
    std::istringstream words(*taken);
    for (std::string word; words >> word;) {
        // A word beginning with E is no number; stopping here shows the whole answer instead of an
        // exception from stoul.
        ASSERT_NE(word[0], 'E') << *taken;
        const uint32_t n = uint32_t(std::stoul(word));
        numbers.insert(n);
        highest = std::max(highest, n);
    }
    for (uint32_t i = 1; i <= document_.Defects().Count(); ++i) {
        const auto* defect = static_cast<CDefectRecord*>(document_.Defects().RecordAt(i));
        numbers.insert(uint32_t(defect->GetNumber()));
        highest = std::max(highest, uint32_t(defect->GetNumber()));
    }
    // A set drops duplicates, so 500 imported and 100 taken numbers give 600 only if no number was
    // given twice.
    EXPECT_EQ(numbers.size(), 600u);
    uint32_t counter = 0;
    ASSERT_EQ(document_.ReadCounter(kMisc, kMiscDefectNumberCounter, counter), dbNoError);
    EXPECT_EQ(counter, highest);
}

TEST_F(TextImportSharedFileTest, ALockedDefectIsSkippedAndUpdatesArePostedOnce) {
    ASSERT_EQ(Import("1,One\r\n2,Two\r\n3,Three\r\n", {1, 2}).added, 3u);
    // Lets the station load the three defects now, so that the later check reports just the
    // updates.
    ASSERT_EQ(station_.Ask("check").value_or("").rfind("loaded 3", 0), 0u);
    uint32_t twoId = 0;
    for (uint32_t i = 1; i <= document_.Defects().Count(); ++i) {
        const auto* defect = static_cast<CDefectRecord*>(document_.Defects().RecordAt(i));
        if (defect->GetNumber() == 2) twoId = defect->Id();
    }
    // Locks go by record id, not by defect number, hence the search above.
    ASSERT_EQ(station_.Ask("lock dfct " + std::to_string(twoId)), "0");

    const ImportResult result = Import("1,One again\r\n2,Two again\r\n3,Three again\r\n", {1, 2});
    EXPECT_EQ(result.updated, 2u);
    EXPECT_EQ(result.skippedLocked, 1u);
    bool told = false;
    for (const auto& prompt : prompts_.Shown()) {
        told |= prompt.text == "1 records were not imported because they are in use by another user.";
    }
    EXPECT_TRUE(told);
    // The station reads one change message per updated defect.
    const std::string check = station_.Ask("check").value_or("");
    // The space after the 2 keeps a count such as 20 from matching.
    EXPECT_NE(check.find("read 2 "), std::string::npos) << check;
    EXPECT_EQ(station_.Ask("unlock dfct " + std::to_string(twoId)), "0");
}

}  // namespace
