// The user group window over a copy of the demo project: moving members, the rights by category,
// the security pages by mode and right, members gone or removed, and membership kept in step in
// the file and on alice's station.
#include <algorithm>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include "document/DBDoc.h"
#include "fakes/FakeListWindows.h"
#include "records/defects/SerializableArray.h"
#include "records/project/UserGroupRecord.h"
#include "records/project/UserGroupTable.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "ui/framework/AdvListbox.h"
#include "ui/framework/CheckableItemList.h"
#include "ui/records/UserGroupForm.h"
#include "StationWindowsFixture.h"

namespace {

// Drives the user group form through its own widgets, then compares the outcome in several places:
// the live records of the open document, records decoded again from the bytes in the project file,
// and the messages that alice's station reads. The fixture's helpers open the window and fetch
// those records, so a test is mostly a sequence of selections, clicks and OnOK. Order matters
// around OnOK: an answer is queued with prompts_.Expect before the call that prompts, and
// AliceReads is called once beforehand to discard earlier messages. The last test builds its own
// documents instead, because it needs bob and a single-user file as the viewpoint.
constexpr uint32_t kUgrp = FourCharCode("ugrp");
constexpr uint32_t kUser = FourCharCode("user");

// Copies a stored array into a vector so that whole lists can be compared with one EXPECT_EQ,
// order included. GetAt counts from 1, so the loop runs from 1 through Count(); an empty array
// gives an empty vector.
std::vector<int32_t> Values(const CSerializableArray& array) {
    std::vector<int32_t> values;
    for (uint32_t i = 1; i <= array.Count(); ++i) {
        int32_t value = 0;
        array.GetAt(i, &value);
        values.push_back(value);
    }
    return values;
}

// Adds group and user lookups to the station fixture. Developers and Person return the document's
// live objects, while StoredGroup and StoredPerson decode separate copies from the file, so a test
// can tell a change in memory from one that was saved.
class GroupWindowTest : public StationWindowsFixture {
protected:
    // Returns null when the window fails to open or no group frame is found, so callers assert on
    // the result before using it. The form is a part of its frame and must not be used once that
    // window is destroyed.
    CUserGroupForm* OpenGroup(RecordWindowMode mode, std::vector<CRecord*> groups) {
        if (!Open(RecordWindowKind::kUserGroup, mode, std::move(groups))) return nullptr;
        CUserGroupFrame* frame = LastFrame<CUserGroupFrame>();
        return frame != nullptr ? &frame->UserGroupForm() : nullptr;
    }
    CUserGroupRecord* Developers() {
        return static_cast<CUserGroupRecord*>(Doc().FindRecordByName(kUgrp, "Developers"));
    }
    CUserRecord* Person(const char* login) { return demo_.User(login); }
    // Builds a fresh record from the stored bytes, which the caller owns and which reflects the
    // file at the moment of the call; call it again after each save. The check is an EXPECT
    // because an ASSERT can't be used in a function that returns a value.
    std::unique_ptr<CUserGroupRecord> StoredGroup(uint32_t id) {
        const std::vector<uint8_t> body = Stored(kUgrp, id);
        EXPECT_FALSE(body.empty());
        return std::make_unique<CUserGroupRecord>(body.data(), body.size(), nullptr);
    }
    std::unique_ptr<CUserRecord> StoredPerson(uint32_t id) {
        const std::vector<uint8_t> body = Stored(kUser, id);
        EXPECT_FALSE(body.empty());
        return std::make_unique<CUserRecord>(nullptr, body.data(), body.size());
    }
    // Finds the row by record rather than by position, so tests don't depend on how the list is
    // sorted. Row 0 means not found. Selections add up: calling this for alice and then bob leaves
    // both rows selected.
    static void SelectRecord(CItemToTrackListbox* list, CRecord* record) {
        const int row = list->FindRecord(record);
        ASSERT_NE(row, 0);
        list->SetSelected(row, true);
    }
    static int RowsOf(CItemToTrackListbox* list) { return list->GetCount(); }
};

TEST_F(GroupWindowTest, MovingSeveralUsersMovesThemAllAndDisablesTheButtonUsed) {
    CUserGroupForm* form = OpenGroup(RecordWindowMode::kAdd, {});
    ASSERT_NE(form, nullptr);
    CItemToTrackListbox* available = form->Available();
    CItemToTrackListbox* members = form->Members();
    const int people = RowsOf(available);
    EXPECT_GE(people, 4) << "demo, alice, bob and the customer";
    EXPECT_FALSE(form->AddButton()->isEnabled());
    SelectRecord(available, Person("alice"));
    SelectRecord(available, Person("bob"));
    EXPECT_TRUE(form->AddButton()->isEnabled());
    // Each button follows the selection in its own source list, and nothing is selected among the
    // members yet.
    EXPECT_FALSE(form->RemoveButton()->isEnabled());
    form->AddButton()->click();
    EXPECT_EQ(RowsOf(members), 2);
    EXPECT_EQ(RowsOf(available), people - 2);
    EXPECT_NE(members->FindRecord(Person("alice")), 0);
    EXPECT_NE(members->FindRecord(Person("bob")), 0);
    // The moved rows took the selection with them, so the Add button has nothing left to act on.
    EXPECT_FALSE(form->AddButton()->isEnabled());

    // Row 1 is whichever member sorts first; the check needs only one of the two to go back,
    // leaving 2 - 1 = 1 member.
    members->SetSelected(1, true);
    EXPECT_TRUE(form->RemoveButton()->isEnabled());
    EXPECT_FALSE(form->AddButton()->isEnabled());
    form->RemoveButton()->click();
    EXPECT_EQ(RowsOf(members), 1);
    EXPECT_FALSE(form->RemoveButton()->isEnabled());
}

TEST_F(GroupWindowTest, CategoriesKeepTheirTicksAndASaveStoresEveryCategory) {
    CUserGroupForm* form = OpenGroup(RecordWindowMode::kAddSingle, {});
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->SecurityShown());
    // Categories are numbered from 1 while the Qt list counts rows from 0, so row 3 selected below
    // is category 4.
    EXPECT_EQ(form->CurrentCategory(), 1);
    EXPECT_EQ(form->Categories()->count(), 9);
    EXPECT_EQ(form->Commands()->GetCount(), 11);
    // Users: Disable All.
    form->Categories()->setCurrentRow(3);
    EXPECT_EQ(form->CurrentCategory(), 4);
    ASSERT_EQ(form->Commands()->GetCount(), 8);
    std::string name;
    form->Commands()->GetItemText(1, name);
    EXPECT_EQ(name, "Add Users");
    // Brings the commands page to the front before its button is clicked. The button is found by
    // object name, which is its control id written in decimal.
    form->SelectTab(CUserGroupForm::kPageCommands);
    qobject_cast<QAbstractButton*>(form->Page(CUserGroupForm::kPageCommands)
                                       ->findChild<QWidget*>(QString::number(CUserGroupForm::kIdDisableAll)))
        ->click();
    // Defects: the first row only.
    form->Categories()->setCurrentRow(1);
    // Unticking a row disables its right. This one accounts for right 1 in the expected list.
    form->Commands()->SetChecked(1, false);
    // Back on Users the ticks stayed off.
    form->Categories()->setCurrentRow(3);
    for (int row = 1; row <= 8; ++row) EXPECT_FALSE(form->Commands()->IsChecked(row)) << row;
    // Leaves a third category showing when OK is pressed, so the saved list can't come from the
    // visible rows alone: the changes made under rows 1 and 3 have to be kept by the form.
    form->Categories()->setCurrentRow(8);
    form->NameEdit()->setText("Testers");
    form->OnOK();
    Settle();
    auto* added = static_cast<CUserGroupRecord*>(Doc().FindRecordByName(kUgrp, "Testers"));
    ASSERT_NE(added, nullptr);
    // The eight Users rows plus the one Defects row give nine disabled rights, stored in ascending
    // order: right 1 from Defects, then 5, 6, 7, 8, 30, 38, 50 and 65 from Users.
    const std::vector<int32_t> expected = {1, 5, 6, 7, 8, 30, 38, 50, 65};
    EXPECT_EQ(Values(StoredGroup(added->Id())->GetDisabledRights()), expected)
        << "exactly the Users rights and right 1; 37 stays allowed";
}

