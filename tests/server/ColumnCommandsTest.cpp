// The column headings page and the sort links: what LoadEditColHead offers, what
// SaveColumnHeadings and SortOnColumn store (in memory and in the file at once), the messages
// they post, and their refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/services/IDBDoc.h"
#include "core/store/RecordStore.h"
#include "core/store/Stations.h"
#include "document/DBDoc.h"
#include "records/defects/SerializableArray.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "server/ColumnCommands.h"
#include "server/ListEncoders.h"
#include "server/ListRequests.h"
#include "server/RecordListCommand.h"
#include "support/HoldLockProcess.h"
#include "support/WebTestProject.h"

namespace {

using namespace servertest;
using wire::kDefectTableCode;

// Record code of the station messages. MessagesSince reads the store by position under it, so the
// messages a test finds are the stored ones and not a copy kept in memory.
constexpr uint32_t kMessages = wire::WireFourCharCode("msgs");

// The ids of a user's column list as the record keeps them, empty places included.
std::vector<uint32_t> StoredColumns(const CUserRecord& user, uint32_t table) {
    std::vector<uint32_t> ids;
    const CSerializableArray* columns = user.GetColumnList(table);
    // A user without a list for the table gives an empty vector. That can never equal a Padded
    // list, which has ten entries, so a lost list fails the comparison instead of crashing the
    // test.
    if (columns == nullptr) return ids;
    // Positions in the list start at 1. The id is set to 0 again on each pass, so an empty place
    // is reported as 0 and never repeats the id before it.
    for (uint32_t i = 1; i <= columns->Count(); ++i) {
        uint32_t id = 0;
        columns->GetAt(i, &id);
        ids.push_back(id);
    }
    return ids;
}

// Brings an expected list to the form the record keeps, ten places with 0 for the empty ones: {2,
// 1, 15} becomes {2, 1, 15, 0, 0, 0, 0, 0, 0, 0}. It is meant for lists of ten ids or fewer,
// because resize would cut a longer one.
std::vector<uint32_t> Padded(std::vector<uint32_t> ids) {
    ids.resize(10, 0);
    return ids;
}

// The tests look at one setting from several sides: the columns page through RequestColumns, the
// list itself through Headings and FirstRowId, and the user record through StoredColumns. For the
// messages, a test takes MessageCount before it acts and hands that number to MessagesSince
// afterwards.
class ColumnCommandsTest : public WebProjectTest {
protected:
    // The messages posted since there were `since`, in order.
    std::vector<MessageRecord> MessagesSince(uint32_t since) {
        std::vector<MessageRecord> messages;
        const uint32_t count = MessageCount();
        for (uint32_t position = since + 1; position <= count; ++position) {
            std::vector<uint8_t> body;
            EXPECT_EQ(Document().GetRecordStore()->ReadRecordAt(kMessages, position, body, nullptr),
                      dbNoError);
            // Decode gets a pointer and no length, so a body of another size is left out rather
            // than read past its end. The caller then sees fewer messages than it expects.
            if (body.size() == MessageRecord::kSize) {
                messages.push_back(MessageRecord::Decode(body.data()));
            }
        }
        return messages;
    }
    // The session's list of the table: the first row's id.
    uint32_t FirstRowId(uint32_t cookie, uint32_t table) {
        const ListAnswer page = RequestList(table, cookie, 1);
        EXPECT_EQ(page.status, 0);
        // An empty page answers 0. The step table of the sort test uses 0 for "not looked at", so
        // a row expected there must have an id above 0.
        return page.reply.rows.empty() ? 0 : page.reply.rows[0].id;
    }
    // The list shows the sort in its headings: one mark after the primary sort column, two after
    // the secondary, three after a column that is both. The status is not checked here, so a test
    // that cares about it asks RequestList itself.
    std::vector<std::string> Headings(uint32_t cookie, uint32_t table) {
        return RequestList(table, cookie, 1).reply.headings;
    }
};

TEST_F(ColumnCommandsTest, LoadEditColHeadOffersEveryHeadingOfTheTable) {
    const uint32_t cookie = Login("alice", "alicepw");
    const ColumnsAnswer defects = RequestColumns(cookie, kDefectTableCode);
    ASSERT_EQ(defects.status, 0);
    EXPECT_EQ(defects.reply.listPermissions, ListPermissionMask(SessionOf(cookie)));
    // The size must hold before single choices are read, so this is an ASSERT: the last index used
    // below is 57.
    ASSERT_EQ(defects.reply.choices.size(), 58u);
    using Choice = wire::LoadEditColHeadReply::Choice;
    EXPECT_EQ(defects.reply.choices[0], (Choice{"No.", 1}));
    // A choice's place in the table is not its code: index 35 carries code 38. The same heading
    // and code stand again at index 38, and the page offers both.
    EXPECT_EQ(defects.reply.choices[35], (Choice{"Estimated Version", 38}));
    EXPECT_EQ(defects.reply.choices[38], (Choice{"Estimated Version", 38}));
    EXPECT_EQ(defects.reply.choices[57], (Choice{"Last Comments", 209}));
    EXPECT_EQ(defects.reply.columns, (std::vector<uint16_t>{1, 2, 4, 5, 6}));
    // The sort columns travel as positions among the shown columns, counted from 1, and not as
    // codes. Here position 2 of {1, 2, 4, 5, 6} is the column with code 2.
    EXPECT_EQ(defects.reply.primarySort, 2);
    EXPECT_EQ(defects.reply.secondarySort, -1);
    // No secondary sort travels as FF FF, right before the first heading.
    EXPECT_EQ(defects.bytes[9], 0xFF);
    EXPECT_EQ(defects.bytes[10], 0xFF);

    struct Case {
        uint32_t table;
        size_t choices;
    };
    const Case cases[] = {
        {wire::kUserTableCode, 8},   {wire::kCustomerTableCode, 9}, {wire::kGroupTableCode, 3},
        {wire::kTestConfigTableCode, 18}, {wire::kTaskTableCode, 7}, {wire::kFilterTableCode, 4},
        {wire::kReportTableCode, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        const ColumnsAnswer answer = RequestColumns(cookie, c.table);
        ASSERT_EQ(answer.status, 0);
        ASSERT_EQ(answer.reply.choices.size(), c.choices);
        // The other tables are compared entry by entry with the server's own column table, so a
        // choice in the wrong order fails as well as a missing one.
        const auto table = ListColumnTable(c.table);
        for (size_t i = 0; i < c.choices; ++i) {
            EXPECT_EQ(answer.reply.choices[i].heading, table[i].heading);
            EXPECT_EQ(answer.reply.choices[i].code, table[i].code);
        }
        EXPECT_EQ(answer.reply.columns, SessionOf(cookie).GetColumnList(c.table));
    }
}

TEST_F(ColumnCommandsTest, ASortColumnThatIsNotShownHasNoPosition) {
    const uint32_t cookie = Login("alice", "alicepw");
    // The sort column is set on the record itself because a request cannot express this case:
    // SaveColumns names sort columns by their position among the columns it sends. The primary
    // sort then reads as 0, while a missing secondary sort reads as -1.
    User(webtest::kAliceId).SetSortColumn(kDefectTableCode, 15);  // "Assigned To", not shown
    const ColumnsAnswer answer = RequestColumns(cookie, kDefectTableCode);
    ASSERT_EQ(answer.status, 0);
    EXPECT_EQ(answer.reply.primarySort, 0);
    EXPECT_EQ(answer.reply.secondarySort, -1);
}

TEST_F(ColumnCommandsTest, SortOnColumnMakesThePrimarySortOrReversesIt) {
    const uint32_t cookie = Login("alice", "alicepw");
    CWebSession& session = SessionOf(cookie);
    // The starting point for the steps: position 2 (code 2) is the primary sort and position 3
    // (code 4) the secondary.
    ASSERT_EQ(SaveColumns(cookie, kDefectTableCode, 2, 3, {1, 2, 4, 5, 6}), 0);

    struct Step {
        int16_t position;
        int16_t primary;
        int16_t secondary;
        int16_t direction;
        uint32_t firstRow;  // 0: not looked at
    };
    // Each step starts from the state the one before it left, so the rows cannot be reordered on
    // their own. Direction 1 is ascending and 2 descending. The third step leaves the direction at
    // 2 on purpose: only then does the fourth show that choosing another column resets it to 1.
    const Step steps[] = {
        {2, 2, 3, 2, 0},    // the primary column again: descending
        {2, 2, 3, 1, 0},    // and back
        {2, 2, 3, 2, 0},
        {1, 1, 3, 1, 1},    // another column: primary and ascending, whatever the direction was
        {1, 1, 3, 2, 45},   // the list is built again in the new order
        {3, 3, 3, 1, 0},    // the secondary column becomes primary too; the secondary stays
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.position);
        ASSERT_EQ(SortOn(cookie, kDefectTableCode, step.position), 0);
        const ColumnsAnswer answer = RequestColumns(cookie, kDefectTableCode);
        EXPECT_EQ(answer.reply.primarySort, step.primary);
        EXPECT_EQ(answer.reply.secondarySort, step.secondary);
        EXPECT_EQ(session.GetSortDirection(kDefectTableCode), step.direction);
        if (step.firstRow != 0) {
            EXPECT_EQ(FirstRowId(cookie, kDefectTableCode), step.firstRow);
        }
    }
    // After the last step position 3 is both primary and secondary, so "Type" carries the one mark
    // and the two marks together.
    EXPECT_EQ(Headings(cookie, kDefectTableCode),
              (std::vector<std::string>{"No.", "Summary", "Type'''", "Priority", "Status"}));
}

TEST_F(ColumnCommandsTest, AColumnShownTwiceSortsAsOne) {
    const uint32_t cookie = Login("alice", "alicepw");
    CWebSession& session = SessionOf(cookie);
    // Code 38 stands at positions 2 and 3. The sort is kept by code, so sorting on position 3 is
    // read back as 2, the first place where the code is shown. Both positions therefore mean the
    // same column, and sorting on either one again reverses the direction: 1, then 2, then 1.
    ASSERT_EQ(SaveColumns(cookie, kDefectTableCode, 1, -1, {1, 38, 38}), 0);
    ASSERT_EQ(SortOn(cookie, kDefectTableCode, 3), 0);
    EXPECT_EQ(session.GetSortColumn(kDefectTableCode), 2);
    EXPECT_EQ(session.GetSortDirection(kDefectTableCode), 1);
    ASSERT_EQ(SortOn(cookie, kDefectTableCode, 3), 0);
    EXPECT_EQ(session.GetSortDirection(kDefectTableCode), 2);
    ASSERT_EQ(SortOn(cookie, kDefectTableCode, 2), 0);
    EXPECT_EQ(session.GetSortDirection(kDefectTableCode), 1);
}

TEST_F(ColumnCommandsTest, SortOnColumnRefusesAPositionOutsideTheShownColumns) {
    const uint32_t cookie = Login("alice", "alicepw");
    const ColumnsAnswer before = RequestColumns(cookie, kDefectTableCode);
    // Five columns are shown, so 1 to 5 are valid. 6 is the first position past them, and 10 is
    // refused too although the record has ten places: the shown columns count, not the places.
    for (int16_t position : {int16_t{0}, int16_t{-1}, int16_t{6}, int16_t{10}}) {
        EXPECT_EQ(SortOn(cookie, kDefectTableCode, position), 10) << position;
    }
    // Comparing the raw reply bytes covers the columns, the sort positions and the choices in one
    // check.
    EXPECT_EQ(RequestColumns(cookie, kDefectTableCode).bytes, before.bytes);
    EXPECT_EQ(SessionOf(cookie).GetSortDirection(kDefectTableCode), 1);
}

TEST_F(ColumnCommandsTest, SaveColumnHeadingsStoresTheColumnsAndTheSortColumns) {
    const uint32_t cookie = Login("alice", "alicepw");
    // The order is the user's and not the table's. Position 2 of {2, 1, 15} is code 1, "No.", and
    // position 3 is code 15, "Assigned To", which is where the marks in the headings below come
    // from.
    ASSERT_EQ(SaveColumns(cookie, kDefectTableCode, 2, 3, {2, 1, 15}), 0);
    const ColumnsAnswer answer = RequestColumns(cookie, kDefectTableCode);
    EXPECT_EQ(answer.reply.columns, (std::vector<uint16_t>{2, 1, 15}));
    EXPECT_EQ(answer.reply.primarySort, 2);
    EXPECT_EQ(answer.reply.secondarySort, 3);
    EXPECT_EQ(StoredColumns(User(webtest::kAliceId), kDefectTableCode), Padded({2, 1, 15}));
    EXPECT_EQ(Headings(cookie, kDefectTableCode),
              (std::vector<std::string>{"Summary", "No.'", "Assigned To''"}));
    // The list is sorted by "No." now.
    EXPECT_EQ(FirstRowId(cookie, kDefectTableCode), 1u);
}

TEST_F(ColumnCommandsTest, SaveColumnHeadingsWithNoColumnsLeavesRowsWithIdsAlone) {
    const uint32_t cookie = Login("alice", "alicepw");
    // An empty column list is a valid request. The primary position 1 then names no column, which
    // is why the page reads it back as 0.
    ASSERT_EQ(SaveColumns(cookie, kDefectTableCode, 1, -1, {}), 0);
    const ListAnswer page = RequestList(kDefectTableCode, cookie, 1);
    ASSERT_EQ(page.status, 0);
    EXPECT_TRUE(page.reply.headings.empty());
    ASSERT_EQ(page.reply.rows.size(), 20u);
    for (const wire::ListReply::Row& row : page.reply.rows) {
        EXPECT_NE(row.id, 0u);
        EXPECT_TRUE(row.cells.empty());
    }
    const ColumnsAnswer answer = RequestColumns(cookie, kDefectTableCode);
    EXPECT_TRUE(answer.reply.columns.empty());
    EXPECT_EQ(answer.reply.primarySort, 0);
}

TEST_F(ColumnCommandsTest, SortPositionsBeyondTheColumnsNameNoColumn) {
    const uint32_t cookie = Login("alice", "alicepw");
    // Unlike SortOnColumn, saving accepts positions past the end: 5 and 7 over two columns answer
    // 0 but store no sort column, so they read back as 0 and -1 and no heading is marked.
    ASSERT_EQ(SaveColumns(cookie, kDefectTableCode, 5, 7, {1, 2}), 0);
    const ColumnsAnswer answer = RequestColumns(cookie, kDefectTableCode);
    EXPECT_EQ(answer.reply.columns, (std::vector<uint16_t>{1, 2}));
    EXPECT_EQ(answer.reply.primarySort, 0);
    EXPECT_EQ(answer.reply.secondarySort, -1);
    EXPECT_EQ(Headings(cookie, kDefectTableCode), (std::vector<std::string>{"No.", "Summary"}));
}

TEST_F(ColumnCommandsTest, SaveColumnHeadingsRefusesWhatThePageCannotHold) {
    const uint32_t cookie = Login("alice", "alicepw");
    const ColumnsAnswer before = RequestColumns(cookie, kDefectTableCode);
    const std::vector<uint32_t> stored = StoredColumns(User(webtest::kAliceId), kDefectTableCode);
    const uint32_t messages = MessageCount();
    struct Case {
        uint32_t table;
        std::vector<uint16_t> columns;
    };
    // The rows break different rules: too many columns for the ten places, a code the table does
    // not have, a 0 in the middle (the value an empty place holds), a code of another table, and a
    // table that has no list.
    const Case cases[] = {
        {kDefectTableCode, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},  // eleven columns
        {kDefectTableCode, {1, 999}},
        {kDefectTableCode, {1, 0, 2}},
        {wire::kUserTableCode, {1, 200}},                        // a defect column
        {wire::WireFourCharCode("misc"), {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.columns.size());
        EXPECT_EQ(SaveColumns(cookie, c.table, 1, -1, c.columns), 10);
    }
    // A refusal must leave no trace, so the page, the record and the message count are compared
    // with what they were before the requests.
    EXPECT_EQ(RequestColumns(cookie, kDefectTableCode).bytes, before.bytes);
    EXPECT_EQ(StoredColumns(User(webtest::kAliceId), kDefectTableCode), stored);
    EXPECT_EQ(MessageCount(), messages);
    // Ten columns, and a code the table lists twice, are fine.
    EXPECT_EQ(SaveColumns(cookie, kDefectTableCode, 1, -1, {1, 2, 3, 4, 5, 6, 7, 8, 38, 38}), 0);
}

TEST_F(ColumnCommandsTest, MarksFollowTheColumnsWhenTheyMove) {
    const uint32_t cookie = Login("alice", "alicepw");
    // Positions 2 and 3 of {1, 2, 4} are codes 2 and 4. The next request moves the columns to {4,
    // 1, 2} and sends 3 and 1, which are codes 2 and 4 again, so the marks stay with their
    // columns.
    ASSERT_EQ(SaveColumns(cookie, kDefectTableCode, 2, 3, {1, 2, 4}), 0);
    EXPECT_EQ(Headings(cookie, kDefectTableCode),
              (std::vector<std::string>{"No.", "Summary'", "Type''"}));
    // The page sends the positions of the same columns after moving them.
    ASSERT_EQ(SaveColumns(cookie, kDefectTableCode, 3, 1, {4, 1, 2}), 0);
    EXPECT_EQ(Headings(cookie, kDefectTableCode),
              (std::vector<std::string>{"Type''", "No.", "Summary'"}));
    // The record keeps the sort columns by their codes.
    EXPECT_EQ(User(webtest::kAliceId).GetSortColumn(kDefectTableCode), 2);
    EXPECT_EQ(User(webtest::kAliceId).GetSecondarySortColumn(kDefectTableCode), 4);
    // The same positions over other columns name those columns.
    ASSERT_EQ(SaveColumns(cookie, kDefectTableCode, 3, 1, {5, 1, 6}), 0);
    EXPECT_EQ(Headings(cookie, kDefectTableCode),
              (std::vector<std::string>{"Priority''", "No.", "Status'"}));
    EXPECT_EQ(User(webtest::kAliceId).GetSortColumn(kDefectTableCode), 6);
    EXPECT_EQ(User(webtest::kAliceId).GetSecondarySortColumn(kDefectTableCode), 5);
}

TEST_F(ColumnCommandsTest, BothChangesAreInTheFileAtOnceAndPostedOnce) {
    const uint32_t cookie = Login("alice", "alicepw");
    uint32_t messages = MessageCount();
    ASSERT_EQ(SaveColumns(cookie, kDefectTableCode, 1, 2, {2, 4, 1}), 0);
    // Moves `messages` on after its checks, so the next call counts only what was posted in
    // between. An ASSERT that fails in here leaves the lambda and not the test.
    const auto expectOneMessage = [&] {
        const std::vector<MessageRecord> posted = MessagesSince(messages);
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].kind, kRecordChangedMessage);
        EXPECT_EQ(posted[0].length, 8u);
        // The eight bytes of data are the table's code and then the record's id, both big-endian.
        // It is the user record that changed, although the request was about the defect list.
        EXPECT_EQ(GetBigEndian32(posted[0].data.data()), wire::kUserTableCode);
        EXPECT_EQ(GetBigEndian32(posted[0].data.data() + 4), webtest::kAliceId);
        messages = MessageCount();
    };
    expectOneMessage();
    ASSERT_EQ(SortOn(cookie, kDefectTableCode, 1), 0);  // the primary already: descending
    expectOneMessage();

