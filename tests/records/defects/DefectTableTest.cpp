// The defect table: its order, its field names, deleting a defect with its stored attachments,
// selecting defects for a person, and the bounds of a report's period.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DefectTestSupport.h"
#include "core/containers/Dates.h"
#include "fakes/FakeServices.h"
#include "records/defects/DefectTable.h"
#include "records/defects/ListItem.h"
#include "records/project/FilterEvaluation.h"
#include "records/project/FilterRecord.h"
#include "records/project/FilterTable.h"
#include "records/project/SystemRecord.h"
#include "records/project/UserGroupRecord.h"
#include "records/project/UserGroupTable.h"
#include "records/project/UserTable.h"
#include "support/Environment.h"
#include "support/HoldLockProcess.h"

using namespace defecttest;

namespace {

// Ids are fixed by hand so that expected values can be written as literals. In the pick lists the
// order number beside each id, passed to AddItem in the fixture, is the item's rank when defects
// are sorted by that field.
constexpr uint32_t kCrash = 10;      // type, order 1
constexpr uint32_t kCosmetic = 11;   // type, order 2
constexpr uint32_t kEditor = 20;     // product, order 5
// No pick list of the fixture holds this id. A defect that carries it sorts ahead of one with a
// real item, and GetListItemName shows it as "<not set>".
constexpr uint32_t kMissingItem = 99;
constexpr uint32_t kAnn = 30;        // "Lee, Ann"
constexpr uint32_t kBob = 31;        // "brown, Bob": names compare without case
constexpr uint32_t kCustomer = 32;   // "Kay, Cy"
constexpr uint32_t kMac = 40;        // configuration "Mac"
constexpr uint32_t kLinux = 41;      // configuration "linux"

// A date long before the other one. The pair shows that an early date still compares as earlier,
// in the sort by date found as well as in the search for the earliest defect.
const uint32_t k1960 = DateToSeconds(1960, 6, 1, 0, 0, 0);
const uint32_t k2001 = DateToSeconds(2001, 6, 1, 0, 0, 0);

// A project with pick lists, people and test configurations; for the deletions, a project file.
class DefectTableTest : public DefectTest {
protected:
    // The store is built from clock, so clock has to stay declared ahead of it: members are
    // constructed in declaration order, whatever this initializer list says.
    DefectTableTest() : store(clock, 60) {
        // Sorting by type, product, person or configuration starts from an id and has to look up a
        // rank or a name through the document. Without these registrations people and
        // configurations would all rank equal, as the test with a bare document shows.
        document.AddTable(types);
        document.AddTable(products);
        document.AddTable(people);
        document.AddTable(configurations);
        types.AddItem("Crash", 1, kCrash);
        types.AddItem("Cosmetic", 2, kCosmetic);
        products.AddItem("Editor", 5, kEditor);
        AddPerson(kAnn, "Ann", "Lee");
        AddPerson(kBob, "Bob", "brown");
        AddPerson(kCustomer, "Cy", "Kay")->SetCustomer(true);
        AddConfiguration(kMac, "Mac");
        AddConfiguration(kLinux, "linux");
    }

    // Names and id are set before InsertSorted, since a sorted insert can go only by what the
    // record holds at that moment. The pointer returned is the record now in people, handed back
    // for further settings such as the customer flag; callers do not delete it.
    CUserRecord* AddPerson(uint32_t id, const char* first, const char* last) {
        auto* person = new CUserRecord(&document);
        person->SetFirstName(first);
        person->SetLastName(last);
        person->SetId(id);
        people.InsertSorted(person);
        return person;
    }
    void AddConfiguration(uint32_t id, const char* name) {
        auto* configuration = new CSystemRecord(&document);
        configuration->SetName(name);
        configuration->SetId(id);
        configurations.InsertSorted(configuration);
    }

    // A new defect with that id in table (which owns it), filled by fill.
    CDefectRecord* AddDefect(CDefectTable& table, uint32_t id,
                             const std::function<void(CDefectRecord&)>& fill = {}) {
        // The id is set after fill has run, so a fill cannot change it by accident. InsertAt reads
        // a CRecord pointer through the address it is given, hence the separate variable of the
        // base type. Appending rather than inserting sorted lets each test choose the order the
        // table starts with.
        auto* defect = new CDefectRecord(&document);
        if (fill) fill(*defect);
        defect->SetId(id);
        CRecord* record = defect;
        table.InsertAt(1, CDynamicArray::kEndIndex, &record);
        return defect;
    }

    // A first reported-by entry of reporter on date, with the summary updated.
    static void Report(CDefectRecord& defect, uint32_t reporter, uint32_t date = kDateNotSet) {
        // Called again for the same defect, this adds a later entry, which the walking test uses
        // to name a person second or third. The summary is refreshed after the entry is in,
        // because the found-by and date-found values that sorts and searches read come from it.
        // The entry is moved into the defect and is null afterwards.
        auto entry = std::make_unique<CReportedByEntry>(defect.Owner());
        entry->SetReporter(reporter);
        entry->SetDateFound(date);
        defect.AddReportedByEntry(std::move(entry));
        defect.UpdateFoundBySummary();
    }

    // Table positions run from 1 to Count(). Each record is dereferenced, so a table with a null
    // slot needs its own loop, as in the test of lists already in number order.
    static std::vector<uint32_t> IdsOf(const CRecordTable& table) {
        std::vector<uint32_t> ids;
        for (uint32_t i = 1; i <= table.Count(); ++i) ids.push_back(table.RecordAt(i)->Id());
        return ids;
    }

    // A multi-user project file with a defect whose two entries hold three attachments in 'atch'
    // records and one in the attachments folder, and one more 'atch' record of nobody's; stored
    // is its defect table.
    void MakeSharedProject() {
        // The ASSERT macros only leave this function, not the test that called it. Callers
        // therefore wrap the call in ASSERT_NO_FATAL_FAILURE; without that a failed setup would go
        // on with defect still null.
        path = dir.File("Shared.knr");
        ASSERT_EQ(store.Create(path, 1), dbNoError);
        ASSERT_EQ(store.CreateTable(kDefects, "Defects"), dbNoError);
        ASSERT_EQ(store.CreateTable(kAttachmentTable, "Attachments"), dbNoError);
        // From here on stored works on the file too: AddRecord below writes the defect to it, and
        // DeleteRecord in the tests removes it there. The tables must already exist in the store
        // by then.
        stored.SetStore(&store);
        // AddRecord hands back the id of each new record, which is how the attachments below refer
        // to their bytes. The fourth id is given to no attachment, so its survival shows that a
        // deletion takes only the defect's own records.
        for (uint32_t& id : contents) {
            ASSERT_EQ(store.AddRecord(kAttachmentTable, "bytes", 5, &id), dbNoError);
        }
        // The name has to match the one InFolder() sets. The bytes are compared after a deletion
        // to show that the file in the folder is left as it was.
        folderFile = dir.File("00000007.dat");
        WriteFileBytes(folderFile, {1, 2, 3});

        // The folder attachment sits between two stored ones, and a second entry follows. A
        // deletion that stopped at the first attachment without a record, or after the first
        // entry, would leave records behind and fail the count.
        auto* made = new CDefectRecord(&document);
        auto first = std::make_unique<CReportedByEntry>(&document);
        first->AddAttachment(Stored(contents[0]));
        first->AddAttachment(InFolder());
        first->AddAttachment(Stored(contents[1]));
        auto second = std::make_unique<CReportedByEntry>(&document);
        second->AddAttachment(Stored(contents[2]));
        made->AddReportedByEntry(std::move(first));
        made->AddReportedByEntry(std::move(second));
        // The member is set only once the defect is stored, so it stays null if that fails. It can
        // still be read after DeleteRecord, because the table keeps what it removed among its
        // RemovedRecords().
        ASSERT_EQ(stored.AddRecord(made), dbNoError);
        defect = made;
    }

