// The record pick lists: CRecordPopup over any table, CFilterPopup over the filters, and the
// checkable list filled from records.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "core/RecordTable.h"
#include "core/store/FileFormat.h"
#include "fakes/FakeDBDoc.h"
#include "platform/qt/DialogTemplate.h"
#include "platform/qt/TemplateBuilder.h"
#include "records/project/AccessControl.h"
#include "records/project/FilterRecord.h"
#include "records/project/UserRecord.h"
#include "ui/framework/AdvListbox.h"
#include "ui/framework/CheckableItemList.h"
#include "ui/framework/RecordPopup.h"
#include "ui/records/FilterPopup.h"
#include "ui/reports/PageViewWidget.h"

namespace {

// A project in memory: a user table and a filter table the test fills, and an access control.
class PickListProject {
public:
    // The popups are handed a table alone and find the access control through the document that
    // the table was built with, so both are tied to it here.
    PickListProject() : access(&document) {
        document.AddTable(users);
        document.AddTable(filters);
        document.accessControl = &access;
    }

    CUserRecord* AddUser(uint32_t id, const char* login) {
        auto* user = new CUserRecord(&document);
        user->SetLoginName(login);
        user->SetLastName(login);
        // All users get the same password, which LogIn relies on.
        EXPECT_TRUE(user->SetPassword("pw"));
        user->SetId(id);
        // InsertAt takes the address of a CRecord pointer, and the address of a CUserRecord
        // pointer does not convert to that, hence the extra variable. Adding at the end makes the
        // order of the calls the order of the entries.
        CRecord* record = user;
        users.InsertAt(1, CObjectList::kEndIndex, &record);
        return user;
    }

    // The defaults give a filter that CFilterPopup lists for whoever is logged in. A deleted
    // filter still goes into the table; leaving it out is up to the popup.
    CFilterRecord* AddFilter(uint32_t id, const char* name, int16_t sharing = 1,
                             uint32_t owner = 0, bool deleted = false) {
        auto* filter = new CFilterRecord(&document);
        filter->SetName(name);
        filter->SetId(id);
        filter->SetSharing(sharing);
        filter->SetOwnerId(owner);
        filter->SetDeleted(deleted);
        CRecord* record = filter;
        filters.InsertAt(1, CObjectList::kEndIndex, &record);
        return filter;
    }

    void LogIn(const char* login) {
        // The mode is set before the login. A failed ASSERT here returns from LogIn alone, not
        // from the calling test.
        access.SetMode(CAccessControl::kMultiUser);
        ASSERT_EQ(access.LogIn(std::string_view(login), std::string_view("pw")),
                  CAccessControl::kLoggedIn);
    }

