#include "records/project/UserTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/RecordNames.h"
#include "core/RecordTable.h"
#include "core/store/FileFormat.h"
#include "core/store/RecordStore.h"
#include "fakes/FakeDBDoc.h"
#include "fakes/FakeServices.h"
#include "records/defects/ListItem.h"
#include "support/TempDir.h"

namespace {

constexpr uint32_t kUser = FourCharCode("user");

// The code of four characters given at run time.
uint32_t Code(const char* text) {
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
           uint32_t(uint8_t(text[2])) << 8 | uint32_t(uint8_t(text[3]));
}

// A record that is only a name: a user group or a filter as the people see them.
class NamedRecord : public CRecord {
public:
    NamedRecord(std::string name, uint32_t id) : CRecord(nullptr), name_(std::move(name)) {
        SetId(id);
    }
    void GetName(std::string& text) override { text = name_; }

private:
    std::string name_;
};

// A table of named records under a code.
class NamedTable : public CRecordTable {
public:
    NamedTable(uint32_t code, IDBDoc* owner) : CRecordTable(code, owner) {}
    NamedRecord* Add(std::string name, uint32_t id) {
        auto* record = new NamedRecord(std::move(name), id);
        InsertAt(1, kEndIndex, &record);
        return record;
    }
};

// People of a user table in memory, in the order added.
struct People {
    People() : table(&document) { document.AddTable(table); }

    CUserRecord* Add(const std::string& first, const std::string& last, uint32_t id = 0) {
        auto* person = new CUserRecord(&document);
        person->SetFirstName(first);
        person->SetLastName(last);
        person->SetId(id != 0 ? id : table.Count() + 1);
        table.InsertAt(1, CObjectList::kEndIndex, &person);
        return person;
    }
    // Display names in table order.
    std::string Order() {
        std::string text;
        for (uint32_t i = 1; i <= table.Count(); ++i) {
            std::string name;
            static_cast<CUserRecord*>(table.RecordAt(i))->GetDisplayName(name);
            text += name + ";";
        }
        return text;
    }