    // For an attachment kept in the project file, the storage value is the id of its 'atch'
    // record. It becomes 0 once that record has been deleted with the defect.
    static std::unique_ptr<CAttachment> Stored(uint32_t id) {
        auto attachment = std::make_unique<CAttachment>();
        attachment->SetStorage(id);
        return attachment;
    }
    // Here the storage value is a marker instead of a record id, and the file name says where the
    // bytes are. A deletion leaves the marker in place.
    static std::unique_ptr<CAttachment> InFolder() {
        auto attachment = std::make_unique<CAttachment>();
        attachment->SetStorage(CAttachment::kStoredInFolder);
        attachment->SetFolderFileName("00000007.dat");
        return attachment;
    }

    // The storage values of the defect's attachments, entry by entry.
    std::vector<uint32_t> Storages() const {
        // Needs MakeSharedProject to have run, since defect is used without a null check. With the
        // project as made the result is contents[0], the folder marker, contents[1], contents[2];
        // both the entries and their attachments are counted from 1.
        std::vector<uint32_t> values;
        for (uint32_t n = 1; n <= defect->GetReportedByCount(); ++n) {
            const CReportedByEntry* entry = defect->GetReportedByEntry(n);
            for (uint32_t i = 1; i <= entry->GetAttachmentCount(); ++i) {
                values.push_back(entry->GetAttachment(i)->GetStorage());
            }
        }
        return values;
    }

    // Uses EXPECT because an ASSERT can only stand in a function that returns nothing. If the
    // store fails, the test is marked as failed but still gets a number back.
    uint32_t CountOf(uint32_t tableCode) {
        uint32_t count = 0;
        EXPECT_EQ(store.GetRecordCount(tableCode, count), dbNoError);
        return count;
    }

    // Compared word for word with the prompts recorded, so a change to the wording of the busy
    // prompt has to be made here as well.
    static constexpr const char* kBusyText =
        "The database is currently busy. Click Retry to continue waiting, Cancel to abort.";

    // The document belongs to the base class, so it is constructed before these tables and
    // destroyed after them, which their pointers to it rely on.
    CListItemTable types{FourCharCode("type"), &document};
    CListItemTable products{FourCharCode("prod"), &document};
    CUserTable people{&document};
    CSystemTable configurations{&document};