    // Declared first, so it is built before the tables and the access control and destroyed after
    // them: all three are given its address.
    fakes::FakeDBDoc document;
    CRecordTable users{FourCharCode("user"), &document};
    CRecordTable filters{FourCharCode("dflt"), &document};
    CAccessControl access;
};

// Reads the texts through the combo box itself, so it also sees entries that a test added by hand.
std::vector<std::string> Entries(const QComboBox& box) {
    std::vector<std::string> texts;
    for (int i = 0; i < box.count(); ++i) texts.push_back(box.itemText(i).toStdString());
    return texts;
}

TEST(RecordPopupTest, ListsTheCollectionInOrderUnderTheNoRecordEntryAndLeavesOutDeletedOnes) {
    PickListProject project;
    CRecordTable empty(FourCharCode("dflt"), &project.document);
    CRecordPopup popup;
    popup.Fill(&empty, true);
    // An empty collection still gets the no-record entry, and that entry's record is null.
    EXPECT_EQ(Entries(popup), std::vector<std::string>{"<< not set >>"});
    EXPECT_EQ(popup.RecordAt(0), nullptr);

    CFilterRecord* open = project.AddFilter(4, "Open");
    // Sits between the two listed filters, so a gap left in its place would show in the entries.
    project.AddFilter(9, "Gone", 1, 0, true);
    CFilterRecord* mine = project.AddFilter(2, "Mine");
    popup.Fill(&project.filters, true, "Not Filtered");
    // The order is that of the collection: ids 4 and 2 are sorted neither by id nor by name.
    EXPECT_EQ(Entries(popup), (std::vector<std::string>{"Not Filtered", "Open", "Mine"}));
    EXPECT_EQ(popup.RecordAt(1), open);
    popup.Fill(&project.filters, false);  // a second fill replaces every entry
    // Without the no-record entry the indexes drop by one, so "Open" moves from 1 to 0.
    EXPECT_EQ(Entries(popup), (std::vector<std::string>{"Open", "Mine"}));

    popup.SelectRecord(mine);
    EXPECT_EQ(popup.CurrentRecord(), mine);
    popup.Fill(nullptr, false);  // keeps the entries, forgets the record
    EXPECT_EQ(Entries(popup), (std::vector<std::string>{"Open", "Mine"}));
    EXPECT_EQ(popup.CurrentRecord(), nullptr);
}

TEST(RecordPopupTest, AnEntryAddedByItsWindowHoldsItsRecordUntilTheNextFill) {
    // A window adds an entry for a record the list leaves out (a deleted user a defect names),
    // selects it, and the next fill drops it again.
    PickListProject project;
    project.AddUser(3, "ann");
    project.AddUser(5, "bob");
    CUserRecord* carol = project.AddUser(8, "carol");
    carol->SetDeleted(true);
    CRecordPopup popup;
    popup.Fill(&project.users, false);
    EXPECT_EQ(Entries(popup), (std::vector<std::string>{"ann", "bob"}));
    EXPECT_EQ(popup.currentIndex(), 0);  // a filled box shows its first entry

    // The item data holds the record as a void pointer. RecordAt and GetSelectedRecordId then
    // answer for this entry as they do for one that Fill made.
    popup.addItem("carol", QVariant::fromValue(static_cast<void*>(carol)));
    popup.setCurrentIndex(popup.count() - 1);
    EXPECT_EQ(Entries(popup), (std::vector<std::string>{"ann", "bob", "carol"}));
    EXPECT_EQ(popup.RecordAt(2), carol);
    EXPECT_EQ(popup.GetSelectedRecordId(), 8u);
    popup.setItemText(2, "Carol Lee");
    EXPECT_EQ(popup.currentText(), "Carol Lee");

    popup.Fill(&project.users, true);
    // Carol's entry is gone, and the no-record entry pushes the others down: ann is 1 and bob is
    // 2.
    EXPECT_EQ(Entries(popup), (std::vector<std::string>{"<< not set >>", "ann", "bob"}));
    EXPECT_EQ(popup.currentIndex(), 0);
    EXPECT_EQ(popup.RecordAt(2)->Id(), 5u);
    // An index past the last entry gives null rather than failing.
    EXPECT_EQ(popup.RecordAt(3), nullptr);
    popup.removeItem(1);
    EXPECT_EQ(Entries(popup), (std::vector<std::string>{"<< not set >>", "bob"}));
    popup.clear();
    EXPECT_EQ(popup.count(), 0);
    // An empty box has no selection, which reads as id 0, just like the no-record entry.
    EXPECT_EQ(popup.GetSelectedRecordId(), 0u);
}

TEST(RecordPopupTest, SelectsByIdOrRecordAndAnswersZeroForNoRecordAndForNoSelection) {
    PickListProject project;
    CFilterRecord* open = project.AddFilter(4, "Open");
    CFilterRecord* gone = project.AddFilter(9, "Gone", 1, 0, true);
    project.AddFilter(2, "Mine");
    // Not part of the collection, so the popup can find its entry only by comparing ids.
    CFilterRecord elsewhere(&project.document);
    elsewhere.SetId(4);  // another object with a listed id

    struct Case {
        const char* name;
        bool showNotSet;
        std::function<void(CRecordPopup&)> select;
        int index;        // selected entry, -1 none
        uint32_t id;      // GetSelectedRecordId
    };
    // With the no-record entry the indexes are 0 for it, 1 for "Open" and 2 for "Mine"; without it
    // they are 0 and 1. Id 0 selects the no-record entry where there is one, while a null record
    // clears the selection even then.
    const Case cases[] = {
        {"id 0 with the no-record entry", true, [](CRecordPopup& p) { p.SelectRecordId(0); }, 0, 0},
        {"id 0 without it", false, [](CRecordPopup& p) { p.SelectRecordId(0); }, -1, 0},
        {"a listed id", true, [](CRecordPopup& p) { p.SelectRecordId(2); }, 2, 2},
        {"a deleted record's id", true, [](CRecordPopup& p) { p.SelectRecordId(9); }, -1, 0},
        {"an unknown id", false, [](CRecordPopup& p) { p.SelectRecordId(77); }, -1, 0},
        {"a record by its id", false, [&](CRecordPopup& p) { p.SelectRecord(&elsewhere); }, 0, 4},
        {"a null record", true, [](CRecordPopup& p) { p.SelectRecord(nullptr); }, -1, 0},
        {"a deleted record", true, [&](CRecordPopup& p) { p.SelectRecord(gone); }, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRecordPopup popup;
        popup.Fill(&project.filters, c.showNotSet);
        // Without a selection to start from, -1 could not tell a cleared selection from one that
        // was never made.
        popup.SelectRecordId(4);  // something selected before
        c.select(popup);
        EXPECT_EQ(popup.currentIndex(), c.index);
        EXPECT_EQ(popup.GetSelectedRecordId(), c.id);
        // The selected record is the listed object, even when the selection was made through the
        // other object with id 4.
        EXPECT_EQ(popup.GetSelectedRecord() == open, c.id == 4);
    }
}

TEST(RecordPopupTest, SelectKeepingShowsARecordTheListLeavesOutUntilTheNextOne) {
    PickListProject project;
    project.AddUser(1, "ann");
    project.AddUser(2, "bob");
    // Ann has id 1, so filter 7, owned by id 2 with sharing 3, is not hers and the popup leaves it
    // out. Filter 9 is left out as deleted.
    project.LogIn("ann");
    project.AddFilter(4, "Open");
    project.AddFilter(9, "Gone", 1, 0, true);
    project.AddFilter(7, "Bob's own", 3, 2);
    CFilterPopup popup;
    popup.Fill(&project.filters, true, "Not Filtered");
    const std::vector<std::string> listed = {"Not Filtered", "Open"};
    ASSERT_EQ(Entries(popup), listed);

    // One popup runs through the cases in this order, so each starts from what the case before
    // left. Going from 9 to 7 swaps one kept entry for another, 4 and 0 are listed and drop it, 8
    // is unknown and clears the selection, and the last brings a kept entry back.
    struct Case {
        uint32_t id;
        const char* shown;  // null: nothing selected
        bool extra;         // shown by an entry of its own
    } cases[] = {{9, "Gone", true},          {7, "Bob's own", true}, {4, "Open", false},
                 {0, "Not Filtered", false}, {8, nullptr, false},    {7, "Bob's own", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        popup.SelectKeeping(c.id);
        std::vector<std::string> expected = listed;
        // A kept entry goes after the listed ones, so the indexes of those do not move.
        if (c.extra) expected.push_back(c.shown);
        EXPECT_EQ(Entries(popup), expected) << "one kept entry at most, the last one's";
        EXPECT_EQ(popup.currentText().toStdString(), c.shown != nullptr ? c.shown : "");
        EXPECT_EQ(popup.GetSelectedRecordId(), c.shown != nullptr ? c.id : 0u);
    }
    // A second list filled like this one lists what the collection gives, not the kept entry.
    CFilterPopup second;
    // The last case left "Bob's own" as a kept entry in the first popup, so this fill has one to
    // leave out.
    second.FillLike(popup);
    EXPECT_EQ(Entries(second), listed);
    popup.Fill(&project.filters, true, "Not Filtered");
    // An ordinary fill drops the kept entry too.
    EXPECT_EQ(Entries(popup), listed);
}

TEST(RecordPopupTest, OnlyTheUsersPickIsAChange) {
    PickListProject project;
    project.AddFilter(4, "Open");
    project.AddFilter(2, "Mine");
    CRecordPopup popup;
    std::vector<CRecord*> picked;
    // Collects the records in the order of the picks, so both the number of calls and what they
    // carried can be checked.
    popup.SetOnChange([&](CRecord* record) { picked.push_back(record); });
    popup.Fill(&project.filters, true);
    popup.SelectRecordId(4);
    popup.SelectRecord(nullptr);
    popup.setCurrentIndex(2);
    EXPECT_TRUE(picked.empty());  // filling and selecting from code tell nobody

    popup.show();
    popup.setFocus();
    // Puts the selection back on entry 0 so that one step down reaches "Open". The count of 1
    // after the key press shows that this call was silent as well.
    popup.setCurrentIndex(0);
    QTest::keyClick(&popup, Qt::Key_Down);  // the user steps to "Open"
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked.front(), project.filters.FindById(4));
    QTest::keyClick(&popup, Qt::Key_Up);  // and back to the no-record entry
    ASSERT_EQ(picked.size(), 2u);
    // Picking the no-record entry does call the handler, with a null record.
    EXPECT_EQ(picked.back(), nullptr);
}

TEST(RecordPopupTest, ShortAndLongListsAlikeListSelectAndReportThePick) {
    // A short list and one of a few hundred entries, each filled over a list of the other
    // length: every entry holds its record, selection finds it, and the user's pick reports it.
    struct Case {
        const char* name;
        int before;  // records listed by a fill before, 0 none
        int records;
    };
    const Case cases[] = {{"short", 0, 3},  {"long", 0, 300},  {"short after long", 300, 3},
                          {"long after short", 3, 300}, {"short after short", 5, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PickListProject project;
        CRecordTable before(FourCharCode("dflt"), &project.document);
        // Ids run from 1 in the order of the entries, so below the no-record entry the filter with
        // id n stands at index n.
        for (int n = 1; n <= c.records; ++n) {
            project.AddFilter(static_cast<uint32_t>(n), ("Filter " + std::to_string(n)).c_str());
        }
        for (int n = 1; n <= c.before; ++n) {
            auto* filter = new CFilterRecord(&project.document);
            filter->SetName("Earlier");
            // Ids from 1001 up cannot meet those of the real list, at most 300, so an entry left
            // from the first fill would not pass for a new one.
            filter->SetId(static_cast<uint32_t>(1000 + n));
            CRecord* record = filter;
            before.InsertAt(1, CObjectList::kEndIndex, &record);
        }
        // Declared after the project and its tables, so it is destroyed before the records it
        // lists.
        CRecordPopup popup;
        std::vector<CRecord*> picked;
        popup.SetOnChange([&](CRecord* record) { picked.push_back(record); });
        if (c.before > 0) {
            popup.Fill(&before, false);
            // Selects the last earlier entry, for example id 1300 at index 299, so that the second
            // fill has to bring the selection back to 0.
            popup.SelectRecordId(1000 + static_cast<uint32_t>(c.before));
        }
        popup.Fill(&project.filters, true);
        // One more than the records, for the no-record entry.
        ASSERT_EQ(popup.count(), c.records + 1);
        EXPECT_EQ(popup.currentIndex(), 0);
        EXPECT_EQ(popup.itemText(0).toStdString(), "<< not set >>");
        EXPECT_EQ(popup.itemText(c.records).toStdString(), "Filter " + std::to_string(c.records));
        EXPECT_EQ(popup.RecordAt(0), nullptr);
        EXPECT_EQ(popup.RecordAt(c.records), project.filters.FindById(c.records));
        // The last valid index is c.records, so this one is just past the end.
        EXPECT_EQ(popup.RecordAt(c.records + 1), nullptr);

        popup.SelectRecordId(2);
        EXPECT_EQ(popup.currentIndex(), 2);
        EXPECT_EQ(popup.GetSelectedRecord(), project.filters.FindById(2));
        EXPECT_TRUE(picked.empty());
        popup.show();
        popup.setFocus();
        // From index 2 one step up lands on index 1, the filter with id 1.
        QTest::keyClick(&popup, Qt::Key_Up);  // the user steps to the first record
        ASSERT_EQ(picked.size(), 1u);
        EXPECT_EQ(picked.front(), project.filters.FindById(1));
        EXPECT_EQ(popup.GetSelectedRecordId(), 1u);
    }
}

TEST(RecordPopupTest, FillLikeListsWhatTheOtherPopupsFillListed) {
    PickListProject project;
    project.AddUser(3, "ann");
    CUserRecord* bob = project.AddUser(5, "bob");
    CUserRecord* carol = project.AddUser(8, "carol");
    carol->SetDeleted(true);
    CRecordPopup filled;
    filled.Fill(&project.users, true, "Nobody");
    CRecordPopup popup;
    // Takes over the collection, the no-record entry and its text, as the checks below confirm.
    popup.FillLike(filled);
    // The entries are its own: what the first gains later is not among them.
    filled.addItem("carol", QVariant::fromValue(static_cast<void*>(carol)));
    // Carol is missing for two reasons: her record is deleted, and her entry was added to the
    // other popup after this fill.
    EXPECT_EQ(Entries(popup), (std::vector<std::string>{"Nobody", "ann", "bob"}));
    EXPECT_EQ(popup.Collection(), &project.users);
    EXPECT_TRUE(popup.ShowsNotSet());
    EXPECT_EQ(popup.NotSetText(), "Nobody");
    EXPECT_EQ(popup.RecordAt(2), bob);
    EXPECT_EQ(popup.currentIndex(), 0);
    popup.SelectRecordId(5);
    EXPECT_EQ(popup.GetSelectedRecord(), bob);

    // A popup of another class lists by its own rule, from the collection.
    struct OnlyBob : CRecordPopup {
        // Asks the base rule first, so deleted records stay out, and then narrows the list to id
        // 5.
        bool AcceptRecord(CRecord* record) override {
            return CRecordPopup::AcceptRecord(record) && record->Id() == 5;
        }
    } only;
    // This fill also drops the entry added by hand and the no-record entry, which leaves ann and
    // bob.
    filled.Fill(&project.users, false);
    // The texts cannot simply be taken over here: ann is listed in the first popup but refused by
    // this class's AcceptRecord.
    only.FillLike(filled);
    EXPECT_EQ(Entries(only), std::vector<std::string>{"bob"});
}

TEST(FilterPopupTest, OffersAPrivateFilterOnlyToItsOwner) {
    PickListProject project;
    project.AddUser(7, "ann");
    project.AddUser(8, "bob");
    // The set covers the three kinds of sharing, private filters owned by ann, by bob and by
    // nobody, and a deleted filter that would otherwise be offered to all.
    project.AddFilter(1, "Everybody's", CFilterRecord::kSharingPublic, 8);
    project.AddFilter(2, "Ann's own", CFilterRecord::kSharingPrivate, 7);
    project.AddFilter(3, "Bob's own", CFilterRecord::kSharingPrivate, 8);
    project.AddFilter(4, "Shared by Bob", CFilterRecord::kSharingShared, 8);
    project.AddFilter(5, "Nobody's", CFilterRecord::kSharingPrivate, 0);
    project.AddFilter(6, "Deleted", CFilterRecord::kSharingPublic, 7, true);

    CFilterPopup popup;
    popup.Fill(&project.filters, false);
    // Nobody logged in: only a private filter without an owner to be found.
    EXPECT_EQ(Entries(popup),
              (std::vector<std::string>{"Everybody's", "Shared by Bob", "Nobody's"}));

    project.LogIn("ann");
    popup.Fill(&project.filters, true, "Not Filtered");
    // With ann logged in her own private filter appears, while "Nobody's" goes: its owner 0
    // matched as long as nobody was logged in, but it is not 7.
    EXPECT_EQ(Entries(popup), (std::vector<std::string>{"Not Filtered", "Everybody's",
                                                        "Ann's own", "Shared by Bob"}));
    popup.SelectRecordId(3);  // Bob's private filter cannot be chosen
    EXPECT_EQ(popup.GetSelectedRecordId(), 0u);

    // A collection without access control lists every filter not deleted.
    project.document.accessControl = nullptr;
    popup.Fill(&project.filters, false);
    // Six filters less the deleted one: without access control bob's private filter is listed as
    // well.
    EXPECT_EQ(popup.count(), 5);
}

TEST(SmallControlsTest, ACheckableListFilledFromRecordsPutsNotSetFirstAndSkipsDeletedOnes) {
    PickListProject project;
    project.AddFilter(4, "Open");
    project.AddFilter(9, "Gone", 1, 0, true);
    project.AddFilter(2, "Mine");
    CCheckableItemList list;
    list.FillFromRecords(nullptr, true, true);
    // With no collection even the no-record item is left out, although it was asked for.
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.SourceRecords(), nullptr);

    list.FillFromRecords(&project.filters, true, true);
    EXPECT_EQ(list.SourceRecords(), &project.filters);
    // The no-record item plus the two filters that are not deleted.
    ASSERT_EQ(list.count(), 3);
    std::string text;
    // Items count from 1 here, unlike the popup's entries. The no-record text also differs from
    // the popup's, having no spaces inside the brackets.
    ASSERT_TRUE(list.GetItemText(1, text));
    EXPECT_EQ(text, "<<not set>>");
    EXPECT_EQ(list.GetItemValue(1), 0u);
    ASSERT_TRUE(list.GetItemText(3, text));
    EXPECT_EQ(text, "Mine");
    EXPECT_EQ(list.GetItemValue(3), 2u);
    for (int i = 1; i <= 3; ++i) EXPECT_TRUE(list.IsChecked(i));

    list.FillFromRecords(&project.filters, false, false, "None");  // items already listed stay
    // The two filters are added after the three items already there, 3 + 2 = 5. "None" does not
    // appear, because no no-record item was asked for.
    EXPECT_EQ(list.count(), 5);
    // The last item came with the second fill, which adds its items unchecked.
    EXPECT_FALSE(list.IsChecked(5));
}

TEST(SmallControlsTest, EveryClassATemplateNamesIsRegistered) {
    // Registration has to come before the lookups and before Build, which can make a control by
    // class name only if the class is known.
    RegisterPageViewClass();
    RegisterFrameworkControlClasses();
    RegisterRecordControlClasses();
    CAdvListbox::RegisterControlClasses();
    for (const char* name : {"KNRecordPopup", "KNFilterPopup", "KNDateEdit", "KNCheckableItemList"}) {
        EXPECT_TRUE(platform::TemplateBuilder::IsControlClassRegistered(name)) << name;
    }
    // Goes through all the dialog templates of the program, so a template naming a class that
    // nobody registered fails here, with its dialog id and the class name in the message.
    for (const platform::DialogTemplate& dialog : platform::DialogTemplates()) {
        for (const platform::DialogControl& control : dialog.controls) {
            // A control without a class name asks for no registered class.
            if (control.className.empty()) continue;
            EXPECT_TRUE(platform::TemplateBuilder::IsControlClassRegistered(control.className))
                << dialog.id << ": " << control.className;
        }
    }
    // A template's control of the class is made of it.
    constexpr platform::DialogControl controls[] = {
        {5, platform::ControlKind::Custom, 0, {1, 1, 60, 40}, {}, "KNFilterPopup"},
    };
    platform::DialogTemplate dialog;
    dialog.width = 100;
    dialog.height = 50;
    dialog.fontFace = "MS Sans Serif";
    dialog.fontPoints = 8;
    dialog.controls = controls;
    QWidget host;
    const platform::ControlMap map = platform::TemplateBuilder(dialog).Build(host);
    // The cast gives null both when no control has id 5 and when it is of another class, so this
    // one check covers the two.
    EXPECT_NE(dynamic_cast<CFilterPopup*>(map.Find(5)), nullptr);
}

}  // namespace