    fakes::FakeDBDoc document;
    CUserTable table;
};

// ---- The table ----------------------------------------------------------------------------------

TEST(UserTableTest, StartsSortedByDisplayName) {
    fakes::FakeDBDoc document;
    CUserTable table(&document);
    EXPECT_EQ(table.TableCode(), kUser);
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
    std::unique_ptr<CRecord> made(table.CreateRecord());
    ASSERT_NE(dynamic_cast<CUserRecord*>(made.get()), nullptr);
    EXPECT_EQ(made->Owner(), &document);
    EXPECT_EQ(made->Id(), 0u);
    EXPECT_EQ(table.CreateRecordFromBuffer(nullptr, 10), nullptr);

    auto* ann = static_cast<CUserRecord*>(made.get());
    ann->SetFirstName("Ann");
    std::vector<uint8_t> body;
    ASSERT_TRUE(ann->SerializeToMemory(body));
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
    gone->SetLoginName("ann");
    gone->SetDeleted(true);
    CUserRecord* ann = people.Add("Ann", "Lee");
    ann->SetLoginName("Ann");
    CUserRecord* bob = people.Add("Bob", "Ray");
    bob->SetLoginName("bob");

    EXPECT_EQ(people.table.FindByLoginName("ANN"), ann);
    EXPECT_EQ(people.table.FindByLoginName("ann"), ann);
    EXPECT_EQ(people.table.FindByLoginName("Bob"), bob);
    EXPECT_EQ(people.table.FindByLoginName("an"), nullptr);
    EXPECT_EQ(people.table.FindByLoginName("anne"), nullptr);
    gone->SetDeleted(false);
    EXPECT_EQ(people.table.FindByLoginName("ann"), gone);  // the first in table order
}

TEST(UserTableTest, EmptyLoginNameFindsNobody) {
    People people;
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
    people.table.SetSortDirection(CRecordTable::kSortDescending);
    people.table.Sort();
    EXPECT_EQ(people.Order(), "lee, Cy;Lee, Ann;Abel, Bo;");
}

TEST(UserTableTest, TiesFallToTheSecondaryColumnElseTheDisplayName) {
    People people;
    CUserRecord* c = people.Add("Cy", "Cole");
    CUserRecord* a = people.Add("Al", "Ames");
    CUserRecord* b = people.Add("Bo", "Byrd");
    c->SetCompany("Velmora");
    a->SetCompany("velmora");
    b->SetCompany("Acme");
    c->SetEmailAddress("a@x");
    a->SetEmailAddress("c@x");
    b->SetEmailAddress("b@x");

    people.table.SetPrimarySortField(CUserTable::kColumnCompany);
    people.table.Sort();
    EXPECT_EQ(people.Order(), "Byrd, Bo;Ames, Al;Cole, Cy;");  // tie by display name

    people.table.SetSecondarySortField(CUserTable::kColumnEmailAddress);
    people.table.Sort();
    EXPECT_EQ(people.Order(), "Byrd, Bo;Cole, Cy;Ames, Al;");  // tie by e-mail address

    people.table.SetSortDirection(CRecordTable::kSortDescending);
    people.table.Sort();
    EXPECT_EQ(people.Order(), "Ames, Al;Cole, Cy;Byrd, Bo;");
}

TEST(UserTableTest, EachColumnComparesAsItShows) {
    People people;
    NamedTable groups(FourCharCode("ugrp"), &people.document);
    people.document.AddTable(groups);
    groups.Add("testers", 1);
    groups.Add("Admins", 2);
    CUserRecord* x = people.Add("Ann", "Lee");
    CUserRecord* y = people.Add("Bob", "Ray");

    x->SetGroupId(1);
    y->SetGroupId(2);
    x->SetPhoneType(0, 3);  // "Home"
    x->SetPhoneNumber(0, "1");
    y->SetPhoneType(0, 1);  // "Work"
    y->SetPhoneNumber(0, "0");
    x->SetPhoneType(1, 2);  // "Fax" + "9" against "Fax" + "10"
    x->SetPhoneNumber(1, "9");
    y->SetPhoneType(1, 2);
    y->SetPhoneNumber(1, "10");
    x->SetCompany("acme");
    y->SetCompany("ACME");
    x->SetAddress("1 Main St\rB");
    y->SetAddress("1 Main St B");
    x->SetBetaSite(true);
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
        EXPECT_EQ(people.table.CompareByField(c.column, y, x), -c.expected) << c.column;
    }
}

TEST(UserTableTest, GroupColumnShowsNoneWithoutAGroup) {
    People people;
    NamedTable groups(FourCharCode("ugrp"), &people.document);
    people.document.AddTable(groups);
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
    EXPECT_EQ(people.table.CompareByField(CUserTable::kColumnCompany, nullptr, ann), -1);
}

// ---- Windows ------------------------------------------------------------------------------------

TEST(UserTableTest, OpensTheWindowOfTheFirstSelectedRecordsKind) {
    fakes::FakeServices services;
    People people;
    CUserRecord* customer = people.Add("Cy", "Customer");
    customer->SetCustomer(true);
    CUserRecord* user = people.Add("Ann", "Lee");

    people.table.OpenRecordWindow(RecordWindowMode::kEdit, {customer, user}, 2, 7);
    people.table.OpenRecordWindow(RecordWindowMode::kView, {user, customer}, 1, 0);

    const auto& opened = services.recordWindows.openedWindows;
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].kind, RecordWindowKind::kCustomer);
    EXPECT_EQ(opened[0].mode, RecordWindowMode::kEdit);
    EXPECT_EQ(opened[0].records, (std::vector<CRecord*>{customer, user}));
    EXPECT_EQ(opened[0].position, 2);
    EXPECT_EQ(opened[0].value, 7);
    EXPECT_EQ(opened[0].document, people.document.document);
    EXPECT_EQ(opened[1].kind, RecordWindowKind::kUser);
    EXPECT_EQ(opened[1].mode, RecordWindowMode::kView);
    EXPECT_EQ(opened[1].value, 0);
}

