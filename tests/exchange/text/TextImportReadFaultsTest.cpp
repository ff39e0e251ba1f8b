// The text import on a shared project whose file fails one read, as a network share may: every
// read the import makes fails once, in turn, and a fresh reader of the file must then find the
// numbers the import gave unique and under the counter, and what the import answered true.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/store/FileFormat.h"
#include "document/DBDoc.h"
#include "exchange/text/DelimitedImport.h"
#include "fakes/FakeServices.h"
#include "platform/Clock.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "support/ReadFaults.h"
#include "support/ScriptedPromptService.h"
#include "support/TempDir.h"
#include "TextFiles.h"

namespace {

constexpr uint32_t kMisc = FourCharCode("misc");

// What a station that opens the file afresh finds: the defects by summary with their numbers,
// and the last defect number.
struct FileView {
    std::multimap<std::string, int32_t> numbers;
    uint32_t counter = 0;
    DBStatus counterRead = dbNoError;
};

class TextImportReadFaultsTest : public testing::Test {
protected:
    // A shared project holding the defects numbered 1, 2 and 40, its counter at 40, and the
    // station ann logged in; the import's file adds two defects and updates number 2.
    void MakeProject() {
        document_ = std::make_unique<CDBDoc>(clock_);
        ASSERT_TRUE(document_->CreateProject(path_, 1));
        auto* ann = new CUserRecord(document_.get());
        ann->SetFirstName("Ann");
        ann->SetLoginName("ann");
        ASSERT_EQ(document_->Users().AddRecord(ann), dbNoError);
        for (const auto& [number, summary] : std::vector<std::pair<int32_t, const char*>>{
                 {1, "One"}, {2, "Two"}, {40, "Forty"}}) {
            auto* defect = new CDefectRecord(document_.get());
            defect->SetNumber(number);
            defect->SetSummary(summary);
            ASSERT_EQ(document_->Defects().AddRecord(defect), dbNoError);
        }
        ASSERT_EQ(document_->WriteCounter(kMisc, kMiscDefectNumberCounter, 40), dbNoError);
        ASSERT_EQ(document_->GetNumbering().numberTextImports, 1);
    }

    ImportResult Import() {
        std::vector<FieldMapEntry> map;
        for (int32_t code : {1, 2}) map.push_back(MakeFieldMapEntry(FourCharCode("dfct"), code, true, "f"));
        const std::string text = WriteTextFile(dir_, "in.csv", ",New one\r\n2,Two again\r\n,New two\r\n");
        return ImportDelimitedFile(*document_, text, map.data(), map.size(), ',', '\r', 0, false, true);
    }

    FileView FreshView() {
        FileView view;
        CDBDoc reader(clock_);
        EXPECT_EQ(reader.AttachFile(path_), dbNoError);
        reader.Defects().LoadAll(true);
        for (uint32_t i = 1; i <= reader.Defects().Count(); ++i) {
            const auto* defect = static_cast<CDefectRecord*>(reader.Defects().RecordAt(i));
            if (defect != nullptr && !defect->IsDeleted()) {
                view.numbers.emplace(defect->GetSummary(), defect->GetNumber());
            }
        }
        view.counterRead = reader.ReadCounter(kMisc, kMiscDefectNumberCounter, view.counter);
        return view;
    }

    TempDir dir_;
    std::string path_ = dir_.File("Shared.knr");
    fakes::FakeServices services_;
    platform::ManualClock clock_;
    std::unique_ptr<CDBDoc> document_;
    ScriptedPromptService prompts_;
    ScopedPromptService installed_{prompts_};
};

TEST_F(TextImportReadFaultsTest, ANumberingImportTakesNoFailedReadForAMissingCounter) {
    prompts_.AllowUnscripted();
    MakeProject();
    const size_t reads = CountReads([&] {
        const ImportResult control = Import();
        EXPECT_EQ(control.failedAtRecord, 0u);
        EXPECT_EQ(control.added, 2u);
        EXPECT_EQ(control.updated, 1u);
    });
    const FileView control = FreshView();
    EXPECT_EQ(control.numbers, (std::multimap<std::string, int32_t>{
                                   {"One", 1}, {"Two again", 2}, {"Forty", 40}, {"New one", 41}, {"New two", 42}}));
    EXPECT_EQ(control.counter, 42u);
    ASSERT_GT(reads, 0u);

    for (size_t k = 0; k <= reads; ++k) {
        SCOPED_TRACE("read " + std::to_string(k) + " of " + std::to_string(reads) + " fails");
        document_.reset();
        platform::RemoveFile(path_);
        MakeProject();
        ImportResult result;
        {
            ReadFaults fault = ReadFaults::Once(k);
            result = Import();
        }
        const FileView view = FreshView();
        ASSERT_EQ(view.counterRead, dbNoError);

        // What answered success is in the file, and only that.
        std::vector<int32_t> added;
        std::vector<int32_t> all;
        for (const auto& [summary, number] : view.numbers) {
            all.push_back(number);
            if (summary.rfind("New ", 0) == 0) added.push_back(number);
        }
        EXPECT_EQ(added.size(), result.added);
        EXPECT_EQ(view.numbers.count("Two again"), result.updated);
        EXPECT_EQ(view.numbers.count("Two again") + view.numbers.count("Two"), 1u);
        if (result.failedAtRecord == 0) {
            EXPECT_EQ(view.numbers, control.numbers);
        }

        // No number given twice, none above the counter, the counter never lower.
        std::sort(all.begin(), all.end());
        EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
        EXPECT_GE(view.counter, 40u);
        EXPECT_GE(int64_t(view.counter), int64_t(all.back()));
        EXPECT_EQ(view.numbers.count("One"), 1u);
        EXPECT_EQ(view.numbers.count("Forty"), 1u);
        EXPECT_EQ(view.numbers.find("Forty")->second, 40);
    }
}

}  // namespace
