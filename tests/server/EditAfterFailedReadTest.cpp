// A web user's edit of a defect that another station changed meanwhile, on a project file that
// fails one read as a network share may: the look that should take the change in, the opening of
// the page and the save each meet the failed read in turn. The save never writes a copy older
// than the file over the other station's change.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/store/FileFormat.h"
#include "core/store/RecordStore.h"
#include "document/DBDoc.h"
#include "platform/File.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/project/AccessControl.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "server/ServerTestSupport.h"
#include "support/ReadFaults.h"
#include "support/WebTestProject.h"
#include "wire/BulkMessages.h"
#include "wire/DefectMessages.h"
#include "wire/WireProtocol.h"

namespace {

using servertest::Bytes;
using servertest::Send;
using servertest::WebProjectTest;

uint8_t StatusOf(const Bytes& reply) { return reply.empty() ? servertest::kNoReply : reply[0]; }

class EditAfterFailedReadTest : public WebProjectTest {
protected:
    // Another station of the file renames defect 1 and tells the others, as its window's save
    // does.
    void OtherStationRenames(const std::string& summary) {
        CDBDoc other(clock);
        ASSERT_EQ(other.AttachFile(Path()), dbNoError);
        auto* bob = dynamic_cast<CUserRecord*>(other.Users().FindById(webtest::kBobId));
        ASSERT_NE(bob, nullptr);
        ASSERT_EQ(other.GetAccessControl()->RegisterCurrentUser(bob), dbNoError);
        other.Defects().LoadAll(true);
        auto* defect = dynamic_cast<CDefectRecord*>(other.Defects().FindById(1));
        ASSERT_NE(defect, nullptr);
        defect->SetSummary(summary);
        ASSERT_EQ(other.Defects().UpdateRecord(defect), dbNoError);
        ASSERT_EQ(other.PostRecordChange(kRecordChangedMessage, CDefectTable::kTableCode, 1), dbNoError);
    }

    // This station looks at the file; then the web user opens defect 1, gives it a reference
    // and saves. The statuses of the page's three steps, the first that failed (0: none).
    uint8_t LookThenEditAndSave(uint32_t cookie) {
        Document().CheckForUpdates();
        const uint8_t opened = StatusOf(Send(wire::LoadEditDefectRequest{cookie, 1, 0, 0, wire::kDefectModeEdit}));
        if (opened != 0) return opened;
        wire::UpdateDefectRequest update;
        update.cookie = cookie;
        update.recordId = 1;
        update.formPage = 1;
        update.record = servertest::Tagged({{"REFR", "web reference"}});
        const uint8_t updated = StatusOf(Send(update));
        if (updated != 0) return updated;
        return StatusOf(Send(wire::SaveEditDefectRequest{cookie, 1, wire::kDefectModeEdit}));
    }

    // This station looks at the file; then the web user deletes defect 1 from the list, which
    // marks it deleted and writes it back under its lock.
    uint8_t LookThenDelete(uint32_t cookie) {
        Document().CheckForUpdates();
        return StatusOf(Send(wire::DeleteRecordsRequest{cookie, wire::kDefectTableCode, {1}}));
    }

    // A fresh copy of the project, alice logged in, after the other station's rename.
    uint32_t Afresh() {
        const std::string path = Path();
        TearDown();
        platform::RemoveFile(path);
        SetUp();
        const uint32_t cookie = Login("alice", "alicepw");
        OtherStationRenames("Renamed by bob");
        return cookie;
    }

    // Defect 1 as a station that opens the file afresh reads it.
    std::unique_ptr<CDefectRecord> StoredDefect() {
        std::vector<uint8_t> body;
        CRecordStore store(clock);
        EXPECT_EQ(store.Open(Path()), dbNoError);
        EXPECT_EQ(store.ReadRecord(CDefectTable::kTableCode, 1, body), dbNoError);
        store.Close();
        return std::make_unique<CDefectRecord>(body.data(), body.size(), &Document());
    }
};

TEST_F(EditAfterFailedReadTest, TheSaveKeepsAnotherStationsChangeWhateverReadFails) {
    // The control: no read fails, and the file holds both changes.
    uint32_t cookie = Login("alice", "alicepw");
    OtherStationRenames("Renamed by bob");
    const size_t reads = CountReads([&] { EXPECT_EQ(LookThenEditAndSave(cookie), 0); });
    {
        const auto stored = StoredDefect();
        EXPECT_EQ(stored->GetSummary(), "Renamed by bob");
        EXPECT_EQ(stored->GetReference(), "web reference");
    }
    ASSERT_GT(reads, 0u);

    for (size_t k = 0; k <= reads; ++k) {
        SCOPED_TRACE("read " + std::to_string(k) + " of " + std::to_string(reads) + " fails");
        cookie = Afresh();
        uint8_t status = 0;
        {
            ReadFaults fault = ReadFaults::Once(k);
            status = LookThenEditAndSave(cookie);
        }
        const auto stored = StoredDefect();
        // The other station's change stands; the web user's stands where the save said so.
        EXPECT_EQ(stored->GetSummary(), "Renamed by bob");
        if (status == 0) EXPECT_EQ(stored->GetReference(), "web reference");
        // A page that failed leaves no lock behind: the next try of the user succeeds.
        if (status != 0) {
            Send(wire::CancelEditDefectRequest{cookie, 1, wire::kDefectModeEdit});
            EXPECT_EQ(LookThenEditAndSave(cookie), 0);
            const auto again = StoredDefect();
            EXPECT_EQ(again->GetSummary(), "Renamed by bob");
            EXPECT_EQ(again->GetReference(), "web reference");
        }
    }
}

// The list's deletion takes the record's lock and writes the copy in memory back with its mark:
// where the look could not read the other station's change, that copy is the older one.
TEST_F(EditAfterFailedReadTest, AListDeletionKeepsAnotherStationsChangeWhateverReadFails) {
    uint32_t cookie = Login("alice", "alicepw");
    OtherStationRenames("Renamed by bob");
    const size_t reads = CountReads([&] { EXPECT_EQ(LookThenDelete(cookie), 0); });
    {
        const auto stored = StoredDefect();
        EXPECT_EQ(stored->GetSummary(), "Renamed by bob");
        EXPECT_TRUE(stored->IsDeleted());
    }
    ASSERT_GT(reads, 0u);

    for (size_t k = 0; k <= reads; ++k) {
        SCOPED_TRACE("read " + std::to_string(k) + " of " + std::to_string(reads) + " fails");
        cookie = Afresh();
        uint8_t status = 0;
        {
            ReadFaults fault = ReadFaults::Once(k);
            status = LookThenDelete(cookie);
        }
        {
            const auto stored = StoredDefect();
            EXPECT_EQ(stored->GetSummary(), "Renamed by bob");
            // A deletion answered done is in the file. One answered failed may stand too: the
            // command stops where its notice to the others fails, after the mark was written.
            if (status == 0) EXPECT_TRUE(stored->IsDeleted());
        }
        // Once the fault passed, the next look reads the change and the user's deletion stands.
        if (status != 0) {
            EXPECT_EQ(LookThenDelete(cookie), 0);
            const auto again = StoredDefect();
            EXPECT_EQ(again->GetSummary(), "Renamed by bob");
            EXPECT_TRUE(again->IsDeleted());
        }
    }
}

}  // namespace
