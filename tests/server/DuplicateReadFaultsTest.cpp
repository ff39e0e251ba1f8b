// The web list's Duplicate of a defect whose attached file is stored in the project file, and a
// desktop station's full delete of the original after it, not having looked since, when a read
// of the file fails once, at every read the two make in turn. A fresh reader of the file then
// finds what answered success, every attachment a defect names, the defect number counter at or
// above every number in use, and no record lock left.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/store/FileFormat.h"
#include "core/store/RecordStore.h"
#include "document/DBDoc.h"
#include "records/defects/Attachment.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/defects/ReportedByEntry.h"
#include "server/ServerTestSupport.h"
#include "support/ProjectFileFacts.h"
#include "support/ReadFaults.h"
#include "wire/BulkMessages.h"

namespace {

using namespace servertest;

constexpr uint32_t kDfct = wire::kDefectTableCode;
constexpr uint32_t kAtch = FourCharCode("atch");

// Every record of the file by table and id, as a fresh reader finds it.
using FileRecords = std::map<std::pair<uint32_t, uint32_t>, std::vector<uint8_t>>;

class DuplicateReadFaultsTest : public WebProjectTest {
protected:
    void TearDown() override {
        platform::SetReadHook(nullptr);
        desk_.reset();
        WebProjectTest::TearDown();
    }

    // A fresh copy of the project: both stations gone, the server's reopened.
    void Restart() {
        desk_.reset();
        WebProjectTest::TearDown();
        std::filesystem::remove(Path());
        WebProjectTest::SetUp();
    }

    // The server's defect 1 names an attachment record; a desktop station (alice) has the project
    // open and has looked since. Gives the original's id.
    uint32_t Scene() {
        Document().SetAttachmentsInDatabase(true);
        Document().SaveProjectInfo();
        const std::string contents = "contents";
        uint32_t record = 0;
        EXPECT_EQ(Document().GetRecordStore()->AddRecord(kAtch, contents.data(),
                                                          uint32_t(contents.size()), &record),
                  dbNoError);
        CDefectRecord& original = Defect(1);
        auto attachment = std::make_unique<CAttachment>();
        attachment->SetKind(CAttachment::kPlainFile);
        attachment->SetName("log.txt");
        attachment->SetSize(uint32_t(contents.size()));
        attachment->SetStorage(record);
        auto entry = std::make_unique<CReportedByEntry>(&Document());
        entry->AddAttachment(std::move(attachment));
        EXPECT_TRUE(original.AddReportedByEntry(std::move(entry)));
        EXPECT_EQ(Document().Defects().UpdateRecord(&original), dbNoError);
        EXPECT_EQ(Document().PostRecordChange(kRecordChangedMessage, kDfct, original.Id()), dbNoError);
        desk_ = std::make_unique<CDBDoc>(clock);
        EXPECT_TRUE(desk_->OpenProject(Path(), "alice", "alicepw"));
        return original.Id();
    }

    // A fresh reader's view of the file; no record lock may be left in it, as no operation runs.
    FileRecords ReadFile() {
        FileRecords records;
        CRecordStore reader;
        EXPECT_EQ(reader.Open(Path()), dbNoError);
        EXPECT_EQ(reader.ReadTableDirectory(), dbNoError);
        const TableDirectory directory = reader.Directory();
        for (const TableEntry& entry : directory.entries) {
            if (entry.IsFree()) continue;
            EXPECT_EQ(reader.ReadEveryRecord(entry.code,
                                             [&](uint32_t id, const std::vector<uint8_t>& body) {
                                                 records[{entry.code, id}] = body;
                                                 return true;
                                             }),
                      dbNoError);
        }
        EXPECT_EQ(reader.ReadRecordLockTable(), dbNoError);
        for (const RecordLockEntry& lock : reader.RecordLocks().entries) {
            EXPECT_TRUE(lock.IsFree()) << "a lock of " << TableCodeText(lock.code) << " "
                                       << lock.recordId << " is left";
        }
        return records;
    }

