/*
 * Drives the users, customers, user groups and filters lists through their commands and checks
 * what they offer, change and store. A command is asked for its state or run through OnCmdMsg, and
 * the results are read from the rows, the prompts, the opened record windows, the stored records
 * and the reads of Alice's station. Rights are changed on a group and take effect at the next
 * log-in, so those tests log in again before they look at a list. Failed writes are simulated by a
 * hook that each such test removes again.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

#include "core/containers/FileStream.h"
#include "document/prefs/Preferences.h"
#include "platform/KeyStore.h"
#include "records/project/AccessControl.h"
#include "ui/framework/lists/RecordListView.h"
#include "ui/tables/TableListsFixture.h"

namespace {

using TableListWindowsTest = TableListsFixture;

// The bytes stored under name, or an empty string when the key or the value is missing, so a
// caller checks the size before it indexes.
std::string StoredPlacement(const char* name) {
    platform::KeyStore store = platform::KeyStore::ForProcess();
    platform::KeyStore::Key key;
    if (store.OpenKey("Software\\Velmora Software\\Korrin Web", false, key) != 0) return {};
    uint32_t size = 0;
    // The first query passes no buffer and just learns the size; the string is then made that long
    // and the second query fills it.
    if (store.QueryValue(key, name, nullptr, nullptr, &size) != 0) return {};
    std::string bytes(size, '\0');
    store.QueryValue(key, name, nullptr, bytes.data(), &size);
    return bytes;
}

// A later test's user list must not open where this one left it.
void ForgetPlacement(const char* name) {
    platform::KeyStore store = platform::KeyStore::ForProcess();
    platform::KeyStore::Key key;
    ASSERT_EQ(store.OpenKey("Software\\Velmora Software\\Korrin Web", true, key), 0);
    // The value is overwritten with a single byte, too short to hold a layout, whose column count
    // alone stands at byte 25.
    const uint8_t none = 0;
    ASSERT_EQ(store.SetValue(key, name, platform::ValueType::Binary, &none, 1), 0);
}

// Passing a CCmdUI makes the frame report the command's state without running it.
bool Enabled(CRecordListFrame* frame, uint32_t id) {
    platform::CCmdUI update(id);
    frame->OnCmdMsg(id, &update);
    return update.IsEnabled();
}

std::vector<int16_t> ColumnIds(CRecordListFrame* frame) {
    // Field ids in display order. Columns count from 1, so the loop runs up to and including the
    // count.
    std::vector<int16_t> ids;
    for (int n = 1; n <= frame->ListView()->GetColumnCount(); ++n) {
        ids.push_back(frame->ListView()->GetColumnId(n));
    }
    return ids;
}

TEST_F(TableListWindowsTest, EachListShowsItsRecordsUnderItsDefaultColumns) {
    struct Case {
        ListWindowKind kind;
        const char* title;
        std::vector<int16_t> columns;
    };
    // The titles count the items and the selected rows, and one item is written in the singular.
    const Case cases[] = {
        {ListWindowKind::kUsers, "Users - (3 items, 0 selected)", {1, 2, 11}},
        {ListWindowKind::kCustomers, "Customers - (1 item, 0 selected)", {1, 5, 9, 10}},
        {ListWindowKind::kUserGroups, "User Groups - (2 items, 0 selected)", {1, 2, 3}},
        {ListWindowKind::kFilters, "Filters - (1 item, 0 selected)", {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        document->ShowListWindow(c.kind);
        auto* frame = dynamic_cast<CRecordListFrame*>(document->GetListFrame(c.kind));
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(Title(frame), c.title);
        EXPECT_EQ(ColumnIds(frame), c.columns);
        // The default sorting is by position, column 1 and then column 2, whichever fields stand
        // there: for customers column 2 is field 5.
        EXPECT_EQ(frame->ListView()->PrimarySortColumn(), 1);
        EXPECT_EQ(frame->ListView()->SecondarySortColumn(), 2);
    }
    // One table, split by the flag.
    EXPECT_EQ(Names(Customers()->GetRecords()).size(), 1u);
    // Users and customers share a table, so a list that forgot to look at the flag would show the
    // customer among the users.
    for (CRecord* record : Users()->GetRecords()) {
        EXPECT_FALSE(static_cast<CUserRecord*>(record)->IsCustomer());
    }
}

TEST_F(TableListWindowsTest, MenuTextsAndTransferFollowTheListTheSelectionAndTheRight) {
    CUserListFrame* users = Users();
    CCustomerListFrame* customers = Customers();
    struct Case {
        CTableListFrame* frame;
        uint32_t id;
        const char* text;
        uint32_t addCommand;  // the document's New command the list's Add runs
    };
    // Each row gives the text the command must take in that list, including the tab that sets off
    // the shortcut. Several rows share a frame, which the loop has to allow for.
    const Case cases[] = {
        {users, CRecordListFrame::kViewCommand, "View Users", 32797},
        {users, CRecordListFrame::kDuplicateCommand, "Duplicate Users", 32797},
        {users, CPeopleListFrame::kTransferCommand, "Transfer to Customer List\tCtrl+M", 32797},
        {customers, CRecordListFrame::kEditCommand, "Edit Customers", 32952},
        {customers, CRecordListFrame::kDeleteCommand, "Delete Customers", 32952},
        {customers, CPeopleListFrame::kTransferCommand, "Transfer to User List\tCtrl+M", 32952},
        {Groups(), CRecordListFrame::kDuplicateCommand, "Duplicate User Groups", 32798},
        {Filters(), CRecordListFrame::kDuplicateCommand, "Duplicate Filters", 32800},
        {Filters(), CRecordListFrame::kDeleteCommand, "Delete Filter", 32800},
    };
    // Add is offered (demo holds every right) exactly where the document carries the command.
    const auto carried = [](uint32_t id) {
        // Searches the document's own command list, so the expected state of Add follows that list
        // instead of being written down a second time here.
        for (const CDBDoc::Command& command : CDBDoc::Commands()) {
            if (command.id == id) return true;
        }
        return false;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The same frame comes up in several cases and the one before left row 1 selected, so the
        // idle check needs the selection cleared.
        c.frame->ClearSelection();
        platform::CCmdUI idle(c.id);
        ASSERT_TRUE(c.frame->OnCmdMsg(c.id, &idle));
        EXPECT_FALSE(idle.IsEnabled());
        c.frame->ListView()->SetRowSelected(1, true);
        // A new CCmdUI for the second query, so that no state of the idle one is carried over.
        platform::CCmdUI update(c.id);
        c.frame->OnCmdMsg(c.id, &update);
        EXPECT_TRUE(update.IsEnabled());
        // A command that set no text compares as an empty string and fails with a readable
        // message.
        EXPECT_EQ(update.Text().value_or(""), c.text);
        EXPECT_EQ(c.frame->Pane()->Button(CTableButtonPane::kAddButton)->isEnabled(),
                  carried(c.addCommand));
    }
    // Send Mail needs a way to send mail besides a selection.
    platform::CCmdUI mail(CPeopleListFrame::kSendMailCommand);
    users->OnCmdMsg(CPeopleListFrame::kSendMailCommand, &mail);
    EXPECT_EQ(mail.IsEnabled(), CPeopleListFrame::MailEnabled());
}

TEST_F(TableListWindowsTest, SendMailNeedsASelectionAndEitherWayOfSendingMail) {
    CPreferences preferences;
    // Constructing the local object has to make it the one gPreferences points to; otherwise the
    // settings changed below would not be those the frames read.
    ASSERT_EQ(gPreferences, &preferences);
    struct Case {
        bool selected;
        int32_t mapi;
        int32_t smtp;
        bool offered;
    };
    // Mail is offered when something is selected and at least one of the two ways is on: true, 0,
    // 1 offers it, while false, 1, 1 does not.
    const Case cases[] = {
        {true, 0, 0, false}, {true, 1, 0, true},   {true, 0, 1, true},
        {true, 1, 1, true},  {false, 1, 1, false}, {false, 0, 0, false},
    };
    // The casts give both frames their common base type, which the braced list needs in order to
    // have one element type.
    for (CPeopleListFrame* frame : {static_cast<CPeopleListFrame*>(Users()),
                                    static_cast<CPeopleListFrame*>(Customers())}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << frame->ShowsCustomers() << " selected "
                                            << c.selected << " MAPI " << c.mapi << " SMTP "
                                            << c.smtp);
            // The settings are read, changed in two fields and written back, so the remaining mail
            // settings keep their values.
            MailSettings mail = preferences.GetMailSettings();
            mail.EnableMAPI = c.mapi;
            mail.EnableSMTP = c.smtp;
            preferences.SetMailSettings(mail);
            frame->ClearSelection();
            if (c.selected) frame->ListView()->SetRowSelected(1, true);
            platform::CCmdUI update(CPeopleListFrame::kSendMailCommand);
            ASSERT_TRUE(frame->OnCmdMsg(CPeopleListFrame::kSendMailCommand, &update));
            EXPECT_EQ(update.IsEnabled(), c.offered);
        }
    }
}

TEST_F(TableListWindowsTest, TransferIsOfferedInEachListOnlyWithItsOwnRight) {
    // Selects row 1 first, so that a refusal can be put down to the right and not to an empty
    // selection.
    const auto offered = [](CPeopleListFrame* frame) {
        frame->ListView()->SetRowSelected(1, true);
        platform::CCmdUI update(CPeopleListFrame::kTransferCommand);
        frame->OnCmdMsg(CPeopleListFrame::kTransferCommand, &update);
        return update.IsEnabled();
    };
    struct Case {
        const char* login;  // who logs in after the group changed
        const char* group;
        int32_t taken;      // the right the group takes away
        bool inUsers;
        bool inCustomers;
    };
    // Each case takes one direction away from the group of the person who logs in. Without
    // kRightMakeUserACustomer bob is refused in the user list and still offered the transfer in
    // the customer list; demo's case is the reverse.
    for (const Case c : {Case{"bob", "Developers", kRightMakeUserACustomer, false, true},
                         Case{"demo", "Administration", kRightMakeCustomerAUser, true, false}}) {
        SCOPED_TRACE(c.login);
        CSerializableArray& disabled = Group(c.group)->GetDisabledRights();
        // Indexes count from 1, so Count() is the last entry. It is dropped before the new right
        // is appended.
        if (disabled.Count() > 0) disabled.RemoveAt(disabled.Count(), 1);
        disabled.InsertAt(1, CDynamicArray::kEndIndex, &c.taken);
        // The log-in comes after the change to the group, as rights are read at log-in, and the
        // frames are fetched after that.
        ASSERT_EQ(document->LogIn(std::string_view(c.login), std::string_view(c.login)), 0);
        EXPECT_EQ(offered(Users()), c.inUsers);
        EXPECT_EQ(offered(Customers()), c.inCustomers);
    }
}

TEST_F(TableListWindowsTest, TheFoundFieldTakesTheColumnUnderTheMenuKeepingItsWidth) {
    CUserListFrame* users = Users();
    CRecordListView* view = users->ListView();
    // Kept before the change, as the width must stay that of the column replaced and not come from
    // the new field.
    const int width = view->GetColumn(2)->width;
    // 32850 - 32843 is 7, the field's place in the menu and not its id: the column then shows
    // field 10.
    ASSERT_TRUE(view->SetColumn(2, 32850 - 32843));
    EXPECT_EQ(view->GetColumn(2)->fieldId, 10);
    EXPECT_EQ(view->GetColumn(2)->format, 130);
    EXPECT_EQ(std::string(view->GetColumn(2)->caption), "Found");
    EXPECT_EQ(view->GetColumn(2)->width, width);
    // No column under the menu: nothing changes.
    EXPECT_TRUE(view->SetColumn(9, 1));
    // The list has three columns, so there is no column 9. SetColumn still answers true, and the
    // ids are as the first call left them, with 10 in the place of 2.
    EXPECT_EQ(ColumnIds(users), (std::vector<int16_t>{1, 10, 11}));
}

TEST_F(TableListWindowsTest, DuplicatingUsersLeavesOutWhatAliceHoldsAndCopiesWithoutLogin) {
    CUserListFrame* users = Users();
    CUserRecord* bob = Person("bob");
    CUserRecord* alicePerson = Person("alice");
    // With bob held by another station, one of the two selected users must be left out while the
    // other is still copied.
    AliceLocks(kUser, bob);
    Select(users, {bob, alicePerson});
    prompts.Expect(platform::PromptAnswer::Ok);
    users->OnCmdMsg(CRecordListFrame::kDuplicateCommand, nullptr);

    EXPECT_EQ(Texts(), (std::vector<std::string>{
                           "One or more users will not be duplicated because they are in use by "
                           "another user."}));
    // Three users and the one copy make four.
    ASSERT_EQ(users->GetRecords().size(), 4u);
    CUserRecord* copy = nullptr;
    // The copy has the name of its original, so it is told apart by being a different object.
    for (CRecord* record : users->GetRecords()) {
        if (record != alicePerson && Name(record) == Name(alicePerson)) {
            copy = static_cast<CUserRecord*>(record);
        }
    }
    ASSERT_NE(copy, nullptr);
    std::string text;
    copy->GetLoginName(text);
    EXPECT_EQ(text, "");
    copy->GetEmailAddress(text);
    EXPECT_EQ(text, "alice@demo.example");
    EXPECT_EQ(copy->GetGroupId(), alicePerson->GetGroupId());
    CUserGroupRecord* developers = Group("Developers");
    // The new member must be in the group in memory and in the file, since the copy keeps the
    // group id of its original.
    EXPECT_EQ(Members(*developers, 1), copy->Id());
    EXPECT_EQ(Members(*StoredGroup(developers->Id()), 1), copy->Id());
    // Alice's station reads of the changed group and gets no entry for the new user.
    EXPECT_EQ(AliceReads(), (std::vector<Read>{{1002, kUgrp, developers->Id()}}));
    // The selection still counts two records; the row that was added has not joined it.
    EXPECT_EQ(users->GetSelectedRecords().size(), 2u);
}

TEST_F(TableListWindowsTest, ACopyThatCannotBeStoredShowsTheAddTextAndAddsNoRow) {
    CUserListFrame* users = Users();
    CUserRecord* alicePerson = Person("alice");
    // Rows, people in the table and group members are counted beforehand, because a failed copy
    // must leave no trace in any of the three.
    const size_t rows = users->GetRecords().size();
    const uint32_t people = document->Users().Count();
    CUserGroupRecord* developers = Group("Developers");
    const uint32_t members = developers->GetMembers().Count();
    Select(users, {alicePerson});
    prompts.AllowUnscripted();
    FailWrites();
    users->OnCmdMsg(CRecordListFrame::kDuplicateCommand, nullptr);
    // Removed before the assertions, one of which could end the test and leave the writes of later
    // tests failing.
    platform::SetWriteHook(nullptr);

    const std::vector<std::string> texts = Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("occured while adding the item to the database. The item was not "
                            "added."),
              std::string::npos)
        << texts[0];
    EXPECT_EQ(users->GetRecords().size(), rows);
    EXPECT_EQ(document->Users().Count(), people);
    EXPECT_EQ(developers->GetMembers().Count(), members);
    EXPECT_TRUE(AliceReads().empty());
}

TEST_F(TableListWindowsTest, GroupsAreCopiedWithoutMembersAndTheNoteShowsEvenWhenAllAreHeld) {
    CUserGroupListFrame* groups = Groups();
    CUserGroupRecord* developers = Group("Developers");
    // The sole selected group is held, so the first run has nothing to copy; both the message and
    // the note must come all the same.
    AliceLocks(kUgrp, developers);
    Select(groups, {developers});
    prompts.AllowUnscripted();
    groups->OnCmdMsg(CRecordListFrame::kDuplicateCommand, nullptr);
    EXPECT_EQ(Texts(), (std::vector<std::string>{
                           "One or more user groups will not be duplicated because they are in "
                           "use by another user.",
                           CUserGroupListFrame::kNoMembersNote}));
    EXPECT_EQ(groups->GetRecords().size(), 2u);

    // Once the lock is gone the same command is run again. Developers is still selected, so
    // nothing has to be selected anew, and two groups become three.
    ASSERT_EQ(alice.UnlockRecord(kUgrp, developers->Id()), dbNoError);
    groups->OnCmdMsg(CRecordListFrame::kDuplicateCommand, nullptr);
    ASSERT_EQ(groups->GetRecords().size(), 3u);
    // The copy carries the same name and is told from the original by its pointer. Its members
    // must number 0, or people would stand in two groups.
    for (CRecord* record : groups->GetRecords()) {
        if (record != developers && Name(record) == "Developers") {
            EXPECT_EQ(static_cast<CUserGroupRecord*>(record)->GetMembers().Count(), 0u);
        }
    }
    // The original stays selected, not the copy.
    EXPECT_EQ(groups->GetSelectedRecords(), std::vector<CRecord*>{developers});
}

TEST_F(TableListWindowsTest, DeletingEveryUserOrEveryGroupIsRefusedButEveryCustomerIsNot) {
    prompts.AllowUnscripted();
    CUserListFrame* users = Users();
    users->ListView()->SelectAll();
    users->OnCmdMsg(CRecordListFrame::kDeleteCommand, nullptr);
    EXPECT_EQ(Texts().back(),
              "If you remove all users you will not be able to access the project file. "
              "Deselect one user.");
    EXPECT_EQ(users->GetRecords().size(), 3u);

    // bob already deleted: demo and alice are every user left.
    CUserRecord* bob = Person("bob");
    // Deleted through the table and not by the list's command, so the list has to be told with
    // NotifyRecordDeleted to drop the row.
    ASSERT_EQ(document->Users().DeleteRecord(bob, true), dbNoError);
    document->NotifyRecordDeleted(kUser, bob);
    users->ListView()->SelectAll();
    // The number of messages so far. Exactly one more must follow: with bob deleted, the two users
    // left are all there are, although three were there at the start.
    const size_t shown = Texts().size();
    users->OnCmdMsg(CRecordListFrame::kDeleteCommand, nullptr);
    ASSERT_EQ(Texts().size(), shown + 1);
    EXPECT_NE(Texts().back().find("If you remove all users"), std::string::npos);

    CUserGroupListFrame* groups = Groups();
    groups->ListView()->SelectAll();
    groups->OnCmdMsg(CRecordListFrame::kDeleteCommand, nullptr);
    EXPECT_NE(Texts().back().find("If you remove all user groups"), std::string::npos);
    EXPECT_EQ(groups->GetRecords().size(), 2u);

    CCustomerListFrame* customers = Customers();
    customers->ListView()->SelectAll();
    // For customers no refusal follows, just the confirmation, and the Ok scripted here empties
    // the list.
    prompts.Expect(platform::PromptAnswer::Ok);
    customers->OnCmdMsg(CRecordListFrame::kDeleteCommand, nullptr);
    EXPECT_TRUE(customers->GetRecords().empty());
}

TEST_F(TableListWindowsTest, AGroupWithMembersIsNotDeletedAndSaysWhy) {
    CUserGroupListFrame* groups = Groups();
    CUserGroupRecord* developers = Group("Developers");
    Select(groups, {developers});
    prompts.AllowUnscripted();
    // The Ok answers the confirmation, which is the first message. The refusal comes after it as
    // the second, which is why its text is looked for at index 1.
    prompts.Expect(platform::PromptAnswer::Ok);
    groups->OnCmdMsg(CRecordListFrame::kDeleteCommand, nullptr);
    ASSERT_EQ(Texts().size(), 2u);
    EXPECT_NE(Texts()[1].find("All users must belong to a group for security purposes."),
              std::string::npos);
    // The group must be unmarked both in memory and in the file, and Alice's station must have
    // nothing to read.
    EXPECT_FALSE(developers->IsDeleted());
    EXPECT_FALSE(StoredGroup(developers->Id())->IsDeleted());
    EXPECT_TRUE(AliceReads().empty());
}

TEST_F(TableListWindowsTest, ADeletedUserLeavesItsGroupOnlyAfterItsWriteSucceeded) {
    CUserListFrame* users = Users();
    CUserRecord* bob = Person("bob");
    CUserGroupRecord* developers = Group("Developers");
    Select(users, {bob});

    // First round: the write of the user fails, so the row, the membership and what Alice's
    // station reads all have to stay as they were.
    FailWrites();
    prompts.AllowUnscripted();
    prompts.Expect(platform::PromptAnswer::Ok);
    users->OnCmdMsg(CRecordListFrame::kDeleteCommand, nullptr);
    // The hook is removed here so that the second round can write.
    platform::SetWriteHook(nullptr);
    EXPECT_NE(Texts().back().find("was not updated"), std::string::npos);
    EXPECT_EQ(users->GetRecords().size(), 3u);
    EXPECT_TRUE(developers->IsMember(bob->Id()));
    EXPECT_TRUE(AliceReads().empty());

    // Second round, the same deletion with working writes: three rows become two and bob leaves
    // the group in memory and in the file.
    Select(users, {bob});
    prompts.Expect(platform::PromptAnswer::Ok);
    users->OnCmdMsg(CRecordListFrame::kDeleteCommand, nullptr);
    EXPECT_EQ(users->GetRecords().size(), 2u);
    EXPECT_FALSE(developers->IsMember(bob->Id()));
    EXPECT_FALSE(StoredGroup(developers->Id())->IsMember(bob->Id()));
    // Alice's station reads of the group before the deleted user, even though the group is not
    // touched unless the user's write succeeds.
    EXPECT_EQ(AliceReads(), (std::vector<Read>{{1002, kUgrp, developers->Id()},
                                               {1003, kUser, bob->Id()}}));
}

TEST_F(TableListWindowsTest, EnterOpensTheRecordWindowOfTheListOnEveryRow) {
    CUserListFrame* users = Users();
    Select(users, {Person("bob")});
    // With this setting off, opening a record views it instead of editing it.
    ASSERT_EQ(document->SetDoubleClickEdits(false), dbNoError);
    users->OnBroadcast(CRecordListFrame::kOpenBroadcast, nullptr);
    ASSERT_EQ(recordWindows.openedWindows.size(), 1u);
    EXPECT_EQ(recordWindows.openedWindows[0].mode, RecordWindowMode::kView);
    // With one record selected the window gets every row of the list, so the user can step on from
    // there.
    EXPECT_EQ(recordWindows.openedWindows[0].records, users->GetRecords());
    const auto rows = users->GetRecords();
    const auto at = std::find(rows.begin(), rows.end(), Person("bob"));
    // Positions count from 1: a record at offset 1 in the rows opens at position 2.
    EXPECT_EQ(recordWindows.openedWindows[0].position, at - rows.begin() + 1);
}

TEST_F(TableListWindowsTest, EachRecordCommandNeedsASelectionAndItsOwnRightInEveryList) {
    // The member pointer names which right of a list's specification guards the command, so the
    // same four entries serve every list although each list has its own right codes.
    struct Command {
        uint32_t id;
        int16_t TableListSpec::*right;
    };
    const Command commands[] = {
        {CRecordListFrame::kViewCommand, &TableListSpec::viewRight},
        {CRecordListFrame::kEditCommand, &TableListSpec::editRight},
        {CRecordListFrame::kDeleteCommand, &TableListSpec::deleteRight},
        {CRecordListFrame::kDuplicateCommand, &TableListSpec::duplicateRight},
    };
    CUserGroupRecord* developers = Group("Developers");
    ASSERT_NE(developers, nullptr);
    for (ListWindowKind kind : {ListWindowKind::kUsers, ListWindowKind::kCustomers,
                                ListWindowKind::kUserGroups, ListWindowKind::kFilters}) {
        for (const Command& command : commands) {
            // Four lists, four commands and two states of the right make 32 rounds. In each the
            // command is asked once with nothing selected and once with row 1 selected.
            for (bool taken : {false, true}) {
                SCOPED_TRACE(::testing::Message()
                             << "list " << static_cast<int>(kind) << " command " << command.id
                             << (taken ? " without" : " with") << " its right");
                document->ShowListWindow(kind);
                auto* frame = dynamic_cast<CTableListFrame*>(document->GetListFrame(kind));
                ASSERT_NE(frame, nullptr);
                const int16_t right = frame->Spec().*command.right;
                CSerializableArray& disabled = developers->GetDisabledRights();
                // Drops the last entry, which is the right that an earlier round appended;
                // otherwise it would still be missing in a round that expects the command to be
                // enabled.
                if (disabled.Count() > 0) disabled.RemoveAt(disabled.Count(), 1);
                if (taken) {
                    // InsertAt reads the element through a pointer, so the int16_t right is first
                    // widened into an int32_t of its own.
                    const int32_t code = right;
                    disabled.InsertAt(1, CDynamicArray::kEndIndex, &code);
                }
                // Going through demo makes bob's a new log-in, at which the changed rights are
                // read.
                document->LogIn(std::string_view("demo"), std::string_view("demo"));
                ASSERT_EQ(document->LogIn(std::string_view("bob"), std::string_view("bob")), 0);
                document->ShowListWindow(kind);
                // The window is shown and its frame fetched again after the log-in, so the pointer
                // from before it is not used any further.
                frame = dynamic_cast<CTableListFrame*>(document->GetListFrame(kind));
                ASSERT_NE(frame, nullptr);
                // Row 1 is selected below, so the list must hold at least one record for bob.
                ASSERT_GT(frame->GetRecords().size(), 0u);
                frame->ClearSelection();
                EXPECT_FALSE(Enabled(frame, command.id)) << "nothing selected";
                frame->ListView()->SetRowSelected(1, true);
                EXPECT_EQ(Enabled(frame, command.id), !taken);
            }
        }
    }
}

TEST_F(TableListWindowsTest, ADoubleClickEditsOnlyWithTheRightAndTheSettingAndThatButtonIsBold) {
    struct Case {
        bool editTaken;
        bool doubleClickEdits;
        RecordWindowMode opened;
    };
    // Editing needs both the right and the setting; when either is missing the window opens for
    // viewing. Taking the right away while the setting is on shows that the setting alone is not
    // enough.
    const Case cases[] = {
        {false, true, RecordWindowMode::kEdit},
        {false, false, RecordWindowMode::kView},
        {true, true, RecordWindowMode::kView},
    };
    CUserGroupRecord* developers = Group("Developers");
    ASSERT_NE(developers, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "edit right " << (c.editTaken ? "taken" : "held")
                                          << ", double click edits " << c.doubleClickEdits);
        CSerializableArray& disabled = developers->GetDisabledRights();
        // Takes out the right left by an earlier case before the present case decides whether to
        // put it in.
        if (disabled.Count() > 0) disabled.RemoveAt(disabled.Count(), 1);
        if (c.editTaken) {
            const int32_t code = CustomerListSpec().editRight;
            disabled.InsertAt(1, CDynamicArray::kEndIndex, &code);
        }
        // Rights are read at log-in, so bob logs in afresh after each change.
        document->LogIn(std::string_view("demo"), std::string_view("demo"));
        ASSERT_EQ(document->LogIn(std::string_view("bob"), std::string_view("bob")), 0);
        ASSERT_EQ(document->SetDoubleClickEdits(c.doubleClickEdits), dbNoError);
        CCustomerListFrame* customers = Customers();
        ASSERT_NE(customers, nullptr);
        // The bold button depends on the setting and the right, which have both just changed, so
        // the fonts are brought up to date before they are checked.
        customers->UpdateFonts();
        Select(customers, {customers->GetRecords().front()});
        // Cleared in each case, so that index 0 below is the window this case opened.
        recordWindows.openedWindows.clear();
        customers->OnBroadcast(CRecordListFrame::kOpenBroadcast, nullptr);
        ASSERT_EQ(recordWindows.openedWindows.size(), 1u);
        EXPECT_EQ(recordWindows.openedWindows[0].mode, c.opened);
        // One of the two buttons is bold and the other is not: the bold one names what a double
        // click will do.
        const bool editBold = c.opened == RecordWindowMode::kEdit;
        CTableButtonPane* pane = customers->Pane();
        EXPECT_EQ(pane->Button(CTableButtonPane::kEditButton)->font().bold(), editBold);
        EXPECT_EQ(pane->Button(CTableButtonPane::kViewButton)->font().bold(), !editBold);
    }
}

TEST_F(TableListWindowsTest, OneSelectedOfTenOpensAllTenAtItsRowAndThreeSelectedOpenOnlyThem) {
    const char* const names[] = {"Baker", "Carter", "Dunn", "Ellis", "Ford",
                                 "Grant", "Hayes", "Irwin", "Jones"};
    // The fixture has one customer already, and these nine make ten.
    for (const char* name : names) AddCustomer("Pat", name);
    CCustomerListFrame* customers = Customers();
    const std::vector<CRecord*> rows = customers->GetRecords();
    ASSERT_EQ(rows.size(), 10u);

    // rows[6] is the seventh row, so the window holds all ten records and starts at position 7.
    Select(customers, {rows[6]});
    customers->OnCmdMsg(CRecordListFrame::kViewCommand, nullptr);
    ASSERT_EQ(recordWindows.openedWindows.size(), 1u);
    EXPECT_EQ(recordWindows.openedWindows[0].mode, RecordWindowMode::kView);
    EXPECT_EQ(recordWindows.openedWindows[0].records, rows);
    EXPECT_EQ(recordWindows.openedWindows[0].position, 7);

    // With several selected the window holds just those, in row order, and starts at the first of
    // them, position 1, whatever rows they came from.
    Select(customers, {rows[2], rows[5], rows[8]});
    customers->OnCmdMsg(CRecordListFrame::kViewCommand, nullptr);
    ASSERT_EQ(recordWindows.openedWindows.size(), 2u);
    EXPECT_EQ(recordWindows.openedWindows[1].records,
              (std::vector<CRecord*>{rows[2], rows[5], rows[8]}));
    EXPECT_EQ(recordWindows.openedWindows[1].position, 1);
}

TEST_F(TableListWindowsTest, TheUserListStoresItsPlacementAndColumnsOnCloseAndReopensWithThem) {
    // Starts from the default columns, whatever an earlier test has stored.
    ForgetPlacement("UserListPos");
    CUserListFrame* users = Users();
    ASSERT_NE(users, nullptr);
    users->resize(520, 310);
    ASSERT_TRUE(users->ListView()->SetColumn(2, 32850 - 32843));
    // Read before closing, as the view goes away with the frame.
    const int width = users->ListView()->GetColumn(2)->width;
    users->close();
    EXPECT_EQ(document->GetListFrame(ListWindowKind::kUsers), nullptr);
    // Closing takes the frame out of the document at once, while the object itself is deleted
    // later; this runs the pending deletions before the list is opened again.
    FlushDeletes();

    const std::string stored = StoredPlacement("UserListPos");
    ASSERT_GT(stored.size(), 22u);
    // The two bytes are stored high byte first: 0x01 times 256 plus 0x02 is 258.
    EXPECT_EQ(static_cast<uint8_t>(stored[22]), 0x01);  // the layout's version 258
    EXPECT_EQ(static_cast<uint8_t>(stored[23]), 0x02);
    EXPECT_EQ(static_cast<uint8_t>(stored[25]), 3);     // three columns

    CUserListFrame* again = Users();
    ASSERT_NE(again, nullptr);
    // The defaults are 1, 2, 11, so the 10 in the middle can only have come from the stored
    // layout.
    EXPECT_EQ(ColumnIds(again), (std::vector<int16_t>{1, 10, 11}));
    EXPECT_EQ(again->ListView()->GetColumn(2)->width, width);
    EXPECT_EQ(std::string(again->ListView()->GetColumn(2)->caption), "Found");
    EXPECT_EQ(again->size(), QSize(520, 310));
    // Closing stores the placement once more, so it has to happen before the value is overwritten;
    // in the other order the next test would find this size and these columns.
    again->close();
    FlushDeletes();
    ForgetPlacement("UserListPos");
}

}  // namespace