TEST_F(GroupWindowTest, RightsOutsideEveryCategoryKeepTheirStoredState) {
    CUserGroupRecord* developers = Developers();
    ASSERT_NE(developers, nullptr);
    // Right 37 has no row in the form, while 22 does. Disabling both before the window opens shows
    // the difference: ticking 22 again removes it from the stored list, and 37 must come through
    // the save untouched.
    const int32_t rights[] = {37, 22};
    for (int32_t right : rights)
        developers->GetDisabledRights().InsertAt(1, CDynamicArray::kEndIndex, &right);
    // Writes the change to the file before the window opens, so the save under test starts from a
    // record whose memory and stored forms agree.
    ASSERT_EQ(Doc().UserGroups().UpdateRecord(developers), dbNoError);
    CUserGroupForm* form = OpenGroup(RecordWindowMode::kEdit, {developers});
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->RightFlag(37));
    EXPECT_FALSE(form->RightFlag(22));
    form->Categories()->setCurrentRow(7);  // Reports: 22 is its first row
    EXPECT_FALSE(form->Commands()->IsChecked(1));
    form->Commands()->SetChecked(1, true);
    form->OnOK();
    Settle();
    EXPECT_EQ(Values(StoredGroup(developers->Id())->GetDisabledRights()), (std::vector<int32_t>{37}));
}

