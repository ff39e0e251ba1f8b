// The project document's change notices, on a real project file with fake list windows, record
// windows (through the shell's broadcast) and web sessions, all writing one journal.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/Record.h"
#include "core/containers/FileStream.h"
#include "core/store/RecordStore.h"
#include "document/DBDoc.h"
#include "document/ProjectSettings.h"
#include "fakes/FakeServices.h"
#include "records/defects/DefectEvent.h"
#include "records/defects/DefectRecord.h"
#include "records/project/FilterRecord.h"
#include "records/project/FilterTable.h"
#include "records/project/TaskTable.h"
#include "records/project/UserRecord.h"
#include "support/TempDir.h"

namespace {

using fakes::FakeRecordListFrame;
using fakes::FakeWebSession;
using NoticeKind = FakeWebSession::NoticeKind;

constexpr uint32_t kDfct = FourCharCode("dfct");
constexpr uint32_t kUser = FourCharCode("user");
// Customers are user records and have no table of their own. This code tells them apart in notices
// and deletions.
constexpr uint32_t kCust = FourCharCode("cust");
constexpr uint32_t kUgrp = FourCharCode("ugrp");
constexpr uint32_t kScfg = FourCharCode("scfg");
constexpr uint32_t kDflt = FourCharCode("dflt");
constexpr uint32_t kRprt = FourCharCode("rprt");
constexpr uint32_t kTask = FourCharCode("task");

// Used both to open the fake windows and to detach them in TearDown. A kind left out here would
// stay attached to the document after its frame is gone.
constexpr ListWindowKind kAllKinds[] = {
    ListWindowKind::kDefects, ListWindowKind::kUsers,   ListWindowKind::kUserGroups,
    ListWindowKind::kTestConfigs, ListWindowKind::kReports, ListWindowKind::kWorkbook,
    ListWindowKind::kFilters, ListWindowKind::kCustomers,
};

// A project made for the test, with the fakes installed before the document exists and taken
// out after it is gone.
class DocNoticesTest : public ::testing::Test {
protected:
    // Each test calls this itself, because secured decides whether the project is single-user (0)
    // or multi-user (1).
    void Create(int16_t secured) {
        path_ = dir_.File("Notices.knr");
        document_ = std::make_unique<CDBDoc>();
        ASSERT_TRUE(document_->CreateProject(path_, secured));
        services_.journal.clear();  // what creation asked of the neighbours
    }

    void TearDown() override {
        if (document_ != nullptr) {
            // Some tests attach frames that are locals and are gone by now. Clearing the pointers
            // first keeps the document from reaching them while it is destroyed.
            for (ListWindowKind kind : kAllKinds) document_->SetListFrame(kind, nullptr);
        }
        document_.reset();
    }

    CDBDoc& Doc() { return *document_; }

    // Opens a fake window of every kind.
    void OpenAllWindows() {
        for (ListWindowKind kind : kAllKinds) {
            frames_.push_back(std::make_unique<FakeRecordListFrame>(kind));
            frames_.back()->journal = &services_.journal;
            Doc().SetListFrame(kind, frames_.back().get());
        }
    }
    FakeRecordListFrame* Frame(ListWindowKind kind) {
        for (auto& frame : frames_) {
            if (frame->kind == kind) return frame.get();
        }
        // Null means that no fake window of this kind was opened through OpenAllWindows; frames a
        // test attaches itself are not found here.
        return nullptr;
    }

    FakeWebSession* AddSession(uint32_t userId) {
        auto session = std::make_unique<FakeWebSession>(userId);
        session->journal = &services_.journal;
        // The document takes ownership in the next step and leaves the unique_ptr empty, so the
        // plain pointer is taken first. It is good only while the document keeps the session.
        FakeWebSession* raw = session.get();
        Doc().AddWebSession(std::move(session));
        sessions_.push_back(raw);
        return raw;
    }

    // The id the next inter-user message of the file would get.
    uint32_t NextMessageId() {
        // Reads the table's entry without using up an id, so asking twice gives the same number
        // unless something was posted in between.
        TableEntry entry;
        EXPECT_EQ(Doc().GetRecordStore()->GetTableEntry(FourCharCode("msgs"), entry), dbNoError);
        return entry.nextId;
    }