TEST(UserTableTest, OpensNoWindowWithoutSelectionDocumentOrService) {
    fakes::FakeServices services;
    People people;
    CUserRecord* user = people.Add("Ann", "Lee");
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
        CUserRecord person(nullptr);
        UserListSettings before;
        person.GetListSettings(before);
        EXPECT_EQ(person.GetSortColumn(code), (before.*c.list).sortColumn) << c.code;
        EXPECT_EQ(person.GetSecondarySortColumn(code), -1) << c.code;
        EXPECT_EQ(person.GetSortDirection(code), 1) << c.code;

        person.SetSortColumn(code, 9);
        person.SetSecondarySortColumn(code, 4);
        person.SetSortDirection(code, 2);
        UserListSettings after;
        person.GetListSettings(after);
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
    if (added != dbNoError) delete person;
    ASSERT_EQ(added, dbNoError);

    person->SetSortColumn(FourCharCode("user"), 9);
    person->SetSortDirection(FourCharCode("cust"), 2);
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
    CSerializableArray* list = person.GetColumnList(FourCharCode("cust"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list, person.GetColumnArray(FourCharCode("cust")));
    uint32_t id = 0;
    list->GetAt(2, &id);
    EXPECT_EQ(id, 5u);
    const uint32_t changed = 9;
    list->ReplaceAt(1, 2, &changed);
    person.GetColumnArray(FourCharCode("cust"))->GetAt(2, &id);
    EXPECT_EQ(id, 9u);
    EXPECT_EQ(person.GetColumnList(FourCharCode("misc")), nullptr);
}

TEST(UserTableTest, MailFilterIsTheLiveFilterOfItsId) {
    fakes::FakeDBDoc document;
    NamedTable filters(FourCharCode("dflt"), &document);
    document.AddTable(filters);
    NamedRecord* mine = filters.Add("Mine", 4);
    NamedRecord* gone = filters.Add("Gone", 5);
    gone->SetDeleted(true);

    CUserRecord person(&document);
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
        std::string first = "stale";
        std::string last = "stale";
        EXPECT_EQ(SplitPersonName(c.text, first, last), c.found) << c.text;
        EXPECT_EQ(first, c.first) << c.text;
        EXPECT_EQ(last, c.last) << c.text;
    }
}

TEST(UserTableTest, SplitNamesKeepTo32BytesWithoutSplittingACharacter) {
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
    people.Add("Ann", "Leeds");

    EXPECT_EQ(FindUserByName(&people.table, "ANN", "lee"), ann);
    EXPECT_EQ(FindUserByName(&people.table, "Ann", "Le"), nullptr);
    EXPECT_EQ(FindUserByName(&people.table, "Lee", "Ann"), nullptr);
    EXPECT_EQ(FindUserByName(nullptr, "Ann", "Lee"), nullptr);

    // A name written either way finds the same person.
    std::string first, last;
    ASSERT_TRUE(SplitPersonName("lee, ann", first, last));
    EXPECT_EQ(FindUserByName(&people.table, first, last), ann);
    ASSERT_TRUE(SplitPersonName("Ann LEE", first, last));
    EXPECT_EQ(FindUserByName(&people.table, first, last), ann);
}

TEST(UserTableTest, FindRecordByNameIgnoresCase) {
    fakes::FakeDBDoc document;
    CListItemTable types(FourCharCode("type"), &document);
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
    EXPECT_EQ(FindRecordByName(&people.table, "lee, ANN"), ann);  // by the display name
}

// ---- A project file -----------------------------------------------------------------------------

TEST(UserTableTest, StoredPeopleLoadSortedByDisplayName) {
    TempDir dir;
    CRecordStore store;
    ASSERT_EQ(store.Create(dir.File("Project.knr"), 1), dbNoError);
    ASSERT_EQ(store.CreateTable(kUser, "Users"), dbNoError);
    fakes::FakeDBDoc document;
    {
        CUserTable table(&document);
        table.SetStore(&store);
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
    EXPECT_EQ(table.FindByLoginName("BYRD"), table.RecordAt(2));
}

}  // namespace