TEST_F(GroupWindowTest, AMemberWhoseRecordIsGoneLeavesTheStoredListAtTheNextSave) {
    CUserGroupRecord* developers = Developers();
    const uint32_t gone = 987654;
    // Puts an id that matches no user at the head of the list, ahead of alice and bob, so the form
    // has to skip it and still load the members after it.
    developers->GetMembers().InsertAt(1, 1, &gone);
    ASSERT_EQ(Doc().UserGroups().UpdateRecord(developers), dbNoError);
    CUserGroupForm* form = OpenGroup(RecordWindowMode::kEdit, {developers});
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(RowsOf(form->Members()), 2) << "alice and bob only";
    form->OnOK();
    Settle();
    const std::vector<int32_t> stored = Values(StoredGroup(developers->Id())->GetMembers());
    // The id is gone from the file even though nobody touched the lists: a plain OK writes back
    // only the members the form could resolve. The size check then confirms that the two real
    // members survived.
    EXPECT_EQ(std::count(stored.begin(), stored.end(), int32_t(gone)), 0);
    EXPECT_EQ(stored.size(), 2u);
}

TEST_F(GroupWindowTest, RemovingAMemberWithALoginAsksFirstAndOKLeavesHerWithoutAGroup) {
    CUserGroupRecord* developers = Developers();
    CUserRecord* alice = Person("alice");
    CUserGroupForm* form = OpenGroup(RecordWindowMode::kEdit, {developers});
    ASSERT_NE(form, nullptr);
    SelectRecord(form->Members(), alice);
    form->RemoveButton()->click();
    // Discards messages already waiting for alice, so the reads checked below come only from the
    // two OnOK calls.
    AliceReads();

    // The first OK is answered with Cancel. Everything must then be as before: window open, live
    // group and file still listing alice, alice's own record still naming the group, and nothing
    // sent to her station.
    prompts_.Expect(platform::PromptAnswer::Cancel);
    form->OnOK();
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0],
              "Users removed from this group will belong to no user group, which gives them every "
              "right. Do you want to save the group?");
    EXPECT_EQ(prompts_.Shown()[0].defaultAnswer, platform::PromptAnswer::Cancel);
    EXPECT_NE(LastFrame<CUserGroupFrame>(), nullptr) << "Cancel keeps the window";
    EXPECT_TRUE(developers->IsMember(alice->Id())) << "the object is what the file holds";
    EXPECT_TRUE(StoredGroup(developers->Id())->IsMember(alice->Id()));
    EXPECT_EQ(StoredPerson(alice->Id())->GetGroupId(), developers->Id());
    EXPECT_TRUE(AliceReads().empty());

    // The same pending removal is still in the form, so a second OK needs no new selection. It
    // clears both sides of the link: the group's member list and the group id in alice's record,
    // where 0 means no group.
    prompts_.Expect(platform::PromptAnswer::Ok);
    form->OnOK();
    Settle();
    EXPECT_EQ(LastFrame<CUserGroupFrame>(), nullptr);
    EXPECT_FALSE(StoredGroup(developers->Id())->IsMember(alice->Id()));
    EXPECT_EQ(StoredPerson(alice->Id())->GetGroupId(), 0u);
    EXPECT_EQ(alice->GetGroupId(), 0u);
    // The group comes before the user, and each is posted once.
    EXPECT_EQ(AliceReads(), (std::vector<Read>{{kRecordChangedMessage, kUgrp, developers->Id()},
                                               {kRecordChangedMessage, kUser, alice->Id()}}));
}

