// Inter-user messages: what this station posts, and what it does with each message another
// station left. The other station is a second document of this process on the same file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "StationFixture.h"
#include "records/project/TaskTable.h"

namespace {

using namespace station_fixture;
using fakes::FakeRecordListFrame;
using fakes::FakeWebSession;
using NoticeKind = FakeWebSession::NoticeKind;

// The two other kinds, 1002 and 1003, are used under the names kRecordChangedMessage and
// kRecordDeletedMessage.
constexpr uint32_t kAssigned = 1000;
constexpr uint32_t kText = 1001;
constexpr uint32_t kAdded = 1004;

class DocMessagesTest : public StationFixture {
protected:
    // Returns the texts in the order shown, counted from the start of the test, so a later check
    // also sees the earlier alerts.
    std::vector<std::string> AlertTexts() {
        std::vector<std::string> texts;
        for (const platform::Prompt& prompt : prompts_.Shown()) texts.push_back(prompt.text);
        return texts;
    }
    size_t Count(const std::vector<std::string>& lines, const std::string& line) {
        return size_t(std::count(lines.begin(), lines.end(), line));
    }
    // The count runs from the moment the frame was opened unless a test clears the calls. An
    // unchanged count after a second message therefore means that the message did not reach the
    // list.
    size_t CallsOf(const FakeRecordListFrame* frame, const std::string& name) {
        return Count(frame->CallNames(), name);
    }
};

// ---- Posting ---------------------------------------------------------------------------------------

TEST_F(DocMessagesTest, AMessageOfMoreThanEightBytesIsRefusedNotDropped) {
    MakeProject(1);
    // The next message id serves as the counter of posts: it moves by one for each stored message,
    // and stays put when a post is refused or skipped.
    const uint32_t before = NextMessageId();
    const uint8_t data[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Eight bytes is the limit. Nine give dbBadArgument and store nothing, where cutting the text
    // would have lost its end without a word to the caller.
    EXPECT_EQ(Doc().PostChangeMessage(kText, data, 9), dbBadArgument);
    EXPECT_EQ(NextMessageId(), before);
    EXPECT_EQ(Doc().PostChangeMessage(kText, data, 8), dbNoError);
    EXPECT_EQ(NextMessageId(), before + 1);
}

TEST_F(DocMessagesTest, ARecordChangeIsPostedFromTheUserWithCodeAndIdBigEndian) {
    MakeProject(1);
    CDBDoc& bob = OtherStation("bob");
    const uint32_t before = NextMessageId();

    // The four bytes of the id all differ, so a swapped byte order would show. No filter has this
    // id: posting packs the code and id without needing the record.
    EXPECT_EQ(Doc().PostRecordChange(kRecordDeletedMessage, kDflt, 0x01020304), dbNoError);
    // Adds are found by the next-id check; nobody posts them.
    EXPECT_EQ(Doc().PostRecordChange(kAdded, kDflt, 7), dbBadArgument);
    EXPECT_EQ(NextMessageId(), before + 1);

    UserMessage message;
    // Reads through bob's record store, not his document, so that the raw bytes can be compared
    // before any handling.
    ASSERT_EQ(bob.GetRecordStore()->GetNextUserMessage(message), dbNoError);
    EXPECT_EQ(message.kind, kRecordDeletedMessage);
    EXPECT_EQ(message.sender, Doc().GetCurrentUserId());
    // Four bytes of table code and four of id fill the eight bytes a message may hold.
    EXPECT_EQ(message.data,
              (std::vector<uint8_t>{'d', 'f', 'l', 't', 0x01, 0x02, 0x03, 0x04}));
}

TEST_F(DocMessagesTest, NothingIsPostedWithoutAUserOrInASingleUserProject) {
    MakeProject(0);
    // With nobody to tell, posting reports success, so code that stores a record can post without
    // asking first what sort of project it is in.
    EXPECT_EQ(Doc().PostChangeMessage(kText, "hi", 2), dbNoError);
    EXPECT_EQ(Doc().PostRecordChange(kRecordChangedMessage, kDfct, 1), dbNoError);
    // The first document is let go before path_ is pointed at a second project, this time a
    // multi-user one.
    document_.reset();

    path_ = dir_.File("Multi.knr");
    MakeProject(1);
    const uint32_t before = NextMessageId();
    // Logging out leaves no user to send from. The project is multi-user here, so this alone has
    // to stop both posts.
    Doc().GetAccessControl()->LogOut();
    EXPECT_EQ(Doc().PostChangeMessage(kText, "hi", 2), dbNoError);
    EXPECT_EQ(Doc().PostRecordChange(kRecordChangedMessage, kDfct, 1), dbNoError);
    EXPECT_EQ(NextMessageId(), before);
}

// A change is posted once, by the code that stored it; a session told of it posts nothing.
TEST_F(DocMessagesTest, ASessionToldOfAChangePostsNothing) {
    MakeProject(1);
    CDefectRecord* defect = AddDefect(Doc(), "Crash", 0);
    ASSERT_NE(defect, nullptr);
    PostingSession* first = AddSession<PostingSession>(bobId_, Doc());
    PostingSession* second = AddSession<PostingSession>(carlId_, Doc());
    const uint32_t before = NextMessageId();

    // Telling the sessions and posting to the other stations are separate steps. If each told
    // session posted, the counter would go up by two here.
    Doc().NotifyDefectChanged(defect, 0);
    EXPECT_EQ(first->notices.size(), 1u);
    EXPECT_EQ(second->notices.size(), 1u);
    EXPECT_EQ(NextMessageId(), before);

    // The single post made by the code that stored the change moves the counter by one.
    EXPECT_EQ(Doc().PostRecordChange(kRecordChangedMessage, kDfct, defect->Id()), dbNoError);
    EXPECT_EQ(NextMessageId(), before + 1);
}

// ---- Receiving: the codes ------------------------------------------------------------------------

TEST_F(DocMessagesTest, OnlyTheFiveCodesAreKnown) {
    MakeProject(1);
    // Empty data still gives true: the result says that the kind is known, not that the message
    // led to anything.
    for (uint32_t kind : {1000u, 1001u, 1002u, 1003u, 1004u}) {
        EXPECT_TRUE(Doc().HandleUserMessage(Message(kind, {}))) << kind;
    }
    // The data is well formed, so a refusal can come from the kind alone. 999 and 1005 sit just
    // outside the known range.
    for (uint32_t kind : {0u, 999u, 1005u, 1022u}) {
        EXPECT_FALSE(Doc().HandleUserMessage(Message(kind, RecordData(kDfct, 1)))) << kind;
    }
}

TEST_F(DocMessagesTest, AMessageTextEndsAtItsFirstZeroByteOrAfterEightBytes) {
    struct Case {
        std::vector<uint8_t> data;
        const char* shown;
    };
    // The first text fills the message and has no zero byte, so reading must stop at eight. In the
    // second the zero at the third place cuts it to "AB", and the bytes behind it are ignored.
    const Case cases[] = {
        {{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}, "ABCDEFGH"},
        {{'A', 'B', 0, 'C', 'D', 'E', 'F', 'G'}, "AB"},
        {{'H', 'i'}, "Hi"},
        {{}, ""},
    };
    MakeProject(1);
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        EXPECT_TRUE(Doc().HandleUserMessage(Message(kText, c.data)));
        expected.push_back(c.shown);
    }
    // Comparing the whole list also checks that the empty text still brings up its alert: four
    // messages, four alerts.
    EXPECT_EQ(AlertTexts(), expected);
}

TEST_F(DocMessagesTest, AnAssignmentMarksTheDefectAndAlertsInEveryCase) {
    MakeProject(1);
    // The defect is assigned to bob, not to this station's user, so the mark checked below has to
    // come from the message.
    CDefectRecord* defect = AddDefect(Doc(), "Crash", bobId_);
    ASSERT_NE(defect, nullptr);
    FakeRecordListFrame* list = OpenFrame(ListWindowKind::kDefects);
    FakeWebSession* session = AddSession(bobId_);
    // An assignment carries just the four-byte defect id, with no table code before it as the
    // record messages have.
    std::vector<uint8_t> id(4);
    PutBigEndian32(id.data(), defect->Id());

    EXPECT_TRUE(Doc().HandleUserMessage(Message(kAssigned, id)));
    EXPECT_EQ(defect->GetWorkflow().assignedToMe, 1);
    EXPECT_EQ(CallsOf(list, "UpdateRecord"), 1u);
    EXPECT_EQ(session->notices.size(), 1u);
    // In the foreground the sound is played and the shell stays quiet; in the background, below,
    // it is the other way round.
    EXPECT_EQ(sound_.played, std::vector<int>{201});
    EXPECT_EQ(services_.shell.newAssignmentAlerts, 0);

    // In the background the shell alerts instead; a defect this station lacks still alerts.
    services_.shell.inBackground = true;
    PutBigEndian32(id.data(), 999);
    EXPECT_TRUE(Doc().HandleUserMessage(Message(kAssigned, id)));
    EXPECT_EQ(services_.shell.newAssignmentAlerts, 1);
    EXPECT_EQ(sound_.played, std::vector<int>{201});
    // No defect has id 999, so the list gets no second update although the alert was given.
    EXPECT_EQ(CallsOf(list, "UpdateRecord"), 1u);
}

// 1002: the record is read again, marked, told to everything that shows it, and posted by
// nobody; a defect now assigned to this user alerts.
TEST_F(DocMessagesTest, AChangedRecordIsReadAgainMarkedToldAndNotPostedAgain) {
    MakeProject(1);
    CDefectRecord* defect = AddDefect(Doc(), "Crash", 0);
    CFilterRecord* filter = AddFilter(Doc(), "Open");
    ASSERT_TRUE(defect != nullptr && filter != nullptr);
    FakeRecordListFrame* defects = OpenFrame(ListWindowKind::kDefects);
    FakeRecordListFrame* filters = OpenFrame(ListWindowKind::kFilters);
    PostingSession* first = AddSession<PostingSession>(bobId_, Doc());
    PostingSession* second = AddSession<PostingSession>(carlId_, Doc());

    // Opened after both records were stored, so the second station has its own copies of them to
    // edit.
    CDBDoc& bob = OtherStation("bob");
    auto* theirs = static_cast<CDefectRecord*>(bob.Defects().FindById(defect->Id()));
    ASSERT_NE(theirs, nullptr);
    theirs->SetSummary("Crash on start");
    // The assignment reaches this station inside a changed record and not as a 1000 message, and
    // still has to mark the defect and alert.
    theirs->AddEvent(std::make_unique<CAssignEvent>(Doc().GetCurrentUserId(), 0xB0000000u));
    // UpdateRecord writes the record without posting, so this station's copy stays old until the
    // test hands over the message itself.
    ASSERT_EQ(bob.Defects().UpdateRecord(theirs), dbNoError);
    auto* theirFilter = static_cast<CFilterRecord*>(bob.Filters().FindById(filter->Id()));
    ASSERT_NE(theirFilter, nullptr);
    theirFilter->SetName("Closed");
    ASSERT_EQ(bob.Filters().UpdateRecord(theirFilter), dbNoError);
    // Taken after the other station's writes, so that a difference at the end could come only from
    // handling the messages.
    const uint32_t before = NextMessageId();

    EXPECT_TRUE(Doc().HandleUserMessage(Message(kRecordChangedMessage,
                                                RecordData(kDfct, defect->Id()))));
    EXPECT_EQ(defect->GetSummary(), "Crash on start");
    EXPECT_TRUE(defect->IsChanged());
    EXPECT_EQ(defect->GetWorkflow().assignedToMe, 1);
    EXPECT_EQ(CallsOf(defects, "UpdateRecord"), 1u);
    // The defect is now this user's, so the to-do list has gained an item for it.
    EXPECT_NE(Doc().Tasks().FindDefectItem(defect), nullptr);
    EXPECT_EQ(sound_.played, std::vector<int>{201});

    EXPECT_TRUE(Doc().HandleUserMessage(Message(kRecordChangedMessage,
                                                RecordData(kDflt, filter->Id()))));
    std::string name;
    filter->GetName(name);
    EXPECT_EQ(name, "Closed");
    ASSERT_EQ(CallsOf(filters, "Refresh"), 1u);
    // The flag asks for a new sort, needed because the new name can move the row.
    EXPECT_TRUE(filters->calls.back().flag) << "re-sorted";

    // A record this station lacks changes nothing.
    EXPECT_TRUE(Doc().HandleUserMessage(Message(kRecordChangedMessage, RecordData(kDflt, 999))));

    for (PostingSession* session : {first, second}) {
        // Two notices for three messages: the one about the missing filter 999 told nobody.
        ASSERT_EQ(session->notices.size(), 2u);
        EXPECT_EQ(session->notices[0].kind, NoticeKind::kChanged);
        EXPECT_EQ(session->notices[0].tableCode, kDfct);
        EXPECT_EQ(session->notices[1].tableCode, kDflt);
    }
    EXPECT_EQ(NextMessageId(), before) << "a received change is never posted again";
    EXPECT_EQ(sound_.played, std::vector<int>{201});
}

// 1003: the sessions and the list windows drop the record and its windows close while it is
// still in its table; then it leaves the table and the to-do list, and stays alive, marked
// deleted, until the project closes.
TEST_F(DocMessagesTest, ADeletedRecordLeavesEverythingThatShowsItBeforeItsTable) {
    MakeProject(1);
    CFilterRecord* filter = AddFilter(Doc(), "Open");
    CDefectRecord* defect = AddDefect(Doc(), "Mine", Doc().GetCurrentUserId());
    ASSERT_TRUE(filter != nullptr && defect != nullptr);
    // Gives the deletion below a to-do item to take away with the defect.
    Doc().Tasks().AddDefectItem(defect);
    ASSERT_NE(Doc().Tasks().FindDefectItem(defect), nullptr);
    FakeRecordListFrame* filters = OpenFrame(ListWindowKind::kFilters);
    auto* session = AddSession<OrderWatchingSession>(bobId_, Doc(), services_.shell);
    // Setting up has written to the journal too; clearing it leaves just the lines of the deletion
    // to compare.
    services_.journal.clear();

    EXPECT_TRUE(Doc().HandleUserMessage(Message(kRecordDeletedMessage,
                                                RecordData(kDflt, filter->Id()))));
    EXPECT_EQ(services_.journal,
              (fakes::Journal{"session " + std::to_string(bobId_) + ": OnRecordDeleted",
                              "close record windows showing", "list 147: Refresh"}));
    // The session notes these two answers while it is being told, which proves the order from the
    // inside: the record can still be looked up and its windows are open.
    EXPECT_EQ(session->stillInTable, std::vector<bool>{true});
    EXPECT_EQ(session->windowsStillOpen, std::vector<bool>{true});
    EXPECT_EQ(services_.shell.closedShowing, std::vector<const CRecord*>{filter});
    EXPECT_EQ(Doc().Filters().FindById(filter->Id()), nullptr);
    // The record moves to a list of removed ones instead of being freed, so pointers to it that
    // are still held elsewhere stay valid. The test relies on this when it reads the ids of
    // deleted records.
    const auto& removed = Doc().Filters().RemovedRecords();
    EXPECT_NE(std::find(removed.begin(), removed.end(), filter), removed.end());
    EXPECT_TRUE(filter->IsDeleted()) << "alive, marked deleted";
    EXPECT_EQ(CallsOf(filters, "Refresh"), 1u);

    EXPECT_TRUE(Doc().HandleUserMessage(Message(kRecordDeletedMessage,
                                                RecordData(kDfct, defect->Id()))));
    // The defect, then its to-do mirror: each told while still in its table.
    EXPECT_EQ(session->stillInTable, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(Doc().Defects().FindById(defect->Id()), nullptr);
    EXPECT_EQ(Doc().Tasks().FindDefectItem(defect), nullptr);
    EXPECT_TRUE(defect->IsDeleted());

    // A second word of the same deletion finds nothing.
    services_.journal.clear();
    EXPECT_TRUE(Doc().HandleUserMessage(Message(kRecordDeletedMessage,
                                                RecordData(kDfct, defect->Id()))));
    EXPECT_TRUE(services_.journal.empty());
}

TEST_F(DocMessagesTest, ADeletedCustomerReachesTheSessionsAsACustomerAndBothPeopleListsRefresh) {
    MakeProject(1);
    auto* customer = new CUserRecord(document_.get());
    customer->SetFirstName("Cora");
    customer->SetCustomer(true);
    ASSERT_EQ(Doc().Users().AddRecord(customer), dbNoError);
    FakeRecordListFrame* users = OpenFrame(ListWindowKind::kUsers);
    FakeRecordListFrame* customers = OpenFrame(ListWindowKind::kCustomers);
    FakeWebSession* session = AddSession(bobId_);

    // The message names the 'user' table, where customers are stored, while the session is told
    // the customer code. The document has to look at the record before it goes to choose between
    // them.
    EXPECT_TRUE(Doc().HandleUserMessage(Message(kRecordDeletedMessage,
                                                RecordData(kUser, customer->Id()))));
    ASSERT_EQ(session->notices.size(), 1u);
    EXPECT_EQ(session->notices[0].tableCode, kCust);
    // Both lists are refreshed whichever kind of person was deleted.
    EXPECT_EQ(CallsOf(users, "Refresh"), 1u);
    EXPECT_EQ(CallsOf(customers, "Refresh"), 1u);
    EXPECT_EQ(Doc().Users().FindById(customer->Id()), nullptr);
}

// 1004: nothing for a record this station holds (no second record, no second row), nothing for
// a record of another table it lacks; a defect it lacks is loaded and shown.
// A filter this station holds is shown as new in its list; one it lacks waits for the file
// check, which finds it by the table's next record id.
TEST_F(DocMessagesTest, AnAddedRecordIsLoadedOnlyWhenItIsADefectThisStationLacks) {
    MakeProject(1);
    CDefectRecord* held = AddDefect(Doc(), "Held", 0);
    CFilterRecord* heldFilter = AddFilter(Doc(), "Held");
    ASSERT_TRUE(held != nullptr && heldFilter != nullptr);
    FakeRecordListFrame* defects = OpenFrame(ListWindowKind::kDefects);
    FakeRecordListFrame* filters = OpenFrame(ListWindowKind::kFilters);
    FakeWebSession* session = AddSession(bobId_);
    // This station was opened before the other one adds its records, so it does not hold them.
    CDBDoc& bob = OtherStation("bob");
    CDefectRecord* theirs = AddDefect(bob, "Theirs", Doc().GetCurrentUserId());
    CFilterRecord* theirFilter = AddFilter(bob, "Theirs");
    ASSERT_TRUE(theirs != nullptr && theirFilter != nullptr);
    const uint32_t defectCount = Doc().Defects().Count();
    const uint32_t filterCount = Doc().Filters().Count();

    // A defect held, a filter held and a filter lacked: none of the three may change a table's
    // count.
    for (const auto& [code, id] : {std::pair{kDfct, held->Id()}, std::pair{kDflt, heldFilter->Id()},
                                   std::pair{kDflt, theirFilter->Id()}}) {
        EXPECT_TRUE(Doc().HandleUserMessage(Message(kAdded, RecordData(code, id))));
    }
    EXPECT_EQ(Doc().Defects().Count(), defectCount);
    EXPECT_EQ(Doc().Filters().Count(), filterCount);
    EXPECT_TRUE(defects->rows.empty());
    // The held filter gets a row and is marked new. The lacked one gets no row, and the held
    // defect does not get one either.
    EXPECT_EQ(filters->rows, std::vector<CRecord*>{heldFilter});
    EXPECT_TRUE(heldFilter->IsNew());
    EXPECT_TRUE(session->notices.empty());

    // The first message loads the defect and the second finds it held. A repeat thus leaves one
    // more record, one row, one notice and one sound.
    for (int twice = 0; twice < 2; ++twice) {
        EXPECT_TRUE(Doc().HandleUserMessage(Message(kAdded, RecordData(kDfct, theirs->Id()))));
    }
    EXPECT_EQ(Doc().Defects().Count(), defectCount + 1);
    CRecord* loaded = Doc().Defects().FindById(theirs->Id());
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->IsNew());
    EXPECT_TRUE(loaded->IsChanged());
    EXPECT_EQ(static_cast<CDefectRecord*>(loaded)->GetWorkflow().assignedToMe, 1);
    EXPECT_NE(Doc().Tasks().FindDefectItem(static_cast<CDefectRecord*>(loaded)), nullptr);
    EXPECT_EQ(defects->rows, std::vector<CRecord*>{loaded});
    ASSERT_EQ(session->notices.size(), 1u);
    EXPECT_EQ(session->notices[0].kind, NoticeKind::kAdded);
    EXPECT_EQ(session->notices[0].tableCode, kDfct);
    EXPECT_EQ(sound_.played, std::vector<int>{201}) << "a new assignment, as the check alerts";
}

// ---- The file check ------------------------------------------------------------------------------

// A directory that cannot be read when the file has changed is looked at again at the next
// check, though the file's change counter has not moved since.
TEST_F(DocMessagesTest, ACheckThatCouldNotReadTheDirectoryLooksAgainNextTime) {
    MakeProject(1);
    CDBDoc& bob = OtherStation("bob");
    CFilterRecord* added = AddFilter(bob, "Later");
    ASSERT_NE(added, nullptr);

    // The directory is found through this station's own header, read after the other station's
    // add, so the test can damage its first four bytes.
    const uint32_t offset = Doc().GetRecordStore()->Header().directoryOffset;
    ASSERT_NE(offset, 0u);
    auto overwrite = [&](const char* bytes) {
        // Opening for both reading and writing keeps the rest of the file. The stream closes when
        // the lambda returns, so the bytes are written before the check reads them.
        std::fstream file(path_, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(offset);
        file.write(bytes, 4);
    };
    overwrite("XXXX");
    // The failed read must not count the file's new state as seen, or the check below would find
    // the counter unchanged and skip the directory.
    Doc().CheckForUpdates();
    EXPECT_EQ(Doc().Filters().FindById(added->Id()), nullptr);

    overwrite("tabl");
    Doc().CheckForUpdates();
    EXPECT_NE(Doc().Filters().FindById(added->Id()), nullptr);
}

// A damaged message is passed over and the messages after it are still read in the same check.
TEST_F(DocMessagesTest, TheCheckReadsOnPastADamagedMessage) {
    MakeProject(1);
    CDBDoc& bob = OtherStation("bob");
    const uint8_t damaged[10] = {};
    uint32_t id = 0;
    // Goes in through the store's own AddRecord, since PostChangeMessage would refuse ten bytes.
    ASSERT_EQ(bob.GetRecordStore()->AddRecord(kMsgs, damaged, sizeof damaged, &id), dbNoError);
    ASSERT_EQ(bob.PostChangeMessage(kText, "After", 5), dbNoError);

    Doc().CheckForUpdates();
    // One alert in all: the damaged message shows nothing, and the good one behind it is not held
    // up.
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{"After"});
}

}  // namespace
