/*
 * Checks the user table: its columns, sorting, lookups by name, record windows and stored copies,
 * along with the list settings, name splitting and defect statistics of the person records in it.
 * Most tests build records in memory. A fixture holds a fake document and a table, registers the
 * table with the document, and appends records whose owner is that document, so that a record can
 * reach the other tables through its owner. Tests of saving create a record store in a temporary
 * directory and read it back through a second table. Table positions count from 1, and a pointer
 * inserted into a table stays usable by the test while the table holds it.
 */
#include "records/project/UserGroupRecord.h"
#include "records/project/FilterTable.h"
#include "records/project/UserGroupTable.h"
#include "records/project/UserTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "core/RecordNames.h"
#include "core/RecordTable.h"
#include "core/store/FileFormat.h"
#include "core/store/RecordStore.h"
#include "fakes/FakeDBDoc.h"
#include "fakes/FakeServices.h"
#include "platform/Clock.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/ListItem.h"
#include "records/project/FilterRecord.h"
#include "support/TempDir.h"

namespace {

constexpr uint32_t kUser = FourCharCode("user");

// The code of four characters given at run time.
uint32_t Code(const char* text) {
    // Each character goes through uint8_t first, so one above 127 can't spread its sign bit over
    // the higher bytes. The first character takes the highest byte: "user" gives 0x75736572. The
    // text must hold at least four characters, since no length is checked.
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
           uint32_t(uint8_t(text[2])) << 8 | uint32_t(uint8_t(text[3]));
}

// The user groups of a project in memory.
class GroupTable : public CUserGroupTable {
public:
    explicit GroupTable(IDBDoc* owner) : CUserGroupTable(owner) {}
    // Appends a group with the given id. The table stores pointers, so InsertAt gets a count of 1
    // and the address of the pointer, not the record itself. The group is made with the table's
    // owner, which keeps it in the same document as the people who refer to it by id.
    CUserGroupRecord* Add(std::string_view name, uint32_t id) {
        auto* group = new CUserGroupRecord(Owner());
        group->SetName(name);
        group->SetId(id);
        InsertAt(1, kEndIndex, &group);
        return group;
    }
};

// People of a user table in memory, in the order added.
struct People {
    // Registering the table lets code that holds just the document find it by its code, as records
    // do through their owner.
    People() : table(&document) { document.AddTable(table); }

    // Appends a person without sorting, so that a test controls the starting order and decides
    // when Sort runs.
    CUserRecord* Add(const std::string& first, const std::string& last, uint32_t id = 0) {
        auto* person = new CUserRecord(&document);
        person->SetFirstName(first);
        person->SetLastName(last);
        // An id of 0 asks for the next number. The count is taken before the insert, so the first
        // person gets 1, the second 2, and ids rise in the order added. The tie checks rely on
        // this.
        person->SetId(id != 0 ? id : table.Count() + 1);
        table.InsertAt(1, CObjectList::kEndIndex, &person);
        return person;
    }
    // Display names in table order.
    std::string Order() {
        // Puts a semicolon after each name, so one string comparison checks both the order and the
        // number of people: "Abel, Bo;Lee, Ann;" is two people.
        std::string text;
        for (uint32_t i = 1; i <= table.Count(); ++i) {
            std::string name;
            static_cast<CUserRecord*>(table.RecordAt(i))->GetDisplayName(name);
            text += name + ";";
        }
        return text;
    }