TEST_F(GroupWindowTest, ANewGroupTakesItsMembersOutOfTheirOldGroupOnBothSides) {
    CUserGroupRecord* developers = Developers();
    CUserRecord* bob = Person("bob");
    CUserGroupForm* form = OpenGroup(RecordWindowMode::kAdd, {});
    // In kAdd mode OK saves and leaves the window open for another group, which is why the form is
    // still used after OnOK.
    ASSERT_NE(form, nullptr);
    form->NameEdit()->setText("Release");
    SelectRecord(form->Available(), bob);
    form->AddButton()->click();
    AliceReads();
    form->OnOK();
    auto* release = static_cast<CUserGroupRecord*>(Doc().FindRecordByName(kUgrp, "Release"));
    ASSERT_NE(release, nullptr);
    // Membership is held twice, as ids in the group and as a group id in the user. Moving bob
    // therefore touches three records, and all three are checked in the file: the new group, the
    // old group and bob.
    EXPECT_TRUE(StoredGroup(release->Id())->IsMember(bob->Id()));
    EXPECT_FALSE(StoredGroup(developers->Id())->IsMember(bob->Id()));
    EXPECT_EQ(StoredPerson(bob->Id())->GetGroupId(), release->Id());
    // The add itself posts nothing; the old group and bob are posted once each.
    EXPECT_EQ(AliceReads(), (std::vector<Read>{{kRecordChangedMessage, kUgrp, developers->Id()},
                                               {kRecordChangedMessage, kUser, bob->Id()}}));
    // Add & Reset: the next group starts with every right and nobody in it.
    EXPECT_EQ(RowsOf(form->Members()), 0);
    for (int right = 1; right <= CUserGroupForm::kRightCount; ++right)
        EXPECT_TRUE(form->RightFlag(right)) << right;
}

