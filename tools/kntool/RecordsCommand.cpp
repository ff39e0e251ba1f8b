// kntool records: a demo project of real records, and the defects of a project file as the
// program shows them.
//
//   kntool records demo PATH          a new multi-user project file at PATH (never over an
//                                     existing file) holding the pick lists of a new project, a
//                                     few products and components, two users and a customer, a
//                                     test configuration and three defects (one open and
//                                     assigned, one fixed, one closed), each stored through its
//                                     table as the program stores it
//   kntool records list PATH          one aligned line per defect: number, summary, status line,
//                                     assigned to, type and priority
//   kntool records show PATH NUMBER   the defect's plain text, with LF line ends
//
// list and show open the file as a station does and load its tables; they change nothing.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "core/RecordTable.h"
#include "core/containers/Dates.h"
#include "core/containers/FileStream.h"
#include "core/services/TableDoc.h"
#include "core/store/FileFormat.h"
#include "core/store/RecordStore.h"
#include "records/defects/DefectEvent.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/defects/ListItem.h"
#include "records/defects/ReportedByEntry.h"
#include "records/project/SystemRecord.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "tools/kntool/Commands.h"

namespace {

// These codes tie three places together: the table built in memory, the document's lookup through
// GetTable and the directory of the project file. A code changed here would no longer find its
// table in files already made.
constexpr uint32_t kTypeList = FourCharCode("type");
constexpr uint32_t kPriorityList = FourCharCode("prio");
constexpr uint32_t kResolutionList = FourCharCode("reso");
constexpr uint32_t kReproducedList = FourCharCode("rpro");
constexpr uint32_t kSeverityList = FourCharCode("sevr");
constexpr uint32_t kDispositionList = FourCharCode("usta");
constexpr uint32_t kProductList = FourCharCode("prod");
constexpr uint32_t kComponentList = FourCharCode("comp");
// FillDemo creates the file's table under this code, while OpenProject asks for the code that
// CSystemTable reports itself. The two have to be equal, or list and show would pass over the
// configurations.
constexpr uint32_t kConfigurationTable = FourCharCode("scfg");

constexpr uint32_t kSecondsPerDay = 86400;

// The pick lists a project file holds, the string list that fills each in a new project (0: the
// demo names its own items), and the table's name in the file's directory.
struct PickList {
    uint32_t code;
    int defaults;
    const char* name;
};
// Both the Project constructor and FillDemo walk this array, so a row added here gives a list in
// memory as well as a table in a new file. A list needs both, because OpenProject loads whatever
// the constructor made.
constexpr PickList kPickLists[] = {
    {kTypeList, 20600, "Types"},
    {kPriorityList, 20700, "Priorities"},
    {kResolutionList, 20900, "Resolutions"},
    {kReproducedList, 23100, "Reproducibility"},
    {kSeverityList, 24500, "Severities"},
    {kDispositionList, 25100, "Dispositions"},
    {kProductList, 0, "Products"},
    {kComponentList, 0, "Components"},
};

// Answers 2, so that a caller can tell a wrongly formed command from one that was understood and
// failed, which gives 1.
int Usage() {
    std::fputs("usage: kntool records demo PATH\n"
               "       kntool records list PATH\n"
               "       kntool records show PATH NUMBER\n",
               stderr);
    return 2;
}

// Answers 1 so that a command can end with return Fail(...). OpenProject ignores the value and
// answers false instead.
int Fail(const std::string& what, DBStatus status) {
    std::fprintf(stderr, "kntool records: %s: %d (%s)\n", what.c_str(), status,
                 DBStatusName(status));
    return 1;
}

// A project's tables in memory, each registered with the document and attached to the store.
struct Project {
    // Declaration order matters from here on. The document takes the address of the store and the
    // tables take that of the document, so each must be built before its users, and C++ destroys
    // them in the reverse order.
    CRecordStore store;
    CTableDoc document{&store};
    // This list is filled by AddStateItems rather than from the file: it is given no store, has no
    // row in kPickLists, and OpenProject does not load it.
    CListItemTable states{CListItemTable::kStateList, &document};
    // Held by pointer because the document is given a reference to each table; the tables must
    // stay where they are when the vector grows.
    std::vector<std::unique_ptr<CListItemTable>> lists;
    CUserTable people{&document};
    CSystemTable configurations{&document};
    CDefectTable defects{&document};