    // Must stay declared before the table. Members are built in this order and destroyed in
    // reverse, so the document exists when the table receives its address and is still there when
    // the table goes away.
    fakes::FakeDBDoc document;
    CUserTable table;
};

// ---- The table ----------------------------------------------------------------------------------

TEST(UserTableTest, StartsSortedByDisplayName) {
    fakes::FakeDBDoc document;
    CUserTable table(&document);
    EXPECT_EQ(table.TableCode(), kUser);
    // Column 1 is the display name, -1 stands for no secondary column, and direction 1 is
    // ascending.
    EXPECT_EQ(table.PrimarySortField(), 1);
    EXPECT_EQ(table.SecondarySortField(), -1);
    EXPECT_EQ(table.SortDirection(), 1);
    EXPECT_TRUE(table.OwnsRecords());
}

TEST(UserTableTest, DescribesItsColumnsByPosition) {
    fakes::FakeDBDoc document;
    CUserTable table(&document);
    struct Column {
        const char* name;
        uint16_t flags;
        uint16_t id;
    };
    // The list index gives the position, which is not the same as the field id: the fifth column
    // has id 8, because ids 5 to 7 are left out of the list although sorting accepts them.
    const std::vector<Column> expected = {
        {"Name", 0x82, 1},        {"Group", 0x81, 2},          {"Phone 1", 0x81, 3},
        {"Phone 2", 0x81, 4},     {"e-mail Type", 0x81, 8},    {"e-mail Address", 0x81, 9},
        {"Found", 0x82, 10},      {"Assigned", 0x82, 11},
    };
    ASSERT_EQ(table.GetFieldCount(), expected.size());
    for (uint16_t position = 1; position <= expected.size(); ++position) {
        const Column& column = expected[position - 1];
        FieldDescriptor descriptor;
        table.GetFieldDescriptor(position, descriptor);
        EXPECT_EQ(descriptor.name, column.name) << position;
        EXPECT_EQ(descriptor.flags, column.flags) << position;
        EXPECT_EQ(descriptor.fieldId, column.id) << position;
        EXPECT_EQ(descriptor.reserved, 0) << position;
        std::string name;
        EXPECT_TRUE(table.GetFieldName(position, name));
        EXPECT_EQ(name, column.name);
    }
    // These are the positions just outside the range 1 to 8. The stale values show that a failed
    // lookup clears what the caller passed in, so an old name can't be mistaken for an answer.
    for (uint16_t position : {0, 9}) {
        FieldDescriptor descriptor{"stale", 1, 2, 3};
        table.GetFieldDescriptor(position, descriptor);
        EXPECT_EQ(descriptor.name, "");
        EXPECT_EQ(descriptor.flags, 0);
        EXPECT_EQ(descriptor.fieldId, 0);
        std::string name = "stale";
        EXPECT_FALSE(table.GetFieldName(position, name));
        EXPECT_EQ(name, "");
    }
}

TEST(UserTableTest, MakesPeopleOfItsOwner) {
    fakes::FakeDBDoc document;
    CUserTable table(&document);
    // A created record is not put into the table, so the caller owns it until it is added
    // somewhere. Its id stays 0 until then.
    std::unique_ptr<CRecord> made(table.CreateRecord());
    ASSERT_NE(dynamic_cast<CUserRecord*>(made.get()), nullptr);
    EXPECT_EQ(made->Owner(), &document);
    EXPECT_EQ(made->Id(), 0u);
    EXPECT_EQ(table.CreateRecordFromBuffer(nullptr, 10), nullptr);

    auto* ann = static_cast<CUserRecord*>(made.get());
    ann->SetFirstName("Ann");
    std::vector<uint8_t> body;
    ASSERT_TRUE(ann->SerializeToMemory(body));
    // A round trip through bytes: the name has to come from the buffer, while the owner comes from
    // the table that reads it.
    std::unique_ptr<CRecord> read(table.CreateRecordFromBuffer(body.data(), body.size()));
    ASSERT_NE(read, nullptr);
    std::string first;
    static_cast<CUserRecord*>(read.get())->GetFirstName(first);
    EXPECT_EQ(first, "Ann");
    EXPECT_EQ(read->Owner(), &document);
}

TEST(UserTableTest, FindByLoginNameIgnoresCaseAndSkipsTheDeleted) {
    People people;
    CUserRecord* customer = people.Add("Cy", "Customer");
    customer->SetCustomer(true);  // no log-in name
    CUserRecord* gone = people.Add("Old", "Ann");
    // This record stands before the live Ann in the table and has the same log-in name but for
    // case, so a search that ignored the deleted mark would return it.
    gone->SetLoginName("ann");
    gone->SetDeleted(true);
    CUserRecord* ann = people.Add("Ann", "Lee");
    ann->SetLoginName("Ann");
    CUserRecord* bob = people.Add("Bob", "Ray");
    bob->SetLoginName("bob");

    EXPECT_EQ(people.table.FindByLoginName("ANN"), ann);
    EXPECT_EQ(people.table.FindByLoginName("ann"), ann);
    EXPECT_EQ(people.table.FindByLoginName("Bob"), bob);
    // A shorter and a longer name both miss, which shows that the whole name must match and not
    // just its start.
    EXPECT_EQ(people.table.FindByLoginName("an"), nullptr);
    EXPECT_EQ(people.table.FindByLoginName("anne"), nullptr);
    gone->SetDeleted(false);
    EXPECT_EQ(people.table.FindByLoginName("ann"), gone);  // the first in table order
}

TEST(UserTableTest, EmptyLoginNameFindsNobody) {
    People people;
    // Both people have an empty log-in name, so a plain comparison with "" would return the first
    // of them. The search has to treat an empty name as matching nobody.
    people.Add("Cy", "Customer")->SetCustomer(true);
    people.Add("No", "Login");
    EXPECT_EQ(people.table.FindByLoginName(""), nullptr);
}

// ---- Order --------------------------------------------------------------------------------------

TEST(UserTableTest, SortsByDisplayNameAndDescendingReverses) {
    People people;
    people.Add("Cy", "lee");
    people.Add("Ann", "Lee");
    people.Add("Bo", "Abel");
    people.table.Sort();
    EXPECT_EQ(people.Order(), "Abel, Bo;Lee, Ann;lee, Cy;");
    // Changing the direction doesn't move any record by itself; the new order appears after the
    // next Sort.
    people.table.SetSortDirection(CRecordTable::kSortDescending);
    people.table.Sort();
    EXPECT_EQ(people.Order(), "lee, Cy;Lee, Ann;Abel, Bo;");
}

TEST(UserTableTest, TiesFallToTheSecondaryColumnElseTheDisplayName) {
    People people;
    CUserRecord* c = people.Add("Cy", "Cole");
    CUserRecord* a = people.Add("Al", "Ames");
    CUserRecord* b = people.Add("Bo", "Byrd");
    // These two companies differ in case alone and therefore tie, which leaves the order of Cy and
    // Al to whatever breaks ties. Bo's company sorts before both.
    c->SetCompany("Velmora");
    a->SetCompany("velmora");
    b->SetCompany("Acme");
    c->SetEmailAddress("a@x");
    a->SetEmailAddress("c@x");
    b->SetEmailAddress("b@x");

    people.table.SetPrimarySortField(CUserTable::kColumnCompany);
    people.table.Sort();
    EXPECT_EQ(people.Order(), "Byrd, Bo;Ames, Al;Cole, Cy;");  // tie by display name

    // The addresses oppose the display names on purpose: Cole has a@x and Ames c@x, so the tied
    // pair swaps places once the secondary column decides.
    people.table.SetSecondarySortField(CUserTable::kColumnEmailAddress);
    people.table.Sort();
    EXPECT_EQ(people.Order(), "Byrd, Bo;Cole, Cy;Ames, Al;");  // tie by e-mail address

    // The direction applies to the tie-break as well as to the primary column, so the result is
    // the previous order read backwards.
    people.table.SetSortDirection(CRecordTable::kSortDescending);
    people.table.Sort();
    EXPECT_EQ(people.Order(), "Ames, Al;Cole, Cy;Byrd, Bo;");
}

// Sort works each person's keys out once; the order must be the one CompareItems gives, in
// every column and both directions, with people that rank equal kept in table order.
TEST(UserTableTest, SortAgreesWithCompareItemsAndKeepsTiesInOrder) {
    People people;
    GroupTable groups(&people.document);
    people.document.AddTable(groups);
    groups.Add("testers", 1);
    groups.Add("Admins", 2);
    struct Person {
        const char* first;
        const char* last;
        const char* company;  // '_' sorts after letters only once folded to lower case
        const char* email;
        uint32_t group;
        bool beta;
    };
    // The first, second and fifth persons have the same display name once case is ignored, so they
    // still tie wherever the chosen columns agree too. With the name column alone, for example,
    // the three must come out as ids 1, 2, 5.
    const Person added[] = {
        {"Ann", "Lee", "acme", "Z@x", 1, true},   {"ann", "lee", "ACME", "a@x", 2, false},
        {"Bo", "_Abel", "Acme", "b@x", 1, false}, {"Cy", "abel", "", "", 0, true},
        {"Ann", "LEE", "zeta\rx", "a@x", 2, false}, {"Al", "Zed", "acme", "Z@x", 1, true},
    };
    std::vector<CUserRecord*> all;
    for (const Person& p : added) {
        CUserRecord* person = people.Add(p.first, p.last);
        all.push_back(person);
        person->SetCompany(p.company);
        person->SetAddress(p.company);
        person->SetEmailAddress(p.email);
        person->SetGroupId(p.group);
        person->SetBetaSite(p.beta);
        // Gives types 1 to 3 for groups 0 to 2, so the phone column has differing types as well as
        // differing numbers to sort by.
        person->SetPhoneType(0, static_cast<int32_t>(p.group + 1));
        person->SetPhoneNumber(0, p.email);
    }
    const int16_t none = CRecordTable::kNoSortField;
    // Goes one past the last column: 12 is no column, so there the order has to come from the
    // secondary column or the display name.
    for (uint16_t primary = 1; primary <= 12; ++primary) {
        // Column 9 is the e-mail address and 7 the beta site mark. The mark has just two values
        // and so leaves many ties for the display name to break. With 12 primaries and 2
        // directions this makes 72 sorts.
        for (int16_t secondary : {none, int16_t(9), int16_t(7)}) {
            for (uint16_t direction :
                 {CRecordTable::kSortAscending, CRecordTable::kSortDescending}) {
                // From the same starting order each time, so the ties' order is known.
                for (uint32_t i = 1; i <= all.size(); ++i) people.table.SetValueAt(i, all[i - 1]);
                people.table.SetPrimarySortField(primary);
                people.table.SetSecondarySortField(secondary);
                people.table.SetSortDirection(direction);
                people.table.Sort();
                // Comparing neighbours is enough to prove the order. CompareItems already takes
                // the direction into account, so a result above 0 is wrong for descending sorts as
                // well.
                for (uint32_t i = 1; i < people.table.Count(); ++i) {
                    CRecord* a = people.table.RecordAt(i);
                    CRecord* b = people.table.RecordAt(i + 1);
                    const int order = people.table.CompareItems(a, b);
                    EXPECT_LE(order, 0) << primary << "/" << secondary << "/" << direction;
                    if (order == 0) {
                        // Ids rose in the starting order, so a lower id in front means the tie
                        // kept its place. This holds for descending sorts too: ties must not be
                        // reversed along with the rest.
                        EXPECT_LT(a->Id(), b->Id()) << primary << "/" << secondary;
                    }
                }
            }
        }
    }
}

// Each column is set up so that comparing the stored value, where it differs from the text shown,
// would give another answer than comparing the text.
TEST(UserTableTest, EachColumnComparesAsItShows) {
    People people;
    GroupTable groups(&people.document);
    people.document.AddTable(groups);
    groups.Add("testers", 1);
    groups.Add("Admins", 2);
    CUserRecord* x = people.Add("Ann", "Lee");
    CUserRecord* y = people.Add("Bob", "Ray");

    // The ids run against the names: 1 is "testers" and 2 is "Admins", so comparing ids would give
    // -1 where the names give 1.
    x->SetGroupId(1);
    y->SetGroupId(2);
    // A phone column compares as the name of its type followed by the number. Here type 3 sorts
    // before type 1, because "Home" comes before "Work", and the numbers are never reached.
    x->SetPhoneType(0, 3);  // "Home"
    x->SetPhoneNumber(0, "1");
    y->SetPhoneType(0, 1);  // "Work"
    y->SetPhoneNumber(0, "0");
    // Numbers compare as text: after the equal "Fax", '9' (57) is above '1' (49), so 9 ranks after
    // 10.
    x->SetPhoneType(1, 2);  // "Fax" + "9" against "Fax" + "10"
    x->SetPhoneNumber(1, "9");
    y->SetPhoneType(1, 2);
    y->SetPhoneNumber(1, "10");
    x->SetCompany("acme");
    y->SetCompany("ACME");
    // The carriage return between address lines is compared as the ';' it is shown as. Compared
    // raw, its code 13 would be below the space (32) and turn the result round.
    x->SetAddress("1 Main St\rB");
    y->SetAddress("1 Main St B");
    x->SetBetaSite(true);
    // The types compare by name, so number 2 ranks after number 7.
    x->SetEmailType(2);  // "Microsoft Mail" after "Compuserve"
    y->SetEmailType(7);
    x->SetEmailAddress("Z@x");
    y->SetEmailAddress("a@x");

    struct Case {
        uint16_t column;
        int expected;  // x against y
    };
    const std::vector<Case> cases = {
        {1, -1},  // "Lee, Ann" before "Ray, Bob"
        {2, 1},   // "testers" after "Admins"
        {3, -1},  // "Home1" before "Work0"
        {4, 1},   // "Fax9" after "Fax10"
        {5, 0},   // case ignored
        {6, 1},   // "1 Main St;B" after "1 Main St B": ';' (59) against ' ' (32)
        {7, 1},   // set after clear
        {8, 1},
        {9, 1},   // "z@x" after "a@x"
        {12, 0},  // no such column
    };
    for (const Case& c : cases) {
        EXPECT_EQ(people.table.CompareByField(c.column, x, y), c.expected) << c.column;
        // Swapping the two people must flip the sign. Sorting depends on this symmetry, and the
        // ties stay 0 either way.
        EXPECT_EQ(people.table.CompareByField(c.column, y, x), -c.expected) << c.column;
    }
}

TEST(UserTableTest, GroupColumnShowsNoneWithoutAGroup) {
    People people;
    GroupTable groups(&people.document);
    people.document.AddTable(groups);
    // The name is picked to sort before "None". If a person without a group compared as empty
    // text, "Mid" would rank after it and the result would be 1 instead of -1.
    groups.Add("Mid", 1);
    CUserRecord* x = people.Add("Ann", "Lee");
    CUserRecord* y = people.Add("Bob", "Ray");
    x->SetGroupId(1);
    // "Mid" against "None"
    EXPECT_EQ(people.table.CompareByField(CUserTable::kColumnGroup, x, y), -1);
}

TEST(UserTableTest, CompareUsersByDisplayNamePutsNullFirst) {
    People people;
    CUserRecord* ann = people.Add("Ann", "Lee");
    CUserRecord* other = people.Add("ann", "LEE");
    EXPECT_EQ(CompareUsersByDisplayName(ann, other), 0);
    EXPECT_EQ(CompareUsersByDisplayName(nullptr, ann), -1);
    EXPECT_EQ(CompareUsersByDisplayName(ann, nullptr), 1);
    EXPECT_EQ(CompareUsersByDisplayName(nullptr, nullptr), 0);
    // The null rule holds for comparison by a column too, so a missing record ranks before a
    // person whatever that person's company is.
    EXPECT_EQ(people.table.CompareByField(CUserTable::kColumnCompany, nullptr, ann), -1);
}

// ---- Windows ------------------------------------------------------------------------------------

TEST(UserTableTest, OpensTheWindowOfTheFirstSelectedRecordsKind) {
    // The table is never handed this object, yet its calls end up in the fake's list of opened
    // windows, so it has to stay alive while the table is used.
    fakes::FakeServices services;
    People people;
    CUserRecord* customer = people.Add("Cy", "Customer");
    customer->SetCustomer(true);
    CUserRecord* user = people.Add("Ann", "Lee");

    // The first record of the selection decides the kind of window: a customer first gives the
    // customer window although a user follows. The position 2 and the value 7 have no part in that
    // choice and arrive unchanged.
    people.table.OpenRecordWindow(RecordWindowMode::kEdit, {customer, user}, 2, 7);
    people.table.OpenRecordWindow(RecordWindowMode::kView, {user, customer}, 1, 0);

    const auto& opened = services.recordWindows.openedWindows;
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].kind, RecordWindowKind::kCustomer);
    EXPECT_EQ(opened[0].mode, RecordWindowMode::kEdit);
    EXPECT_EQ(opened[0].records, (std::vector<CRecord*>{customer, user}));
    EXPECT_EQ(opened[0].position, 2);
    EXPECT_EQ(opened[0].value, 7);
    // What is passed on is the pointer held inside the fake document, not the fake itself. The
    // next test sets that pointer to null to stop the window from opening.
    EXPECT_EQ(opened[0].document, people.document.document);
    EXPECT_EQ(opened[1].kind, RecordWindowKind::kUser);
    EXPECT_EQ(opened[1].mode, RecordWindowMode::kView);
    EXPECT_EQ(opened[1].value, 0);
}