TEST_F(GroupWindowTest, AFailedWriteOfTheOldGroupIsToldAndEveryoneStaysAsTheFileHasThem) {
    CUserGroupRecord* developers = Developers();
    CUserRecord* bob = Person("bob");
    CUserGroupForm* form = OpenGroup(RecordWindowMode::kAdd, {});
    ASSERT_NE(form, nullptr);
    form->NameEdit()->setText("Release");
    SelectRecord(form->Available(), bob);
    form->AddButton()->click();
    // The group list hears of the new group right after its write; the first write after that
    // (the old group's) fails.
    struct GroupList : fakes::FakeRecordListFrame {
        GroupList() : FakeRecordListFrame(ListWindowKind::kUserGroups) {}
        void AddRecord(CRecord* record) override {
            FakeRecordListFrame::AddRecord(record);
            failing = true;
        }
        bool failing = false;
    } groupList;
    Doc().SetListFrame(ListWindowKind::kUserGroups, &groupList);
    const std::string project = demo_.Path();
    int failed = 0;
    platform::SetWriteHook([&](const platform::WriteHookCall& call) {
        platform::WriteHookDecision decision;
        // The counter comes last in the condition, so it advances only for writes that meet the
        // other tests: the project file, after arming, and not a sync. Only the first such write
        // fails; later ones succeed, so the form can still put the records right.
        if (call.path == project && groupList.failing && !call.isSync && failed++ == 0)
            decision.action = platform::WriteHookDecision::Fail;
        return decision;
    });
    AliceReads();
    prompts_.Expect(platform::PromptAnswer::Ok);
    form->OnOK();
    // The hook holds references to locals of this test, and the document holds a pointer to
    // groupList, so both are detached before the checks, some of which can leave the test early.
    platform::SetWriteHook(nullptr);
    Doc().SetListFrame(ListWindowKind::kUserGroups, nullptr);
    EXPECT_TRUE(groupList.failing);
    ASSERT_FALSE(Texts().empty());
    // rfind with position 0 can match only at the start, so this tests that the last message
    // begins with "Error #".
    EXPECT_EQ(Texts().back().rfind("Error #", 0), 0u) << Texts().back();
    EXPECT_TRUE(developers->IsMember(bob->Id())) << "reread as the file has it";
    EXPECT_TRUE(StoredGroup(developers->Id())->IsMember(bob->Id()));
    EXPECT_EQ(bob->GetGroupId(), developers->Id()) << "bob keeps the group that still lists him";
    EXPECT_EQ(StoredPerson(bob->Id())->GetGroupId(), developers->Id());
    EXPECT_TRUE(AliceReads().empty());
}

TEST_F(GroupWindowTest, PeopleAddedOrDeletedElsewhereReachTheLists) {
    CUserGroupRecord* developers = Developers();
    CUserGroupForm* form = OpenGroup(RecordWindowMode::kEdit, {developers});
    ASSERT_NE(form, nullptr);
    auto person = std::make_unique<CUserRecord>(&Doc());
    person->SetFirstName("Dana");
    person->SetLastName("Fox");
    ASSERT_EQ(Doc().Users().AddRecord(person.get()), dbNoError);
    // Ownership is released only after AddRecord has succeeded; had it failed, the assertion above
    // would return with the unique_ptr still owning the record.
    CUserRecord* dana = person.release();
    // The broadcast is handed straight to the frame, so what is tested is the window's reaction.
    // Bob's record is never deleted here; the message alone must take him out of both lists.
    LastFrame<CUserGroupFrame>()->OnBroadcast(BroadcastCode::kUserAdded, dana);
    EXPECT_NE(form->Available()->FindRecord(dana), 0);
    CUserRecord* bob = Person("bob");
    LastFrame<CUserGroupFrame>()->OnBroadcast(BroadcastCode::kUserDeleted, bob);
    EXPECT_EQ(form->Members()->FindRecord(bob), 0);
    EXPECT_EQ(form->Available()->FindRecord(bob), 0);
    form->OnCancel();
}