    // A second document opened on the same file has none of the first one's memory, so it shows
    // these settings only if the requests had already written them.
    CDBDoc second(clock);
    ASSERT_EQ(second.AttachFile(Path()), dbNoError);
    auto* stored = dynamic_cast<CUserRecord*>(second.Users().FindById(webtest::kAliceId));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(StoredColumns(*stored, kDefectTableCode), Padded({2, 4, 1}));
    EXPECT_EQ(stored->GetSortColumn(kDefectTableCode), 2);
    EXPECT_EQ(stored->GetSecondarySortColumn(kDefectTableCode), 4);
    EXPECT_EQ(stored->GetSortDirection(kDefectTableCode), 2);
    second.Close();

    // LoadEditColHead changes nothing and posts nothing.
    ASSERT_EQ(RequestColumns(cookie, kDefectTableCode).status, 0);
    EXPECT_EQ(MessageCount(), messages);
}

TEST_F(ColumnCommandsTest, ABusyFileAnswersDatabaseErrorAndKeepsTheOldSettings) {
    const uint32_t cookie = Login("alice", "alicepw");
    const ColumnsAnswer before = RequestColumns(cookie, kDefectTableCode);
    const std::vector<uint32_t> stored = StoredColumns(User(webtest::kAliceId), kDefectTableCode);
    const uint32_t messages = MessageCount();
    {
        // The lock is held for this block only. The request after the block needs the file free
        // again.
        HoldLockProcess holder;
        ASSERT_TRUE(holder.Start(Path()));
        EXPECT_EQ(SaveColumns(cookie, kDefectTableCode, 1, 2, {6, 5}), 11);
        EXPECT_EQ(SortOn(cookie, kDefectTableCode, 1), 11);
    }
    // The settings in memory are checked as well as the messages: a failed write must not leave
    // the session showing columns that the file does not have.
    EXPECT_EQ(RequestColumns(cookie, kDefectTableCode).bytes, before.bytes);
    EXPECT_EQ(StoredColumns(User(webtest::kAliceId), kDefectTableCode), stored);
    EXPECT_EQ(SessionOf(cookie).GetSortDirection(kDefectTableCode), 1);
    EXPECT_EQ(MessageCount(), messages);
    // With the file free again the same request is stored.
    EXPECT_EQ(SaveColumns(cookie, kDefectTableCode, 1, 2, {6, 5}), 0);
}

