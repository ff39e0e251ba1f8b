// The list pages: paging, the remembered row, the headings and cells, the row marks and the
// button masks, on the web test project (45 live defects, 20 rows per page).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/RecordTable.h"
#include "core/containers/Dates.h"
#include "core/store/RecordStore.h"
#include "document/DBDoc.h"
#include "platform/Utf8.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/defects/ReportedByEntry.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "server/ListEncoders.h"
#include "server/ListRequests.h"
#include "server/RecordListCommand.h"
#include "support/WebTestProject.h"

namespace {

using namespace servertest;
using wire::kDefectTableCode;

// Eight table codes that the list requests accept. The button test walks them for a user with a
// single right, so a further table goes unchecked there until its code is added here.
constexpr uint32_t kEveryTable[] = {
    wire::kDefectTableCode, wire::kCustomerTableCode, wire::kUserTableCode,
    wire::kGroupTableCode,  wire::kTestConfigTableCode, wire::kFilterTableCode,
    wire::kReportTableCode, wire::kTaskTableCode,
};

// The request carries its first row as an unsigned 32-bit number, so a negative row goes out by
// its bit pattern: -7 becomes 4294967289. The paging test expects row 1 for it, which holds only
// if the server reads the field as signed.
uint32_t Signed(int32_t row) { return static_cast<uint32_t>(row); }

class RecordListCommandTest : public WebProjectTest {
protected:
    // Asks the record store and not a session, so a test sees the lock itself, whoever holds it.
    // The check is an EXPECT because an ASSERT cannot stand in a function that returns a value.
    bool IsLocked(uint32_t defectId) {
        bool locked = false;
        EXPECT_EQ(Document().GetRecordStore()->IsRecordLocked(kDefectTableCode, defectId, locked),
                  dbNoError);
        return locked;
    }
};

// The expected row count is the smaller of 20 and what is left from the first row on: from 41 that
// is 45 - 41 + 1 = 5. A wanted row past the end is clamped to 45 and shows that one row; 0 and
// negative rows are clamped to 1. The total stays 45 in every case.
TEST_F(RecordListCommandTest, PagesThroughTheDefectsTwentyAtATime) {
    const uint32_t cookie = Login("alice", "alicepw");
    struct Case {
        int32_t wanted;
        uint32_t first;
        int32_t rows;
    };
    const Case cases[] = {
        {1, 1, 20}, {26, 26, 20}, {41, 41, 5}, {45, 45, 1},
        {46, 45, 1}, {1000, 45, 1}, {0, 1, 20}, {-7, 1, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wanted);
        const ListAnswer page = RequestList(kDefectTableCode, cookie, Signed(c.wanted));
        ASSERT_EQ(page.status, 0);
        EXPECT_EQ(page.reply.total, webtest::kLiveDefectCount);
        EXPECT_EQ(page.reply.firstRow, c.first);
        EXPECT_EQ(page.reply.rowCount, c.rows);
        EXPECT_EQ(page.reply.rowsPerPage, 20);
        // The loop below walks the session's list by these rows, so a wrong size ends the test
        // here.
        ASSERT_EQ(page.reply.rows.size(), static_cast<size_t>(c.rows));
        // The rows are the session's list from the first row on.
        CRecordTable* list = SessionOf(cookie).GetList(kDefectTableCode);
        for (size_t i = 0; i < page.reply.rows.size(); ++i) {
            // RecordAt counts from 1, as firstRow does: for the page from 26, rows[0] is compared
            // with record 26 and rows[19] with record 45.
            EXPECT_EQ(page.reply.rows[i].id, list->RecordAt(c.first + i)->Id());
        }
    }

    // Three pages show every live defect once, and never the deleted one.
    std::set<uint32_t> shown;
    // Pages of 20 that start at 1, 21 and 41 meet without a gap: 20 + 20 + 5 = 45.
    for (uint32_t first : {1u, 21u, 41u}) {
        for (uint32_t id : RowIds(RequestList(kDefectTableCode, cookie, first).reply)) {
            // The insert reports false for an id already in the set, so a defect shown on two
            // pages fails here with its id. The size check afterwards catches one that was left
            // out.
            EXPECT_TRUE(shown.insert(id).second) << id;
        }
    }
    EXPECT_EQ(shown.size(), webtest::kLiveDefectCount);
    EXPECT_EQ(shown.count(webtest::kDeletedDefect), 0u);
}

// Asking for kRememberedRow instead of a row number returns to where the session last was in that
// table. The requests build on one another, so their order matters: with nothing remembered the
// answer is 1, later 21, then 45.
TEST_F(RecordListCommandTest, TheRememberedRowIsTheLastOneShownOfThatTable) {
    const uint32_t cookie = Login("alice", "alicepw");
    EXPECT_EQ(RequestList(kDefectTableCode, cookie, wire::kRememberedRow).reply.firstRow, 1u);

    EXPECT_EQ(RequestList(kDefectTableCode, cookie, 21).reply.firstRow, 21u);
    // Asked through the other command, which shows that both use the same remembered row.
    const ListAnswer again = RequestDefects(cookie, wire::kRememberedRow);
    EXPECT_EQ(again.reply.firstRow, 21u);
    EXPECT_EQ(again.reply.rows.size(), 20u);
    // Each table remembers its own row.
    EXPECT_EQ(RequestList(wire::kUserTableCode, cookie, wire::kRememberedRow).reply.firstRow, 1u);

    // What is remembered is the row shown, after clamping.
    EXPECT_EQ(RequestList(kDefectTableCode, cookie, 500).reply.firstRow, 45u);
    // Had the wanted 500 been stored, clamping would give 45 here as well. The GetListStart check
    // below tells the two apart, since it reads the stored value itself.
    EXPECT_EQ(RequestList(kDefectTableCode, cookie, wire::kRememberedRow).reply.firstRow, 45u);
    EXPECT_EQ(SessionOf(cookie).GetListStart(kDefectTableCode), 45u);
}

TEST_F(RecordListCommandTest, RowsPerPageOfZeroOrBelowSendsNoRows) {
    const uint32_t cookie = Login("alice", "alicepw");
    // A braced list needs one element type, so both values are spelled as int16_t; a bare 0 would
    // be an int.
    for (int16_t rowsPerPage : {int16_t{0}, int16_t{-3}}) {
        SCOPED_TRACE(rowsPerPage);
        // Both turns use the same session, so the reply has to follow the current value in the
        // user record and not one kept from the log-in.
        User(webtest::kAliceId).SetRowsPerPage(rowsPerPage);
        const ListAnswer page = RequestList(kDefectTableCode, cookie, 1);
        ASSERT_EQ(page.status, 0);
        EXPECT_EQ(page.reply.rowCount, rowsPerPage);
        // The reply holds the value twice, read back signed as the row count and unsigned as the
        // page size: -3 is -3 in the first and 65533 in the second. No rows follow, while the
        // total and the headings are as usual.
        EXPECT_EQ(page.reply.rowsPerPage, static_cast<uint16_t>(rowsPerPage));
        EXPECT_TRUE(page.reply.rows.empty());
        EXPECT_EQ(page.reply.total, webtest::kLiveDefectCount);
        EXPECT_EQ(page.reply.headings.size(), 5u);
    }
}

TEST_F(RecordListCommandTest, DefectsAndRecordListSendTheSameBytes) {
    const uint32_t cookie = Login("alice", "alicepw");
    // The remembered row comes last, when both commands have just shown row 41, so both have to
    // answer with the page from 41.
    for (uint32_t first : {1u, 41u, wire::kRememberedRow}) {
        const Bytes fromDefects = Send(wire::DefectsRequest{cookie, first});
        const Bytes fromRecordList = Send(wire::RecordListRequest{kDefectTableCode, cookie, first});
        // Byte 0, read next, is the status, and a reply without any bytes has none.
        ASSERT_FALSE(fromDefects.empty());
        EXPECT_EQ(fromDefects[0], 0);
        EXPECT_EQ(fromDefects, fromRecordList) << first;
    }
}

TEST_F(RecordListCommandTest, ANewUserSeesFiveColumnsMarkedBySummary) {
    const uint32_t cookie = Login("alice", "alicepw");
    const ListAnswer page = RequestList(kDefectTableCode, cookie, 1);
    ASSERT_EQ(page.status, 0);
    // With no columns or sort chosen by the test, the apostrophe marks Summary as the sorted
    // column.
    EXPECT_EQ(page.reply.headings,
              (std::vector<std::string>{"No.", "Summary'", "Type", "Priority", "Status"}));
    ASSERT_EQ(page.reply.rows.size(), 20u);
    for (const wire::ListReply::Row& row : page.reply.rows) {
        ASSERT_EQ(row.cells.size(), 5u);
        // Looking up the expected cells by the row's own id keeps the check independent of the
        // order in which the sort puts the rows.
        EXPECT_EQ(row.cells[0], std::to_string(row.id));
        EXPECT_EQ(row.cells[1], Defect(row.id).GetSummary());
    }
}

TEST_F(RecordListCommandTest, AnEmptyListStillSendsItsHeadings) {
    const uint32_t cookie = Login("alice", "alicepw");
    const ListAnswer page = RequestList(wire::kReportTableCode, cookie, 1);
    ASSERT_EQ(page.status, 0);
    // An empty list has no row to start from, so the reply gives 0, where a list with rows would
    // clamp to 1.
    EXPECT_EQ(page.reply.firstRow, 0u);
    EXPECT_EQ(page.reply.total, 0u);
    EXPECT_EQ(page.reply.rowCount, 0);
    // Compared with the session's own columns, so a change of the default report columns does not
    // break the test. The check that follows keeps two empty lists from passing as equal.
    EXPECT_EQ(page.reply.headings.size(),
              SessionOf(cookie).GetColumnList(wire::kReportTableCode).size());
    EXPECT_FALSE(page.reply.headings.empty());
}

TEST_F(RecordListCommandTest, HeadingsCarryTheSortMarksAndUnknownCodesHaveNone) {
    const uint32_t cookie = Login("alice", "alicepw");
    CWebSession& session = SessionOf(cookie);
    // The sort columns set below are positions in this list, counted from 1, and not column codes:
    // 3 is the third entry, code 2, the summary. The unknown code 999 gets an empty heading but
    // keeps its place, so the positions after it do not shift.
    session.SetColumnList(kDefectTableCode, {1, 999, 2});
    session.SetSortColumn(kDefectTableCode, 3);
    session.SetSecondarySortColumn(kDefectTableCode, 3);
    const ListAnswer page = RequestList(kDefectTableCode, cookie, 1);
    ASSERT_EQ(page.status, 0);
    // Summary is the first and the secondary sort column at once, so it carries one apostrophe for
    // the first and two more for the secondary.
    EXPECT_EQ(page.reply.headings, (std::vector<std::string>{"No.", "", "Summary'''"}));
    ASSERT_FALSE(page.reply.rows.empty());
    // The unknown column has a cell in each row too; without it the later cells would slip under
    // the wrong headings.
    for (const wire::ListReply::Row& row : page.reply.rows) ASSERT_EQ(row.cells.size(), 3u);
}

TEST_F(RecordListCommandTest, LongCellsAreCutAtACharacterBoundary) {
    const uint32_t cookie = Login("alice", "alicepw");
    std::string description;
    for (int i = 0; i < 1500; ++i) description += "\xC3\xA9";  // 3000 bytes of two-byte letters
    Defect(1).GetReportedByEntry(1)->SetDescription(description.c_str());
    // Column 200 shows the description. Sorting by position 1, the number, puts defect 1 at the
    // top, and RebuildList applies the new sort before the page is requested.
    SessionOf(cookie).SetColumnList(kDefectTableCode, {1, 200});
    SessionOf(cookie).SetSortColumn(kDefectTableCode, 1);
    SessionOf(cookie).RebuildList(kDefectTableCode);

    const ListAnswer page = RequestList(kDefectTableCode, cookie, 1);
    ASSERT_EQ(page.status, 0);
    ASSERT_FALSE(page.reply.rows.empty());
    ASSERT_EQ(page.reply.rows[0].id, 1u);
    const std::string& cell = page.reply.rows[0].cells[1];
    // 2046 bytes are 1023 whole two-byte letters. A cut at 2047 would leave a lone C3 at the end,
    // and the cell would no longer be valid UTF-8.
    EXPECT_EQ(cell.size(), 2046u);
    EXPECT_TRUE(platform::IsValidUtf8(cell));
    EXPECT_EQ(cell, description.substr(0, 2046));
    // A short description goes whole.
    EXPECT_EQ(page.reply.rows[1].cells[1], "What goes wrong in defect 2.");
}

// 45 descriptions of 2000 bytes make 90,000 bytes, well over the 65,536 tested below, and each one
// is short enough to escape the cut at 2046.
TEST_F(RecordListCommandTest, APageLargerThanOneSendArrivesWhole) {
    const uint32_t cookie = Login("alice", "alicepw");
    for (uint32_t n = 1; n <= webtest::kLiveDefectCount; ++n) {
        // The letter follows the number, 'b' for 1, 'z' for 25 and 'a' for 26, so neighbouring
        // rows differ and a piece that is lost, repeated or moved shows up.
        const std::string description(2000, static_cast<char>('a' + n % 26));
        Defect(n).GetReportedByEntry(1)->SetDescription(description.c_str());
    }
    // Any page size of 45 or more brings the whole list in one reply.
    User(webtest::kAliceId).SetRowsPerPage(100);
    SessionOf(cookie).SetColumnList(kDefectTableCode, {1, 200});
    SessionOf(cookie).SetSortColumn(kDefectTableCode, 1);
    SessionOf(cookie).RebuildList(kDefectTableCode);

    const ListAnswer page = RequestList(kDefectTableCode, cookie, 1);
    ASSERT_EQ(page.status, 0);
    EXPECT_GT(page.bytes.size(), 64u * 1024);
    ASSERT_EQ(page.reply.rows.size(), webtest::kLiveDefectCount);
    for (uint32_t i = 0; i < webtest::kLiveDefectCount; ++i) {
        EXPECT_EQ(page.reply.rows[i].id, i + 1);
        EXPECT_EQ(page.reply.rows[i].cells[1],
                  std::string(2000, static_cast<char>('a' + (i + 1) % 26)));
    }
}

TEST_F(RecordListCommandTest, ALastLogOutOfZeroMarksEveryDatedDefectNew) {
    // The expected flags rest on this value, so a change in the test project stops the test here
    // with a clear cause.
    ASSERT_EQ(User(webtest::kAliceId).GetLastLogout(), 0u);
    User(webtest::kAliceId).SetRowsPerPage(100);
    const uint32_t cookie = Login("alice", "alicepw");
    const ListAnswer page = RequestList(kDefectTableCode, cookie, 1);
    ASSERT_EQ(page.reply.rows.size(), webtest::kLiveDefectCount);
    for (const wire::ListReply::Row& row : page.reply.rows) {
        SCOPED_TRACE(row.id);
        // The other flags follow from the numbers: multiples of 8 are closed, and those with
        // remainder 1 after division by 4 are alice's. So 8 is new, changed and closed, 9 is new,
        // changed and hers, and 10 is just new and changed. No number is both closed and hers.
        uint16_t expected = kDefectRowNew | kDefectRowChanged;
        if (row.id % 8 == 0) expected |= kDefectRowClosed;
        if (row.id % 4 == 1) expected |= kDefectRowYours;
        EXPECT_EQ(row.flags, expected);
    }
}

TEST_F(RecordListCommandTest, RowFlagsCompareWithTheLastLogOut) {
    CDefectRecord& thirty = Defect(30);
    // With the added time of 30 as the log-out, defect 30 sits exactly on the boundary. It is
    // expected not to be new, so an equal time does not count as later.
    const uint32_t logout = thirty.AddedTime();
    struct Case {
        uint32_t defect;
        uint32_t lastLogout;
        uint32_t userId;
        uint16_t flags;
    };
    const Case cases[] = {
        // 31 was made after the log-out and last changed after it; 29 and 30 not.
        {31, logout, webtest::kBobId, kDefectRowNew | kDefectRowChanged},
        {30, logout, webtest::kBobId, kDefectRowYours},
        {29, logout, webtest::kAliceId, kDefectRowYours},
        // Closed by passing verification and by a close event.
        {24, logout, webtest::kDemoId, kDefectRowClosed},
        // Nothing is later than a time that is not set.
        {40, kDateNotSet, webtest::kDemoId, kDefectRowClosed},
        {41, kDateNotSet, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.defect);
        // The function takes the time and the user id directly, so no log-in is needed. Defect 41
        // has remainder 1 and is alice's, so user id 0 gets no mark for it.
        EXPECT_EQ(DefectRowFlags(Defect(c.defect), c.lastLogout, c.userId), c.flags);
    }

    // A defect whose times are not set is neither new nor changed, even for a log-out of 0.
    CDefectRecord& undated = Defect(33);
    undated.SetAddedTime(kDateNotSet);
    undated.SetLastChangeTime(kDateNotSet);
    EXPECT_EQ(DefectRowFlags(undated, 0, webtest::kDemoId), 0);
    // A change time of 1 is already later than a log-out of 0. The new mark stays off, because it
    // depends on the added time, which is still not set.
    undated.SetLastChangeTime(1);
    EXPECT_EQ(DefectRowFlags(undated, 0, webtest::kDemoId), kDefectRowChanged);
}

TEST_F(RecordListCommandTest, EachButtonBitBelongsToItsTables) {
    const uint32_t alice = Login("alice", "alicepw");
    // The bits of 0x2F are common to the eight tables. Customers add 0x80 to make 0xAF, users add
    // 0x40 to make 0x6F, and reports add 0x10 to make 0x3F.
    struct Case {
        uint32_t table;
        uint16_t mask;
    };
    // alice, in no group, holds every right.
    const Case cases[] = {
        {wire::kDefectTableCode, 0x2F},  {wire::kCustomerTableCode, 0xAF},
        {wire::kUserTableCode, 0x6F},    {wire::kGroupTableCode, 0x2F},
        {wire::kTestConfigTableCode, 0x2F}, {wire::kFilterTableCode, 0x2F},
        {wire::kReportTableCode, 0x3F},  {wire::kTaskTableCode, 0x2F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        const ListAnswer page = RequestList(c.table, alice, 1);
        ASSERT_EQ(page.status, 0);
        EXPECT_EQ(page.reply.listButtons, c.mask);
    }
    const ListAnswer defects = RequestList(kDefectTableCode, alice, 1);
    // With every right, all eight event bits and four defect tool bits are on; bob gets 0 for both
    // masks below.
    EXPECT_EQ(defects.reply.eventButtons, 0xFF);
    EXPECT_EQ(defects.reply.defectTools, 0x0F);

    // bob holds right 23 alone: view reports; the to-do list's duplicate button is always there.
    const CWebSession& bob = SessionOf(Login("bob", "bobpw"));
    for (uint32_t table : kEveryTable) {
        SCOPED_TRACE(table);
        const uint16_t expected = table == wire::kReportTableCode ? kListButtonView
                                  : table == wire::kTaskTableCode ? kListButtonDuplicate
                                                                  : 0;
        EXPECT_EQ(ListButtonMask(table, bob), expected);
    }
    EXPECT_EQ(EventButtonMask(bob), 0);
    EXPECT_EQ(DefectToolMask(bob), 0);
    // Alice holds every right, so the empty mask comes from the unknown table code and not from a
    // missing right.
    EXPECT_EQ(ListButtonMask(wire::WireFourCharCode("misc"), SessionOf(alice)), 0);
}

TEST_F(RecordListCommandTest, ListsHoldOnlyWhatTheUserMaySee) {
    const uint32_t carol = Login("carol", "carolpw");
    const ListAnswer page = RequestDefects(carol, 1);
    ASSERT_EQ(page.status, 0);
    EXPECT_EQ(page.reply.total, webtest::kCarolVisibleCount);
    const std::vector<uint32_t> ids = RowIds(page.reply);
    // Compared as a set, because the order of the rows is not what is tested here.
    EXPECT_EQ(std::set<uint32_t>(ids.begin(), ids.end()), (std::set<uint32_t>{5, 15, 25, 35}));

    // bob may open the report list and no other.
    const uint32_t bob = Login("bob", "bobpw");
    // Status 5 refuses a list the user has no right to open, and both list commands give it.
    EXPECT_EQ(RequestList(wire::kUserTableCode, bob, 1).status, 5);
    EXPECT_EQ(RequestDefects(bob, 1).status, 5);
    EXPECT_EQ(RequestList(kDefectTableCode, bob, 1).status, 5);
    EXPECT_EQ(RequestList(wire::kReportTableCode, bob, 1).status, 0);
}

// The expected statuses fix the order of the checks: an unknown table (10) is reported before a
// deleted user (3) and before a missing right (5).
TEST_F(RecordListCommandTest, FailuresAnswerTheirStatusInOrder) {
    const uint32_t alice = Login("alice", "alicepw");
    const uint32_t bob = Login("bob", "bobpw");
    const uint32_t misc = wire::WireFourCharCode("misc");

    EXPECT_EQ(RequestList(misc, alice, 1).status, 10);
    EXPECT_EQ(RequestList(misc, bob, 1).status, 10);  // the table before the rights
    // Shifted by 0x10000, the cookie belongs to no session, which both commands answer with 16.
    EXPECT_EQ(RequestList(kDefectTableCode, alice + 0x10000, 1).status, 16);
    EXPECT_EQ(RequestDefects(alice + 0x10000, 1).status, 16);

    // The user's record deleted behind the session's back.
    User(webtest::kAliceId).SetDeleted(true);
    EXPECT_EQ(RequestList(kDefectTableCode, alice, 1).status, 3);
    EXPECT_EQ(RequestDefects(alice, 1).status, 3);
    EXPECT_EQ(RequestList(misc, alice, 1).status, 10);
    // The same cookie works again right after this, so the failed requests did not end the
    // session.
    User(webtest::kAliceId).SetDeleted(false);
    EXPECT_EQ(RequestDefects(alice, 1).status, 0);

    // A request cut short gets no reply at all.
    wire::ByteSink cut;
    // The command, the table and the cookie are written, but the first row that completes a record
    // list request is left out.
    cut.WriteU8(static_cast<uint8_t>(wire::WireCommandCode::RecordList));
    cut.WriteU32(kDefectTableCode);
    cut.WriteU32(alice);
    EXPECT_TRUE(Exchange(cut.Bytes()).empty());

    // With no project open, a known table and a live cookie still answer 1.
    services.shell.openProject = nullptr;
    EXPECT_EQ(RequestList(kDefectTableCode, alice, 1).status, 1);
    EXPECT_EQ(RequestDefects(alice, 1).status, 1);
    services.shell.openProject = &Document();
}

TEST_F(RecordListCommandTest, OpeningAListReleasesTheRecordBeingEdited) {
    const uint32_t cookie = Login("alice", "alicepw");
    CWebSession& session = SessionOf(cookie);
    CDefectRecord& defect = Defect(7);
    // Copied before the edit, because the record's summary is changed in place below.
    const std::string stored = defect.GetSummary();
    // Opening the record through the session also takes the lock in the store, as the two asserts
    // confirm.
    session.SetOpenRecord(kDefectTableCode, &defect);
    ASSERT_TRUE(session.HoldsLock());
    ASSERT_TRUE(IsLocked(7));
    defect.SetSummary("An edit never saved");

    // The request is for the users, not the defects: listing another table closes the open record
    // too. Its lock goes and the unsaved edit is undone, so the earlier summary is back.
    ASSERT_EQ(RequestList(wire::kUserTableCode, cookie, 1).status, 0);
    EXPECT_EQ(session.GetOpenRecord(kDefectTableCode), nullptr);
    EXPECT_FALSE(session.HoldsLock());
    EXPECT_FALSE(IsLocked(7));
    EXPECT_EQ(Defect(7).GetSummary(), stored);
}

TEST_F(RecordListCommandTest, TheLockAListRequestFreesIsFreeForTheOtherSession) {
    CWebSession& alice = SessionOf(Login("alice", "alicepw"));
    const uint32_t carolCookie = Login("carol", "carolpw");
    CWebSession& carol = SessionOf(carolCookie);
    ASSERT_EQ(RequestDefects(carolCookie, 1).status, 0);

    alice.SetOpenRecord(kDefectTableCode, &Defect(5));
    ASSERT_TRUE(alice.HoldsLock());
    // Opening a defect that another session has locked does not take the lock; GetInUseBy then
    // names the holder.
    carol.SetOpenRecord(kDefectTableCode, &Defect(5));
    std::string holder;
    EXPECT_TRUE(carol.GetInUseBy(holder));
    EXPECT_EQ(holder, "alice");
    EXPECT_FALSE(carol.HoldsLock());

    // carol's list request leaves the defect; alice's frees it; then carol gets the lock.
    ASSERT_EQ(RequestDefects(carolCookie, 1).status, 0);
    // Carol's request left a defect she had no lock on, so alice's lock has to survive it.
    EXPECT_TRUE(IsLocked(5));
    ASSERT_EQ(RequestList(wire::kUserTableCode, Login("alice", "alicepw"), 1).status, 0);
    EXPECT_FALSE(IsLocked(5));
    // Carol's first attempt left her without the lock, so she opens the defect again to get it.
    carol.SetOpenRecord(kDefectTableCode, &Defect(5));
    EXPECT_TRUE(carol.HoldsLock());
    EXPECT_FALSE(carol.GetInUseBy(holder));
}

TEST_F(RecordListCommandTest, ARecordADesktopWindowEditsIsInUseForASession) {
    CWebSession& alice = SessionOf(Login("alice", "alicepw"));
    const int window = 0;  // an edit mark names its window only as an identity
    Defect(5).SetOpenForEditing(&window);
    alice.SetOpenRecord(kDefectTableCode, &Defect(5));
    std::string holder;
    EXPECT_TRUE(alice.GetInUseBy(holder));
    EXPECT_FALSE(alice.HoldsLock());
    // The edit mark sits on the record and not in the record store: the session is refused
    // although the store has no lock on 5.
    EXPECT_FALSE(IsLocked(5));

    Defect(5).SetOpenForEditing(nullptr);
    // Lets go of the record first, so that the next call opens it afresh now that the mark is
    // gone.
    alice.SetOpenRecord(0, nullptr);
    alice.SetOpenRecord(kDefectTableCode, &Defect(5));
    EXPECT_TRUE(alice.HoldsLock());
    EXPECT_FALSE(alice.GetInUseBy(holder));
}

TEST_F(RecordListCommandTest, AListRequestIsActivity) {
    const uint32_t cookie = Login("alice", "alicepw");
    const CWebSession& session = SessionOf(cookie);
    const uint64_t before = session.GetLastActivityTicks();
    // Unless the clock is moved, the two readings could be equal and the strict comparison would
    // fail.
    clock.AdvanceMilliseconds(10'000);
    ASSERT_EQ(RequestList(wire::kUserTableCode, cookie, 1).status, 0);
    // Read between the two requests, so the last check shows that the defects command counts as
    // activity by itself.
    const uint64_t afterList = session.GetLastActivityTicks();
    EXPECT_GT(afterList, before);
    clock.AdvanceMilliseconds(10'000);
    ASSERT_EQ(RequestDefects(cookie, 1).status, 0);
    EXPECT_GT(session.GetLastActivityTicks(), afterList);
}

}  // namespace