TEST_F(GroupWindowTest, ViewModeDisablesTheFieldsAndNamesAreChecked) {
    CUserGroupForm* form = OpenGroup(RecordWindowMode::kView, {Developers()});
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(LastFrame<CUserGroupFrame>()->windowTitle().toStdString(), "View User Group");
    EXPECT_FALSE(form->NameEdit()->isEnabled());
    // isEnabledTo ignores the state of the page itself, so the lists must be disabled below page
    // level. The tabs can then stay usable for reading.
    EXPECT_FALSE(form->Members()->isEnabledTo(form->Page(CUserGroupForm::kPageUsers)));
    EXPECT_FALSE(form->Commands()->isEnabledTo(form->Page(CUserGroupForm::kPageCommands)));
    EXPECT_EQ(form->NameEdit()->text().toStdString(), "Developers");
    form->OnCancel();
    Settle();

    struct Case {
        const char* name;
        const char* message;
    };
    // A name of blanks counts as empty, and " developers " collides with "Developers", so the
    // comparison ignores surrounding spaces and case. A null message marks a name that must pass
    // without a prompt.
    const Case cases[] = {
        {"  ", "Please enter a unique name for this user group to disinguish it from other groups."},
        {" developers ", "A user group with this name already exists, please enter a unique name."},
        {"Developers 2", nullptr},
    };
    form = OpenGroup(RecordWindowMode::kAdd, {});
    ASSERT_NE(form, nullptr);
    for (const Case& c : cases) {
        form->NameEdit()->setText(c.name);
        // Prompts pile up over the loop, so the count taken before Validate shows that exactly one
        // was added by this case.
        const size_t shown = prompts_.Shown().size();
        if (c.message != nullptr) prompts_.Expect(platform::PromptAnswer::Ok);
        EXPECT_EQ(form->Validate(), c.message == nullptr) << c.name;
        if (c.message != nullptr) {
            ASSERT_EQ(prompts_.Shown().size(), shown + 1);
            EXPECT_EQ(prompts_.Shown().back().text, c.message);
        }
    }
}

TEST_F(GroupWindowTest, GrowingTheWindowSplitsTheWidthBetweenTheTwoListsOfEachPage) {
    CUserGroupForm* form = OpenGroup(RecordWindowMode::kEdit, {Developers()});
    ASSERT_NE(form, nullptr);
    CUserGroupFrame* frame = LastFrame<CUserGroupFrame>();
    // The expected change for one control: how far its top left corner moves and how much its size
    // grows when the form does.
    struct Watched {
        int id;
        QPoint moved;
        QSize grown;
    };
    // The extra width is shared equally: with dx = 100, h is 50. The left list grows by 50 in
    // place; the right list moves 50 and grows 50, so its right edge moves the full 100. Buttons
    // move without growing, and the notes field, alone on its page, takes all 100.
    const int dx = 100, dy = 60, h = dx / 2;
    const Watched watched[] = {
        {CUserGroupForm::kIdAvailable, {0, 0}, {h, dy}},
        {CUserGroupForm::kIdMembers, {h, 0}, {h, dy}},
        {CUserGroupForm::kIdAdd, {h, 0}, {0, 0}},
        {CUserGroupForm::kIdIncludeInPopups, {h, dy}, {0, 0}},
        {CUserGroupForm::kIdCategories, {0, 0}, {h, dy}},
        {CUserGroupForm::kIdCommands, {h, 0}, {h, dy}},
        {CUserGroupForm::kIdDisableAll, {h, dy}, {0, 0}},
        {CUserGroupForm::kIdNotes, {0, 0}, {dx, dy}},
    };
    // Searches the four pages for the control whose object name is the id. The cast on the final
    // return is needed because all returns of a lambda must deduce the same type, and a bare
    // nullptr would not.
    auto find = [&](int id) {
        for (int page = 0; page < 4; ++page) {
            if (auto* found = form->Page(page)->findChild<QWidget*>(QString::number(id))) return found;
        }
        return static_cast<QWidget*>(nullptr);
    };
    std::vector<QRect> before;
    for (const Watched& w : watched) {
        ASSERT_NE(find(w.id), nullptr) << w.id;
        before.push_back(find(w.id)->geometry());
    }
    // A hidden widget keeps its resize for when it shows.
    area_.show();
    frame->show();
    form->resize(form->size() + QSize(dx, dy));
    for (size_t i = 0; i < std::size(watched); ++i) {
        const QRect now = find(watched[i].id)->geometry();
        EXPECT_EQ(now.topLeft() - before[i].topLeft(), watched[i].moved) << watched[i].id;
        EXPECT_EQ(now.size() - before[i].size(), watched[i].grown) << watched[i].id;
    }
}