TEST(UserTableTest, OpensNoWindowWithoutSelectionDocumentOrService) {
    fakes::FakeServices services;
    People people;
    CUserRecord* user = people.Add("Ann", "Lee");
    // Three calls, each lacking one thing: first the selection, then the document behind the
    // owner, then the owner itself. Each must return quietly and leave the list of windows empty.
    people.table.OpenRecordWindow(RecordWindowMode::kEdit, {}, 1, 1);
    people.document.document = nullptr;
    people.table.OpenRecordWindow(RecordWindowMode::kEdit, {user}, 1, 1);
    CUserTable ownerless(nullptr);
    ownerless.OpenRecordWindow(RecordWindowMode::kEdit, {user}, 1, 1);
    EXPECT_TRUE(services.recordWindows.openedWindows.empty());
}

// ---- Per-list settings --------------------------------------------------------------------------

TEST(UserTableTest, SortAccessorsReachTheListOfEachCode) {
    struct Case {
        const char* code;
        // A pointer to member lets one loop body read and change whichever list belongs to the
        // code.
        ListSortSettings UserListSettings::*list;
    };
    const std::vector<Case> cases = {
        {"dfct", &UserListSettings::defects},     {"cust", &UserListSettings::customers},
        {"user", &UserListSettings::users},       {"ugrp", &UserListSettings::userGroups},
        {"scfg", &UserListSettings::testConfigs}, {"rprt", &UserListSettings::reports},
        {"dflt", &UserListSettings::filters},     {"task", &UserListSettings::tasks},
    };
    for (const Case& c : cases) {
        const uint32_t code = Code(c.code);
        // No owner is needed, because the settings live in the record itself.
        CUserRecord person(nullptr);
        UserListSettings before;
        person.GetListSettings(before);
        // The starting column is read from the settings and not written as a number, so the check
        // doesn't depend on the default of a particular list.
        EXPECT_EQ(person.GetSortColumn(code), (before.*c.list).sortColumn) << c.code;
        EXPECT_EQ(person.GetSecondarySortColumn(code), -1) << c.code;
        EXPECT_EQ(person.GetSortDirection(code), 1) << c.code;

        person.SetSortColumn(code, 9);
        person.SetSecondarySortColumn(code, 4);
        person.SetSortDirection(code, 2);
        UserListSettings after;
        person.GetListSettings(after);
        // Starts from the old settings and replaces one list with column 9, secondary column 4 and
        // direction 2. Comparing the whole structure afterwards catches a setter that also touches
        // another list.
        UserListSettings expected = before;
        expected.*c.list = {9, 4, 2};
        EXPECT_EQ(after, expected) << c.code;  // that list and nothing else
        EXPECT_EQ(person.GetSortColumn(code), 9) << c.code;
        EXPECT_EQ(person.GetSecondarySortColumn(code), 4) << c.code;
        EXPECT_EQ(person.GetSortDirection(code), 2) << c.code;
    }
}

