// What the tests of the periodic work and the inter-user messages share: a project made for the
// test with the fakes installed, its people, and another station of the same file in this
// process (a document of its own on a store of its own, with a user of its own logged in).
//
//   StationFixture f;                       // a test fixture deriving from it
//   MakeProject(1);                         // secured: "admin" logged in, "bob" and "carl" added
//   CDBDoc& bob = OtherStation("bob");      // bob's station, every table loaded
//   ... bob stores something, Doc().CheckForUpdates() finds it ...
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/RecordTable.h"
#include "core/store/FileFormat.h"
#include "core/store/RecordStore.h"
#include "document/DBDoc.h"
#include "document/prefs/Preferences.h"
#include "fakes/FakeServices.h"
#include "fakes/FakeShell.h"
#include "fakes/FakeSoundSink.h"
#include "platform/Clock.h"
#include "records/defects/DefectEvent.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/project/AccessControl.h"
#include "records/project/FilterRecord.h"
#include "records/project/FilterTable.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "support/ScriptedPromptService.h"
#include "support/TempDir.h"

namespace station_fixture {

inline constexpr uint32_t kDfct = FourCharCode("dfct");
inline constexpr uint32_t kDflt = FourCharCode("dflt");
inline constexpr uint32_t kUser = FourCharCode("user");
inline constexpr uint32_t kCust = FourCharCode("cust");
inline constexpr uint32_t kMsgs = FourCharCode("msgs");

inline constexpr ListWindowKind kAllKinds[] = {
    ListWindowKind::kDefects,     ListWindowKind::kUsers,   ListWindowKind::kUserGroups,
    ListWindowKind::kTestConfigs, ListWindowKind::kReports, ListWindowKind::kWorkbook,
    ListWindowKind::kFilters,     ListWindowKind::kCustomers,
};

// A message as another station's store hands it out.
inline UserMessage Message(uint32_t kind, std::vector<uint8_t> data, uint32_t sender = 99) {
    UserMessage message;
    message.kind = kind;
    message.sender = sender;
    message.length = uint32_t(data.size());
    message.data = std::move(data);
    return message;
}

// The 8 data bytes of a record message: table code and record id, big-endian.
inline std::vector<uint8_t> RecordData(uint32_t code, uint32_t id) {
    std::vector<uint8_t> data(8);
    PutBigEndian32(data.data(), code);
    PutBigEndian32(data.data() + 4, id);
    return data;
}

// A web session that, told of a change, posts it to the other stations, as the request server's
// sessions once did; the document must not let such a post through.
class PostingSession : public fakes::FakeWebSession {
public:
    PostingSession(uint32_t userId, uint64_t lastActivityTicks, CDBDoc& document)
        : FakeWebSession(userId, lastActivityTicks), document_(document) {}

    void OnRecordChanged(uint32_t tableCode, CRecord* record) override {
        FakeWebSession::OnRecordChanged(tableCode, record);
        if (record != nullptr) {
            postAnswers.push_back(
                document_.PostRecordChange(kRecordChangedMessage, tableCode, record->Id()));
        }
    }

    std::vector<DBStatus> postAnswers;

private:
    CDBDoc& document_;
};

// A session that notes, whenever it is told of a deletion, whether the record was still whole in
// its table and no record window had been closed for it yet.
class OrderWatchingSession : public fakes::FakeWebSession {
public:
    OrderWatchingSession(uint32_t userId, uint64_t ticks, CDBDoc& document,
                         fakes::FakeShell& shell)
        : FakeWebSession(userId, ticks), document_(document), shell_(shell) {}

    void OnRecordDeleted(uint32_t tableCode, CRecord* record) override {
        FakeWebSession::OnRecordDeleted(tableCode, record);
        CRecordTable* table = document_.GetTable(tableCode == kCust ? kUser : tableCode);
        stillInTable.push_back(table != nullptr && table->FindById(record->Id()) == record &&
                               !record->IsDeleted());
        windowsStillOpen.push_back(shell_.closedShowing.empty());
    }

    std::vector<bool> stillInTable;
    std::vector<bool> windowsStillOpen;

private:
    CDBDoc& document_;
    fakes::FakeShell& shell_;
};

class StationFixture : public ::testing::Test {
protected:
    static constexpr const char* kBobPassword = "b0b-secret";

    // On the manual clock, or on the system clock when the other station is a process of its own
    // (its locks are then waited for in real time).
    explicit StationFixture(bool manualClock = true)
        : clock_(manualClock ? static_cast<platform::Clock&>(manual_) : platform::SystemClock()) {
        services_.mail.journal = &services_.journal;
        sound_.journal = &services_.journal;
        prompts_.AllowUnscripted();
    }