    // Every attachment record a defect of the file names is in the file.
    void ExpectEveryNamedAttachment(const FileRecords& file) {
        for (const auto& [key, body] : file) {
            if (key.first != kDfct) continue;
            CDefectRecord defect(body.data(), body.size(), &Document());
            for (uint32_t n = 1; n <= defect.GetReportedByCount(); ++n) {
                CReportedByEntry* entry = defect.GetReportedByEntry(n);
                for (uint32_t a = 1; a <= entry->GetAttachmentCount(); ++a) {
                    const CAttachment* attachment = entry->GetAttachment(a);
                    if (!attachment->IsStoredInProjectFile()) continue;
                    EXPECT_TRUE(file.contains({kAtch, attachment->GetStorage()}))
                        << "defect " << key.second << " names attachment record "
                        << attachment->GetStorage() << ", which is gone";
                }
            }
        }
    }

    // The defects of the file that name the attachment record of the original's first report.
    static std::vector<uint32_t> Naming(const FileRecords& file, uint32_t record, CDBDoc& document) {
        std::vector<uint32_t> ids;
        for (const auto& [key, body] : file) {
            if (key.first != kDfct) continue;
            CDefectRecord defect(body.data(), body.size(), &document);
            bool names = false;
            for (uint32_t n = 1; n <= defect.GetReportedByCount(); ++n) {
                CReportedByEntry* entry = defect.GetReportedByEntry(n);
                for (uint32_t a = 1; a <= entry->GetAttachmentCount(); ++a) {
                    const CAttachment* attachment = entry->GetAttachment(a);
                    names = names || (attachment->IsStoredInProjectFile() &&
                                      attachment->GetStorage() == record);
                }
            }
            if (names) ids.push_back(key.second);
        }
        return ids;
    }

    std::unique_ptr<CDBDoc> desk_;
};

TEST_F(DuplicateReadFaultsTest, ADuplicateAndTheOriginalsFullDeleteKeepWhatTheDuplicateNames) {
    uint32_t originalId = 0;
    uint32_t erin = 0;
    uint8_t duplicated = 0xEE;
    DBStatus deleted = dbNoError;
    const auto run = [&] {
        const Bytes reply = Send(wire::DuplicateRecordsRequest{erin, kDfct, {originalId}});
        duplicated = reply.size() == 1 ? reply[0] : kNoReply;
        CRecord* original = desk_->Defects().FindById(originalId);
        deleted = original != nullptr ? desk_->Defects().DeleteRecord(original, false) : dbFileError;
    };
    Restart();
    originalId = Scene();
    erin = Login("erin", "erinpw");
    const size_t reads = CountReads(run);
    ASSERT_GT(reads, 0u);
    ASSERT_EQ(duplicated, 0);
    ASSERT_EQ(deleted, dbNoError);
    for (size_t k = 0; k <= reads; ++k) {
        SCOPED_TRACE(k < reads ? "read " + std::to_string(k) + " of the duplicate and delete fails"
                               : std::string("control: no read fails"));
        Restart();
        originalId = Scene();
        erin = Login("erin", "erinpw");
        ASSERT_FALSE(HasFatalFailure());
        const FileRecords before = ReadFile();
        const uint32_t record = Defect(originalId).GetReportedByEntry(
            Defect(originalId).GetReportedByCount())->GetAttachment(1)->GetStorage();
        {
            ReadFaults fault = ReadFaults::Once(k);
            run();
        }
        const FileRecords after = ReadFile();
        ExpectEveryNamedAttachment(after);
        const ProjectFileFacts facts = ReadProjectFileFacts(Path());
        EXPECT_GE(facts.Counter(kMiscDefectNumberCounter), facts.highestDefectNumber);
        EXPECT_EQ(facts.locksEntered, 0u);
        std::vector<uint32_t> namers = Naming(after, record, Document());
        std::erase(namers, originalId);
        // What answered success holds: a copy naming the contents, the original gone.
        if (duplicated == 0) EXPECT_EQ(namers.size(), 1u);
        if (duplicated != 0) EXPECT_TRUE(namers.empty());
        EXPECT_EQ(after.contains({kDfct, originalId}), deleted != dbNoError) << deleted;
        if (k == reads) {
            EXPECT_EQ(duplicated, 0);
            EXPECT_EQ(deleted, dbNoError);
        }
        ASSERT_TRUE(before.contains({kAtch, record}));
        if (HasFailure()) return;
    }
}

}  // namespace