TEST(UserTableTest, CustomerListDirectionIsItsOwnAndOtherCodesReadZero) {
    CUserRecord person(nullptr);
    UserListSettings settings;
    person.GetListSettings(settings);
    settings.customers.direction = ListSortSettings::kDescending;
    EXPECT_EQ(person.SetListSettings(settings), dbNotOpen);  // in memory; nowhere to store it
    EXPECT_EQ(person.GetSortDirection(FourCharCode("cust")), 2);
    EXPECT_EQ(person.GetSortDirection(FourCharCode("user")), 1);

    // A code that has no list reads as 0, which differs from the -1 and 1 of an untouched real
    // list. The setters must ignore such a code, so the whole settings still equal those stored
    // above.
    const uint32_t misc = FourCharCode("misc");
    EXPECT_EQ(person.GetSortDirection(misc), 0);
    EXPECT_EQ(person.GetSortColumn(misc), 0);
    EXPECT_EQ(person.GetSecondarySortColumn(misc), 0);
    person.SetSortColumn(misc, 5);
    person.SetSecondarySortColumn(misc, 5);
    person.SetSortDirection(misc, 2);
    UserListSettings after;
    person.GetListSettings(after);
    EXPECT_EQ(after, settings);
}

TEST(UserTableTest, SortSettersWriteNothingBack) {
    // Declaration order matters: the store is destroyed before the directory that holds its file,
    // and the tables, declared later, go before the store they point to.
    TempDir dir;
    CRecordStore store;
    ASSERT_EQ(store.Create(dir.File("Project.knr"), 1), dbNoError);
    ASSERT_EQ(store.CreateTable(kUser, "Users"), dbNoError);
    fakes::FakeDBDoc document;
    CUserTable table(&document);
    table.SetStore(&store);
    document.AddTable(table);
    auto* person = static_cast<CUserRecord*>(table.CreateRecord());
    const DBStatus added = table.AddRecord(person);
    // The table takes the record over just when AddRecord succeeds. On failure it has to be
    // deleted here, before the assertion below leaves the test.
    if (added != dbNoError) delete person;
    ASSERT_EQ(added, dbNoError);

    // These changes come after the record was written and are not followed by a save.
    person->SetSortColumn(FourCharCode("user"), 9);
    person->SetSortDirection(FourCharCode("cust"), 2);
    // A second table on the same store reads what was saved, not the record in memory. Both values
    // must still be the defaults of 1, where 9 and 2 would mean that a setter had written to the
    // file.
    CUserTable reloaded(&document);
    reloaded.SetStore(&store);
    reloaded.LoadAll(true);
    ASSERT_EQ(reloaded.Count(), 1u);
    auto* stored = static_cast<CUserRecord*>(reloaded.RecordAt(1));
    EXPECT_EQ(stored->GetSortColumn(FourCharCode("user")), 1);
    EXPECT_EQ(stored->GetSortDirection(FourCharCode("cust")), 1);
}

