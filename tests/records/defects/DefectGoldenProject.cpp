/*
 * Fills a new record store with a fixed project and reads such a store back. Making it goes in
 * order of dependence: pick lists first, then people and a configuration, then the defects, which
 * refer to the earlier records by id. The values set come from loop counters and fixed constants,
 * not from a clock or random numbers, so a defect's content follows from its number n. Both making
 * and opening stop at the first failure and return the failed step with its status, an empty text
 * meaning success.
 */
#include "DefectGoldenProject.h"

#include <string_view>

#include "core/containers/FileStream.h"
#include "records/defects/DefectEvent.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/ReportedByEntry.h"
#include "records/project/UserRecord.h"

namespace goldendefects {

namespace {

// 1 May 2024 00:00:00, seconds since 1 January 1904.
constexpr uint32_t kNow = 3797366400u;
constexpr uint32_t kDay = 86400;
constexpr size_t kLongText = 32767;

// Joins the step and the numeric status, so status 5 while creating a table gives "table: 5".
std::string Failed(const char* what, DBStatus status) {
    return std::string(what) + ": " + std::to_string(status);
}

// Picks an item by wrapping n over the list, whose positions start at 1. With three products, n =
// 1 gives position 2 and n = 3 gives position 1. An empty list gives id 0, which also keeps the
// modulo from dividing by zero.
uint32_t ItemAt(DefectGoldenProject& project, uint32_t code, uint32_t n) {
    CListItemTable& list = project.List(code);
    if (list.Count() == 0) return 0;
    return list.RecordAt(1 + n % list.Count())->Id();
}

// A text of length bytes: numbered words, lines ended by CR.
std::string LongText(size_t length, char seed) {
    std::string text;
    for (size_t line = 1; text.size() < length; ++line) {
        text += seed;
        text += " line " + std::to_string(line) + " of a long text with words\r";
    }
    // The loop adds whole lines and may overshoot, so the last one is cut to reach the exact
    // length. For 255, eight lines of 35 bytes make 280, and 25 bytes go.
    text.resize(length);
    return text;
}

}  // namespace

std::string MakeDefectGoldenProject(DefectGoldenProject& project, const std::string& path) {
    DBStatus status = project.store.Create(path, 1);
    if (status != dbNoError) return Failed("create", status);
    // Held over all the writes below, until End. A constructor can't return a status, so it is
    // asked for separately.
    CExclusiveAccess access(project.store, true);
    if (access.Status() != dbNoError) return Failed("access", access.Status());
    for (const GoldenList& list : kLists) {
        status = project.store.CreateTable(list.code, list.name);
        if (status != dbNoError) return Failed("table", status);
        // Lists with 0 here stay empty until the product and component loop below gives them their
        // items.
        if (list.defaults != 0) {
            status = project.List(list.code).AddDefaultItems(list.defaults);
            if (status != dbNoError) return Failed("defaults", status);
        }
    }
    // These tables are not in kLists, so they are created separately, before records are added to
    // them.
    for (uint32_t code : {CUserTable::kTableCode, kConfigurations, CDefectTable::kTableCode}) {
        status = project.store.CreateTable(code, "table");
        if (status != dbNoError) return Failed("table", status);
    }
    for (uint32_t code : {FourCharCode("prod"), FourCharCode("comp")}) {
        for (int32_t n = 1; n <= 3; ++n) {
            auto* item = new CListItem(&project.document);
            item->SetName((code == FourCharCode("prod") ? "Product " : "Component ") +
                          std::to_string(n));
            item->SetOrder(n);
            status = project.List(code).AddRecord(item);
            if (status != dbNoError) return Failed("item", status);
        }
    }
    std::vector<uint32_t> people;
    const char* names[][2] = {{"Ann", "Lee"}, {"Tom", "Reyes"}, {"Maria", "Costa"},
                              {"Jo", "Park"}, {"", ""}};
    for (const auto& name : names) {
        auto* person = new CUserRecord(&project.document);
        person->SetFirstName(name[0]);
        person->SetLastName(name[1]);
        person->SetEmailAddress(std::string(name[0]) + "@example.org");
        // True for the third person only, who becomes a customer without a login. The last person
        // has empty names and takes neither branch, which leaves a person with no login and no
        // customer mark.
        if (people.size() == 2) {
            person->SetCustomer(true);
            person->SetCompany("Northwind Traders");
            person->SetPhoneNumber(0, "555-0142");
        } else if (name[0][0] != '\0') {
            person->SetLoginName(name[0]);
            person->SetPassword("pw");
        }
        status = project.people.AddRecord(person);
        if (status != dbNoError) return Failed("person", status);
        people.push_back(person->Id());
    }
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
    status = project.configurations.AddRecord(system);
    if (status != dbNoError) return Failed("configuration", status);
    const uint32_t configuration = system->Id();

    for (uint32_t n = 1; n <= kDefectCount; ++n) {
        // Defect 1 is dated 49 days before kNow and defect 40 ten days before. Eight events end
        // within five days of the defect's date, so the event times stay before kNow.
        const uint32_t day = kNow - (kDefectCount + 10 - n) * kDay;
        const bool empty = n == 2 || n == 22;   // empty texts
        const bool longTexts = n == 3;  // texts at their limit
        // Wraps over all five people, so defects 4, 9, 14 and so on are entered by the nameless
        // one.
        const uint32_t person = people[n % people.size()];
        auto defect = std::make_unique<CDefectRecord>(&project.document);
        defect->SetNumber(CDefectRecord::kNumberFromId);
        defect->SetSummary(empty ? "" : longTexts ? LongText(255, 'S')
                                                  : "Defect " + std::to_string(n) + " summary");
        defect->SetReference(empty ? "" : "REF-" + std::to_string(n * 7));
        defect->SetType(ItemAt(project, FourCharCode("type"), n));
        // Defects 13, 26 and 39 get id 0 in place of a priority item.
        defect->SetPriority(n % 13 == 0 ? 0 : ItemAt(project, FourCharCode("prio"), n));
        defect->SetSeverity(ItemAt(project, FourCharCode("sevr"), n));
        defect->SetProduct(ItemAt(project, FourCharCode("prod"), n));
        defect->SetComponent(ItemAt(project, FourCharCode("comp"), n));
        defect->SetDisposition(ItemAt(project, FourCharCode("usta"), n));
        defect->SetDuplicate(n % 5 == 0 ? 1 : 0);
        // For the empty defects the workaround is not set at all, while the summary is set to an
        // empty text.
        if (!empty) {
            defect->SetWorkaround(longTexts ? LongText(kLongText, 'W').c_str()
                                            : "Restart the program.\rThen try again.");
        }
        // Gives zero to three people, taken from the front of the list: defect 7 gets the first
        // three, defect 8 none.
        for (uint32_t k = 0; k < (n % 4); ++k) {
            uint32_t id = people[k];
            defect->GetNotificationList().InsertAt(1, CDynamicArray::kEndIndex, &id);
        }
        const uint32_t entries = n == 4 ? 256 : 1 + n % 3;
        for (uint32_t e = 0; e < entries; ++e) {
            auto entry = std::make_unique<CReportedByEntry>(&project.document);
            entry->SetReporter(people[(n + e) % people.size()]);
            // Entries are a minute apart, so even the 256th falls 255 minutes after the first,
            // within the same 24 hours.
            entry->SetDateFound(day + e * 60);
            if (!empty) {
                entry->SetVersionFound("1." + std::to_string(n) + "." + std::to_string(e));
                entry->SetContact("Contact " + std::to_string(e));
                const std::string description =
                    longTexts && e == 0 ? LongText(kLongText, 'D')
                                        : "What happened, report " + std::to_string(e) + ".";
                entry->SetDescription(description.c_str());
                entry->SetStepsToReproduce("1. Open.\r2. Save.");
                entry->SetOtherHardware("Other hardware");
            }
            entry->SetReproduced(ItemAt(project, FourCharCode("rpro"), n + e));
            // Remainder 0 leaves the configuration kind as the new entry has it. Defect 4 starts
            // with a standard configuration, then a reporter's, then one left alone, and repeats.
            if ((n + e) % 3 == 1) {
                entry->SetConfigurationKind(CReportedByEntry::kStandardConfiguration);
                entry->SetStandardConfiguration(configuration);
            } else if ((n + e) % 3 == 2) {
                entry->SetConfigurationKind(CReportedByEntry::kReporterConfiguration);
            }
            defect->AddReportedByEntry(std::move(entry));
        }
        // Events: every kind over the defects, all of them in the first ones.
        const char* notes = empty ? nullptr : "Notes of the event.\rSecond line.";
        // Kept in a named string outside the loop, because eventNotes points into it while the
        // events are made.
        const std::string longNotes = LongText(kLongText, 'N');
        const uint32_t resolution = ItemAt(project, FourCharCode("reso"), n);
        uint32_t at = day + kDay;
        // Eight consecutive values of k reach each case of the switch once, whatever n is. Later
        // defects get zero to eight events: defect 18 has none, defect 20 has two.
        const uint32_t kinds = n <= 10 ? 8 : n % 9;
        for (uint32_t k = 0; k < kinds; ++k) {
            // The modulo is 4, not the number of people, to keep the nameless fifth person out of
            // the events.
            const uint32_t who = people[(n + k) % 4];
            const char* eventNotes = longTexts && k == 0 ? longNotes.c_str() : notes;
            switch ((n + k) % 8) {
                case 0: defect->AddEvent(std::make_unique<CAssignEvent>(who, at, eventNotes)); break;
                case 1:
                    defect->AddEvent(std::make_unique<CEstimateEvent>(who, at, eventNotes, 4.5,
                                                                      at + 3 * kDay, "2.0"));
                    break;
                case 2: defect->AddEvent(std::make_unique<CCommentEvent>(who, at, eventNotes)); break;
                case 3:
                    defect->AddEvent(std::make_unique<CFixEvent>(who, at, eventNotes, 2.25, 1,
                                                                 n % 2, resolution, "2.0.1"));
                    break;
                case 4:
                    defect->AddEvent(std::make_unique<CVerifyEvent>(who, at, eventNotes,
                                                                    uint8_t(n % 3)));
                    break;
                case 5:
                    defect->AddEvent(std::make_unique<CReleaseNotesEvent>(who, at, eventNotes,
                                                                          "2.1"));
                    break;
                case 6:
                    defect->AddEvent(std::make_unique<CCloseEvent>(who, at, eventNotes, resolution));
                    break;
                default: defect->AddEvent(std::make_unique<CReopenEvent>(who, at, eventNotes)); break;
            }
            // After the loop this is half a day past the last event, or one day after the defect's
            // date if there were none. It becomes the last change time below.
            at += kDay / 2;
        }
        defect->UpdateFoundBySummary();
        defect->SetVersionFixed(empty ? "" : "2.0." + std::to_string(n));
        defect->SetEstimatedVersion(empty ? "" : "2.1");
        defect->SetEnteredBy(person);
        defect->SetDateEntered(day);
        defect->SetAddedTime(day);
        defect->SetLastChangeTime(at);
        // Defects marked deleted are still added, so they count among the 40.
        defect->SetDeleted(n == 5 || n == 25);
        status = project.defects.AddRecord(defect.get());
        if (status != dbNoError) return Failed("defect", status);
        // Given up only after AddRecord succeeds. On a failed return the unique_ptr still owns the
        // defect and frees it.
        defect.release();
    }
    // Ended explicitly so that a failure at this last step is reported too.
    status = access.End(true);
    if (status != dbNoError) return Failed("end", status);
    return {};
}

std::string OpenDefectGoldenProject(DefectGoldenProject& project, const std::string& path) {
    DBStatus status = project.store.Open(path);
    if (status != dbNoError) return Failed("open", status);
    for (CRecordTable* table : project.Tables()) {
        // LoadAll reports failure by throwing a DBStatus, which is turned into the same kind of
        // text as the other problems. Tables after the failed one are not loaded.
        try {
            table->LoadAll(true);
        } catch (DBStatus failure) {
            return Failed("load", failure);
        }
    }
    return {};
}

std::string PlainText(CDefectRecord& defect) {
    CMemoryFile file;
    defect.GetPlainText(file);
    const std::vector<unsigned char> bytes = file.TakeData();
    std::string text;
    text.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Drops a CR only when an LF follows, so a lone CR inside a text stays: "a\r\nb\rc"
        // becomes "a\nb\rc". The bounds check comes first because a CR may be the last byte.
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        text += static_cast<char>(bytes[i]);
    }
    return text;
}

}  // namespace goldendefects