    std::unique_ptr<CDefectRecord> DefectAssignedTo(uint32_t userId) {
        // The defect is made in memory and belongs to the caller; it is not added to the project's
        // table.
        auto defect = std::make_unique<CDefectRecord>(document_.get());
        defect->SetSummary("Crash on start");
        defect->AddEvent(std::make_unique<CAssignEvent>(userId, 0xB0000000u));
        return defect;
    }

    // A filter stored in the project; the table owns it.
    CRecord* StoredFilter() {
        auto* filter = new CFilterRecord(document_.get());
        // The table takes the filter over only if the add succeeds, so a failed add has to delete
        // it here. The failure is recorded without ending the test, which is why callers check for
        // null.
        if (Doc().Filters().AddRecord(filter) != dbNoError) {
            delete filter;
            ADD_FAILURE() << "the filter could not be stored";
            return nullptr;
        }
        return filter;
    }

    // The filter id stored for the defect list: 'misc' 3 of a single-user project, the
    // logged-in user's record of a multi-user one.
    uint32_t StoredDefectFilterId() {
        std::vector<uint8_t> body;
        // The setting lives in a different place for each sort of project. Both branches parse the
        // stored bytes again, so a change that stayed in memory is not mistaken for a stored one.
        if (!Doc().IsMultiUser()) {
            EXPECT_EQ(Doc().GetRecordStore()->ReadRecord(FourCharCode("misc"), kMiscUserSettings,
                                                         body),
                      dbNoError);
            CMemoryFile file(body.data(), body.size());
            ProjectUserSettings settings;
            EXPECT_TRUE(ReadProjectUserSettings(file, settings));
            return settings.list.defectFilterId;
        }
        EXPECT_EQ(Doc().GetRecordStore()->ReadRecord(kUser, Doc().GetCurrentUserId(), body),
                  dbNoError);
        CUserRecord stored(document_.get(), body.data(), body.size());
        UserListSettings settings;
        stored.GetListSettings(settings);
        return settings.defectFilterId;
    }