TEST_F(ColumnCommandsTest, FailuresAnswerTheirStatusInOrder) {
    const uint32_t alice = Login("alice", "alicepw");
    const uint32_t bob = Login("bob", "bobpw");
    const uint32_t misc = wire::WireFourCharCode("misc");

    // Another table than the eight, before the user and the rights.
    EXPECT_EQ(RequestColumns(alice, misc).status, 10);
    // bob has no right to the defect list, yet the answer here is 10 and not 5, so the table is
    // checked before the rights.
    EXPECT_EQ(SortOn(bob, misc, 1), 10);
    EXPECT_EQ(SaveColumns(bob, misc, 1, -1, {1}), 10);

    // bob's rights open no defect list.
    EXPECT_EQ(RequestColumns(bob, kDefectTableCode).status, 5);
    EXPECT_EQ(SaveColumns(bob, kDefectTableCode, 1, -1, {1, 2}), 5);
    EXPECT_EQ(SortOn(bob, kDefectTableCode, 1), 5);
    EXPECT_EQ(RequestColumns(bob, wire::kReportTableCode).status, 0);

    // A cookie that no login handed out, and 0. Both answer 16 for each of the three commands.
    for (uint32_t cookie : {alice + 0x10000, 0u}) {
        EXPECT_EQ(RequestColumns(cookie, kDefectTableCode).status, 16);
        EXPECT_EQ(SaveColumns(cookie, kDefectTableCode, 1, -1, {1}), 16);
        EXPECT_EQ(SortOn(cookie, kDefectTableCode, 1), 16);
    }

    User(webtest::kAliceId).SetDeleted(true);
    EXPECT_EQ(RequestColumns(alice, kDefectTableCode).status, 3);
    EXPECT_EQ(SaveColumns(alice, kDefectTableCode, 1, -1, {1}), 3);
    EXPECT_EQ(SortOn(alice, kDefectTableCode, 1), 3);
    User(webtest::kAliceId).SetDeleted(false);

    // A request cut short gets no reply.
    wire::ByteSink cut;
    cut.WriteU8(static_cast<uint8_t>(wire::WireCommandCode::SaveColumnHeadings));
    cut.WriteU32(alice);
    cut.WriteU32(kDefectTableCode);
    cut.WriteU16(1);
    cut.WriteU16(0xFFFF);
    // The count announces three columns but one code follows, so the request ends four bytes
    // short.
    cut.WriteU16(3);
    cut.WriteU16(1);
    EXPECT_TRUE(Exchange(cut.Bytes()).empty());

    // The checks up to the line that puts the project back are EXPECTs, so that line is reached
    // even when one of them fails.
    services.shell.openProject = nullptr;
    EXPECT_EQ(RequestColumns(alice, kDefectTableCode).status, 1);
    EXPECT_EQ(SaveColumns(alice, kDefectTableCode, 1, -1, {1}), 1);
    EXPECT_EQ(SortOn(alice, kDefectTableCode, 1), 1);
    services.shell.openProject = &Document();
}

TEST_F(ColumnCommandsTest, TheColumnCommandsAreNoActivity) {
    const uint32_t cookie = Login("alice", "alicepw");
    const CWebSession& session = SessionOf(cookie);
    const uint64_t before = session.GetLastActivityTicks();
    // The clock has to move first. With it standing still, a command that renewed the activity
    // time would store the same ticks and the test could not tell.
    clock.AdvanceMilliseconds(10'000);
    ASSERT_EQ(RequestColumns(cookie, kDefectTableCode).status, 0);
    ASSERT_EQ(SaveColumns(cookie, kDefectTableCode, 1, -1, {1, 2}), 0);
    ASSERT_EQ(SortOn(cookie, kDefectTableCode, 2), 0);
    EXPECT_EQ(session.GetLastActivityTicks(), before);
}

}  // namespace