    // Runs before the store has a file, since Demo calls Create and OpenProject calls Open only
    // afterwards. Nothing here may count on reading or writing a record.
    Project() {
        states.AddStateItems();
        document.AddTable(states);
        for (const PickList& list : kPickLists) {
            auto table = std::make_unique<CListItemTable>(list.code, &document);
            table->SetStore(&store);
            document.AddTable(*table);
            // The move comes last because it leaves table null. The object itself does not move,
            // so the reference handed to the document still holds.
            lists.push_back(std::move(table));
        }
        // The element type is spelled out because the three pointers have different types, from
        // which no common list type could be deduced.
        for (CRecordTable* table : std::initializer_list<CRecordTable*>{
                 &people, &configurations, &defects}) {
            table->SetStore(&store);
            document.AddTable(*table);
        }
    }

    CListItemTable& List(uint32_t code) {
        // The cast is unchecked, so code must be that of a list: one from kPickLists or the state
        // list. The code of the users or defects table would give an object of another class.
        return *static_cast<CListItemTable*>(document.GetTable(code));
    }
};

// ---- demo ---------------------------------------------------------------------------------------

// Stores record through table; on failure the record is deleted and false answered.
bool Add(CRecordTable& table, CRecord* record, const char* what, DBStatus& status) {
    // The caller gives up ownership of record in either case. After true the record stays with the
    // table and the caller may still read its Id(); after false the pointer is dead, which is why
    // the callers return at once.
    status = table.AddRecord(record);
    if (status == dbNoError) return true;
    delete record;
    std::fprintf(stderr, "kntool records: storing %s: %d (%s)\n", what, status,
                 DBStatusName(status));
    return false;
}

// The id of the item of list code named name; 0 when there is none.
uint32_t ItemId(Project& project, uint32_t code, std::string_view name) {
    CListItemTable& list = project.List(code);
    // RecordAt counts from 1, hence the inclusive end: a list of three items is asked for 1, 2 and
    // 3. The first item with an equal name wins.
    for (uint32_t i = 1; i <= list.Count(); ++i) {
        auto* item = static_cast<CListItem*>(list.RecordAt(i));
        if (item->Name() == name) return item->Id();
    }
    return 0;
}

// The record is not stored yet and belongs to the caller, who sets what else is needed and then
// hands it to Add.
CUserRecord* NewPerson(Project& project, std::string_view first, std::string_view last,
                       std::string_view email) {
    auto* person = new CUserRecord(&project.document);
    person->SetFirstName(first);
    person->SetLastName(last);
    person->SetEmailAddress(email);
    return person;
}

// Record ids, filled in one at a time as AddPeople stores each person; 0 means not stored.
// AddDefects uses them for reporters, assignees and the authors of events.
struct DemoPeople {
    uint32_t ann = 0;
    uint32_t tom = 0;
    uint32_t customer = 0;
};

// Stops at the first person who cannot be stored. Those already added are left to Demo, which
// removes the whole file when the filling fails.
DBStatus AddPeople(Project& project, DemoPeople& people) {
    DBStatus status = dbNoError;
    CUserRecord* ann = NewPerson(project, "Ann", "Lee", "ann@example.org");
    ann->SetLoginName("ann");
    ann->SetPassword("demo");
    if (!Add(project.people, ann, "a user", status)) return status;
    // The id is read only after Add has succeeded, because defects refer to people by the id of
    // the stored record.
    people.ann = ann->Id();

    CUserRecord* tom = NewPerson(project, "Tom", "Reyes", "tom@example.org");
    tom->SetLoginName("tom");
    tom->SetPassword("demo");
    if (!Add(project.people, tom, "a user", status)) return status;
    people.tom = tom->Id();

    CUserRecord* customer = NewPerson(project, "Maria", "Costa", "maria@northwind.example");
    // A customer goes into the same table as the users and is told apart by this flag. Unlike the
    // two users, this one gets no login name or password.
    customer->SetCustomer(true);
    customer->SetCompany("Northwind Traders");
    customer->SetPhoneNumber(0, "555-0142");
    if (!Add(project.people, customer, "a customer", status)) return status;
    people.customer = customer->Id();
    return dbNoError;
}

// Writes id only on success, so the caller's 0 stays when the record could not be stored.
DBStatus AddConfiguration(Project& project, uint32_t& id) {
    auto* system = new CSystemRecord(&project.document);
    system->SetName("Build box");
    system->SetBrand("Generic");
    system->SetModel("Tower 3");
    system->SetOperatingSystem("Linux");
    system->SetOsVersion("6.1");
    system->SetCpuType("x86-64");
    system->SetCpuSpeed("3200");
    system->SetRam("16384");
    system->SetHardDiskType("NVMe");
    system->SetHardDiskSize("512000");
    system->SetVideoController("Integrated");
    system->SetPrinter(true, "LaserJet 4");
    DBStatus status = dbNoError;
    if (!Add(project.configurations, system, "a test configuration", status)) return status;
    id = system->Id();
    return dbNoError;
}

std::unique_ptr<CReportedByEntry> NewEntry(Project& project, uint32_t reporter, uint32_t date,
                                           const char* description, const char* steps,
                                           uint32_t reproduced) {
    auto entry = std::make_unique<CReportedByEntry>(&project.document);
    // Both reporter and reproduced are record ids, the first from the people table and the second
    // from the reproducibility list; reproduced is not a yes or no.
    entry->SetReporter(reporter);
    entry->SetDateFound(date);
    entry->SetVersionFound("1.6.0");
    entry->SetDescription(description);
    // A null steps leaves the field as a new entry has it. The second report of the crash and the
    // preview defect use this.
    if (steps != nullptr) entry->SetStepsToReproduce(steps);
    entry->SetReproduced(reproduced);
    return entry;
}

// A new defect numbered by its record id, classified by the items of those names.
std::unique_ptr<CDefectRecord> NewDefect(Project& project, std::string_view summary,
                                         std::string_view type, std::string_view priority,
                                         std::string_view severity, std::string_view product,
                                         std::string_view component) {
    auto defect = std::make_unique<CDefectRecord>(&project.document);
    defect->SetNumber(CDefectRecord::kNumberFromId);
    defect->SetSummary(summary);
    // The defect keeps ids of list items, not their names, so every list must be filled before
    // this runs. A name that differs from the item's text gives 0 in place of an id.
    defect->SetType(ItemId(project, kTypeList, type));
    defect->SetPriority(ItemId(project, kPriorityList, priority));
    defect->SetSeverity(ItemId(project, kSeverityList, severity));
    defect->SetProduct(ItemId(project, kProductList, product));
    defect->SetComponent(ItemId(project, kComponentList, component));
    return defect;
}

// Stamps who entered the defect and when, then stores it.
DBStatus StoreDefect(Project& project, std::unique_ptr<CDefectRecord> defect, uint32_t enteredBy,
                     uint32_t entered, uint32_t lastChange) {
    // Called here, and not in NewDefect, because the reported-by entries are added between the
    // two; at this point the callers have added all of theirs.
    defect->UpdateFoundBySummary();
    defect->SetEnteredBy(enteredBy);
    defect->SetDateEntered(entered);
    defect->SetAddedTime(entered);
    defect->SetLastChangeTime(lastChange);
    DBStatus status = dbNoError;
    // The defect is released rather than lent because Add deletes the record on failure; a pointer
    // still held by the unique_ptr would be deleted twice. The bool can be dropped, as status says
    // the same.
    Add(project.defects, defect.release(), "a defect", status);
    return status;
}

DBStatus AddDefects(Project& project, const DemoPeople& people, uint32_t configuration,
                    uint32_t now) {
    // All dates hang on the one instant now, so they keep their distances however long the filling
    // takes. daysAgo(9) is now - 777600. The arithmetic is unsigned, so now must be later than the
    // longest span asked for.
    const auto daysAgo = [now](uint32_t days) { return now - days * kSecondsPerDay; };
    const uint32_t always = ItemId(project, kReproducedList, "Always");
    const uint32_t sometimes = ItemId(project, kReproducedList, "Sometimes");

    // Open and assigned: reported by the customer, then seen again by a user.
    auto crash = NewDefect(project, "Crash when saving an empty invoice", "Crash - Data Loss",
                           "Immediate", "Causes Crash", "Invoicer", "Editor");
    auto first = NewEntry(project, people.customer, daysAgo(9),
                          "The program quits while saving a new invoice that has no lines; "
                          "the invoice is lost.",
                          "1. Create a new invoice.\r2. Save it without adding a line.", always);
    first->SetContact("Maria Costa, 555-0142");
    // The defect owns the entry from here on and first is null, so everything the entry needs has
    // to be set before this line.
    crash->AddReportedByEntry(std::move(first));
    auto second = NewEntry(project, people.ann, daysAgo(8),
                           "Same crash on the build box, also with a copied invoice.", nullptr,
                           always);
    // The kind and the id belong together: the entry is marked as using a standard configuration
    // and then told which. The id comes from AddConfiguration, which therefore runs before
    // AddDefects.
    second->SetConfigurationKind(CReportedByEntry::kStandardConfiguration);
    second->SetStandardConfiguration(configuration);
    crash->AddReportedByEntry(std::move(second));
    // No status is set directly for any of the three defects. They differ in their last event: an
    // assignment here, a fix for the next one and a close for the last.
    crash->AddEvent(std::make_unique<CAssignEvent>(people.tom, daysAgo(8),
                                                   "Please look at this before the release."));
    // The dates passed here repeat those above: entered equals the date of the first report (9
    // days ago) and last change that of the latest event (8 days ago). Keep them in step when an
    // entry or event is moved.
    DBStatus status = StoreDefect(project, std::move(crash), people.ann, daysAgo(9), daysAgo(8));
    if (status != dbNoError) return status;

    // Fixed.
    auto login = NewDefect(project, "Log-in page forgets the port", "Incorrect Functionality",
                           "Before Beta", "Workaround", "Invoicer Web", "Log-in");
    login->AddReportedByEntry(NewEntry(project, people.ann, daysAgo(6),
                                       "After a log-in the browser is sent to port 80, whatever "
                                       "port the server listens on.",
                                       "Log in to a server on port 8099.", sometimes));
    login->SetWorkaround("Type the port into the address again after logging in.");
    login->AddEvent(std::make_unique<CAssignEvent>(people.tom, daysAgo(6)));
    // The fix takes its resolution as an item id, looked up in a list that has only the default
    // items FillDemo gave it.
    login->AddEvent(std::make_unique<CFixEvent>(people.tom, daysAgo(4),
                                                "The redirect keeps the request's port.", 2.5, 0,
                                                1, ItemId(project, kResolutionList, "Code Change"),
                                                "1.6.1"));
    status = StoreDefect(project, std::move(login), people.ann, daysAgo(6), daysAgo(4));
    if (status != dbNoError) return status;

    // Closed.
    auto preview = NewDefect(project, "Report preview is blank", "Cosmetic", "Future Release",
                             "Cosmetic", "Invoicer", "Printing");
    preview->AddReportedByEntry(NewEntry(project, people.tom, daysAgo(5),
                                         "The preview of the monthly report shows an empty page.",
                                         nullptr, sometimes));
    preview->AddEvent(std::make_unique<CAssignEvent>(people.ann, daysAgo(5)));
    // Events are added from the oldest to the newest: assigned 5 days ago, commented on 3 days ago
    // and closed 2 days ago.
    preview->AddEvent(std::make_unique<CCommentEvent>(
        people.ann, daysAgo(3), "The report has no rows for a month without invoices."));
    preview->AddEvent(std::make_unique<CCloseEvent>(
        people.ann, daysAgo(2), "Works as intended.",
        ItemId(project, kResolutionList, "Not a Bug")));
    return StoreDefect(project, std::move(preview), people.tom, daysAgo(5), daysAgo(2));
}

DBStatus FillDemo(Project& project, uint32_t now) {
    // The order of the steps follows the references: tables first, then list items, people and the
    // configuration, and defects last, since they hold the ids of all the others. Demo calls this
    // while it has exclusive access and discards the file on any status but dbNoError.
    DBStatus status = dbNoError;
    for (const PickList& list : kPickLists) {
        // The table has to exist in the file before AddDefaultItems can store anything in it, so
        // each list is created and filled in one turn.
        status = project.store.CreateTable(list.code, list.name);
        if (status != dbNoError) return status;
        if (list.defaults != 0) {
            status = project.List(list.code).AddDefaultItems(list.defaults);
            if (status != dbNoError) return status;
        }
    }
    // These tables get no default items, only an empty table each; the functions called at the end
    // fill them.
    const std::pair<uint32_t, const char*> tables[] = {
        {CUserTable::kTableCode, "Users"},
        {kConfigurationTable, "Test Configurations"},
        {CDefectTable::kTableCode, "Defects"},
    };
    for (const auto& [code, name] : tables) {
        status = project.store.CreateTable(code, name);
        if (status != dbNoError) return status;
    }

    const std::pair<uint32_t, const char*> items[] = {
        {kProductList, "Invoicer"}, {kProductList, "Invoicer Web"},
        {kComponentList, "Editor"}, {kComponentList, "Printing"},
        {kComponentList, "Log-in"},
    };
    // The order starts again at 1 for each list: Invoicer 1, Invoicer Web 2, then Editor 1,
    // Printing 2, Log-in 3. This works only while the items of one list stand next to each other
    // above.
    int32_t order = 0;
    // 0 equals none of the list codes, so the first item always starts a new count.
    uint32_t lastList = 0;
    for (const auto& [code, name] : items) {
        order = code == lastList ? order + 1 : 1;
        lastList = code;
        auto* item = new CListItem(&project.document);
        item->SetName(name);
        item->SetOrder(order);
        if (!Add(project.List(code), item, "a pick-list item", status)) return status;
    }

    DemoPeople people;
    status = AddPeople(project, people);
    if (status != dbNoError) return status;
    uint32_t configuration = 0;
    status = AddConfiguration(project, configuration);
    if (status != dbNoError) return status;
    return AddDefects(project, people, configuration, now);
}

int Demo(const std::vector<std::string>& args) {
    // The count includes the command word in args[0], so two arguments mean "demo" and one path.
    if (args.size() != 2) return Usage();
    const std::string& path = args[1];
    std::error_code error;
    // symlink_status looks at the link itself, so a link whose target is missing still counts as
    // existing. Following it would report not_found, and the new file could be made at the link's
    // target.
    const std::filesystem::file_status there = std::filesystem::symlink_status(path, error);
    if (there.type() != std::filesystem::file_type::not_found) {
        // The type none means the check itself failed, for instance for lack of permission, and
        // error then holds the reason. Every other type, a directory included, means the name is
        // taken.
        if (there.type() == std::filesystem::file_type::none) {
            std::fprintf(stderr, "kntool records: %s: %s\n", path.c_str(), error.message().c_str());
        } else {
            std::fprintf(stderr, "kntool records: %s exists already; the demo makes a new file\n",
                         path.c_str());
        }
        return 1;
    }
    // Preset to the "not set" value, so that a call that leaves now alone is noticed below. This
    // happens before Create, so no file needs clearing away.
    uint32_t now = kDateNotSet;
    GetNowSeconds(&now);
    if (now == kDateNotSet) {
        std::fputs("kntool records: the local time cannot be had\n", stderr);
        return 1;
    }

    Project project;
    // The 1 asks for a multi-user file, as in the store command, where --single passes 0.
    DBStatus status = project.store.Create(path, 1);
    if (status != dbNoError) return Fail("create " + path, status);
    {
        // One exclusive access spans the whole filling. The inner block makes sure that access is
        // destroyed before the store is closed.
        CExclusiveAccess access(project.store, true);
        status = access.Status();
        if (status == dbNoError) status = FillDemo(project, now);
        // End is called only if access was really gained, and also when FillDemo failed. Its
        // result goes into a variable of its own so that it cannot replace an earlier failure; the
        // first one is reported.
        const DBStatus ended = access.Status() == dbNoError ? access.End(true) : dbNoError;
        if (status == dbNoError) status = ended;
    }
    // Closed before the file may be removed, since Windows does not normally let an open file be
    // deleted.
    project.store.Close();
    // Removing the file also frees the name: a leftover would make the check at the top refuse the
    // next attempt.
    if (status != dbNoError) {
        // Half a demo is no demo.
        std::filesystem::remove(path, error);
        return Fail("demo " + path, status);
    }
    // The number of people includes the customer, who is stored in the same table as the two
    // users.
    std::printf("%s: %u defects, %u people, %u test configuration\n", path.c_str(),
                project.defects.Count(), project.people.Count(),
                project.configurations.Count());
    return 0;
}

// ---- list and show ------------------------------------------------------------------------------

// Opens path and loads every table the project file holds; false after telling why.
bool OpenProject(Project& project, const std::string& path) {
    DBStatus status = project.store.Open(path);
    if (status != dbNoError) {
        Fail("open " + path, status);
        return false;
    }
    // Defects come last, after the tables whose ids they hold. The state list is missing on
    // purpose, as the constructor has already filled it.
    std::vector<CRecordTable*> tables;
    for (const auto& list : project.lists) tables.push_back(list.get());
    tables.push_back(&project.people);
    tables.push_back(&project.configurations);
    tables.push_back(&project.defects);
    for (CRecordTable* table : tables) {
        TableEntry entry;
        // The entry itself is not used. The call serves to tell a table the file does not have,
        // which is acceptable, from one that cannot be read.
        status = project.store.GetTableEntry(table->TableCode(), entry);
        if (status == dbNoSuchTable) continue;  // a project without that table has no records of it
        if (status != dbNoError) {
            Fail("table " + TableCodeText(table->TableCode(), true), status);
            return false;
        }
        try {
            // A load that fails throws its DBStatus instead of returning it, so it is turned back
            // into a message and false here.
            table->LoadAll(true);
        } catch (DBStatus failure) {
            Fail("load " + TableCodeText(table->TableCode(), true), failure);
            return false;
        }
    }
    return true;
}

// The characters a UTF-8 text shows as: every byte that does not continue a sequence.
size_t Width(const std::string& text) {
    size_t width = 0;
    for (const char c : text) {
        // Continuation bytes have the form 10xxxxxx. "Café" has five bytes, C3 A9 being the last
        // letter; A9 & C0 is 80 and is not counted, so the width is 4. Each code point counts as
        // one column, wide or combining ones too.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++width;
    }
    return width;
}

int List(const std::vector<std::string>& args) {
    if (args.size() != 2) return Usage();
    Project project;
    if (!OpenProject(project, args[1])) return 1;

    // Columns of the defect list: number, summary, status, assigned to, type, priority.
    static constexpr uint16_t kColumns[] = {1, 2, 6, 15, 4, 5};
    constexpr size_t kCount = std::size(kColumns);
    // The first row holds the headings, so they take part in the widths and are printed like any
    // other row.
    std::vector<std::vector<std::string>> rows(1);
    for (const uint16_t id : kColumns) {
        std::string name;
        project.defects.GetFieldName(id, name);
        rows[0].push_back(name);
    }
    for (uint32_t i = 1; i <= project.defects.Count(); ++i) {
        CRecord* defect = project.defects.RecordAt(i);
        // A deleted record can still be in the table and be counted by Count(), so it has to be
        // passed over here.
        if (defect->IsDeleted()) continue;
        std::vector<std::string>& row = rows.emplace_back();
        for (const uint16_t id : kColumns) {
            std::string text;
            defect->GetFieldText(id, text, nullptr);
            row.push_back(std::move(text));
        }
    }
    // Widths need a pass of their own, because no line can be padded before the longest cell of
    // each column is known.
    size_t widths[kCount] = {};
    for (const auto& row : rows) {
        for (size_t c = 0; c < kCount; ++c) widths[c] = std::max(widths[c], Width(row[c]));
    }
    for (const auto& row : rows) {
        std::string line;
        for (size_t c = 0; c < kCount; ++c) {
            line += row[c];
            // Pads by hand because printf's field width counts bytes, not characters. With a width
            // of 10, a cell of 7 gets 5 spaces, two of them the gap. The difference cannot go
            // below zero, as the width is the largest in its column. Empty cells at the end leave
            // spaces, which the next loop cuts off.
            if (c + 1 < kCount) line.append(widths[c] - Width(row[c]) + 2, ' ');
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        std::printf("%s\n", line.c_str());
    }
    // Output is buffered, so a full disk or a closed pipe may show only at this flush; the exit
    // code then becomes 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int Show(const std::vector<std::string>& args) {
    if (args.size() != 3) return Usage();
    char* end = nullptr;
    const long number = std::strtol(args[2].c_str(), &end, 10);
    // Empty text needs its own test, because strtol then stops at the terminating zero just as
    // after a good number. "12x" fails on *end, and 0 and negative numbers are refused. The upper
    // limit is the largest signed 32-bit value.
    if (args[2].empty() || *end != '\0' || number <= 0 || number > 0x7FFFFFFF) return Usage();
    Project project;
    if (!OpenProject(project, args[1])) return 1;

    CDefectRecord* found = nullptr;
    // The defect number is a field of the record and not its position, so the table is searched.
    // Passing over deleted records keeps one with the same number from hiding a live defect.
    for (uint32_t i = 1; i <= project.defects.Count() && found == nullptr; ++i) {
        auto* defect = static_cast<CDefectRecord*>(project.defects.RecordAt(i));
        if (defect->GetNumber() == number && !defect->IsDeleted()) found = defect;
    }
    if (found == nullptr) {
        std::fprintf(stderr, "kntool records: %s has no defect #%ld\n", args[1].c_str(), number);
        return 1;
    }
    // The text is rendered into memory first, so a failure part way leaves nothing half printed on
    // standard output.
    CMemoryFile file;
    try {
        found->GetPlainText(file);
    } catch (...) {
        std::fputs("kntool records: the defect could not be rendered\n", stderr);
        return 1;
    }
    const std::vector<unsigned char> bytes = file.TakeData();
    std::string text;
    text.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Drops a CR only when an LF follows: "a\r\nb" becomes "a\nb", while a CR on its own
        // stays. The test on the size keeps a CR at the very end from reading past the data.
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        text += static_cast<char>(bytes[i]);
    }
    // Written by length, so a zero byte in the text would not cut it short.
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) return 1;
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

// args begins with the command word and is passed on whole, which is why the sizes tested in Demo,
// List and Show count it. The result is 0 for success, 1 for a failure and 2 for wrong usage.
int RunRecordsCommand(const std::vector<std::string>& args) {
    if (args.empty()) return Usage();
    const std::string& command = args[0];
    if (command == "demo") return Demo(args);
    if (command == "list") return List(args);
    if (command == "show") return Show(args);
    return Usage();
}