    // Declared ahead of store, so it is destroyed after it: the directory object outlives the
    // store that has a file open there.
    TempDir dir;
    std::string path;
    std::string folderFile;
    platform::ManualClock clock;
    CRecordStore store;
    // Declared after store, so it goes first at the end of a test and its pointer to the store
    // does not dangle.
    CDefectTable stored{&document};
    // The three records of the defect's attachments, then nobody's.
    uint32_t contents[4] = {};
    // Null until MakeSharedProject has succeeded. The record belongs to stored, so tests must not
    // delete it.
    CDefectRecord* defect = nullptr;
};

// ---- Order --------------------------------------------------------------------------------------

using Fill = std::function<void(CDefectRecord&)>;

// The fills made here capture their values by copy, so they can be kept in a table of cases and
// run later, when AddDefect builds the defect.
Fill Number(int32_t n) {
    return [n](CDefectRecord& d) { d.SetNumber(n); };
}
// Runs first and then second on the same defect, so where both set one field the second wins. Both
// are captured by copy, since the arguments are usually temporaries that are gone when the fill
// runs.
Fill Both(Fill first, Fill second) {
    return [first, second](CDefectRecord& d) {
        first(d);
        second(d);
    };
}

// The ids run against the order of insertion: a goes in first with the higher id 5, b second with
// id 3. A pair decided by id therefore gives 1 ascending and is swapped by the sort, while a pair
// that ranks equal gives 0 and stays as 5, 3. With rising ids the two outcomes would look the
// same.
struct PairCase {
    const char* name;
    uint16_t primary;
    int16_t secondary;
    uint16_t direction;
    // Defect a (id 5) and defect b (id 3).
    Fill a;
    Fill b;
    // CompareItems(a, b).
    int expected;
};

// Each pair is compared both ways, and sorted: a sort must give the order the comparison gives,
// and leave a pair that ranks equal as it stands.
TEST_F(DefectTableTest, OrdersPairsByTheSortKeysOfItsFields) {
    const uint16_t up = CRecordTable::kSortAscending;
    const uint16_t down = CRecordTable::kSortDescending;
    const int16_t none = CRecordTable::kNoSortField;
    const auto type = [](uint32_t id) { return [id](CDefectRecord& d) { d.SetType(id); }; };
    // Only the pointer is captured, not the text, so this is for string literals and other text
    // that outlives the case table.
    const auto summary = [](const char* text) {
        return [text](CDefectRecord& d) { d.SetSummary(text); };
    };
    const auto found = [](uint32_t date) {
        return [date](CDefectRecord& d) { d.SetDateFound(date); };
    };
    const auto enteredBy = [](uint32_t id) {
        return [id](CDefectRecord& d) { d.SetEnteredBy(id); };
    };
    const auto product = [](uint32_t id) { return [id](CDefectRecord& d) { d.SetProduct(id); }; };
    // The hours come from a fix event, which is what field 19 reads. The values 2.5 and 10 tell a
    // numeric comparison from one by text, where "10" would come before "2.5".
    const auto fixHours = [](double hours) {
        return [hours](CDefectRecord& d) {
            d.AddEvent(std::make_unique<CFixEvent>(kAnn, k2001, "", hours, 0, 0, 0, ""));
        };
    };
    // Kind and id are both set before the entry is added, and the summary is updated last so that
    // it can take them in. The names "Mac" and "linux" differ in case on purpose: without case
    // linux comes first, whereas by character code the capital M would.
    const auto configuration = [](uint32_t id) {
        return [id](CDefectRecord& d) {
            auto entry = std::make_unique<CReportedByEntry>(d.Owner());
            entry->SetConfigurationKind(CReportedByEntry::kStandardConfiguration);
            entry->SetStandardConfiguration(id);
            d.AddReportedByEntry(std::move(entry));
            d.UpdateFoundBySummary();
        };
    };
    const auto changed = [](uint32_t date) {
        return [date](CDefectRecord& d) { d.SetLastChangeTime(date); };
    };
    const auto duplicate = [](uint8_t flag) {
        return [flag](CDefectRecord& d) { d.SetDuplicate(flag); };
    };

    // Number 7 twice with type as secondary field: Crash has order 1 and Cosmetic 2, so the result
    // is -1. With the same type as well, the ids 5 and 3 decide and give 1. Sorted by number alone
    // the same tie gives 0, as that field does not fall back on the id; a tie in the summary does.
    // A field without a key counts as a tie and passes the decision on to the secondary field or
    // the id.
    const std::vector<PairCase> cases = {
        {"default: lower number first", 1, 4, up, Number(2), Number(1), 1},
        {"default: equal numbers by type order", 1, 4, up, Both(Number(7), type(kCrash)),
         Both(Number(7), type(kCosmetic)), -1},
        {"default: equal numbers and types by id", 1, 4, up, Both(Number(7), type(kCrash)),
         Both(Number(7), type(kCrash)), 1},
        {"number alone: equal numbers rank equal", 1, none, up, Number(7), Number(7), 0},
        {"summary alone: equal summaries by id", 2, none, up, summary("Crash"), summary("CRASH"),
         1},
        {"summary: no case", 2, none, up, summary("apple"), summary("Banana"), -1},
        {"summary: the empty text first", 2, none, up, summary(""), summary("a"), -1},
        {"descending reverses", 1, 4, down, Number(1), Number(2), 1},
        {"descending reverses the id too", 2, none, down, summary("x"), summary("x"), -1},
        {"descending keeps equals equal", 1, none, down, Number(7), Number(7), 0},
        {"date found not set after 2001", 8, none, up, found(kDateNotSet), found(k2001), 1},
        {"date found 1960 before 2001", 8, none, up, found(k1960), found(k2001), -1},
        {"last modified as a date", 37, none, up, changed(k2001), changed(k1960), 1},
        {"closed by has no key: the secondary decides", 41, 2, up, summary("a"), summary("b"),
         -1},
        {"close resolution has no key, no secondary: by id", 42, none, up, summary("a"),
         summary("b"), 1},
        {"a missing item first", 3, none, up, product(kEditor), product(kMissingItem), 1},
        {"item order, not id", 4, none, up, type(kCosmetic), type(kCrash), 1},
        {"a missing person first", 28, none, up, enteredBy(12345), enteredBy(kAnn), -1},
        {"people by display name without case", 28, none, up, enteredBy(kAnn),
         enteredBy(kBob), 1},
        {"hours as numbers", 19, none, up, fixHours(2.5), fixHours(10), -1},
        {"test configurations by name", 13, none, up, configuration(kMac),
         configuration(kLinux), 1},
        {"a clear flag first", 10, none, up, duplicate(1), duplicate(0), 1},
        {"no key for a long text: by id", 200, none, up, summary("a"), summary("b"), 1},
    };
    for (const PairCase& c : cases) {
        SCOPED_TRACE(c.name);
        CDefectTable table(&document);
        // Keys and direction are set before anything is compared, because CompareItems reads them
        // from the table. A fresh table for each case keeps settings and defects of one case out
        // of the next.
        table.SetPrimarySortField(c.primary);
        table.SetSecondarySortField(c.secondary);
        table.SetSortDirection(c.direction);
        CDefectRecord* a = AddDefect(table, 5, c.a);
        CDefectRecord* b = AddDefect(table, 3, c.b);
        // The results are checked as exactly -1, 0 or 1, not just by sign. Swapping the arguments
        // has to negate them, which a sort depends on to give one order whichever way it happens
        // to compare a pair.
        EXPECT_EQ(table.CompareItems(a, b), c.expected);
        EXPECT_EQ(table.CompareItems(b, a), -c.expected);
        table.Sort();
        // A result of 1 puts b first and gives 3, 5. For -1 and for 0 the order of insertion 5, 3
        // must remain, for 0 because the sort has to be stable.
        const std::vector<uint32_t> expected =
            c.expected <= 0 ? std::vector<uint32_t>{5, 3} : std::vector<uint32_t>{3, 5};
        EXPECT_EQ(IdsOf(table), expected);
    }
}

// The two defects name different people, yet fields that need a table to turn an id into a name
// must give 0 when the document has none, not an order by raw id. CompareByField looks at one
// field only and does not go on to the secondary field or the id, so the 0 is visible here.
TEST_F(DefectTableTest, PeopleAndConfigurationsRankEqualWithoutTheirTables) {
    fakes::FakeDBDoc bare;
    CDefectTable table(&bare);
    // These defects never enter the table, so the test frees them itself at the end. The checks
    // are EXPECTs, which do not leave the function, so the deletes are always reached.
    auto* a = new CDefectRecord(&bare);
    auto* b = new CDefectRecord(&bare);
    a->SetEnteredBy(kAnn);
    b->SetEnteredBy(kBob);
    EXPECT_EQ(table.CompareByField(28, a, b), 0);
    EXPECT_EQ(table.CompareByField(13, a, b), 0);
    EXPECT_EQ(table.CompareByField(39, a, b), 0);
    delete a;
    delete b;
}

// Views order the defects by their fields and own none of them: the defects outlive the view.
TEST_F(DefectTableTest, ViewsOrderDefectsByTheirFields) {
    CDefectTable defects(&document);
    // Made in an order that is neither their summaries' nor their ids'.
    AddDefect(defects, 1, Both(Number(1), [](CDefectRecord& d) { d.SetSummary("pear"); }));
    AddDefect(defects, 2, Both(Number(2), [](CDefectRecord& d) { d.SetSummary("Apple"); }));
    AddDefect(defects, 3, Both(Number(3), [](CDefectRecord& d) { d.SetSummary("fig"); }));
    AddDefect(defects, 4, Both(Number(4), [](CDefectRecord& d) { d.SetSummary("apple"); }));

    {
        // The clone comes back already sorted, with no call to Sort(). Ignoring case, the order is
        // the two apples, fig, pear.
        std::unique_ptr<CRecordTable> view =
            defects.CloneWithSort(CDefectTable::kFieldSummary, CRecordTable::kSortAscending);
        // The result is typed as the base class, but it has to be a defect table underneath:
        // otherwise it would not know how to compare defects by their fields.
        ASSERT_NE(dynamic_cast<CDefectTable*>(view.get()), nullptr);
        EXPECT_FALSE(view->OwnsRecords());
        // "Apple" and "apple" rank equal: the secondary field (type, equal too), then the id.
        EXPECT_EQ(IdsOf(*view), (std::vector<uint32_t>{2, 4, 3, 1}));
        // A new direction is followed by a Sort() to put the view in its new order. Descending
        // turns round the tie-break as well, so the two apples change from 2, 4 to 4, 2 and the
        // whole list is the exact reverse.
        view->SetSortDirection(CRecordTable::kSortDescending);
        view->Sort();
        EXPECT_EQ(IdsOf(*view), (std::vector<uint32_t>{1, 3, 4, 2}));
    }
    {
        const uint32_t anyone = kAnn;
        // Leaves out defect 3, so the view below is made from a part of the table. Ann has no
        // group, so nothing else is held back.
        std::unique_ptr<CObjectList> chosen = defects.CollectMatching(
            [](CRecord* record, void*, void*) { return record->Id() != 3; }, nullptr, anyone);
        // Of the defects 1, 2 and 4, pear comes first in descending order. The two apples tie,
        // there is no secondary field, and the reversed id puts 4 ahead of 2.
        std::unique_ptr<CDefectTable> view = defects.MakeView(
            *chosen, CDefectTable::kFieldSummary, CRecordTable::kNoSortField,
            CRecordTable::kSortDescending);
        EXPECT_EQ(IdsOf(*view), (std::vector<uint32_t>{1, 4, 2}));
        // Copying a view must carry over its order and direction, and also that it owns nothing; a
        // copy that owned the defects would destroy records that still belong to the first table.
        std::unique_ptr<CRecordTable> copy = view->Clone();
        EXPECT_EQ(IdsOf(*copy), (std::vector<uint32_t>{1, 4, 2}));
        EXPECT_EQ(copy->SortDirection(), CRecordTable::kSortDescending);
        EXPECT_FALSE(copy->OwnsRecords());
    }
    // Making, sorting and destroying the views has not moved anything in the table they were made
    // from.
    EXPECT_EQ(IdsOf(defects), (std::vector<uint32_t>{1, 2, 3, 4}));
}

// A sort takes each defect's keys once and orders by shortened forms of them; whatever the field,
// the secondary field and the direction, it must give what a stable sort by CompareItems gives.
// The values share long starts of texts, numbers and people, and some are missing.
TEST_F(DefectTableTest, SortsInTheOrderItsComparisonGives) {
    // Several texts are equal but for case, or differ only in the last character. A shortened key
    // cannot tell such values apart, so the sort has to fall back on the full comparison for them.
    const char* const texts[] = {"Crash on save", "crash on save", "CRASH ON SAVE!", "crash on",
                                 "",              "b",             "Crash on sav",   "Zeta"};
    const uint32_t types[] = {kCrash, kCosmetic, kMissingItem, 0};
    // 12345 belongs to nobody in the people table and 0 is no person at all, so both ways of
    // having no name are among the values sorted.
    const uint32_t persons[] = {kAnn, kBob, kCustomer, 0, 12345};
    const uint32_t dates[] = {k1960, k2001, kDateNotSet, 0};
    CDefectTable defects(&document);
    // Since 17 and 31 have no common factor, the 30 ids are all different, as a tie-break by id
    // needs. They start 1, 18, 4, 21, which follows neither the position nor a value below.
    for (uint32_t n = 0; n < 30; ++n) {
        // Ids neither in the order of the defects nor of any field.
        AddDefect(defects, (n * 17) % 31 + 1, [&](CDefectRecord& d) {
            // Numbers run from -2 to 4 and repeat every seven defects, which brings in negative
            // numbers, zero and many ties. The other fields repeat at different intervals, so that
            // a tie in one field is usually broken by another.
            d.SetNumber(static_cast<int32_t>(n % 7) - 2);
            d.SetSummary(texts[n % 8]);
            d.SetReference(texts[(n * 3) % 8]);
            d.SetType(types[n % 4]);
            d.SetProduct(n % 3 == 0 ? kEditor : 0);
            d.SetEnteredBy(persons[n % 5]);
            d.SetDateEntered(dates[n % 4]);
            d.SetDuplicate(static_cast<uint8_t>(n % 2));
            Report(d, persons[(n + 1) % 5], dates[(n + 1) % 4]);
            // Only every third defect gets a fix, so the fields read from a fix have no value in
            // the rest. The hours go from 0 to 1.5, which puts a real zero beside a missing value.
            if (n % 3 == 1) {
                d.AddEvent(std::make_unique<CFixEvent>(persons[n % 5], k2001, "", 0.5 * (n % 4),
                                                       0, 0, 0, texts[n % 8]));
            }
            if (n % 4 == 2) d.AddEvent(std::make_unique<CAssignEvent>(persons[n % 5], k1960));
        });
    }
    // An empty slot in the middle of the list. Sort, MakeView and CompareItems all have to accept
    // a null record and agree on where it goes.
    CRecord* none = nullptr;
    defects.InsertAt(1, 12, &none);

    std::vector<CRecord*> made;
    for (uint32_t i = 1; i <= defects.Count(); ++i) made.push_back(defects.RecordAt(i));
    std::vector<uint16_t> fields;
    // Fields 1 to 47 are the ones listed ahead of the long texts. One long-text field is added
    // because it has no sort key, which leaves the order to the secondary field and the id.
    for (uint16_t field = 1; field <= 47; ++field) fields.push_back(field);
    fields.push_back(CDefectTable::kFirstLongTextField);
    for (const uint16_t field : fields) {
        // No secondary field, a text and a number of hours. With 48 primary fields and two
        // directions this makes 288 combinations, each run through Sort and through MakeView.
        for (const int16_t secondary : {CRecordTable::kNoSortField, int16_t{2}, int16_t{19}}) {
            for (const uint16_t direction :
                 {CRecordTable::kSortAscending, CRecordTable::kSortDescending}) {
                SCOPED_TRACE("field " + std::to_string(field) + ", secondary " +
                             std::to_string(secondary) + ", direction " +
                             std::to_string(direction));
                CDefectTable table(&document);
                // The same defects go into a new table on every pass while defects keeps owning
                // them. A table that owned them too would destroy them at the end of the first
                // pass.
                table.SetOwnsRecords(false);
                table.SetPrimarySortField(field);
                table.SetSecondarySortField(secondary);
                table.SetSortDirection(direction);
                for (CRecord* record : made) table.InsertAt(1, CDynamicArray::kEndIndex, &record);
                // Starts from the same order as the table under test. Because stable_sort leaves
                // equal elements in place, the expected list is fully determined even where
                // CompareItems gives 0.
                std::vector<CRecord*> expected = made;
                std::stable_sort(expected.begin(), expected.end(), [&](CRecord* a, CRecord* b) {
                    return table.CompareItems(a, b) < 0;
                });

                table.Sort();
                std::vector<CRecord*> sorted;
                for (uint32_t i = 1; i <= table.Count(); ++i) sorted.push_back(table.RecordAt(i));
                // Pointers are compared instead of ids, since the list contains a null that has no
                // id.
                EXPECT_EQ(sorted, expected);

                // The view is built from the unsorted table, independently of the sort above, and
                // must come to the same order by its own route.
                const std::unique_ptr<CDefectTable> view =
                    defects.MakeView(defects, field, secondary, direction);
                std::vector<CRecord*> viewed;
                for (uint32_t i = 1; i <= view->Count(); ++i) viewed.push_back(view->RecordAt(i));
                EXPECT_EQ(viewed, expected);
            }
        }
    }
}

// A list the walk of the table gives is already in number order and is listed as it came; the
// sort must still give what the comparison gives for every other list: a defect out of place, a
// null, a second field, another first field.
TEST_F(DefectTableTest, AListAlreadyInNumberOrderStaysAsItIsAndAnyOtherIsSorted) {
    const uint16_t up = CRecordTable::kSortAscending;
    const uint16_t down = CRecordTable::kSortDescending;
    const int16_t none = CRecordTable::kNoSortField;
    struct Case {
        const char* what;
        std::vector<int32_t> numbers;  // in list order; 99 puts a null there
        uint16_t primary;
        int16_t secondary;
        uint16_t direction;
        std::vector<uint32_t> ids;     // the ids in the sorted list (defect n has id 10 - n)
    };
    // The starting ids are 10, 9, 8, 7. For the numbers 1, 2, 2, 3 the tie stays as 9, 8, whereas
    // an order by id would give 8, 9. With the summary as second field, "alpha" of defect 8 passes
    // "charlie" of defect 9, giving 10, 8, 9, 7. A null sorts to the front and is written as 0
    // here.
    const std::vector<Case> cases = {
        {"in order, ties kept in place", {1, 2, 2, 3}, 1, none, up, {10, 9, 8, 7}},
        {"in order descending", {5, 3, 3, -2}, 1, none, down, {10, 9, 8, 7}},
        {"unnumbered first, then numbers", {0, 0, 4, 7}, 1, none, up, {10, 9, 8, 7}},
        {"one out of place", {1, 3, 2, 4}, 1, none, up, {10, 8, 9, 7}},
        {"ascending read descending", {1, 2, 3}, 1, none, down, {8, 9, 10}},
        {"a null among them", {1, 99, 2}, 1, none, up, {0, 10, 8}},
        {"ties ordered by the second field", {1, 2, 2, 3}, 1, 2, up, {10, 8, 9, 7}},
        {"in number order, sorted by summary", {1, 2, 3, 4}, 2, none, up, {8, 7, 9, 10}},
    };
    const char* const summaries[] = {"delta", "charlie", "alpha", "bravo"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDefectTable table(&document);
        table.SetPrimarySortField(c.primary);
        table.SetSecondarySortField(c.secondary);
        table.SetSortDirection(c.direction);
        for (size_t n = 0; n < c.numbers.size(); ++n) {
            // A null uses up its place in the count: in 1, 99, 2 the last defect is still at n = 2
            // and gets id 8, which is why 9 is missing from the expected ids.
            if (c.numbers[n] == 99) {
                CRecord* null = nullptr;
                table.InsertAt(1, CDynamicArray::kEndIndex, &null);
                continue;
            }
            // Ids fall as the position rises, so a tie wrongly settled by id would show up as a
            // swap.
            AddDefect(table, static_cast<uint32_t>(10 - n), [&](CDefectRecord& d) {
                d.SetNumber(c.numbers[n]);
                d.SetSummary(summaries[n % 4]);
            });
        }
        table.Sort();
        std::vector<uint32_t> ids;
        for (uint32_t i = 1; i <= table.Count(); ++i) {
            // Writes a null as 0, an id none of the defects here has, so that its place in the
            // sorted list can be checked too.
            ids.push_back(table.RecordAt(i) != nullptr ? table.RecordAt(i)->Id() : 0);
        }
        EXPECT_EQ(ids, c.ids);
    }
}

// ---- Fields -------------------------------------------------------------------------------------

TEST_F(DefectTableTest, NamesItsFieldsByIdAndDescribesThemByPosition) {
    CDefectTable table(&document);
    // The 57 positions are the 47 short fields followed by the ten long texts with ids 200 to 209.
    // Id and position agree up to 47 and then part: position 48 is id 200 and position 57 is id
    // 209, while id 48 names nothing.
    EXPECT_EQ(table.GetFieldCount(), 57);
    struct NameCase {
        uint16_t id;
        bool known;
        const char* name;
    };
    for (const NameCase& c : std::vector<NameCase>{{1, true, "No."},
                                                   {13, true, "Test Config"},
                                                   {47, true, "Released By"},
                                                   {48, false, ""},
                                                   {199, false, ""},
                                                   {200, true, "Description"},
                                                   {208, true, "Close Notes"},
                                                   {209, true, "Last Comments"},
                                                   {210, false, ""},
                                                   {0, false, ""}}) {
        SCOPED_TRACE(c.id);
        // Starts with other text to show that an unknown id clears the name as well as returning
        // false.
        std::string name = "left over";
        EXPECT_EQ(table.GetFieldName(c.id, name), c.known);
        EXPECT_EQ(name, c.name);
    }
    FieldDescriptor descriptor;
    table.GetFieldDescriptor(48, descriptor);
    EXPECT_EQ(descriptor.name, "Description");
    EXPECT_EQ(descriptor.fieldId, 200);
    EXPECT_EQ(descriptor.flags, 0x81);
    table.GetFieldDescriptor(57, descriptor);
    EXPECT_EQ(descriptor.name, "Last Comments");
    EXPECT_EQ(descriptor.fieldId, 209);
    // The descriptor still holds the values of position 57. Past the last position it must be
    // reset, not left alone, or a caller would take the old field for a new one.
    table.GetFieldDescriptor(58, descriptor);
    EXPECT_EQ(descriptor.name, "");
    EXPECT_EQ(descriptor.fieldId, 0);
    EXPECT_EQ(descriptor.flags, 0);
}

// A missing item and a missing document give the same text as a date that is not set, so callers
// can show the result without checking first.
TEST_F(DefectTableTest, ItemNamesAndDatesShowNotSetWhenMissing) {
    std::string text;
    GetListItemName(&document, FourCharCode("type"), kCrash, text);
    EXPECT_EQ(text, "Crash");
    GetListItemName(&document, FourCharCode("type"), kMissingItem, text);
    EXPECT_EQ(text, "<not set>");
    GetListItemName(nullptr, FourCharCode("type"), kCrash, text);
    EXPECT_EQ(text, "<not set>");
    FormatDateOrNotSet(kDateNotSet, text);
    EXPECT_EQ(text, "<not set>");
    FormatDateOrNotSet(k2001, text);
    // The expected text is taken from FormatDate itself, so the test does not depend on how dates
    // are written. The check that it is not empty keeps two empty strings from passing as a match.
    std::string formatted;
    FormatDate(k2001, false, formatted);
    EXPECT_EQ(text, formatted);
    EXPECT_FALSE(text.empty());
}

TEST_F(DefectTableTest, OpensTheDefectWindowOnAList) {
    CDefectTable table(&document);
    CDefectRecord* a = AddDefect(table, 1);
    CDefectRecord* b = AddDefect(table, 2);
    table.OpenDefectWindow(RecordWindowMode::kView, {a, b}, 2, 1);  // no service: nothing
    // The service exists only from this line on, so the call above had none to reach. The single
    // request recorded must be the second one, which its edit mode confirms.
    fakes::FakeServices services;
    table.OpenDefectWindow(RecordWindowMode::kEdit, {a, b}, 2, 1);
    // An ASSERT, because the next line takes the first element and must not run on an empty list.
    ASSERT_EQ(services.recordWindows.openedWindows.size(), 1u);
    const RecordWindowRequest& request = services.recordWindows.openedWindows[0];
    EXPECT_EQ(request.kind, RecordWindowKind::kDefect);
    EXPECT_EQ(request.document, document.Document());
    EXPECT_EQ(request.mode, RecordWindowMode::kEdit);
    EXPECT_EQ(request.records, (std::vector<CRecord*>{a, b}));
    EXPECT_EQ(request.position, 2);
    EXPECT_EQ(request.value, 1);
}

// ---- Selecting ----------------------------------------------------------------------------------

bool AcceptAll(CRecord*, void*, void*) {
    // With a callback that refuses nothing, only the person's group could still shorten the
    // result.
    return true;
}

// The callback sees the argument and the user id; a person without a group is restricted by
// nothing else, and neither is an id no person has.
TEST_F(DefectTableTest, CollectsWhatTheCallbackAcceptsForAPersonWithoutAGroup) {
    CDefectTable table(&document);
    AddDefect(table, 1, [](CDefectRecord& d) { Report(d, kAnn); });
    AddDefect(table, 2, [](CDefectRecord& d) { Report(d, kCustomer); });
    // The deleted mark alone does not keep a defect out of the result. CollectMatching leaves that
    // to the callback, so this one is offered to it and chosen.
    AddDefect(table, 3, [](CDefectRecord& d) { d.SetDeleted(true); });
    AddDefect(table, 4);

    struct Seen {
        int calls = 0;
        uint32_t userId = 0;
    } seen;
    // The callback is handed its state through the argument pointer. The user id also travels as a
    // void pointer, made by UserIdValue, and has to be turned back with UserIdOf rather than
    // dereferenced.
    const auto odd = [](CRecord* record, void* argument, void* userId) {
        auto* s = static_cast<Seen*>(argument);
        ++s->calls;
        s->userId = CDefectTable::UserIdOf(userId);
        return record->Id() % 2 == 1;
    };
    const uint32_t customer = kCustomer;
    std::unique_ptr<CObjectList> chosen = table.CollectMatching(odd, &seen, customer);
    ASSERT_NE(chosen, nullptr);
    ASSERT_EQ(chosen->Count(), 2u);
    EXPECT_EQ(static_cast<CRecord*>(chosen->GetValueAt(1))->Id(), 1u);
    EXPECT_EQ(static_cast<CRecord*>(chosen->GetValueAt(2))->Id(), 3u);
    // One call for each of the four defects, the refused ones and the marked one included.
    EXPECT_EQ(seen.calls, 4);
    EXPECT_EQ(seen.userId, kCustomer);

    for (const uint32_t userId : {0u, kAnn, 12345u}) {
        SCOPED_TRACE(userId);
        EXPECT_EQ(table.CollectMatching(AcceptAll, nullptr, userId)->Count(), 4u);
    }
    // Without a callback there is no list at all, which is different from an empty one: a caller
    // that may pass null has to check the result before using it.
    EXPECT_EQ(table.CollectMatching(nullptr, nullptr, kAnn), nullptr);
}

// A clock that counts how often the time of day is read.
class CountingClock : public platform::ManualClock {
public:
    using ManualClock::ManualClock;
    int64_t UnixNow() const override {
        ++reads;
        return ManualClock::UnixNow();
    }
    // Mutable because UnixNow is const in the base class and the override has to count all the
    // same.
    mutable int reads = 0;
};

// A filter of the 'dflt' table with that id.
CFilterRecord* AddFilter(CRecordTable& filters, uint32_t id) {
    auto* filter = new CFilterRecord(filters.Owner());
    filter->SetId(id);
    CRecord* record = filter;
    filters.InsertAt(1, CDynamicArray::kEndIndex, &record);
    return filter;
}

// Adds to what the list already holds, so a second call extends the restriction. The ids are
// signed because -1 is used for the person the filter is tested for.
void SetIds(ListRestriction& list, std::initializer_list<int32_t> ids) {
    list.mode = 1;
    for (int32_t id : ids) list.items->InsertAt(1, CDynamicArray::kEndIndex, &id);
}

// A group limits what its members collect: to the defects they reported first, and to those its
// filter passes, its relative dates worked out once, on the table's clock.
TEST_F(DefectTableTest, CollectsForAPersonWhatTheirGroupLetsThemSee) {
    // The clock gives an instant, and which day that falls on depends on the time zone. Fixing the
    // zone keeps "today" the same wherever the test runs.
    ScopedTimeZone utc("UTC");
    CUserGroupTable groups(&document);
    CFilterTable filters(&document);
    document.AddTable(groups);
    document.AddTable(filters);
    // Passes only defects found on the day the clock shows. Both groups below use it, so they
    // differ in nothing but the limit to their members' own defects.
    CFilterRecord* foundToday = AddFilter(filters, 60);
    foundToday->Restrictions().dateFound.mode = kDateModeRelative;
    foundToday->Restrictions().dateFound.when = static_cast<int16_t>(RelativeDateKind::kToday);
    for (const auto& [id, ownOnly] : {std::pair{50u, true}, std::pair{51u, false}}) {
        auto* group = new CUserGroupRecord(&document);
        group->SetId(id);
        group->SetLimitedToOwnDefects(ownOnly);
        group->SetFilterId(60);
        groups.InsertSorted(group);
    }
    // Cy gets the group limited to own defects, Bob the one with just the filter. Ann stays
    // without a group as the unrestricted case.
    static_cast<CUserRecord*>(people.FindById(kCustomer))->SetGroupId(50);
    static_cast<CUserRecord*>(people.FindById(kBob))->SetGroupId(51);

    // 1 June 2001, noon.
    CountingClock clock(991396800);
    const uint32_t today = DateToSeconds(2001, 6, 1, 9, 0, 0);
    const uint32_t yesterday = DateToSeconds(2001, 5, 31, 9, 0, 0);
    CDefectTable table(&document);
    // The relative date is worked out on this clock, so it has to be set before the first
    // collection; the defects' dates are chosen around its day.
    table.SetClock(&clock);
    AddDefect(table, 1, [&](CDefectRecord& d) { Report(d, kCustomer, today); });
    AddDefect(table, 2, [&](CDefectRecord& d) { Report(d, kCustomer, yesterday); });
    AddDefect(table, 3, [&](CDefectRecord& d) { Report(d, kAnn, today); });
    // Cy reports this one too, but only in the second entry. What counts as one's own is decided
    // by the first, so Cy does not get to see it.
    AddDefect(table, 4, [&](CDefectRecord& d) {
        Report(d, kAnn, today);
        auto second = std::make_unique<CReportedByEntry>(&document);
        second->SetReporter(kCustomer);
        d.AddReportedByEntry(std::move(second));
    });
    AddDefect(table, 5, [&](CDefectRecord& d) {
        Report(d, kCustomer, today);
        d.SetDeleted(true);
    });

    // A filter with no restrictions, so whatever is missing from a result was held back by the
    // group or by the deleted mark.
    CFilterRecord everything(&document);
    const auto collect = [&](uint32_t userId) {
        std::vector<uint32_t> ids;
        std::unique_ptr<CObjectList> chosen =
            table.CollectMatching(PassesFilterUnlessDeleted, &everything, userId);
        for (uint32_t i = 1; i <= chosen->Count(); ++i) {
            ids.push_back(static_cast<CRecord*>(chosen->GetValueAt(i))->Id());
        }
        return ids;
    };
    // Defect 2 was found yesterday, 3 and 4 were reported first by Ann, and 5 carries the deleted
    // mark, which leaves 1.
    EXPECT_EQ(collect(kCustomer), std::vector<uint32_t>{1});
    // Checked straight after the first collection, before the others can read the clock. One
    // reading for the whole pass also means that a pass running over midnight cannot judge its
    // defects by two different days.
    EXPECT_EQ(clock.reads, 1);
    // Bob's group sets no limit to own defects, so the defects Ann reported today come in; the one
    // from yesterday still fails the filter.
    EXPECT_EQ(collect(kBob), (std::vector<uint32_t>{1, 3, 4}));
    EXPECT_EQ(collect(kAnn), (std::vector<uint32_t>{1, 2, 3, 4}));
    const uint32_t nobody = 0;
    EXPECT_EQ(collect(nobody), (std::vector<uint32_t>{1, 2, 3, 4}));
}

// The callback of the reports: the filter tested for the person the user id names, and never a
// defect carrying the deleted mark.
TEST_F(DefectTableTest, PassesFilterUnlessDeleted) {
    CFilterRecord reportedByMe(&document);
    // An entry of -1 stands for the person the filter is tested for, so one filter gives a
    // different answer for each user id: yes for Cy, no for Ann, and no for id 0, which is nobody.
    SetIds(reportedByMe.Restrictions().foundBy, {-1});
    CDefectTable table(&document);
    CDefectRecord* mine = AddDefect(table, 1, [](CDefectRecord& d) { Report(d, kCustomer); });
    CDefectRecord* deleted = AddDefect(table, 2, [](CDefectRecord& d) {
        Report(d, kCustomer);
        d.SetDeleted(true);
    });
    const auto passes = [&](CDefectRecord* defect, uint32_t userId) {
        return PassesFilterUnlessDeleted(defect, &reportedByMe, CDefectTable::UserIdValue(userId));
    };
    EXPECT_TRUE(passes(mine, kCustomer));
    EXPECT_FALSE(passes(mine, kAnn));
    EXPECT_FALSE(passes(mine, 0));
    // The filter itself would pass this defect, as Cy reported it; the deleted mark alone makes
    // the answer no.
    EXPECT_FALSE(passes(deleted, kCustomer));
}

// ---- The bounds of a period ---------------------------------------------------------------------

TEST_F(DefectTableTest, FindsThePeriodOfTheLiveDefects) {
    const uint32_t day = 86400;
    const uint32_t start = k2001;
    CDefectTable table(&document);
    // A table without defects gives null for both ends, so callers have to check before reading a
    // date.
    EXPECT_EQ(table.FindEarliestFound(), nullptr);
    EXPECT_EQ(table.FindLatestActivity(), nullptr);

    // Found on day 10 with its last event on day 30, and found on day 20 without events.
    CDefectRecord* tenth = AddDefect(table, 1, [&](CDefectRecord& d) {
        // The same defect is to win both searches: it has the earlier found date, day 10, and the
        // later activity, day 30 against day 20. Activity therefore has to take events into
        // account, not just the found date.
        Report(d, kAnn, start + 10 * day);
        d.AddEvent(std::make_unique<CAssignEvent>(kBob, start + 30 * day));
    });
    CDefectRecord* twentieth =
        AddDefect(table, 2, [&](CDefectRecord& d) { Report(d, kAnn, start + 20 * day); });
    // No date at all.
    AddDefect(table, 3);
    EXPECT_EQ(table.FindEarliestFound(), tenth);
    EXPECT_EQ(table.FindLatestActivity(), tenth);

    // Defects carrying the deleted mark count for neither, however early or late.
    AddDefect(table, 4, [&](CDefectRecord& d) {
        Report(d, kAnn, start - 100 * day);
        d.SetDeleted(true);
    });
    AddDefect(table, 5, [&](CDefectRecord& d) {
        Report(d, kAnn, start + 200 * day);
        d.SetDeleted(true);
    });
    EXPECT_EQ(table.FindEarliestFound(), tenth);
    EXPECT_EQ(table.FindLatestActivity(), tenth);

    // Dates compare unsigned: 1960 is earlier than 2001; of equal dates the first counts.
    CDefectRecord* old = AddDefect(table, 6, [&](CDefectRecord& d) { Report(d, kAnn, k1960); });
    AddDefect(table, 7, [&](CDefectRecord& d) { Report(d, kAnn, k1960); });
    EXPECT_EQ(table.FindEarliestFound(), old);
    // With this defect marked, its event on day 30 no longer counts. The latest activity is then
    // day 20, the found date of a defect that has no events.
    tenth->SetDeleted(true);
    EXPECT_EQ(table.FindLatestActivity(), twentieth);
}

// ---- Walking ------------------------------------------------------------------------------------

TEST_F(DefectTableTest, VisitsTheLiveDefectsInOrderTellingWhichNameThePerson) {
    // More defects than the walk reads ahead, so that its first, middle and last steps all run:
    // every third names Cy in its first entry, every fifth in a later one only, every seventh
    // carries the deleted mark, every eleventh has no entry and a reporter 0 in a second table.
    CDefectTable table(&document);
    // Built from the same rules as the defects themselves, so it lists what the walk has to
    // report, each defect with whether any of its entries names Cy.
    std::vector<std::pair<uint32_t, bool>> expected;   // live defects: id, names Cy
    std::vector<uint32_t> namingNobody;                // live defects with a reporter 0
    for (uint32_t id = 1; id <= 100; ++id) {
        const bool first = id % 3 == 0;
        const bool later = id % 5 == 0;
        const bool deleted = id % 7 == 0;
        const bool none = id % 11 == 0;
        AddDefect(table, id, [&](CDefectRecord& d) {
            // Returns before the deleted mark is set, so defect 77, which both 7 and 11 divide,
            // has no entry but is live. The condition for skipping below therefore tests for both.
            if (none) return;
            // Even ids without Cy in the first entry get reporter 0 there, for the check with id 0
            // further down. Bob is always added last, so Cy is never found in the last entry.
            Report(d, first ? kCustomer : (id % 2 == 0 ? 0 : kAnn));
            if (later) Report(d, kCustomer);
            Report(d, kBob);
            d.SetDeleted(deleted);
        });
        if (deleted && !none) continue;
        expected.emplace_back(id, !none && (first || later));
        if (!none && !first && id % 2 == 0) namingNobody.push_back(id);
    }
    // The table's order, not the ids', is the walk's.
    std::reverse(expected.begin(), expected.end());
    // The pointers are all copied out from last to first before any is written back, since writing
    // in place while reading would lose half of them. Position 1 then holds defect 100 and
    // position 100 holds defect 1.
    std::vector<CRecord*> records;
    for (uint32_t i = table.Count(); i >= 1; --i) records.push_back(table.RecordAt(i));
    for (uint32_t i = 1; i <= table.Count(); ++i) table.SetValueAt(i, records[i - 1]);

    std::vector<std::pair<uint32_t, bool>> visited;
    table.VisitLive(kCustomer, [&](CDefectRecord& defect, bool namesCustomer) {
        visited.emplace_back(defect.Id(), namesCustomer);
    });
    EXPECT_EQ(visited, expected);

    // Id 0 names nobody, though entries hold reporter 0.
    ASSERT_FALSE(namingNobody.empty());
    int named = 0;
    // Entries with reporter 0 do exist, so a plain comparison of ids would report a match. The
    // walk has to treat 0 as no person.
    table.VisitLive(0, [&](CDefectRecord&, bool names) { named += names ? 1 : 0; });
    EXPECT_EQ(named, 0);

    // A table too short to read ahead, and an empty one.
    CDefectTable few(&document);
    AddDefect(few, 1, [](CDefectRecord& d) { Report(d, kAnn); });
    AddDefect(few, 2, [](CDefectRecord& d) { Report(d, kCustomer); });
    // The list is shared with the walk above and has to be emptied, or the earlier visits would be
    // compared as well.
    visited.clear();
    few.VisitLive(kCustomer, [&](CDefectRecord& defect, bool namesCustomer) {
        visited.emplace_back(defect.Id(), namesCustomer);
    });
    EXPECT_EQ(visited, (std::vector<std::pair<uint32_t, bool>>{{1, false}, {2, true}}));
    CDefectTable empty(&document);
    // The callback fails the test as soon as it is called, so passing means that it never was.
    empty.VisitLive(kCustomer, [&](CDefectRecord&, bool) { ADD_FAILURE() << "no defect"; });
}

TEST_F(DefectTableTest, VisitsEveryDefectInTableOrderDeletedOnesToo) {
    // Longer and shorter than the walk reads ahead; long summaries lie apart from their defect.
    for (const uint32_t count : {0u, 3u, 40u}) {
        CDefectTable table(&document);
        std::vector<uint32_t> expected;
        // Filled from the highest id down, so the expected order is falling and cannot come from
        // sorting by id. For a count of 0 the loop does not run and the walk must visit nothing.
        for (uint32_t id = count; id >= 1; --id) {
            AddDefect(table, id, [&](CDefectRecord& d) {
                if (id % 2 == 0) Report(d, kAnn);
                // Ids divisible by 3 get 200 characters and the rest 5, which mixes texts of very
                // different length in one walk. Every fourth defect is marked deleted and still
                // has to be visited.
                d.SetSummary(std::string(id % 3 == 0 ? 200 : 5, 'a'));
                d.SetDeleted(id % 4 == 0);
            });
            expected.push_back(id);
        }
        std::vector<uint32_t> visited;
        table.VisitAll([&](CDefectRecord& defect) { visited.push_back(defect.Id()); });
        EXPECT_EQ(visited, expected) << count << " defects";
    }
}

// ---- Deleting -----------------------------------------------------------------------------------

// Answers every prompt as the script says, but first ends the station that holds the file.
class KillingPromptService : public platform::PromptService {
public:
    // Holds references only, so the holder process and the script must both outlive it.
    KillingPromptService(HoldLockProcess& holder, ScriptedPromptService& script)
        : holder_(holder), script_(script) {}
    platform::PromptAnswer Show(const platform::Prompt& prompt) override {
        // The holder is ended before the answer is returned. By the time the caller acts on Retry
        // the lock is already free, which makes the second attempt succeed without any waiting in
        // the test.
        holder_.Kill();
        return script_.Show(prompt);
    }

private:
    HoldLockProcess& holder_;
    ScriptedPromptService& script_;
};

TEST_F(DefectTableTest, DeletesTheStoredAttachmentsWithTheDefect) {
    ASSERT_NO_FATAL_FAILURE(MakeSharedProject());
    // Noted before the deletion, so that the file can be asked for the defect's record afterwards.
    const uint32_t id = defect->Id();
    EXPECT_EQ(stored.DeleteRecord(defect, false), dbNoError);
    EXPECT_EQ(CountOf(kAttachmentTable), 1u);
    std::vector<uint8_t> body;
    EXPECT_EQ(store.ReadRecord(kAttachmentTable, contents[3], body), dbNoError);
    EXPECT_EQ(store.ReadRecord(kDefects, id, body), dbNoSuchRecord);
    EXPECT_EQ(stored.Count(), 0u);
    // Each attachment whose record was deleted now has storage 0 and no longer points at a record
    // that is gone. The one in the folder keeps its marker, and its file is untouched.
    EXPECT_EQ(Storages(), (std::vector<uint32_t>{0, CAttachment::kStoredInFolder, 0, 0}));
    EXPECT_EQ(ReadFileBytes(folderFile), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_TRUE(Messages().empty());
}

// Of the four attachment records one is removed beforehand and two by the deletion, leaving
// nobody's. The missing one must not stop the deletion half way, and its attachment is set to 0
// like the others.
TEST_F(DefectTableTest, AnAttachmentRecordAlreadyGoneCountsAsDeleted) {
    ASSERT_NO_FATAL_FAILURE(MakeSharedProject());
    ASSERT_EQ(store.DeleteRecord(kAttachmentTable, contents[1]), dbNoError);
    EXPECT_EQ(stored.DeleteRecord(defect, false), dbNoError);
    EXPECT_EQ(CountOf(kAttachmentTable), 1u);
    EXPECT_EQ(CountOf(kDefects), 0u);
    EXPECT_EQ(Storages(), (std::vector<uint32_t>{0, CAttachment::kStoredInFolder, 0, 0}));
}

// Marking a defect deleted keeps its attachments: it is still in the file.
TEST_F(DefectTableTest, MarkingLeavesTheAttachments) {
    ASSERT_NO_FATAL_FAILURE(MakeSharedProject());
    // The second argument chooses marking over removal: the defect stays in the table and in the
    // file, so its attachments must still lead to their records.
    EXPECT_EQ(stored.DeleteRecord(defect, true), dbNoError);
    EXPECT_EQ(CountOf(kAttachmentTable), 4u);
    EXPECT_TRUE(defect->IsDeleted());
    EXPECT_EQ(Storages(), (std::vector<uint32_t>{contents[0], CAttachment::kStoredInFolder,
                                                 contents[1], contents[2]}));
}

// While another station holds the write lock, Cancel gives up before anything is deleted: the
// file, the defect and its attachments are as they were.
TEST_F(DefectTableTest, CancelWhileBusyDeletesNothing) {
    ASSERT_NO_FATAL_FAILURE(MakeSharedProject());
    const std::vector<uint32_t> storages = Storages();
    HoldLockProcess holder;
    ASSERT_TRUE(holder.Start(path));
    // Read once the other station already has the lock, so the comparison covers nothing but the
    // attempt to delete.
    const std::vector<uint8_t> before = ReadFileBytes(path);
    // The answer has to be in place before the call, as DeleteRecord asks while it is still
    // running.
    prompts.Expect(platform::PromptAnswer::Cancel);

    EXPECT_EQ(stored.DeleteRecord(defect, false), dbBusy);
    EXPECT_EQ(Messages(), std::vector<std::string>{kBusyText});
    // Not a byte may differ, which also rules out that some attachment records were deleted before
    // the lock was found to be taken.
    EXPECT_EQ(ReadFileBytes(path), before);
    holder.Kill();

    // The objects in memory must agree with the unchanged file: no storage value set to 0, no
    // deleted mark, and the defect still in the table.
    EXPECT_EQ(Storages(), storages);
    EXPECT_FALSE(defect->IsDeleted());
    EXPECT_EQ(stored.Count(), 1u);
    EXPECT_EQ(CountOf(kAttachmentTable), 4u);
    EXPECT_EQ(CountOf(kDefects), 1u);
}

// Retry once the other station has gone deletes everything, once.
TEST_F(DefectTableTest, RetryAfterTheOtherStationWentDeletesOnce) {
    ASSERT_NO_FATAL_FAILURE(MakeSharedProject());
    HoldLockProcess holder;
    ASSERT_TRUE(holder.Start(path));
    prompts.Expect(platform::PromptAnswer::Retry);
    // Wraps the script instead of replacing it, so the prompt is still recorded there and
    // Messages() can be checked below.
    KillingPromptService killing(holder, prompts);
    ScopedPromptService installed(killing);

    EXPECT_EQ(stored.DeleteRecord(defect, false), dbNoError);
    // A single message shows that one Retry was enough and that the second attempt did not meet
    // the lock again.
    EXPECT_EQ(Messages(), std::vector<std::string>{kBusyText});
    EXPECT_EQ(CountOf(kAttachmentTable), 1u);
    EXPECT_EQ(CountOf(kDefects), 0u);
    EXPECT_EQ(stored.Count(), 0u);
    // Listed once although the deletion was tried twice, so the first attempt had not already
    // moved the defect out of the table.
    EXPECT_EQ(stored.RemovedRecords(), std::vector<CRecord*>{defect});
    EXPECT_EQ(Storages(), (std::vector<uint32_t>{0, CAttachment::kStoredInFolder, 0, 0}));
    EXPECT_EQ(ReadFileBytes(folderFile), (std::vector<uint8_t>{1, 2, 3}));
}

}  // namespace