TEST(UserTableTest, ColumnListIsThePersonsOwn) {
    CUserRecord person(nullptr);
    // The list returned is the array inside the person and not a copy, so it must not be deleted,
    // and a change made through it shows up in the person at once.
    CSerializableArray* list = person.GetColumnList(FourCharCode("cust"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list, person.GetColumnArray(FourCharCode("cust")));
    uint32_t id = 0;
    list->GetAt(2, &id);
    EXPECT_EQ(id, 5u);
    const uint32_t changed = 9;
    // Replaces one element at index 2, counted from 1. That column id was 5 by default and must
    // read back as 9 through the other accessor.
    list->ReplaceAt(1, 2, &changed);
    person.GetColumnArray(FourCharCode("cust"))->GetAt(2, &id);
    EXPECT_EQ(id, 9u);
    EXPECT_EQ(person.GetColumnList(FourCharCode("misc")), nullptr);
}

TEST(UserTableTest, MailFilterIsTheLiveFilterOfItsId) {
    fakes::FakeDBDoc document;
    CFilterTable filters(&document);
    document.AddTable(filters);
    // Appends a filter with the given id and returns it, while the table keeps the record.
    const auto addFilter = [&](uint32_t id) {
        auto* filter = new CFilterRecord(&document);
        filter->SetId(id);
        filters.InsertAt(1, CObjectList::kEndIndex, &filter);
        return filter;
    };
    CFilterRecord* mine = addFilter(4);
    addFilter(5)->SetDeleted(true);

    CUserRecord person(&document);
    // Null is the answer in four cases: id 0 for no filter, id 5 whose filter is deleted, id 6
    // that no filter has, and a person without an owner, who has no document to search.
    EXPECT_EQ(person.GetMailFilter(), nullptr);  // id 0
    person.SetMailFilterId(4);
    EXPECT_EQ(person.GetMailFilter(), mine);
    person.SetMailFilterId(5);
    EXPECT_EQ(person.GetMailFilter(), nullptr);
    person.SetMailFilterId(6);
    EXPECT_EQ(person.GetMailFilter(), nullptr);
    CUserRecord ownerless(nullptr);
    ownerless.SetMailFilterId(4);
    EXPECT_EQ(ownerless.GetMailFilter(), nullptr);
}

// ---- Names --------------------------------------------------------------------------------------

TEST(UserTableTest, SplitPersonName) {
    struct Case {
        const char* text;
        bool found;
        const char* first;
        const char* last;
    };
    // With a comma, the last name is the first word before it, so "Van Dyke, Ann" gives "Van",
    // while the first name is everything after it but the leading spaces, trailing space included.
    // Without one, the first two words are taken and the rest dropped. A comma at the very start
    // doesn't separate: ",x" is a first name. Empty text and "unknown" in either case return
    // false.
    const std::vector<Case> cases = {
        {"Smith, Ann", true, "Ann", "Smith"},
        {"Smith,Ann", true, "Ann", "Smith"},
        {"Smith,   Ann Marie ", true, "Ann Marie ", "Smith"},
        {"Van Dyke, Ann", true, "Ann", "Van"},
        {"Ann Smith Jr", true, "Ann", "Smith"},
        {"Ann    Smith", true, "Ann", "Smith"},
        {"Ann", true, "Ann", ""},
        {"Ann ", true, "Ann", ""},
        {"Smith,", true, "", "Smith"},
        {",x", true, ",x", ""},
        {"unknown", false, "", ""},
        {"UNKNOWN", false, "", ""},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        // The stale text proves that both names are written in each case, also when the function
        // returns false.
        std::string first = "stale";
        std::string last = "stale";
        EXPECT_EQ(SplitPersonName(c.text, first, last), c.found) << c.text;
        EXPECT_EQ(first, c.first) << c.text;
        EXPECT_EQ(last, c.last) << c.text;
    }
}

TEST(UserTableTest, SplitNamesKeepTo32BytesWithoutSplittingACharacter) {
    // The two bytes of é would make 33, one over the limit of 32, so the whole character goes and
    // 31 bytes remain. The final "b" is a literal of its own because it is a hex digit and would
    // otherwise be read as part of the \xA9 escape.
    const std::string longWord = std::string(31, 'a') + "\xC3\xA9" + "b";  // é at bytes 31-32
    std::string first, last;
    ASSERT_TRUE(SplitPersonName(longWord + " " + longWord, first, last));
    EXPECT_EQ(first, std::string(31, 'a'));
    EXPECT_EQ(last, std::string(31, 'a'));
    ASSERT_TRUE(SplitPersonName(longWord + ", " + longWord, first, last));
    EXPECT_EQ(first, std::string(31, 'a'));
    EXPECT_EQ(last, std::string(31, 'a'));
}

TEST(UserTableTest, FindUserByNameIgnoresCaseAndSkipsTheDeleted) {
    People people;
    CUserRecord* gone = people.Add("Ann", "Lee");
    gone->SetDeleted(true);
    CUserRecord* ann = people.Add("Ann", "Lee");
    // Near misses for the match: "Leeds" begins with the wanted last name, and "Le" below is the
    // start of it. Neither may count as "Lee".
    people.Add("Ann", "Leeds");

    EXPECT_EQ(FindUserByName(&people.table, "ANN", "lee"), ann);
    EXPECT_EQ(FindUserByName(&people.table, "Ann", "Le"), nullptr);
    EXPECT_EQ(FindUserByName(&people.table, "Lee", "Ann"), nullptr);
    EXPECT_EQ(FindUserByName(nullptr, "Ann", "Lee"), nullptr);

    // A name written either way finds the same person.
    std::string first, last;
    // SplitPersonName keeps the case as typed, so it is the search that has to ignore case for
    // these names to find Ann.
    ASSERT_TRUE(SplitPersonName("lee, ann", first, last));
    EXPECT_EQ(FindUserByName(&people.table, first, last), ann);
    ASSERT_TRUE(SplitPersonName("Ann LEE", first, last));
    EXPECT_EQ(FindUserByName(&people.table, first, last), ann);
}

TEST(UserTableTest, FindRecordByNameIgnoresCase) {
    fakes::FakeDBDoc document;
    CListItemTable types(FourCharCode("type"), &document);
    // The last argument is the id that FindById looks for. Two items share the name "Crash", so
    // that the test can tell which one is returned: 11 comes first in order, and 13 takes over
    // once 11 is marked deleted.
    types.AddItem("Crash", 1, 11);
    types.AddItem("Cosmetic", 2, 12);
    types.AddItem("Crash", 3, 13);
    EXPECT_EQ(FindRecordByName(&types, "crash"), types.FindById(11));  // the first in order
    EXPECT_EQ(FindRecordByName(&types, "COSMETIC"), types.FindById(12));
    EXPECT_EQ(FindRecordByName(&types, "Cras"), nullptr);
    types.FindById(11)->SetDeleted(true);
    EXPECT_EQ(FindRecordByName(&types, "crash"), types.FindById(13));

    CListItemTable empty(FourCharCode("prio"), &document);
    EXPECT_EQ(FindRecordByName(&empty, ""), nullptr);
    EXPECT_EQ(FindRecordByName(nullptr, "Crash"), nullptr);

    People people;
    CUserRecord* ann = people.Add("Ann", "Lee");
    // The lookup uses the name a record gives for itself, which for a person is "Lee, Ann". The
    // text has to be written last name first here, unlike the pair of names passed to
    // FindUserByName.
    EXPECT_EQ(FindRecordByName(&people.table, "lee, ANN"), ann);  // by the display name
}

// ---- Statistics ---------------------------------------------------------------------------------

constexpr uint32_t kDay = 86400;
constexpr uint32_t kEarly = 0xB0000000;
// Thirty days on, so that dates built as kEarly plus a few days stay below it. The sum still fits
// in 32 bits.
constexpr uint32_t kLate = kEarly + 30 * kDay;

// A project with a table of people and a table of defects, which counts how often the defects
// are asked for (each ComputeStatistics asks once).
class Project : public fakes::FakeDBDoc {
public:
    // The base class is complete before the members are built, so both tables receive the address
    // of a finished FakeDBDoc as their owner.
    Project() : people(this), defects(FourCharCode("dfct"), this) {
        AddTable(people);
        AddTable(defects);
    }
    // ComputeStatistics reaches the defects through the owner of the person, so this override sees
    // each request. Counting here measures the work of a sort without changing what it finds.
    CRecordTable* GetTable(uint32_t code) override {
        if (code == FourCharCode("dfct")) ++defectTableLookups;
        return FakeDBDoc::GetTable(code);
    }

    // The id is given by the caller, unlike in People, because 0 has a meaning in these tests: a
    // person who is not stored yet.
    CUserRecord* AddPerson(const std::string& last, uint32_t id) {
        auto* person = new CUserRecord(this);
        person->SetLastName(last);
        person->SetId(id);
        people.InsertAt(1, CObjectList::kEndIndex, &person);
        return person;
    }
    // A defect found by the reporters of its entries, in order, each on its date.
    CDefectRecord* AddDefect(std::vector<std::pair<uint32_t, uint32_t>> reports = {}) {
        auto* defect = new CDefectRecord(this);
        defect->SetId(defects.Count() + 1);
        for (const auto& [reporter, date] : reports) {
            auto entry = std::make_unique<CReportedByEntry>(this);
            entry->SetReporter(reporter);
            entry->SetDateFound(date);
            EXPECT_TRUE(defect->AddReportedByEntry(std::move(entry)));
        }
        // Must follow the loop, because the summary is worked out from the entries just added.
        // With no entries the defect counts as found by nobody.
        defect->UpdateFoundBySummary();
        defects.InsertAt(1, CObjectList::kEndIndex, &defect);
        return defect;
    }

    CUserTable people;
    CRecordTable defects;
    int defectTableLookups = 0;
};

// Sets the three parts the statistics look at, namely who fixed, when, and the hours, and gives
// the rest neutral values.
std::unique_ptr<CFixEvent> Fix(uint32_t user, uint32_t date, double hours) {
    return std::make_unique<CFixEvent>(user, date, nullptr, hours, 0, 0, 0, "");
}

TEST(UserTableTest, PersonWithoutDefectsCountsOnlyTheLiveTotal) {
    Project project;
    CUserRecord* ann = project.AddPerson("Lee", 3);
    platform::ManualClock clock(1'200'000'000);
    // Gives the person a log-out time that isn't 0, so that finding it in the result means it was
    // copied there and not merely left unset.
    ann->StampLastLogout(clock);
    project.AddDefect({{7, kEarly}});
    project.AddDefect()->AddEvent(std::make_unique<CAssignEvent>(7, kEarly));
    // Ann did find this one, but it is deleted. It must be missing from both the total and her
    // reports, which leaves the two live defects of others.
    project.AddDefect({{3, kEarly}})->SetDeleted(true);

    UserStatistics statistics;
    ann->ComputeStatistics(statistics);
    EXPECT_EQ(statistics.total, 2);
    EXPECT_EQ(statistics.reported, 0);
    EXPECT_EQ(statistics.assigned, 0);
    EXPECT_EQ(statistics.fixed, 0);
    EXPECT_EQ(statistics.hoursFixing, 0.0);
    EXPECT_EQ(statistics.verified, 0);
    EXPECT_EQ(statistics.closed, 0);
    EXPECT_EQ(statistics.reopened, 0);
    EXPECT_EQ(statistics.lastLogout, ann->GetLastLogout());
    EXPECT_NE(statistics.lastLogout, 0u);
    EXPECT_EQ(statistics.lastReported, kDateNotSet);
}

TEST(UserTableTest, LastReportedIsTheLatestFoundDateThatIsSet) {
    struct Case {
        const char* name;
        std::vector<uint32_t> dates;  // of the defects the person found, in table order
        uint32_t expected;
    };
    // An unset date must lose to a set one in either order, and the last case puts the later date
    // first, so taking the date of the last defect in the table would fail.
    const std::vector<Case> cases = {
        {"unset only", {kDateNotSet}, kDateNotSet},
        {"unset, then set", {kDateNotSet, kEarly}, kEarly},
        {"set, then unset", {kEarly, kDateNotSet}, kEarly},
        {"the latest wins", {kLate, kEarly}, kLate},
    };
    for (const Case& c : cases) {
        Project project;
        CUserRecord* ann = project.AddPerson("Lee", 3);
        for (uint32_t date : c.dates) project.AddDefect({{3, date}});
        // Has the latest date of the whole project but another finder. It may change the total,
        // not Ann's reports or her last date.
        project.AddDefect({{7, kLate + kDay}});  // found by another
        UserStatistics statistics;
        ann->ComputeStatistics(statistics);
        EXPECT_EQ(statistics.lastReported, c.expected) << c.name;
        EXPECT_EQ(statistics.reported, int32_t(c.dates.size())) << c.name;
    }
}

TEST(UserTableTest, StatisticsCountThePersonsPartInEachLiveDefect) {
    Project project;
    CUserRecord* ann = project.AddPerson("Lee", 3);
    const uint32_t other = 7;

    // Found by Ann and assigned to her.
    project.AddDefect({{3, kEarly}})->AddEvent(std::make_unique<CAssignEvent>(3, kEarly));
    // Found by another, Ann reporting it later: not hers.
    project.AddDefect({{other, kEarly}, {3, kLate}});
    // Fixed by Ann twice (the hours add up), and once without hours.
    CDefectRecord* fixed = project.AddDefect();
    fixed->AddEvent(Fix(3, kEarly, 2.5));
    fixed->AddEvent(Fix(3, kEarly + kDay, 1.0));
    project.AddDefect()->AddEvent(Fix(3, kEarly, kHoursNotGiven));
    // Fixed by another, verified (failed) and then closed by Ann.
    CDefectRecord* closed = project.AddDefect();
    closed->AddEvent(Fix(other, kEarly, 4.0));
    closed->AddEvent(std::make_unique<CVerifyEvent>(3, kEarly + kDay, nullptr, kVerifyFailed));
    closed->AddEvent(std::make_unique<CCloseEvent>(3, kEarly + 2 * kDay, nullptr, 0));
    // Re-opened by Ann twice, then closed and re-opened by another: counts once.
    CDefectRecord* reopened = project.AddDefect();
    reopened->AddEvent(std::make_unique<CCloseEvent>(other, kEarly, nullptr, 0));
    reopened->AddEvent(std::make_unique<CReopenEvent>(3, kEarly + kDay));
    reopened->AddEvent(std::make_unique<CCloseEvent>(other, kEarly + 2 * kDay, nullptr, 0));
    reopened->AddEvent(std::make_unique<CReopenEvent>(3, kEarly + 3 * kDay));
    reopened->AddEvent(std::make_unique<CCloseEvent>(other, kEarly + 4 * kDay, nullptr, 0));
    reopened->AddEvent(std::make_unique<CReopenEvent>(other, kEarly + 5 * kDay));
    // Re-opened by another only.
    project.AddDefect()->AddEvent(std::make_unique<CReopenEvent>(other, kEarly));
    // Everything Ann did, on a defect carrying the deleted mark.
    CDefectRecord* gone = project.AddDefect({{3, kLate + kDay}});
    gone->AddEvent(std::make_unique<CReopenEvent>(3, kEarly));
    gone->AddEvent(std::make_unique<CAssignEvent>(3, kEarly + kDay));
    gone->SetDeleted(true);

    UserStatistics statistics;
    ann->ComputeStatistics(statistics);
    // Seven live defects were added; the eighth is deleted.
    EXPECT_EQ(statistics.total, 7);
    EXPECT_EQ(statistics.reported, 1);
    EXPECT_EQ(statistics.assigned, 1);
    // Counts defects and not events: the one Ann fixed twice counts once, and the one without
    // hours makes two. The hours are 2.5 + 1.0 = 3.5, with nothing added for hours not given or
    // for the 4.0 of the other fixer.
    EXPECT_EQ(statistics.fixed, 2);
    EXPECT_DOUBLE_EQ(statistics.hoursFixing, 3.5);
    // A failed verification counts as one.
    EXPECT_EQ(statistics.verified, 1);
    EXPECT_EQ(statistics.closed, 1);
    EXPECT_EQ(statistics.reopened, 1);
    // Two later dates must be ignored: kLate, where Ann was the second to report, and the day
    // after it, which is on the deleted defect.
    EXPECT_EQ(statistics.lastReported, kEarly);

    // A tally of the reports alone, handed the same defects one at a time, gives the total and
    // the reports as above and leaves every other count at 0.
    UserStatisticsTally reports(3, 0, UserStatisticsTally::Counts::kReportsOnly);
    for (uint32_t i = 1; i <= project.defects.Count(); ++i) {
        // The deleted defect is handed over too, so the tally itself has to leave it out to arrive
        // at 7.
        reports.Add(*static_cast<CDefectRecord*>(project.defects.RecordAt(i)));
    }
    const UserStatistics counted = reports.Result();
    EXPECT_EQ(counted.total, 7);
    EXPECT_EQ(counted.reported, 1);
    EXPECT_EQ(counted.lastReported, kEarly);
    EXPECT_EQ(counted.assigned, 0);
    EXPECT_EQ(counted.fixed, 0);
    EXPECT_EQ(counted.hoursFixing, 0.0);
    EXPECT_EQ(counted.verified, 0);
    EXPECT_EQ(counted.closed, 0);
    EXPECT_EQ(counted.reopened, 0);
}

TEST(UserTableTest, PersonNotStoredYetHasNoPartInAnyDefect) {
    Project project;
    // An id of 0 is also what a defect holds when nobody found or was assigned it. Comparing ids
    // alone would credit this person with such defects, so 0 has to match nothing.
    CUserRecord* unstored = project.AddPerson("New", 0);
    project.AddDefect();  // assigned to nobody (0), found by nobody (0)
    UserStatistics statistics;
    unstored->ComputeStatistics(statistics);
    EXPECT_EQ(statistics.total, 1);
    EXPECT_EQ(statistics.assigned, 0);
    EXPECT_EQ(statistics.fixed, 0);
    EXPECT_EQ(statistics.closed, 0);
}

TEST(UserTableTest, StatisticsWithoutDefectTableOrOwnerAreEmpty) {
    fakes::FakeDBDoc document;
    CUserRecord person(&document);
    person.SetId(3);
    UserStatistics statistics;
    // A leftover value, to show that the result is reset even when there is no defect table to
    // count from.
    statistics.total = 9;
    person.ComputeStatistics(statistics);
    EXPECT_EQ(statistics.total, 0);
    EXPECT_EQ(statistics.lastReported, kDateNotSet);
    CUserRecord ownerless(nullptr);
    ownerless.ComputeStatistics(statistics);
    EXPECT_EQ(statistics.total, 0);
}

TEST(UserTableTest, ColumnsTenAndElevenShowTheReportedAndAssignedCounts) {
    Project project;
    CUserRecord* ann = project.AddPerson("Lee", 3);
    project.AddDefect({{3, kEarly}});
    // A report without a date still counts as a report, so column 10 shows 2. The assignment on
    // the same defect makes the 1 in column 11.
    project.AddDefect({{3, kDateNotSet}})->AddEvent(std::make_unique<CAssignEvent>(3, kEarly));
    project.AddDefect({{7, kEarly}});
    std::string text;
    EXPECT_TRUE(ann->GetFieldText(10, text, nullptr));
    EXPECT_EQ(text, "2");
    EXPECT_TRUE(ann->GetFieldText(11, text, nullptr));
    EXPECT_EQ(text, "1");
    EXPECT_FALSE(ann->GetFieldText(12, text, nullptr));
    EXPECT_EQ(text, "");
}

TEST(UserTableTest, SortsByCountsWorkingOutEachPersonOnce) {
    Project project;
    project.AddPerson("Cole", 1);
    project.AddPerson("Abel", 2);
    project.AddPerson("Byrd", 3);
    project.AddPerson("Dunn", 4);
    // Gives Cole 3 reports, Byrd and Dunn 1 each and Abel none. The assignments below go twice to
    // Abel and once to Cole, so the two columns produce different orders.
    for (uint32_t reporter : {1, 1, 1, 3, 4}) project.AddDefect({{reporter, kEarly}});
    project.AddDefect()->AddEvent(std::make_unique<CAssignEvent>(2, kEarly));
    project.AddDefect()->AddEvent(std::make_unique<CAssignEvent>(2, kEarly));
    project.AddDefect()->AddEvent(std::make_unique<CAssignEvent>(1, kEarly));

    const auto order = [&] {
        std::string text;
        for (uint32_t i = 1; i <= project.people.Count(); ++i) {
            std::string name;
            project.people.RecordAt(i)->GetName(name);
            text += name + ";";
        }
        return text;
    };

    project.people.SetPrimarySortField(CUserTable::kColumnReported);
    project.defectTableLookups = 0;
    project.people.Sort();
    EXPECT_EQ(order(), "Abel;Byrd;Dunn;Cole;");  // 0, 1, 1 (by name), 3
    // One lookup for each of the four people. Working the counts out anew inside each comparison
    // would take two lookups per comparison and exceed this at once.
    EXPECT_LE(project.defectTableLookups, 4);

    project.people.SetPrimarySortField(CUserTable::kColumnAssigned);
    project.people.SetSortDirection(CRecordTable::kSortDescending);
    project.defectTableLookups = 0;
    project.people.Sort();
    EXPECT_EQ(order(), "Abel;Cole;Dunn;Byrd;");  // 2, 1, 0, 0 (by name, reversed)
    EXPECT_LE(project.defectTableLookups, 4);

    // Putting one more person in place works out each person it meets once.
    auto* newcomer = new CUserRecord(&project);
    newcomer->SetLastName("Eads");
    newcomer->SetId(5);
    project.defectTableLookups = 0;
    // Eads has no assignments and so joins Dunn and Byrd at 0, where the reversed names put Eads
    // first. The limit is 5: four people already there and the newcomer.
    project.people.InsertSorted(newcomer);
    EXPECT_LE(project.defectTableLookups, 5);
    EXPECT_EQ(order(), "Abel;Cole;Eads;Dunn;Byrd;");

    project.defectTableLookups = 0;
    std::unique_ptr<CRecordTable> view =
        project.people.CloneWithSort(CUserTable::kColumnReported, CRecordTable::kSortAscending);
    EXPECT_LE(project.defectTableLookups, 5);
    std::string viewOrder;
    for (uint32_t i = 1; i <= view->Count(); ++i) {
        std::string name;
        view->RecordAt(i)->GetName(name);
        viewOrder += name + ";";
    }
    // The counts behind this order are 0, 0, 1, 1, 3. Ids 2 and 5 settle the first pair, 3 and 4
    // the second.
    EXPECT_EQ(viewOrder, "Abel;Eads;Byrd;Dunn;Cole;");  // ties by id in a view
}

// ---- A project file -----------------------------------------------------------------------------

TEST(UserTableTest, StoredPeopleLoadSortedByDisplayName) {
    TempDir dir;
    CRecordStore store;
    ASSERT_EQ(store.Create(dir.File("Project.knr"), 1), dbNoError);
    ASSERT_EQ(store.CreateTable(kUser, "Users"), dbNoError);
    fakes::FakeDBDoc document;
    {
        // The inner scope destroys this table and its records before the load, so what is read
        // below can come just from the store.
        CUserTable table(&document);
        table.SetStore(&store);
        // Added out of order, with one name in lower case: compared by bytes, 'a' (97) would put
        // "abel" after "Cole", as 'C' is 67.
        for (const char* last : {"Cole", "abel", "Byrd"}) {
            auto* person = static_cast<CUserRecord*>(table.CreateRecord());
            person->SetLastName(last);
            person->SetLoginName(last);
            const DBStatus added = table.AddRecord(person);
            if (added != dbNoError) delete person;
            ASSERT_EQ(added, dbNoError);
        }
    }
    CUserTable table(&document);
    table.SetStore(&store);
    table.LoadAll(true);
    ASSERT_EQ(table.Count(), 3u);
    std::string order;
    for (uint32_t i = 1; i <= table.Count(); ++i) {
        std::string name;
        table.RecordAt(i)->GetName(name);
        order += name + ";";
    }
    EXPECT_EQ(order, "abel;Byrd;Cole;");
    ASSERT_NE(table.FindByLoginName("BYRD"), nullptr);
    // Log-in names were saved along with the people, and the record found is the very one in the
    // table, second after sorting.
    EXPECT_EQ(table.FindByLoginName("BYRD"), table.RecordAt(2));
}

}  // namespace