TEST_F(GroupWindowTest, Screenshots) {
    CUserGroupForm* form = OpenGroup(RecordWindowMode::kEdit, {Developers()});
    ASSERT_NE(form, nullptr);
    CUserGroupFrame* frame = LastFrame<CUserGroupFrame>();
    // The frame must not shrink below the width its form was laid out for.
    EXPECT_GE(frame->minimumWidth(), form->PaneSize().width());
    // In page order, since the loop index picks both the tab and the name.
    const char* names[] = {"group-users", "group-commands", "group-defects", "group-notes"};
    for (int page = 0; page < 4; ++page) {
        form->SelectTab(page);
        Grab(frame, names[page]);
    }
}

// Whether the security pages are there: multi-user and right 13, at the window's making.
TEST(GroupWindowPagesTest, OnlyUsersAndNotesWithoutRight13OrInASingleUserFile) {
    ScriptedPromptService prompts;
    ScopedPromptService installed(prompts);
    RegisterFrameworkControlClasses();
    RegisterRecordControlClasses();
    CAdvListbox::RegisterControlClasses();
    TempDir dir;
    std::string path;
    {
        // The inner scope ends the demo document before bob opens the same file, so he reads the
        // group as stored, with right 13 disabled. The demo user still has that right while the
        // scope lasts.
        DemoDocument demo(dir);
        path = demo.Path();
        auto* developers =
            static_cast<CUserGroupRecord*>(demo.Doc().FindRecordByName(kUgrp, "Developers"));
        const int32_t right = 13;
        developers->GetDisabledRights().InsertAt(1, CDynamicArray::kEndIndex, &right);
        ASSERT_EQ(demo.Doc().UserGroups().UpdateRecord(developers), dbNoError);
        EXPECT_TRUE(UserGroupSecurityShown(&demo.Doc())) << "demo holds right 13";
    }
    platform::ManualClock clock;
    CDBDoc bob(clock);
    ASSERT_TRUE(bob.OpenProject(path, "bob", "bob"));
    // Two separate causes give the same answer: bob lacks the right through his group, while the
    // other document is a single-user file.
    EXPECT_FALSE(UserGroupSecurityShown(&bob));
    CDBDoc single(clock);
    ASSERT_TRUE(single.CreateProject(dir.File("Single.knr"), 0));
    EXPECT_FALSE(UserGroupSecurityShown(&single));

    QMdiArea area;
    platform::SetMainClient(&area);
    RecordWindowRequest request;
    request.kind = RecordWindowKind::kUserGroup;
    request.document = &bob;
    request.mode = RecordWindowMode::kAdd;
    ASSERT_TRUE(OpenUserGroupWindow(request));
    auto* frame = dynamic_cast<CUserGroupFrame*>(area.subWindowList().back());
    ASSERT_NE(frame, nullptr);
    CUserGroupForm& form = frame->UserGroupForm();
    EXPECT_FALSE(form.SecurityShown());
    // With the two security pages left out, Notes follows Users directly and has index 1 instead
    // of 3. Code must ask NotesPageIndex rather than assume a fixed position, and Commands() is
    // null in such a window.
    EXPECT_EQ(form.NotesPageIndex(), 1);
    EXPECT_NE(form.NotesEdit(), nullptr);
    EXPECT_EQ(form.Commands(), nullptr);
    // Teardown runs from the inside out. The frame works on bob's document and lives in the local
    // area, so its deferred deletion is forced through before the main client is cleared and the
    // documents are closed.
    frame->Destroy();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    platform::SetMainClient(nullptr);
    single.Close();
    bob.Close();
}

}  // namespace