    // Members are destroyed from the last to the first, so the fakes and the folder, declared
    // ahead of the document, outlive it.
    fakes::FakeServices services_;
    TempDir dir_;
    std::string path_;
    std::unique_ptr<CDBDoc> document_;
    std::vector<std::unique_ptr<FakeRecordListFrame>> frames_;
    std::vector<FakeWebSession*> sessions_;
};

// ---- Every notice, every column ------------------------------------------------------------------

enum class Kind { kDefect, kUser, kCustomer, kGroup, kConfig, kFilter, kDeletedFilter, kReport,
                  kTask };

// One row of the notice table: which record to make, how to call the notice, and what the windows,
// the shell and the sessions must have heard afterwards.
struct NoticeCase {
    const char* name;
    Kind record;
    // Wrapping the call lets notices with different arguments share one table.
    std::function<void(CDBDoc&, CRecord*)> notice;
    // The journal: list windows, to-do list, broadcast, then the two sessions.
    std::vector<std::string> journal;
    // What each of the two sessions must get exactly once. The code follows the record, so a
    // customer arrives as kCust though the same notice function is called as for a user.
    NoticeKind sessionNotice;
    uint32_t sessionCode;
    // The argument every Refresh must carry.
    bool resort = false;
};

std::vector<NoticeCase> AllNotices() {
    // The numbers are the user ids of the two sessions the test adds, in the order it adds them.
    // Changing either side alone breaks the comparison.
    const std::vector<std::string> added = {"session 7: OnRecordAdded", "session 9: OnRecordAdded"};
    const std::vector<std::string> changed = {"session 7: OnRecordChanged",
                                              "session 9: OnRecordChanged"};
    // Puts a notice's own lines ahead of the session lines, since the sessions come last in each
    // row. The first list is taken by value and can be extended and returned.
    auto with = [](std::vector<std::string> lines, const std::vector<std::string>& tail) {
        lines.insert(lines.end(), tail.begin(), tail.end());
        return lines;
    };
    // An added record goes to its one list by AddRecord, while a change mostly asks for a Refresh;
    // defects and tasks use calls of their own. Broadcasts go out for people, groups and
    // configurations, and not for defects, filters, reports or tasks. A changed person refreshes
    // both people lists: UserChanged must give list 142, list 261, broadcast 4002, session 7,
    // session 9, in that order.
    return {
        {"DefectAdded", Kind::kDefect, [](CDBDoc& d, CRecord* r) { d.NotifyDefectAdded(r); },
         with({"list 141: AddRecord", "list 146: AddDefectTask"}, added), NoticeKind::kAdded,
         kDfct},
        {"DefectChanged", Kind::kDefect,
         [](CDBDoc& d, CRecord* r) { d.NotifyDefectChanged(r, 77); },
         with({"list 141: UpdateRecord", "list 146: UpdateDefectTask"}, changed),
         NoticeKind::kChanged, kDfct},
        {"UserAdded", Kind::kUser, [](CDBDoc& d, CRecord* r) { d.NotifyUserAdded(r); },
         with({"list 142: AddRecord", "broadcast 4001"}, added), NoticeKind::kAdded, kUser},
        {"CustomerAdded", Kind::kCustomer, [](CDBDoc& d, CRecord* r) { d.NotifyUserAdded(r); },
         with({"list 261: AddRecord", "broadcast 4001"}, added), NoticeKind::kAdded, kCust},
        {"UserChanged", Kind::kUser, [](CDBDoc& d, CRecord* r) { d.NotifyUserChanged(r, true); },
         with({"list 142: Refresh", "list 261: Refresh", "broadcast 4002"}, changed),
         NoticeKind::kChanged, kUser, true},
        {"CustomerChanged", Kind::kCustomer,
         [](CDBDoc& d, CRecord* r) { d.NotifyUserChanged(r, false); },
         with({"list 142: Refresh", "list 261: Refresh", "broadcast 4002"}, changed),
         NoticeKind::kChanged, kCust, false},
        {"GroupAdded", Kind::kGroup, [](CDBDoc& d, CRecord* r) { d.NotifyUserGroupAdded(r); },
         with({"list 143: AddRecord", "broadcast 4004"}, added), NoticeKind::kAdded, kUgrp},
        {"GroupChanged", Kind::kGroup,
         [](CDBDoc& d, CRecord* r) { d.NotifyUserGroupChanged(r, true); },
         with({"list 143: Refresh", "broadcast 4005"}, changed), NoticeKind::kChanged, kUgrp,
         true},
        {"ConfigAdded", Kind::kConfig, [](CDBDoc& d, CRecord* r) { d.NotifyTestConfigAdded(r); },
         with({"list 144: AddRecord", "broadcast 4007"}, added), NoticeKind::kAdded, kScfg},
        {"ConfigChanged", Kind::kConfig,
         [](CDBDoc& d, CRecord* r) { d.NotifyTestConfigChanged(r, true); },
         with({"list 144: Refresh", "broadcast 4008"}, changed), NoticeKind::kChanged, kScfg,
         true},
        {"FilterAdded", Kind::kFilter, [](CDBDoc& d, CRecord* r) { d.NotifyFilterAdded(r); },
         with({"list 147: AddRecord", "list 141: OnFilterAdded"}, added), NoticeKind::kAdded,
         kDflt},
        {"FilterChanged", Kind::kFilter,
         [](CDBDoc& d, CRecord* r) { d.NotifyFilterChanged(r, true); },
         with({"list 147: Refresh", "list 141: OnFilterChanged"}, changed),
         NoticeKind::kChanged, kDflt, true},
        {"DeletedFilterChanged", Kind::kDeletedFilter,
         [](CDBDoc& d, CRecord* r) { d.NotifyFilterChanged(r, false); },
         with({"list 147: Refresh", "list 141: OnFilterRemoved"}, changed),
         NoticeKind::kChanged, kDflt, false},
        {"ReportAdded", Kind::kReport, [](CDBDoc& d, CRecord* r) { d.NotifyReportAdded(r); },
         with({"list 145: AddRecord"}, added), NoticeKind::kAdded, kRprt},
        {"ReportChanged", Kind::kReport,
         [](CDBDoc& d, CRecord* r) { d.NotifyReportChanged(r, true); },
         with({"list 145: Refresh"}, changed), NoticeKind::kChanged, kRprt, true},
        {"TaskAdded", Kind::kTask, [](CDBDoc& d, CRecord* r) { d.NotifyTaskAdded(r); },
         with({"list 146: AddRecord"}, added), NoticeKind::kAdded, kTask},
        // Re-sorted, and no broadcast.
        {"TaskChanged", Kind::kTask, [](CDBDoc& d, CRecord* r) { d.NotifyTaskChanged(r); },
         with({"list 146: ResortList"}, changed), NoticeKind::kChanged, kTask},
    };
}

std::unique_ptr<CRecord> MakeRecord(Kind kind, CDBDoc& document) {
    switch (kind) {
        case Kind::kDefect:
            return std::make_unique<CDefectRecord>(&document);
        case Kind::kUser:
        case Kind::kCustomer: {
            auto person = std::make_unique<CUserRecord>(&document);
            person->SetFirstName("Ann");
            person->SetLastName("Lee");
            // A user and a customer differ in this flag alone, and the notice reads it to choose
            // the list window and the session code.
            person->SetCustomer(kind == Kind::kCustomer);
            return person;
        }
        case Kind::kFilter:
        case Kind::kDeletedFilter: {
            auto filter = std::make_unique<CFilterRecord>(&document);
            // The deleted mark turns a changed notice into OnFilterRemoved for the defect list,
            // where an unmarked filter gives OnFilterChanged.
            filter->SetDeleted(kind == Kind::kDeletedFilter);
            return filter;
        }
        // Groups, configurations, reports and tasks are plain base records here. Their notices
        // must therefore pass the pointer on and not treat it as a more specific class.
        default:
            return std::make_unique<CRecord>(&document);
    }
}

TEST_F(DocNoticesTest, EveryNoticeTellsItsColumnsInOrderAndPostsNothing) {
    Create(1);
    OpenAllWindows();
    FakeWebSession* first = AddSession(7);
    FakeWebSession* second = AddSession(9);
    // The project is multi-user with a user logged in, so a post would be stored and would move
    // this number.
    const uint32_t nextMessage = NextMessageId();

    for (const NoticeCase& c : AllNotices()) {
        SCOPED_TRACE(c.name);
        // The fakes keep adding to what they have recorded, so each row starts from empty records
        // and can be compared exactly.
        services_.journal.clear();
        services_.shell.broadcasts.clear();
        for (auto& frame : frames_) frame->calls.clear();
        first->notices.clear();
        second->notices.clear();
        std::unique_ptr<CRecord> record = MakeRecord(c.record, Doc());

        c.notice(Doc(), record.get());

        EXPECT_EQ(services_.journal, c.journal);
        for (auto& frame : frames_) {
            for (const FakeRecordListFrame::Call& call : frame->calls) {
                if (call.name == "Refresh") {
                    // Refresh is about the whole list and carries a sort flag instead of a record,
                    // so the flag is checked here and the record in the branch below. ResortList
                    // has neither to check.
                    EXPECT_EQ(call.flag, c.resort);
                } else if (call.name != "ResortList") {
                    EXPECT_EQ(call.record, record.get()) << call.name;
                }
            }
        }
        // Runs zero times for rows without a broadcast; the journal comparison above has already
        // settled whether there should be one.
        for (const auto& broadcast : services_.shell.broadcasts) {
            EXPECT_EQ(broadcast.record, record.get());
        }
        for (FakeWebSession* session : {first, second}) {
            ASSERT_EQ(session->notices.size(), 1u);
            EXPECT_EQ(session->notices[0].kind, c.sessionNotice);
            EXPECT_EQ(session->notices[0].tableCode, c.sessionCode);
            EXPECT_EQ(session->notices[0].record, record.get());
        }
        // Checked for each row, so a notice that posted would be named by the trace.
        EXPECT_EQ(NextMessageId(), nextMessage);
    }
}

// ---- Deletions -------------------------------------------------------------------------------

struct DeletionCase {
    uint32_t code;
    ListWindowKind shownIn;
    // 0: no broadcast.
    int broadcast;
};

TEST_F(DocNoticesTest, ADeletionReachesTheWindowsShowingTheRecordThenBroadcastsThenSessions) {
    Create(1);
    OpenAllWindows();
    AddSession(7);
    AddSession(9);
    const uint32_t nextMessage = NextMessageId();
    // Broadcast numbers run in threes for added, changed and deleted: 4001 to 4003 for people,
    // 4004 to 4006 for groups, 4007 to 4009 for configurations. Users and customers share 4003 and
    // are told apart by the code the sessions get.
    const DeletionCase cases[] = {
        {kUser, ListWindowKind::kUsers, 4003},        {kCust, ListWindowKind::kCustomers, 4003},
        {kUgrp, ListWindowKind::kUserGroups, 4006},   {kScfg, ListWindowKind::kTestConfigs, 4009},
        {kDfct, ListWindowKind::kDefects, 0},         {kDflt, ListWindowKind::kFilters, 0},
        {kRprt, ListWindowKind::kReports, 0},         {kTask, ListWindowKind::kWorkbook, 0},
    };
    for (const DeletionCase& c : cases) {
        SCOPED_TRACE(c.code);
        services_.journal.clear();
        CRecord record(document_.get());
        // Being in the record's child list is what marks a window as showing it. The deletion
        // finds its windows this way, so the other open windows must stay silent.
        record.AddChild(Frame(c.shownIn));

        Doc().NotifyRecordDeleted(c.code, &record);

        // The list number is the value of the window kind. For kUser the journal must read: list
        // 142, broadcast 4003, session 7, session 9, and then the closing of the record windows.
        std::vector<std::string> expected = {
            "list " + std::to_string(static_cast<uint32_t>(c.shownIn)) + ": OnRecordDeleted"};
        if (c.broadcast != 0) expected.push_back("broadcast " + std::to_string(c.broadcast));
        expected.push_back("session 7: OnRecordDeleted");
        expected.push_back("session 9: OnRecordDeleted");
        // Last, the record windows showing it close.
        expected.push_back("close record windows showing");
        EXPECT_EQ(services_.journal, expected);
        EXPECT_EQ(Frame(c.shownIn)->calls.back().record, &record);
        for (FakeWebSession* session : sessions_) {
            // The sessions' notices are not cleared between rows, so the last one is the one that
            // belongs to this row.
            EXPECT_EQ(session->notices.back().kind, NoticeKind::kDeleted);
            EXPECT_EQ(session->notices.back().tableCode, c.code);
            EXPECT_EQ(session->notices.back().record, &record);
        }
        EXPECT_EQ(NextMessageId(), nextMessage);
    }
}

// A list window that drops the record's row when told, as the real ones do.
class LeavingFrame : public FakeRecordListFrame {
public:
    using FakeRecordListFrame::FakeRecordListFrame;
    void OnRecordDeleted(CRecord* record) override {
        // Leaves the child list in the middle of the notice, so the list shrinks while the
        // document is working through it.
        record->RemoveChild(this);
        FakeRecordListFrame::OnRecordDeleted(record);
    }
};

TEST_F(DocNoticesTest, EveryWindowShowingADeletedRecordIsToldInChildListOrder) {
    // A single-user project without sessions, which leaves just the list windows and the closing
    // of the record windows in the journal.
    Create(0);
    LeavingFrame defects(ListWindowKind::kDefects);
    LeavingFrame workbook(ListWindowKind::kWorkbook);
    LeavingFrame filters(ListWindowKind::kFilters);
    FakeRecordListFrame reports(ListWindowKind::kReports);  // open, not showing the record
    for (FakeRecordListFrame* frame :
         std::initializer_list<FakeRecordListFrame*>{&defects, &workbook, &filters, &reports}) {
        frame->journal = &services_.journal;
        Doc().SetListFrame(frame->kind, frame);
    }
    CRecord record(document_.get());
    record.AddChild(&defects);
    record.AddChild(&workbook);
    record.AddChild(&filters);
    // The expected order is read from the child list beforehand, because the windows have left it
    // once they are told. The test thus follows whatever order AddChild produces.
    std::vector<std::string> expected;
    // Positions in the child list count from 1.
    for (uint32_t i = 1; i <= record.GetChildList().Count(); ++i) {
        auto* frame = static_cast<IRecordListFrame*>(record.GetChildList().GetValueAt(i));
        expected.push_back("list " + std::to_string(static_cast<uint32_t>(
                                         frame->GetListWindowKind())) +
                           ": OnRecordDeleted");
    }
    expected.push_back("close record windows showing");

    Doc().NotifyRecordDeleted(kDfct, &record);

    // A walk by position over the shrinking list would miss one: when the first of three leaves,
    // the old second moves to position 1, and position 2 holds the old third.
    EXPECT_EQ(services_.journal, expected);
    EXPECT_EQ(record.GetChildList().Count(), 0u);
    // This window is attached to the document but is not in the record's child list, so it must
    // not be told.
    EXPECT_TRUE(reports.calls.empty());
}

// ---- Null records --------------------------------------------------------------------------------

TEST_F(DocNoticesTest, ANullDeletionSkipsTheWindowsButBroadcastsAndTellsTheSessions) {
    Create(1);
    OpenAllWindows();
    AddSession(7);
    AddSession(9);

    // The table code still says what sort of record went, which is enough to choose the broadcast
    // and the code for the sessions.
    Doc().NotifyRecordDeleted(kCust, nullptr);

    // No list line and no closing of record windows: both need a record to find what shows it.
    EXPECT_EQ(services_.journal,
              (std::vector<std::string>{"broadcast 4003", "session 7: OnRecordDeleted",
                                        "session 9: OnRecordDeleted"}));
    ASSERT_EQ(services_.shell.broadcasts.size(), 1u);
    EXPECT_EQ(services_.shell.broadcasts[0].record, nullptr);
    for (FakeWebSession* session : sessions_) {
        ASSERT_EQ(session->notices.size(), 1u);
        EXPECT_EQ(session->notices[0].tableCode, kCust);
        EXPECT_EQ(session->notices[0].record, nullptr);
    }
}

TEST_F(DocNoticesTest, ANullRecordReachesNobodyWhoWouldReadIt) {
    Create(1);
    OpenAllWindows();
    // The session is there so that its silence means something: none of the rows below has a
    // session line, unlike a deletion without a record.
    AddSession(7);
    struct NullCase {
        const char* name;
        std::function<void(CDBDoc&)> notice;
        std::vector<std::string> journal;
    };
    // What would hand the record on is left out: AddRecord, UpdateRecord, the filter calls to the
    // defect list, and the session notices. Refresh, ResortList and the broadcasts still happen.
    // UserAdded without a record thus shrinks to broadcast 4001, and ReportAdded to nothing.
    const NullCase cases[] = {
        {"DefectAdded", [](CDBDoc& d) { d.NotifyDefectAdded(nullptr); }, {}},
        {"DefectChanged", [](CDBDoc& d) { d.NotifyDefectChanged(nullptr, 0); }, {}},
        {"UserAdded", [](CDBDoc& d) { d.NotifyUserAdded(nullptr); }, {"broadcast 4001"}},
        {"UserChanged", [](CDBDoc& d) { d.NotifyUserChanged(nullptr, true); },
         {"list 142: Refresh", "list 261: Refresh", "broadcast 4002"}},
        {"GroupAdded", [](CDBDoc& d) { d.NotifyUserGroupAdded(nullptr); }, {"broadcast 4004"}},
        {"GroupChanged", [](CDBDoc& d) { d.NotifyUserGroupChanged(nullptr, true); },
         {"list 143: Refresh", "broadcast 4005"}},
        {"ConfigAdded", [](CDBDoc& d) { d.NotifyTestConfigAdded(nullptr); }, {"broadcast 4007"}},
        {"ConfigChanged", [](CDBDoc& d) { d.NotifyTestConfigChanged(nullptr, true); },
         {"list 144: Refresh", "broadcast 4008"}},
        {"FilterAdded", [](CDBDoc& d) { d.NotifyFilterAdded(nullptr); }, {}},
        {"FilterChanged", [](CDBDoc& d) { d.NotifyFilterChanged(nullptr, true); },
         {"list 147: Refresh"}},
        {"ReportAdded", [](CDBDoc& d) { d.NotifyReportAdded(nullptr); }, {}},
        {"ReportChanged", [](CDBDoc& d) { d.NotifyReportChanged(nullptr, true); },
         {"list 145: Refresh"}},
        {"TaskAdded", [](CDBDoc& d) { d.NotifyTaskAdded(nullptr); }, {}},
        {"TaskChanged", [](CDBDoc& d) { d.NotifyTaskChanged(nullptr); }, {"list 146: ResortList"}},
    };
    for (const NullCase& c : cases) {
        SCOPED_TRACE(c.name);
        services_.journal.clear();
        c.notice(Doc());
        EXPECT_EQ(services_.journal, c.journal);
    }
}

// ---- Without windows, workbook or shell ----------------------------------------------------------

TEST_F(DocNoticesTest, AnAddedReportWithNothingOpenChangesNothing) {
    Create(1);
    // The file is compared byte for byte, so even a write that left the records the same but
    // touched a header would show.
    const std::string before = ReadWholeFile(path_);
    CRecord report(document_.get());

    Doc().NotifyReportAdded(&report);
    Doc().NotifyReportChanged(&report, true);

    EXPECT_TRUE(services_.journal.empty());
    EXPECT_EQ(ReadWholeFile(path_), before);
}

TEST_F(DocNoticesTest, WithoutAShellNothingIsBroadcastAndTheSessionsAreStillTold) {
    Create(1);
    FakeWebSession* session = AddSession(7);
    Services().shell = nullptr;  // the fakes put it back
    CRecord group(document_.get());

    Doc().NotifyUserGroupAdded(&group);
    // The group has no window in its child list, so with the shell gone the session is the one
    // listener left.
    Doc().NotifyRecordDeleted(kUgrp, &group);

    EXPECT_TRUE(services_.shell.broadcasts.empty());
    // One notice from the add and one from the deletion, in that order, hence the index below.
    ASSERT_EQ(session->notices.size(), 2u);
    EXPECT_EQ(session->notices[1].kind, NoticeKind::kDeleted);
}

TEST_F(DocNoticesTest, ADefectWithTheWorkbookClosedReachesTheTaskTable) {
    Create(1);
    FakeRecordListFrame defects(ListWindowKind::kDefects);
    // Only the defect list is attached. With the workbook open, the notice goes to that window as
    // AddDefectTask; with it closed, the document has to update the task table itself.
    Doc().SetListFrame(ListWindowKind::kDefects, &defects);
    const uint32_t me = Doc().GetCurrentUserId();
    // Id 0 stands for nobody, so with it the assignment to this user would mean nothing.
    ASSERT_NE(me, 0u);
    auto mine = DefectAssignedTo(me);
    // Any id other than this user's will do; the assignment is compared with the logged-in user.
    auto theirs = DefectAssignedTo(me + 1000);

    Doc().NotifyDefectAdded(mine.get());
    Doc().NotifyDefectAdded(theirs.get());

    CTaskRecord* mirror = Doc().Tasks().FindDefectItem(mine.get());
    ASSERT_NE(mirror, nullptr);
    EXPECT_EQ(Doc().Tasks().FindDefectItem(theirs.get()), nullptr);
    // The defect list gets both rows, whoever the defect is assigned to; the assignment matters
    // just for the to-do list.
    EXPECT_EQ(defects.rows, (std::vector<CRecord*>{mine.get(), theirs.get()}));

    // Reassigned away: the changed notice takes the mirror out again.
    mine->AddEvent(std::make_unique<CAssignEvent>(me + 1000, 0xB0000100u));
    Doc().NotifyDefectChanged(mine.get(), 0);
    EXPECT_EQ(Doc().Tasks().FindDefectItem(mine.get()), nullptr);
    // The frame is a local and is gone before TearDown runs, so it is detached while it still
    // exists.
    Doc().SetListFrame(ListWindowKind::kDefects, nullptr);
}

// ---- The filter in use -----------------------------------------------------------------------

struct FilterInUseCase {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores, and must differ from row to row.
    const char* name;
    int16_t secured;
    bool throughDeletion;  // else a changed notice of a filter carrying the deleted mark
};

// GoogleTest finds this function by the argument's type and prints the name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const FilterInUseCase& c, std::ostream* out) { *out << c.name; }

class DocNoticesFilterInUseTest : public DocNoticesTest,
                                  public ::testing::WithParamInterface<FilterInUseCase> {};

TEST_P(DocNoticesFilterInUseTest, DeletingTheFilterInUseStoresNoFilter) {
    const FilterInUseCase c = GetParam();
    Create(c.secured);
    CRecord* inUse = StoredFilter();
    CRecord* other = StoredFilter();
    ASSERT_NE(inUse, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(Doc().SetDefectListFilter(inUse->Id()), dbNoError);
    // Makes sure that the choice reached the file, as otherwise the zero expected at the end could
    // have been there from the start.
    ASSERT_EQ(StoredDefectFilterId(), inUse->Id());
    // Taken after the choice was stored, so a message posted for that does not count.
    const uint32_t nextMessage = NextMessageId();
    auto remove = [&](CRecord* filter) {
        if (c.throughDeletion) {
            Doc().NotifyRecordDeleted(kDflt, filter);
        } else {
            // The mark has to be set before the notice, which reads it to tell a removed filter
            // from one that merely changed.
            filter->SetDeleted(true);
            Doc().NotifyFilterChanged(filter, false);
        }
    };

    // Another filter going, or the filter in use merely changing, keeps the choice.
    remove(other);
    Doc().NotifyFilterChanged(inUse, true);
    // Memory and file are checked separately, here and below, since either could be changed
    // without the other.
    EXPECT_EQ(Doc().GetUserSettings().defectFilterId, inUse->Id());
    EXPECT_EQ(StoredDefectFilterId(), inUse->Id());

    // The defect list is closed: the document forgets the filter itself. In a multi-user
    // project that stores the user's own record, which the other stations are told of once.
    remove(inUse);
    EXPECT_EQ(Doc().GetUserSettings().defectFilterId, 0u);
    EXPECT_EQ(StoredDefectFilterId(), 0u);
    // From a next id of 5, a multi-user project must end at 6 and a single-user one at 5. Two
    // removals and a changed notice have run by then, and only the removal of the filter in use
    // may post.
    EXPECT_EQ(NextMessageId(), nextMessage + (c.secured != 0 ? 1u : 0u));
}

// Both sorts of project are combined with both ways for a filter to go, which makes four tests,
// named by the last argument.
INSTANTIATE_TEST_SUITE_P(
    DocNotices, DocNoticesFilterInUseTest,
    ::testing::Values(FilterInUseCase{"SingleUserDeleted", 0, true},
                      FilterInUseCase{"SingleUserMarked", 0, false},
                      FilterInUseCase{"MultiUserDeleted", 1, true},
                      FilterInUseCase{"MultiUserMarked", 1, false}),
    [](const ::testing::TestParamInfo<FilterInUseCase>& info) { return info.param.name; });

TEST_F(DocNoticesTest, TheOpenDefectListHearsOfTheRemovedFilterBeforeTheSettingsForgetIt) {
    Create(0);
    // Filled in by the window while it is being told. The 0 it starts from cannot pass for a
    // filter's id, so a notice that never came would show.
    uint32_t filterWhenTold = 0;
    struct Watching : FakeRecordListFrame {
        using FakeRecordListFrame::FakeRecordListFrame;
        CDBDoc* doc = nullptr;
        uint32_t* seen = nullptr;
        // Reads the setting during the call, as a real window might when it has to know whether
        // the filter that went was the one in use.
        void OnFilterRemoved(CRecord* filter) override {
            *seen = doc->GetUserSettings().defectFilterId;
            FakeRecordListFrame::OnFilterRemoved(filter);
        }
    } list(ListWindowKind::kDefects);
    // Both pointers are set before the document gets the window, because OnFilterRemoved follows
    // them without a check.
    list.doc = document_.get();
    list.seen = &filterWhenTold;
    Doc().SetListFrame(ListWindowKind::kDefects, &list);
    CRecord* filter = StoredFilter();
    ASSERT_NE(filter, nullptr);
    ASSERT_EQ(Doc().SetDefectListFilter(filter->Id()), dbNoError);

    filter->SetDeleted(true);
    Doc().NotifyFilterChanged(filter, false);

    // During the call the old choice was still there, and after it both memory and file hold 0.
    // Clearing the setting first would have shown the window 0 instead.
    EXPECT_EQ(filterWhenTold, filter->Id());
    EXPECT_EQ(Doc().GetUserSettings().defectFilterId, 0u);
    EXPECT_EQ(StoredDefectFilterId(), 0u);
}

}  // namespace
