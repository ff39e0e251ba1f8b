// What a record window does with a stored reference its pick list does not list (another user's
// private filter, a record marked deleted): it shows it, an OK that leaves the choice alone
// stores it as it was, and a choice the user makes is stored as chosen.
#include <functional>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "PeopleWindowsFixture.h"
#include "records/defects/DefectTable.h"
#include "support/GatewayExchange.h"
#include "ui/framework/AdvListbox.h"
#include "wire/ByteStream.h"
#include "wire/ListMessages.h"
#include "wire/SessionMessages.h"
#include "wire/WireProtocol.h"
#include "platform/qt/TabControl.h"
#include "records/defects/ListItem.h"
#include "records/project/FilterRecord.h"
#include "records/project/FilterTable.h"
#include "records/project/TaskRecord.h"
#include "records/project/TaskTable.h"
#include "ui/records/FilterPopup.h"
#include "ui/records/TaskForm.h"
#include "ui/records/TaskFrame.h"
#include "ui/records/UserGroupForm.h"
#include "ui/records/UserGroupFrame.h"

namespace {

// Drives the edit windows of people, groups and tasks with mouse clicks and key presses, then
// checks what reached the project file. The usual path is to store a reference through the
// document, open the window, change something, click OK, let Qt delete the closed window, and read
// the record back through alice's store instead of the objects in memory. Two tests run tables of
// cases over the same records, so a row meets what earlier rows stored unless it resets it. The
// last test also asks the web server which defects a login sees, before and after an edit.
constexpr uint32_t kTaskTable = FourCharCode("task");

// Helpers here that return a value check with EXPECT, because a gtest ASSERT leaves the function
// with a plain return and so needs it to be void. After a failed check they carry on, and the test
// is marked as failed.
class KeptReferenceTest : public PeopleWindowsFixture {
protected:
    // A filter of alice's that only she may pick.
    CFilterRecord* AlicesPrivateFilter() {
        auto* filter = static_cast<CFilterRecord*>(Doc().Filters().CreateRecord());
        filter->SetName("Alice's own");
        filter->SetSharing(CFilterRecord::kSharingPrivate);
        // The owner has to be someone other than demo, whose windows the tests open; that is what
        // keeps this private filter out of the pick lists.
        filter->SetOwnerId(aliceId_);
        EXPECT_EQ(Doc().Filters().AddRecord(filter), dbNoError);
        return filter;
    }
    CUserGroupRecord* DeletedGroup() {
        CUserGroupRecord* group = AddGroup("Former staff");
        // The record object outlives the delete: callers go on to take its id and store it as a
        // reference to a group that is marked deleted.
        EXPECT_EQ(Doc().UserGroups().DeleteRecord(group, true), dbNoError);
        return group;
    }
    CRecord* DeletedPriority() {
        CListItemTable* priorities = Doc().GetPickList(FourCharCode("prio"));
        auto* item = static_cast<CListItem*>(priorities->CreateRecord());
        item->SetName("Retired priority");
        EXPECT_EQ(priorities->AddRecord(item), dbNoError);
        EXPECT_EQ(priorities->DeleteRecord(item, true), dbNoError);
        return item;
    }
    CRecordForm* OpenEdit(RecordWindowKind kind, CRecord* record) {
        // Gives null when the service refuses the request or no record window is left standing.
        // LastFrame returns the newest window, so a window still open from earlier does not get in
        // the way.
        if (!Open(kind, RecordWindowMode::kEdit, {record})) return nullptr;
        CRecordFrame* frame = LastFrame<CRecordFrame>();
        return frame != nullptr ? frame->Form() : nullptr;
    }
    static void ClickOk(CRecordForm* form) {
        // The click only starts the closing. Callers run Settle() next to deliver Qt's deferred
        // deletes, and after that the form and its controls must not be used; they fetch the next
        // form afresh.
        QTest::mouseClick(form->GetDlgItem<QAbstractButton>(CRecordForm::kIdOK), Qt::LeftButton);
    }
    // Clicks the tabs in turn until the one whose page holds control is in front.
    static void ShowPageOf(CRecordForm* form, QWidget* control) {
        auto* tabs = dynamic_cast<platform::CTabControl*>(form->GetDlgItem(CRecordForm::kIdTabs));
        // isEnabledTo(form) asks whether control and its parents below the form are all enabled,
        // so the loop relies on pages behind the front one being disabled. If the control is
        // reachable at the start, no tab is clicked. If the form has no tab control the loop is
        // skipped, and the check after it decides.
        for (int tab = 0; tabs != nullptr && tab < tabs->count() && !control->isEnabledTo(form);
             ++tab) {
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(tab).center());
        }
        ASSERT_TRUE(control->isEnabledTo(form));
    }
    // The defect ids the web's defect list shows login (its password is its name), page by page.
    std::set<uint32_t> DefectsOnTheWeb(const std::string& login) {
        // The document is the shell's open project only while the requests below run. The paging
        // loop is left by break alone, so the reset to null after it is always reached.
        shell_.openProject = &Doc();
        wire::ByteSink login_;
        wire::WriteRequest(login_, wire::LoginRequest{demo_.Path(), login, login});
        const std::vector<uint8_t> reply = ExchangeWithServer(login_.Bytes());
        wire::ByteSource source(reply);
        // Starts at a value other than 0, so a reply too short to hold a status cannot pass for
        // success; the failure message would then print 238.
        uint8_t status = 0xEE;
        wire::LoginReply session;
        EXPECT_TRUE(source.ReadU8(status) && status == 0 && session.Decode(source)) << int(status);
        std::set<uint32_t> shown;
        // Asks for one page at a time by a row number that counts from 1 and moves on by the rows
        // received. With a total of 5 and pages of two rows, first would go 1, 3, 5, and the loop
        // ends once five ids are in the set. An empty page also ends it, so a total that is never
        // reached cannot make it run forever.
        for (uint32_t first = 1;;) {
            wire::ByteSink request;
            wire::WriteRequest(request, wire::DefectsRequest{session.cookie, first});
            const std::vector<uint8_t> page = ExchangeWithServer(request.Bytes());
            EXPECT_FALSE(page.empty());
            // The emptiness test must come first, since page[0] does not exist in an empty reply.
            // A status other than 0 ends the loop too, and the caller gets the ids collected so
            // far.
            if (page.empty() || page[0] != 0) break;
            // Skips the status byte, which is not part of the encoded list.
            wire::ByteSource in(page.data() + 1, page.size() - 1);
            wire::ListReply list;
            list.defects = true;
            EXPECT_TRUE(list.Decode(in));
            for (const wire::ListReply::Row& row : list.rows) shown.insert(row.id);
            if (list.rows.empty() || shown.size() >= list.total) break;
            first += static_cast<uint32_t>(list.rows.size());
        }
        shell_.openProject = nullptr;
        return shown;
    }
    // Sends key presses where setText() would be shorter, because QLineEdit emits textEdited only
    // for a user's edits. Selecting all first makes the typed text replace the old text instead of
    // joining it.
    static void TypeInto(QLineEdit* edit, const char* text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
};

// Each row opens its window twice. The first pass changes an unrelated field and expects the
// unlisted reference to survive; the second picks the first entry and expects that one to be
// stored. Rows run in order on shared records: the three rows before the group's row work on bob
// and the customer, and bob serves two of them.
TEST_F(KeptReferenceTest, AnOkKeepsAReferenceTheListLeavesOutAndStoresTheUsersChoice) {
    CUserRecord* bob = Doc().Users().FindByLoginName("bob");
    ASSERT_NE(bob, nullptr);
    CUserRecord* customer = AddPerson("Cy", "Customer", true);
    customer->SetGroupId(Developers()->Id());
    ASSERT_EQ(Doc().Users().UpdateRecord(customer), dbNoError);
    auto* task = static_cast<CTaskRecord*>(Doc().Tasks().CreateRecord());
    task->SetToDoText("Tidy the lab");
    task->SetUserId(demo_.User("demo")->Id());
    ASSERT_EQ(Doc().Tasks().AddRecord(task), dbNoError);

    // The steps are functions because they cannot run while the table is built: no form exists
    // yet, and each reference must be stored just before its own window opens. They capture the
    // test's locals by reference, which works because the table is used only inside this test.
    struct Case {
        const char* what;
        RecordWindowKind kind;
        CRecord* record;
        // Stores a reference the window's list leaves out; gives its id.
        std::function<uint32_t()> refer;
        std::function<CRecordPopup*(CRecordForm*)> popup;
        // A change of another field, as the user types it.
        std::function<void(CRecordForm*)> touch;
        std::function<uint32_t()> stored;
    };
    // An unchecked cast, so only rows that open a user or customer window may use it, or phone,
    // which is built on it.
    auto person = [](CRecordForm* form) { return static_cast<CPersonForm*>(form); };
    auto phone = [person](CRecordForm* form) {
        TypeInto(qobject_cast<QLineEdit*>(person(form)->InfoItem(CPersonForm::kIdPhone1)),
                 "555 0199");
    };
    const Case cases[] = {
        {"user's mail filter: another user's private filter", RecordWindowKind::kUser, bob,
         [&] {
             const uint32_t id = AlicesPrivateFilter()->Id();
             bob->SetMailFilterId(id);
             EXPECT_EQ(Doc().Users().UpdateRecord(bob), dbNoError);
             return id;
         },
         [](CRecordForm* form) -> CRecordPopup* {
             return static_cast<CUserForm*>(form)->MailFilter();
         },
         phone, [&] { return StoredPerson(bob->Id())->GetMailFilterId(); }},
        {"user's group: marked deleted", RecordWindowKind::kUser, bob,
         [&] {
             const uint32_t id = DeletedGroup()->Id();
             bob->SetGroupId(id);
             EXPECT_EQ(Doc().Users().UpdateRecord(bob), dbNoError);
             return id;
         },
         [person](CRecordForm* form) -> CRecordPopup* { return person(form)->GroupPopup(); }, phone,
         [&] { return StoredPerson(bob->Id())->GetGroupId(); }},
        {"customer's group: marked deleted", RecordWindowKind::kCustomer, customer,
         [&] {
             const uint32_t id = DeletedGroup()->Id();
             customer->SetGroupId(id);
             EXPECT_EQ(Doc().Users().UpdateRecord(customer), dbNoError);
             return id;
         },
         [person](CRecordForm* form) -> CRecordPopup* { return person(form)->GroupPopup(); }, phone,
         [&] { return StoredPerson(customer->Id())->GetGroupId(); }},
        {"group's security filter: another user's private filter", RecordWindowKind::kUserGroup,
         Developers(),
         [&] {
             const uint32_t id = AlicesPrivateFilter()->Id();
             Developers()->SetFilterId(id);
             EXPECT_EQ(Doc().UserGroups().UpdateRecord(Developers()), dbNoError);
             return id;
         },
         [](CRecordForm* form) -> CRecordPopup* {
             return static_cast<CUserGroupForm*>(form)->FilterPopup();
         },
         [](CRecordForm* form) {
             TypeInto(static_cast<CUserGroupForm*>(form)->DescriptionEdit(), "Builds the product");
         },
         [&] { return StoredGroup(Developers()->Id())->GetFilterId(); }},
        {"task's priority: marked deleted", RecordWindowKind::kTask, task,
         [&] {
             const uint32_t id = DeletedPriority()->Id();
             task->SetPriority(id);
             EXPECT_EQ(Doc().Tasks().UpdateRecord(task), dbNoError);
             return id;
         },
         [](CRecordForm* form) -> CRecordPopup* {
             return static_cast<CTaskForm*>(form)->PriorityPopup();
         },
         [](CRecordForm* form) {
             TypeInto(static_cast<CTaskForm*>(form)->ToDoEdit(), "Tidy the lab today");
         },
         [&] {
             // Decodes the task from the bytes alice's store reads, so a priority that was set on
             // the object in memory but never written cannot satisfy the check.
             const std::vector<uint8_t> body = Stored(kTaskTable, task->Id());
             return CTaskRecord(nullptr, body.data(), body.size()).GetPriority();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Must come before the window opens, so that the form loads the record with the unlisted
        // reference already in it.
        const uint32_t kept = c.refer();
        // Looks in the collection behind the popup, not among the entries it lists, so a record
        // marked deleted is still found and can supply the name the window should show.
        CRecord* referred = c.popup(OpenEdit(c.kind, c.record))->Collection()->FindById(kept);
        ASSERT_NE(referred, nullptr);
        std::string name;
        referred->GetName(name);

        // Shown as stored; another field changed; OK.
        CRecordForm* form = LastFrame<CRecordFrame>()->Form();
        EXPECT_EQ(c.popup(form)->currentText().toStdString(), name);
        // Gives the OK something to write. An untouched window writes nothing, and then the
        // reference would survive without the form ever having stored it.
        c.touch(form);
        ClickOk(form);
        Settle();
        EXPECT_EQ(LastFrame<CRecordFrame>(), nullptr) << "the OK closed the window";
        EXPECT_EQ(c.stored(), kept);

        // The user picks the list's first entry: that is stored.
        form = OpenEdit(c.kind, c.record);
        ASSERT_NE(form, nullptr);
        CRecordPopup* popup = c.popup(form);
        // The popup may sit on a page behind the front one, where it is disabled and would not
        // take the key press.
        ShowPageOf(form, popup);
        popup->setFocus();
        QTest::keyClick(popup, Qt::Key_Home);
        // Read before the OK, because the popup goes away with the window. An entry without a
        // record gives null here, and the id expected in the file is then 0.
        CRecord* first = popup->RecordAt(0);
        ASSERT_EQ(popup->currentIndex(), 0);
        ClickOk(form);
        Settle();
        EXPECT_EQ(c.stored(), first != nullptr ? first->Id() : 0u);
    }
}

// A group the user chooses and that is deleted before OK, at this station or at another one,
// is not stored: the list refills on the notice without it and goes back to the person's stored
// group. Without the delete the chosen group is stored.
TEST_F(KeptReferenceTest, AGroupChosenThenDeletedIsNotStored) {
    CUserRecord* bob = Doc().Users().FindByLoginName("bob");
    ASSERT_NE(bob, nullptr);
    CUserRecord* customer = AddPerson("Cy", "Customer", true);
    shell_.reachesRecordWindows = true;
    // The kNone rows are the control: they show that the key presses do choose a group that OK
    // stores, so a different result in the other rows comes from the delete.
    enum class Deletion { kNone, kAtThisStation, kAtAnotherStation };
    struct Case {
        const char* what;
        RecordWindowKind kind;
        CUserRecord* person;
        Deletion deletion;
    };
    const Case cases[] = {
        {"user, deleted at another station", RecordWindowKind::kUser, bob, Deletion::kAtAnotherStation},
        {"user, deleted at this station", RecordWindowKind::kUser, bob, Deletion::kAtThisStation},
        {"user, not deleted", RecordWindowKind::kUser, bob, Deletion::kNone},
        {"customer, deleted at another station", RecordWindowKind::kCustomer, customer,
         Deletion::kAtAnotherStation},
        {"customer, deleted at this station", RecordWindowKind::kCustomer, customer, Deletion::kAtThisStation},
        {"customer, not deleted", RecordWindowKind::kCustomer, customer, Deletion::kNone},
    };
    // bob in the developers, the customer in no group; each case starts from there.
    const uint32_t developers = Developers()->Id();
    ASSERT_EQ(bob->GetGroupId(), developers);
    ASSERT_EQ(customer->GetGroupId(), 0u);
    // Numbers the groups "Testers 1" to "Testers 6". Groups chosen in rows without a delete stay
    // in the list, and the searches below go by name, so a name must belong to one row only.
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t storedGroup = c.person == bob ? developers : 0;
        // Puts the person back to the starting group, since a row without a delete leaves its
        // chosen group stored.
        c.person->SetGroupId(storedGroup);
        ASSERT_EQ(Doc().Users().UpdateRecord(c.person), dbNoError);
        const std::string groupName = "Testers " + std::to_string(++made);
        // Added before the window opens, so that the group is there when the popup fills its list.
        CUserGroupRecord* chosen = AddGroup(groupName.c_str());
        auto* form = static_cast<CPersonForm*>(OpenEdit(c.kind, c.person));
        ASSERT_NE(form, nullptr);
        CRecordPopup* groups = form->GroupPopup();
        // Taken before any key is pressed: this is the text the popup must return to. For the
        // customer it is whatever the popup shows for group 0.
        const std::string storedName = groups->currentText().toStdString();

        // The user picks the new group by the keys.
        ShowPageOf(form, groups);
        groups->setFocus();
        QTest::keyClick(groups, Qt::Key_Home);
        // Starts at the top and steps down until the name shows, so a group at index 2 takes two
        // presses. The bound on n ends the search when the name is not listed, and the assertion
        // below then fails.
        for (int n = 0; n < groups->count() && groups->currentText().toStdString() != groupName; ++n) {
            QTest::keyClick(groups, Qt::Key_Down);
        }
        ASSERT_EQ(groups->currentText().toStdString(), groupName);

        if (c.deletion == Deletion::kAtAnotherStation) {
            // Alice's station marks it deleted and says so; this station reads it at its next look.
            std::unique_ptr<CUserGroupRecord> copy = StoredGroup(chosen->Id());
            // Marks a separate object decoded from the file. The chosen record in this document
            // stays as it was until this station reads the notice.
            copy->SetDeleted(true);
            std::vector<uint8_t> body;
            ASSERT_TRUE(copy->SerializeToMemory(body));
            ASSERT_EQ(alice_.WriteRecord(kGroupTable, chosen->Id(), body.data(),
                                         static_cast<uint32_t>(body.size())),
                      dbNoError);
            const uint32_t id = chosen->Id();
            // Four bytes of table code, then the record id with its high byte first, the layout
            // AliceReads decodes. Id 258 becomes 0, 0, 1, 2.
            const uint8_t data[8] = {'u', 'g', 'r', 'p', uint8_t(id >> 24), uint8_t(id >> 16),
                                     uint8_t(id >> 8), uint8_t(id)};
            // Posted after the record is written, so a station that rereads the record on this
            // notice finds it already marked deleted.
            ASSERT_EQ(alice_.PostUserMessage(aliceId_, kRecordDeletedMessage, 8, data), dbNoError);
            Doc().CheckForUpdates();
        } else if (c.deletion == Deletion::kAtThisStation) {
            // As the group list deletes it.
            ASSERT_EQ(Doc().UserGroups().DeleteRecord(chosen, true), dbNoError);
            // The table's delete and the document's notice are separate calls; the refill of an
            // open window's list is expected on the notice.
            Doc().NotifyRecordDeleted(kGroupTable, chosen);
        }
        // The same form must still be in front, or the form and groups pointers used below would
        // no longer be valid.
        ASSERT_EQ(LastFrame<CRecordFrame>()->Form(), form) << "the window stays";
        if (c.deletion != Deletion::kNone) {
            // The user sees the choice go back before OK.
            EXPECT_EQ(groups->findText(QString::fromStdString(groupName)), -1);
            EXPECT_EQ(groups->currentText().toStdString(), storedName);
        }

        ClickOk(form);
        Settle();
        EXPECT_EQ(LastFrame<CRecordFrame>(), nullptr) << "the OK closed the window";
        const uint32_t stored = StoredPerson(c.person->Id())->GetGroupId();
        if (c.deletion == Deletion::kNone) {
            EXPECT_EQ(stored, chosen->Id());
        } else {
            EXPECT_NE(stored, chosen->Id());
            // Bob must be back in the developers and the customer back at 0, not merely out of the
            // deleted group.
            EXPECT_EQ(stored, storedGroup);
        }
    }
}

// Bob refers to a filter his window's list leaves out, so merely showing it must not count as a
// change, mark the form modified or cause a write on OK.
TEST_F(KeptReferenceTest, AnUntouchedUserWindowWritesNothing) {
    CUserRecord* bob = Doc().Users().FindByLoginName("bob");
    bob->SetMailFilterId(AlicesPrivateFilter()->Id());
    ASSERT_EQ(Doc().Users().UpdateRecord(bob), dbNoError);
    // Empties alice's queue of what the setup above posted, so that the last check sees only
    // messages caused by the window.
    AliceReads();
    const std::vector<uint8_t> before = Stored(kUserTable, bob->Id());

    CUserForm* form = OpenUser(RecordWindowMode::kEdit, {bob});
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->IsModified());
    ClickOk(form);
    Settle();
    EXPECT_EQ(LastFrame<CUserFrame>(), nullptr);
    EXPECT_EQ(Stored(kUserTable, bob->Id()), before);
    EXPECT_TRUE(AliceReads().empty()) << "nothing written, nothing posted";
}

TEST_F(KeptReferenceTest, AddingAMemberToAGroupLimitedByAColleaguesFilterKeepsTheLimitOnTheWeb) {
    // The developers (alice and bob) see defects 1 and 2 only, through a filter of alice's own.
    CFilterRecord* limit = AlicesPrivateFilter();
    limit->Restrictions().defectNumber = {1, 1, 2};
    // The helper stored the filter before it had a restriction, so it has to be written again for
    // the limit to reach the file.
    ASSERT_EQ(Doc().Filters().UpdateRecord(limit), dbNoError);
    CUserGroupRecord* developers = Developers();
    developers->SetFilterId(limit->Id());
    ASSERT_EQ(Doc().UserGroups().UpdateRecord(developers), dbNoError);
    // The filter limits by defect number while the web list gives record ids, so the expected set
    // is translated here from one to the other.
    std::set<uint32_t> limited;
    CDefectTable& defects = Doc().Defects();
    for (uint32_t n = 1; n <= defects.Count(); ++n) {
        auto* defect = static_cast<CDefectRecord*>(defects.RecordAt(n));
        if (defect->GetNumber() <= 2) limited.insert(defect->Id());
    }
    ASSERT_EQ(limited.size(), 2u);
    // There must be defects beyond the limited two, or a lost filter would show the same list and
    // the test could not notice.
    ASSERT_LT(limited.size(), defects.Count());
    // Establishes that the limit works before the edit; the same comparison at the end then shows
    // that the edit kept it.
    ASSERT_EQ(DefectsOnTheWeb("bob"), limited);

    // demo adds a new colleague to the group.
    CUserRecord* cy = AddPerson("Cy", "Newman");
    auto* form = static_cast<CUserGroupForm*>(OpenEdit(RecordWindowKind::kUserGroup, developers));
    ASSERT_NE(form, nullptr);
    CItemToTrackListbox* available = form->Available();
    // List positions count from 1, and 0 means the record is not in the list.
    ASSERT_NE(available->FindRecord(cy), 0);
    available->SetSelected(available->FindRecord(cy), true);
    QTest::mouseClick(form->AddButton(), Qt::LeftButton);
    ASSERT_NE(form->Members()->FindRecord(cy), 0);
    ClickOk(form);
    Settle();

    EXPECT_EQ(StoredGroup(developers->Id())->GetFilterId(), limit->Id());
    // Shows that the OK really wrote the group. Without it, the filter check above would also pass
    // if nothing had been stored.
    EXPECT_TRUE(StoredGroup(developers->Id())->IsMember(cy->Id()));
    EXPECT_EQ(DefectsOnTheWeb("bob"), limited);
}

}  // namespace