    void TearDown() override {
        for (CDBDoc* document : {document_.get(), other_.get()}) {
            if (document == nullptr) continue;
            for (ListWindowKind kind : kAllKinds) document->SetListFrame(kind, nullptr);
        }
        other_.reset();
        document_.reset();
    }

    // A new project at path_: secured (1) with "admin" logged in and the users bob (password
    // kBobPassword) and carl, or single-user (0) with the user carl only (for web sessions).
    void MakeProject(int16_t secured) {
        document_ = std::make_unique<CDBDoc>(clock_);
        ASSERT_TRUE(document_->CreateProject(path_, secured));
        if (secured != 0) bobId_ = AddUser("Bob", "bob", kBobPassword);
        carlId_ = AddUser("Carl", "carl");
        services_.journal.clear();
    }

    CDBDoc& Doc() { return *document_; }

    uint32_t AddUser(const char* first, const char* login, const char* password = "") {
        auto* user = new CUserRecord(document_.get());
        user->SetFirstName(first);
        user->SetLoginName(login);
        EXPECT_TRUE(user->SetPassword(password));
        const DBStatus status = document_->Users().AddRecord(user);
        if (status != dbNoError) {
            delete user;
            ADD_FAILURE() << "adding " << login << ": " << status;
            return 0;
        }
        return user->Id();
    }

    // A defect stored in the project, assigned to assignee (0: nobody).
    CDefectRecord* AddDefect(CDBDoc& document, const char* summary, uint32_t assignee) {
        auto* defect = new CDefectRecord(&document);
        defect->SetSummary(summary);
        if (assignee != 0) defect->AddEvent(std::make_unique<CAssignEvent>(assignee, 0xB0000000u));
        if (document.Defects().AddRecord(defect) != dbNoError) {
            delete defect;
            ADD_FAILURE() << "the defect could not be stored";
            return nullptr;
        }
        return defect;
    }

    CFilterRecord* AddFilter(CDBDoc& document, const char* name) {
        auto* filter = new CFilterRecord(&document);
        filter->SetName(name);
        filter->SetSharing(CFilterRecord::kSharingPublic);
        if (document.Filters().AddRecord(filter) != dbNoError) {
            delete filter;
            ADD_FAILURE() << "the filter could not be stored";
            return nullptr;
        }
        return filter;
    }

    // Another station of the project in this process, logged in as login, every table loaded.
    CDBDoc& OtherStation(const char* login) {
        other_ = std::make_unique<CDBDoc>(clock_);
        EXPECT_EQ(other_->AttachFile(path_), dbNoError);
        CUserRecord* user = other_->Users().FindByLoginName(login);
        EXPECT_NE(user, nullptr);
        if (user != nullptr) {
            EXPECT_EQ(other_->GetAccessControl()->RegisterCurrentUser(user), dbNoError);
        }
        other_->Defects().LoadAll(true);
        other_->Filters().LoadAll(true);
        return *other_;
    }

    // The id the next inter-user message of the file gets.
    uint32_t NextMessageId() {
        TableEntry entry;
        EXPECT_EQ(Doc().GetRecordStore()->GetTableEntry(kMsgs, entry), dbNoError);
        return entry.nextId;
    }

    fakes::FakeRecordListFrame* OpenFrame(ListWindowKind kind) {
        frames_.push_back(std::make_unique<fakes::FakeRecordListFrame>(kind));
        frames_.back()->journal = &services_.journal;
        Doc().SetListFrame(kind, frames_.back().get());
        return frames_.back().get();
    }

    // A session of user, active now, made with the extra arguments after those two; the
    // document owns it.
    template <typename Session = fakes::FakeWebSession, typename... Extra>
    Session* AddSession(uint32_t userId, Extra&&... extra) {
        auto session =
            std::make_unique<Session>(userId, clock_.Ticks(), std::forward<Extra>(extra)...);
        session->journal = &services_.journal;
        Session* raw = session.get();
        Doc().AddWebSession(std::move(session));
        return raw;
    }

    platform::ManualClock manual_;
    platform::Clock& clock_;
    CPreferences preferences_;
    fakes::FakeServices services_;
    fakes::FakeSoundSink sound_;
    ScriptedPromptService prompts_;
    ScopedPromptService installedPrompts_{prompts_};
    TempDir dir_;
    std::string path_ = dir_.File("Stations.knr");
    std::unique_ptr<CDBDoc> document_;
    std::unique_ptr<CDBDoc> other_;
    std::vector<std::unique_ptr<fakes::FakeRecordListFrame>> frames_;
    uint32_t bobId_ = 0;
    uint32_t carlId_ = 0;
};

}  // namespace station_fixture
