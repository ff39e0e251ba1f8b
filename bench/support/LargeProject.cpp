/*
 * Builds a project file filled with generated records, opens such a file for measuring, and keeps
 * built files between runs. MakeLargeProject draws everything from one seeded generator and a
 * fixed clock: pick lists and people come first, because defects, filters and tasks refer to their
 * ids. LargeProject loads the lists, people and defects of a file into tables registered with one
 * document. KeptProject builds the project and its SQLite counterpart under a file lock and writes
 * a note last; a matching note lets a later run reuse both. WorkingCopies duplicates the pair, so
 * that a benchmark can change data without touching the kept files.
 */
#include "bench/support/LargeProject.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <string_view>
#include <system_error>
#include <utility>

#include "bench/support/BenchSupport.h"
#include "core/containers/Dates.h"
#include "document/DBDoc.h"
#include "platform/Clock.h"
#include "records/defects/DefectEvent.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/ReportedByEntry.h"
#include "records/project/AccessControl.h"
#include "records/project/FilterEvaluation.h"
#include "records/project/FilterRecord.h"
#include "records/project/FilterTable.h"
#include "records/project/SystemRecord.h"
#include "records/project/TaskRecord.h"
#include "records/project/TaskTable.h"
#include "records/project/UserGroupRecord.h"
#include "records/project/UserGroupTable.h"
#include "records/project/UserRecord.h"

namespace bench {

namespace {

// splitmix64: a fixed sequence on every platform and library, unlike std:: distributions.
struct Random {
    // Advanced by every draw, so adding, removing or moving a draw anywhere in the build changes
    // what is generated after it. Any seed will do, zero included, since a constant is added
    // before the mixing.
    uint64_t state;
    uint64_t Next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Answers 0 to bound - 1. A bound of zero would divide by zero.
    uint32_t Below(uint32_t bound) { return static_cast<uint32_t>(Next() % bound); }
    // lowest .. highest, both included.
    uint32_t Between(uint32_t lowest, uint32_t highest) {
        // The + 1 makes the upper end reachable: Between(1, 3) is 1 + Below(3), so 1, 2 or 3. The
        // lowest must not exceed the highest.
        return lowest + Below(highest - lowest + 1);
    }
    template <class T, size_t N>
    const T& Pick(const T (&items)[N]) {
        return items[Below(static_cast<uint32_t>(N))];
    }
    template <class T>
    const T& Pick(const std::vector<T>& items) {
        // The vector must not be empty, since its size becomes the bound of the draw.
        return items[Below(static_cast<uint32_t>(items.size()))];
    }
};

constexpr uint32_t kSecondsPerHour = 3600;
constexpr uint32_t kSecondsPerDay = 86400;
// Twelve years of 365.25 days.
constexpr uint32_t kFoundSpan = 12u * 36525u * kSecondsPerDay / 100u;

// The syllables words are made of; common pairs of letters ("er", "in", "on" ...) come up often, as
// in real summaries.
constexpr const char* kSyllables[] = {
    "ab", "ac", "al", "an", "ar", "at", "ba", "be", "bo", "ca", "ce", "ch", "co", "da", "de",
    "di", "do", "el", "en", "er", "es", "fa", "fi", "fo", "ge", "gu", "ha", "he", "ho", "il",
    "in", "is", "ka", "la", "le", "li", "lo", "ma", "me", "mi", "mo", "na", "ne", "ni", "no",
    "on", "or", "ou", "pa", "pe", "pi", "po", "qu", "ra", "re", "ri", "ro", "sa", "se", "sh",
    "si", "so", "st", "ta", "te", "th", "ti", "to", "tr", "ul", "un", "ur", "va", "ve", "vi",
    "wa", "we", "xe", "ya", "yo", "za", "ze",
};

// Upper or lower case as chosen: mostly lower, often capitalised, now and then in capitals or
// mixed.
void ApplyCase(std::string& word, Random& random) {
    // Drawn once per word: 0 to 4 leave it in lower case, 5 to 7 capitalise the first letter, 8
    // raises every letter, and 9 tosses a coin for each letter.
    const uint32_t choice = random.Below(10);
    for (size_t i = 0; i < word.size(); ++i) {
        char& c = word[i];
        // Digits are passed over, so a word that is only a number comes out unchanged, though it
        // still costs the draw above.
        if (c < 'a' || c > 'z') continue;
        const bool upper = (choice >= 5 && choice <= 7 && i == 0) || choice == 8 ||
                           (choice == 9 && random.Below(2) == 0);
        if (upper) c = static_cast<char>(c - 'a' + 'A');
    }
}

// One word of ASCII letters and digits.
std::string Word(Random& random) {
    std::string word;
    // One word in twenty is a bare number and one in twenty is syllables with a number from 0 to
    // 99 behind them; the rest are one to three syllables.
    const uint32_t kind = random.Below(20);
    if (kind == 0) {
        word = std::to_string(random.Between(1, 9999));  // a number: "404"
    } else {
        const uint32_t syllables = random.Between(1, 3);
        for (uint32_t n = 0; n < syllables; ++n) word += random.Pick(kSyllables);
        if (kind == 1) word += std::to_string(random.Below(100));  // "ma23", "x86"-like
    }
    ApplyCase(word, random);
    return word;
}

// lowest .. highest words between single spaces.
std::string Words(Random& random, uint32_t lowest, uint32_t highest) {
    std::string text;
    // The lower bound may be zero, and a count of zero gives an empty text.
    const uint32_t count = random.Between(lowest, highest);
    for (uint32_t n = 0; n < count; ++n) {
        if (n > 0) text += ' ';
        text += Word(random);
    }
    return text;
}

// A person's name: capitalised syllables, now and then with a capital inside ("DeVito") or in
// capitals.
std::string PersonName(Random& random) {
    std::string name;
    const uint32_t syllables = random.Between(2, 4);
    for (uint32_t n = 0; n < syllables; ++n) name += random.Pick(kSyllables);
    // The syllables are all lower-case letters, so the subtraction is valid without a test.
    name[0] = static_cast<char>(name[0] - 'a' + 'A');
    const uint32_t choice = random.Below(12);
    if (choice == 0) {
        for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    } else if (choice == 1 && name.size() > 2) {
        // Every syllable has two letters, so index 2 is where the second one starts: "de", "vi",
        // "to" give "DeVito".
        name[2] = static_cast<char>(name[2] - 'a' + 'A');
    }
    return name;
}

std::string VersionText(Random& random) {
    return std::to_string(random.Between(1, 9)) + "." + std::to_string(random.Below(20)) + "." +
           std::to_string(random.Below(200));
}

// A problem text for a failed status.
std::string Failed(const std::string& what, DBStatus status) {
    return what + ": " + DBStatusName(status);
}

// What the builder knows of the records stored so far.
struct Stored {
    std::vector<uint32_t> people;              // every person
    std::vector<uint32_t> users;               // the people who are no customers
    // Filled by AddLists in the order of kLargeProjectLists; the readers below index it by fixed
    // position.
    std::vector<std::vector<uint32_t>> lists;  // item ids, by kLargeProjectLists position
};

// The next event of a defect in its state; null when the history is to end.
std::unique_ptr<CDefectEvent> NextEvent(Random& random, const Stored& stored, DefectState state,
                                        uint32_t date) {
    // Author, notes and roll are drawn before the state is looked at. The roll of 0 to 99 is then
    // compared with rising limits, so each limit minus the one before it is a percentage. How many
    // events a defect gets is decided in MakeDefect.
    const uint32_t user = random.Pick(stored.users);
    const std::string notes = random.Below(2) == 0 ? Words(random, 2, 12) : std::string();
    const uint32_t roll = random.Below(100);
    switch (state) {
        // For a defect waiting for work: 35 in 100 assign, 15 comment, 10 estimate, 30 fix and 10
        // close.
        case kStateOpen:
        case kStateReopened:
        case kStateFailedVerification:
            if (roll < 35) return std::make_unique<CAssignEvent>(user, date, notes.c_str());
            if (roll < 50) return std::make_unique<CCommentEvent>(user, date, notes.c_str());
            if (roll < 60) {
                // The estimate runs from 0.5 to 40 in halves. Its date lies 1 to 60 days after the
                // event and so may fall after the fixture's present.
                return std::make_unique<CEstimateEvent>(
                    user, date, notes.c_str(), 0.5 * random.Between(1, 80),
                    date + kSecondsPerDay * random.Between(1, 60), VersionText(random));
            }
            if (roll < 90) {
                return std::make_unique<CFixEvent>(
                    user, date, notes.c_str(), 0.25 * random.Between(1, 160),
                    static_cast<uint8_t>(random.Below(2)), static_cast<uint8_t>(random.Below(2)),
                    0, VersionText(random));
            }
            return std::make_unique<CCloseEvent>(user, date, notes.c_str(), 0);
        case kStateFixed:
            // Of the 60 in 100 that verify, four in ten fail, five pass and one passes with the
            // customer still to verify. A failed one brings the defect back to the first group of
            // states.
            if (roll < 60) {
                const uint32_t result = random.Below(10);
                return std::make_unique<CVerifyEvent>(
                    user, date, notes.c_str(),
                    result < 4 ? kVerifyFailed
                               : (result < 9 ? kVerifyPassed : kVerifyPassedCustomerToVerify));
            }
            if (roll < 80) return std::make_unique<CCommentEvent>(user, date, notes.c_str());
            if (roll < 90) return std::make_unique<CCloseEvent>(user, date, notes.c_str(), 0);
            return std::make_unique<CReopenEvent>(user, date, notes.c_str());
        default:  // passed verification, closed
            if (roll < 40) return std::make_unique<CReopenEvent>(user, date, notes.c_str());
            if (roll < 70) return std::make_unique<CCommentEvent>(user, date, notes.c_str());
            return std::make_unique<CReleaseNotesEvent>(user, date, notes.c_str(),
                                                        VersionText(random));
    }
}

std::unique_ptr<CDefectRecord> MakeDefect(Random& random, const Stored& stored, uint32_t now,
                                          IDBDoc* document) {
    auto defect = std::make_unique<CDefectRecord>(document);
    defect->SetNumber(CDefectRecord::kNumberFromId);
    // Positions 0 to 4 are taken as type, priority, severity, product and component. Reordering
    // kLargeProjectLists would give defects ids from the wrong lists without any error.
    defect->SetType(random.Pick(stored.lists[0]));
    // About one defect in 33 gets 0 in place of a list item's id, so that defects without a
    // priority occur too.
    defect->SetPriority(random.Below(33) == 0 ? 0 : random.Pick(stored.lists[1]));
    defect->SetSeverity(random.Pick(stored.lists[2]));
    defect->SetProduct(random.Pick(stored.lists[3]));
    defect->SetComponent(random.Pick(stored.lists[4]));
    defect->SetSummary(Words(random, 3, 10));
    if (random.Below(4) == 0) defect->SetReference("REF-" + std::to_string(random.Below(100000)));

    // At least an hour before now. MakeLargeProject has checked that now is large enough for this
    // subtraction not to wrap below zero.
    const uint32_t found = now - kSecondsPerHour - random.Below(kFoundSpan);
    uint32_t date = found;
    const uint32_t entries = random.Between(1, 3);
    for (uint32_t n = 0; n < entries; ++n) {
        auto entry = std::make_unique<CReportedByEntry>(document);
        entry->SetReporter(random.Pick(stored.people));
        entry->SetContact(PersonName(random));
        entry->SetDateFound(date);
        entry->SetVersionFound(VersionText(random));
        entry->SetDescription(Words(random, 5, 30).c_str());
        if (random.Below(2) == 0) entry->SetStepsToReproduce(Words(random, 3, 15).c_str());
        defect->AddReportedByEntry(std::move(entry));
        // Each further report comes an hour to 20 days after the one before. The cap keeps it in
        // the past, so several late reports may share the moment now - 1.
        date = std::min(now - 1, date + random.Between(kSecondsPerHour, 20 * kSecondsPerDay));
    }
    // Called once the loop has attached all the entries, not after each of them.
    defect->UpdateFoundBySummary();

    // Counted from the first report, less than a day after it. Later reports may therefore be
    // dated after the defect was entered.
    const uint32_t entered = std::min(now - 1, found + random.Below(kSecondsPerDay));
    defect->SetEnteredBy(random.Pick(stored.users));
    defect->SetDateEntered(entered);
    defect->SetAddedTime(entered);

    uint32_t last = entered;
    // Zero to six events are planned. The first one that would reach now ends the history, so
    // recently entered defects tend to have shorter ones.
    const uint32_t events = random.Below(7);
    for (uint32_t n = 0; n < events; ++n) {
        const uint32_t next = last + random.Between(kSecondsPerHour, 30 * kSecondsPerDay);
        if (next >= now) break;
        last = next;
        // The state is asked for again before every event, so each choice follows from the events
        // already added: a fix can be followed by a verification, but an open defect is not
        // verified.
        defect->AddEvent(NextEvent(random, stored, defect->GetState(), last));
    }
    // With no events this is still the time of entry.
    defect->SetLastChangeTime(last);
    if (random.Below(50) == 0) defect->SetDeleted(true);
    return defect;
}

// Stores record through table; on failure the record is deleted and a problem answered.
std::string Add(CRecordTable& table, CRecord* record, const char* what) {
    // On success the record stays with the table, and the caller may go on reading it, for
    // instance its id. On failure it no longer exists, so callers must return without touching it.
    const DBStatus status = table.AddRecord(record);
    if (status == dbNoError) return "";
    delete record;
    return Failed(what, status);
}

std::string AddLists(CRecordStore& store, IDBDoc* document, Random& random, Stored& stored) {
    for (const LargeProjectList& list : kLargeProjectLists) {
        CListItemTable table(list.code, document);
        table.SetStore(&store);
        // Holds 1 to the number of items, each once. The loop below shuffles them by swapping each
        // place, from the last down to the second, with a random one at or before it. The items'
        // order thus differs from the order they are stored in, while no two share a place.
        std::vector<int32_t> orders(list.items);
        std::iota(orders.begin(), orders.end(), 1);
        for (size_t i = orders.size(); i > 1; --i) {
            std::swap(orders[i - 1], orders[random.Below(static_cast<uint32_t>(i))]);
        }
        // Taken afresh for each list, because the next emplace_back may move the vectors and leave
        // an older reference dangling.
        std::vector<uint32_t>& ids = stored.lists.emplace_back();
        for (uint32_t n = 0; n < list.items; ++n) {
            auto* item = new CListItem(document);
            item->SetName(Words(random, 1, 3));
            item->SetOrder(orders[n]);
            std::string problem = Add(table, item, "AddRecord (pick-list item)");
            if (!problem.empty()) return problem;
            // Only the id is kept. The table and its items go at the end of this pass, and later
            // steps need no more than the number.
            ids.push_back(item->Id());
        }
    }
    return "";
}

std::string AddPeople(CRecordStore& store, IDBDoc* document, Random& random, Stored& stored) {
    CUserTable table(document);
    table.SetStore(&store);
    for (uint32_t n = 1; n <= kLargeProjectPeople; ++n) {
        auto* person = new CUserRecord(document);
        person->SetFirstName(PersonName(random));
        person->SetLastName(PersonName(random));
        // Counting starts at 1, so with a value of 5 the customers would be persons 5, 10, 15 and
        // so on. Customers get a company, the others a login name.
        const bool customer = n % kLargeProjectCustomerEvery == 0;
        person->SetCustomer(customer);
        if (customer) {
            person->SetCompany(Words(random, 1, 3));
        } else {
            // The number is the person's position among all people, so the login names have gaps
            // where customers stand.
            person->SetLoginName("user" + std::to_string(n));
        }
        std::string problem = Add(table, person, "AddRecord (person)");
        if (!problem.empty()) return problem;
        stored.people.push_back(person->Id());
        // The separate list keeps customers from being picked as authors of events, owners of
        // filters or holders of tasks, while stored.people still lets them report defects.
        if (!customer) stored.users.push_back(person->Id());
    }
    return "";
}

// Customers beyond the fixture's people; each is dropped from the table once stored, as the
// defects are, so that the build stays linear.
std::string AddCustomers(CRecordStore& store, IDBDoc* document, Random& random, uint32_t count) {
    CUserTable table(document);
    table.SetStore(&store);
    for (uint32_t n = 0; n < count; ++n) {
        auto person = std::make_unique<CUserRecord>(document);
        person->SetFirstName(PersonName(random));
        person->SetLastName(PersonName(random));
        person->SetCustomer(true);
        person->SetCompany(Words(random, 1, 3));
        // The unique_ptr keeps ownership through the call, so a failed store frees the person on
        // return. These ids are not collected, so no generated record refers to these customers.
        const DBStatus status = table.AddRecord(person.get());
        if (status != dbNoError) return Failed("AddRecord (customer)", status);
        CRecord* record = person.release();
        // The table must forget the pointer before the record is deleted, or it would be left with
        // a dangling one.
        table.RemoveValue(record);
        delete record;
    }
    return "";
}

std::string AddDefects(CRecordStore& store, BenchDoc& document, Random& random,
                       const Stored& stored, uint32_t count, uint32_t now,
                       LargeProjectReport& report) {
    CDefectTable table(&document);
    table.SetStore(&store);
    for (uint32_t i = 0; i < count; ++i) {
        std::unique_ptr<CDefectRecord> defect = MakeDefect(random, stored, now, &document);
        const bool deleted = defect->IsDeleted();
        // Only AddRecord is timed; making the defect and dropping it afterwards stay out of the
        // figure.
        const auto began = Clock::now();
        const DBStatus status = table.AddRecord(defect.get());
        // Sorts the time into four quarters by position. With ten defects, 0 to 2 fall in the
        // first, 3 and 4 in the second, 5 to 7 in the third, 8 and 9 in the last. The 64-bit
        // product cannot overflow, and a count of zero never gets here.
        report.quarterSeconds[uint64_t{i} * 4 / count] += Seconds(began);
        if (status != dbNoError) return Failed("AddRecord (defect)", status);
        // Stored: the table lets it go at once (see the header).
        CRecord* record = defect.release();
        table.RemoveValue(record);
        delete record;
        ++report.defects;
        // Deleted defects are counted in report.defects as well, so this is a part of that total.
        if (deleted) ++report.deleted;
    }
    return "";
}

// The fixture's lists hold only their own items: a new project's default items of them go.
std::string ClearFixtureLists(CRecordStore& store, CDBDoc& project) {
    for (const LargeProjectList& list : kLargeProjectLists) {
        CListItemTable* items = project.GetPickList(list.code);
        if (items == nullptr) return "the new project lacks a fixture list";
        // The ids are gathered before the first deletion, so that the walk by position, which
        // starts at 1, cannot be disturbed by it.
        std::vector<uint32_t> ids;
        for (uint32_t i = 1; i <= items->Count(); ++i) ids.push_back(items->RecordAt(i)->Id());
        for (uint32_t id : ids) {
            const DBStatus status = store.DeleteRecord(list.code, id);
            if (status != dbNoError) return Failed("DeleteRecord (default item)", status);
        }
    }
    return "";
}

// The numbers of rights from 1 to the last, each kept with a chance of keep in 10, joined by
// commas: what a group's rights form posts.
std::string KeptRights(Random& random, uint32_t keep) {
    std::string text;
    for (int16_t right = 1; right <= CAccessControl::GetRightCount(); ++right) {
        // Below(10) gives 0 to 9, so with a keep of 3 the draws 0, 1 and 2 keep the right and the
        // other seven skip it. The text may end up empty.
        if (random.Below(10) >= keep) continue;
        if (!text.empty()) text += ',';
        text += std::to_string(right);
    }
    return text;
}

std::string AddGroups(CRecordStore& store, IDBDoc* document, Random& random) {
    CUserGroupTable table(document);
    table.SetStore(&store);
    for (uint32_t n = 0; n < kLargeProjectGroups; ++n) {
        auto* group = new CUserGroupRecord(document);
        group->SetName(Words(random, 1, 2));
        group->SetDescription(Words(random, 3, 12));
        if (random.Below(2) == 0) group->SetNotes(Words(random, 2, 20));
        group->SetIncludeInPopups(random.Below(4) != 0);
        // 3 + Below(7) is 3 to 9, so groups range from about a third of the rights to nearly all
        // of them.
        group->SetFieldByCode(FourCharCode("SCMD"), KeptRights(random, 3 + random.Below(7)));
        std::string problem = Add(table, group, "AddRecord (group)");
        if (!problem.empty()) return problem;
    }
    return "";
}

// Some of the ids, each with a chance of one in two, at least one.
std::string SomeIds(Random& random, const std::vector<uint32_t>& ids) {
    std::string text;
    for (uint32_t id : ids) {
        if (random.Below(2) != 0) continue;
        if (!text.empty()) text += ',';
        text += std::to_string(id);
    }
    // With three ids all tosses fail one time in eight; one id is then picked, so the answer is
    // never empty. The ids themselves must not be.
    return text.empty() ? std::to_string(random.Pick(ids)) : text;
}

std::string AddFilters(CRecordStore& store, IDBDoc* document, Random& random,
                       const Stored& stored) {
    CFilterTable table(document);
    table.SetStore(&store);
    const std::vector<uint32_t> states = {kStateOpen, kStateFixed, kStateReopened};
    for (uint32_t n = 0; n < kLargeProjectFilters; ++n) {
        auto* filter = new CFilterRecord(document);
        filter->SetName(Words(random, 1, 3));
        if (random.Below(2) == 0) filter->SetDescription(Words(random, 3, 12));
        filter->SetOwnerId(random.Pick(stored.users));
        filter->SetSharing(static_cast<int16_t>(random.Between(1, 3)));
        // As the filter form posts them.
        const auto set = [&](uint32_t code, const std::string& text, FilterRestriction number) {
            // The same path is used for every field of a restriction: a field code, its text, and
            // the number of the restriction it belongs to.
            filter->SetFilterFieldByCode(code, text, static_cast<int16_t>(number));
        };
        constexpr uint32_t kButton = FourCharCode("BUTN");
        constexpr uint32_t kList = FourCharCode("LIST");
        // The one to three draws are independent, so the same restriction can come up twice. Its
        // fields are then set again, and the filter has fewer distinct restrictions than draws.
        const uint32_t restrictions = random.Between(1, 3);
        for (uint32_t r = 0; r < restrictions; ++r) {
            switch (random.Below(6)) {
                case 0:
                    set(kButton, "2", FilterRestriction::kStatus);
                    set(kList, SomeIds(random, states), FilterRestriction::kStatus);
                    break;
                case 1:
                    set(kButton, "2", FilterRestriction::kProduct);
                    set(kList, SomeIds(random, stored.lists[3]), FilterRestriction::kProduct);
                    break;
                case 2:
                    set(kButton, "2", FilterRestriction::kPriority);
                    set(kList, SomeIds(random, stored.lists[1]), FilterRestriction::kPriority);
                    break;
                // Looks for a syllable from the same table the words of the summaries are made of,
                // so the search text is one that really occurs in the generated data.
                case 3:
                    set(kButton, "2", FilterRestriction::kSummary);
                    set(FourCharCode("CONT"), random.Pick(kSyllables), FilterRestriction::kSummary);
                    break;
                // The posted button is one more than the mode's value. With the two fields below,
                // the restriction covers the last 1 to 12 months.
                case 4:
                    set(kButton, std::to_string(kDateModeLastPeriods + 1),
                        FilterRestriction::kDateFound);
                    set(FourCharCode("LAST"), std::to_string(random.Between(1, 12)),
                        FilterRestriction::kDateFound);
                    set(FourCharCode("PERI"), std::to_string(kPeriodMonths),
                        FilterRestriction::kDateFound);
                    break;
                default:
                    set(kButton, "2", FilterRestriction::kAssignedTo);
                    set(kList, std::to_string(random.Pick(stored.users)),
                        FilterRestriction::kAssignedTo);
                    break;
            }
        }
        std::string problem = Add(table, filter, "AddRecord (filter)");
        if (!problem.empty()) return problem;
    }
    return "";
}

std::string AddTasks(CRecordStore& store, IDBDoc* document, Random& random, const Stored& stored,
                     const platform::Clock& clock, uint32_t now) {
    CTaskTable table(document);
    table.SetStore(&store);
    for (uint32_t n = 0; n < kLargeProjectTasks; ++n) {
        auto* task = new CTaskRecord(document, clock);
        // One task in three is a notification, the others are reminders.
        task->SetKind(random.Below(3) == 0 ? CTaskRecord::kNotification : CTaskRecord::kReminder);
        task->SetStatus(static_cast<int16_t>(random.Between(CTaskRecord::kOnHold,
                                                            CTaskRecord::kDone)));
        task->SetPriority(random.Pick(stored.lists[1]));
        task->SetToDoText(Words(random, 2, 10));
        if (random.Below(2) == 0) task->SetDescription(Words(random, 5, 40));
        const uint32_t entered = now - random.Below(kFoundSpan / 12);
        task->SetDateEntered(entered);
        // Half the tasks get a date. Of the rest, half get a version, so a quarter of all have a
        // version and a quarter have neither.
        if (random.Below(2) == 0) {
            task->SetDateNeeded(entered + kSecondsPerDay * random.Between(1, 90));
        } else if (random.Below(2) == 0) {
            task->SetVersionNeeded(VersionText(random));
        }
        task->SetUserId(random.Pick(stored.users));
        std::string problem = Add(table, task, "AddRecord (task)");
        if (!problem.empty()) return problem;
    }
    return "";
}

std::string AddTestConfigs(CRecordStore& store, IDBDoc* document, Random& random) {
    CSystemTable table(document);
    table.SetStore(&store);
    for (uint32_t n = 0; n < kLargeProjectTestConfigs; ++n) {
        auto* config = new CSystemRecord(document);
        config->SetName(Words(random, 1, 3));
        config->SetModel(Words(random, 1, 4));
        config->SetBrand(Words(random, 1, 2));
        config->SetOperatingSystem(Words(random, 1, 2));
        config->SetOsVersion(VersionText(random));
        config->SetCpuType(Words(random, 1, 2));
        // 800 to 5000 MHz in steps of 100.
        config->SetCpuSpeed(std::to_string(random.Between(8, 50) * 100) + " MHz");
        // A shift by 2 to 7 gives the powers of two from 4 to 128.
        config->SetRam(std::to_string(1u << random.Between(2, 7)) + " GB");
        config->SetRom(std::to_string(random.Between(1, 16)) + " MB");
        config->SetVideoController(Words(random, 1, 3));
        config->SetHardDiskType(Words(random, 1, 3));
        config->SetHardDiskSize(std::to_string(random.Between(1, 64) * 128) + " GB");
        // The text is generated and passed even when the flag is false. The same holds for the
        // modem, printer and scanner below.
        config->SetCdRom(random.Below(2) == 0, Words(random, 1, 2));
        config->SetModem(random.Below(4) == 0, Words(random, 1, 2));
        config->SetPrinter(random.Below(2) == 0, Words(random, 1, 2));
        config->SetScanner(random.Below(3) == 0, Words(random, 1, 2));
        config->SetOtherHardware(Words(random, 0, 8));
        config->SetMultipleMonitors(random.Below(2) == 0);
        config->SetVirtualMemory(random.Below(2) == 0);
        std::string problem = Add(table, config, "AddRecord (test configuration)");
        if (!problem.empty()) return problem;
    }
    return "";
}

// The half filter, then the web users who list their defects through it.
std::string AddWebUsers(CRecordStore& store, IDBDoc* document, uint32_t ownerId,
                        uint32_t defects, uint32_t& halfId) {
    CFilterTable filters(document);
    filters.SetStore(&store);
    auto* half = new CFilterRecord(document);
    half->SetName(kLargeProjectHalfFilterName);
    half->SetOwnerId(ownerId);
    half->SetSharing(CSharedRecord::kSharingPublic);
    const auto number = static_cast<int16_t>(FilterRestriction::kDefectNumber);
    half->SetFilterFieldByCode(FourCharCode("BUTN"), "2", number);
    half->SetFilterFieldByCode(FourCharCode("FROM"), "1", number);
    // Integer division: with 1001 defects the range is 1 to 500. The filter selects by defect
    // number, not by counting rows.
    half->SetFilterFieldByCode(FourCharCode("THRU"), std::to_string(defects / 2), number);
    std::string problem = Add(filters, half, "AddRecord (half filter)");
    if (!problem.empty()) return problem;
    // Read only after the filter is stored. The web users below and the group in AddGroupWebUser
    // refer to it by this id.
    halfId = half->Id();

    CUserTable users(document);
    users.SetStore(&store);
    for (uint32_t n = 1; n <= kLargeProjectWebUsers; ++n) {
        auto* user = new CUserRecord(document);
        const std::string login = LargeProjectWebLogin(n);
        user->SetFirstName("Web");
        user->SetLastName(login);
        user->SetLoginName(login);
        // The user is not in a table yet, so a refusal has to delete it here. Once it is passed to
        // Add, Add takes care of that.
        if (!user->SetPassword(login)) {
            delete user;
            return "the password of " + login + " is refused";
        }
        user->SetRowsPerPage(kLargeProjectWebRowsPerPage);
        constexpr uint32_t kDefectList = FourCharCode("dfct");
        user->SetSortColumn(kDefectList, kLargeProjectWebSortColumn);
        user->SetSecondarySortColumn(kDefectList, kLargeProjectWebSecondarySortColumn);
        user->SetSortDirection(kDefectList, ListSortSettings::kAscending);
        UserListSettings settings;
        // The settings are read, one field is changed and the whole is written back, so the other
        // list settings keep their values.
        user->GetListSettings(settings);
        settings.defectFilterId = halfId;
        // Only the settings are taken here: the document registers no 'user' table, so nothing
        // is written back before the record is added.
        user->SetListSettings(settings);
        problem = Add(users, user, "AddRecord (web user)");
        if (!problem.empty()) return problem;
    }
    return "";
}

// A group whose defect-security filter is the half filter, and a web user in it. The group is
// stored before its member, then the member's id joins its list (stored again), as the group page
// does it.
std::string AddGroupWebUser(CRecordStore& store, BenchDoc& document, uint32_t halfId) {
    // The group's AddUser stores it through the document's group table; nothing looks tables up
    // in this document after this, the last step of the build.
    CUserGroupTable groups(&document);
    groups.SetStore(&store);
    document.AddTable(groups);
    auto* group = new CUserGroupRecord(&document);
    group->SetName(kLargeProjectHalfGroupName);
    group->SetDescription("Members see the lower half of the defect numbers");
    group->SetFilterId(halfId);
    // Stored first, because the user below needs the group's id.
    std::string problem = Add(groups, group, "AddRecord (half group)");
    if (!problem.empty()) return problem;

    CUserTable users(&document);
    users.SetStore(&store);
    auto* user = new CUserRecord(&document);
    user->SetFirstName("Web");
    user->SetLastName(kLargeProjectGroupWebLogin);
    user->SetLoginName(kLargeProjectGroupWebLogin);
    if (!user->SetPassword(kLargeProjectGroupWebLogin)) {
        delete user;
        return "the password of the group's web user is refused";
    }
    user->SetRowsPerPage(kLargeProjectWebRowsPerPage);
    // Membership is recorded on both sides: here in the user, and through AddUser below in the
    // group's own list, which needs the id of a user already stored.
    user->SetGroupId(group->Id());
    problem = Add(users, user, "AddRecord (group web user)");
    if (!problem.empty()) return problem;
    const DBStatus status = group->AddUser(user->Id());
    if (status != dbNoError) return Failed("AddUser (half group)", status);
    return "";
}

}  // namespace

std::string LargeProjectWebLogin(uint32_t n) { return "web" + std::to_string(n); }

std::string MakeLargeProject(const std::string& path, uint32_t defects, uint64_t seed,
                             LargeProjectReport* report, const LargeProjectOptions& options) {
    LargeProjectReport local;
    LargeProjectReport& out = report != nullptr ? *report : local;
    // Cleared even when the caller passes a used report, because AddDefects adds to its counts and
    // times rather than setting them.
    out = LargeProjectReport{};
    const auto began = Clock::now();

    // A fixed moment takes the place of the system time, so the dates in the records do not depend
    // on the day the file is built.
    platform::ManualClock clock(kLargeProjectUnixNow);
    uint32_t now = kDateNotSet;
    GetNowSeconds(&now, clock);
    // Besides an unset date this refuses a moment so small that the subtractions in MakeDefect and
    // AddTasks would wrap around.
    if (now == kDateNotSet || now < kFoundSpan + kSecondsPerDay) {
        return "the fixture's moment has no local date";
    }

    // A creation never replaces a file.
    std::error_code removed;
    // The error is ignored, since usually there is nothing to remove. A file that could not be
    // removed shows up as a failure of CreateProject.
    std::filesystem::remove(path, removed);
    CDBDoc project;
    if (!project.CreateProject(path, 1)) return "CreateProject " + path + " failed";
    CRecordStore& store = *project.GetRecordStore();

    BenchDoc document;
    Random random{seed};
    Stored stored;
    std::string problem;
    {
        // All records are stored while this access is held. The inner block destroys it before
        // project.Close, while the store it refers to is still open.
        CExclusiveAccess access(store, true);
        if (access.Status() != dbNoError) return Failed("BeginExclusive", access.Status());
        // No user lacks a password, so a server started on the file logs in as admin/admin.
        CUserRecord* admin = project.Users().FindByLoginName(kLargeProjectAdmin);
        if (admin == nullptr || !admin->SetPassword(kLargeProjectPassword)) {
            return "the new project has no administrator to give a password";
        }
        DBStatus status = project.Users().UpdateRecord(admin);
        if (status != dbNoError) return Failed("UpdateRecord (admin)", status);

        problem = ClearFixtureLists(store, project);
        // From here each step runs only while problem is empty, so the first failure is the one
        // reported. The order matters: AddLists and AddPeople fill stored, which the defects,
        // filters and tasks draw from.
        if (problem.empty()) problem = AddLists(store, &document, random, stored);
        if (problem.empty()) problem = AddPeople(store, &document, random, stored);
        if (problem.empty()) {
            problem = AddDefects(store, document, random, stored, defects, now, out);
        }
        if (problem.empty()) problem = AddGroups(store, &document, random);
        if (problem.empty()) problem = AddFilters(store, &document, random, stored);
        if (problem.empty()) problem = AddTasks(store, &document, random, stored, clock, now);
        if (problem.empty()) problem = AddTestConfigs(store, &document, random);
        uint32_t halfId = 0;
        if (problem.empty()) {
            problem = AddWebUsers(store, &document, admin->Id(), defects, halfId);
        }
        if (problem.empty()) problem = AddGroupWebUser(store, document, halfId);
        // Kept last so that the number of extra customers cannot shift the draws of the earlier
        // steps: with the same seed and defect count, those produce the same data whatever
        // options.customers is.
        if (problem.empty()) problem = AddCustomers(store, &document, random, options.customers);
        status = access.End(true);
        // A failure to end the access is reported only when no earlier step failed, so it never
        // hides the first cause.
        if (problem.empty() && status != dbNoError) problem = Failed("EndExclusive", status);
    }
    // Logs the administrator out and closes the file.
    project.Close();
    // Includes ending the exclusive access and closing the project, not just adding the records.
    out.seconds = Seconds(began);
    std::error_code error;
    // Measured after Close, when the project is done with the file. A size that cannot be read is
    // reported as 0.
    const auto bytes = std::filesystem::file_size(path, error);
    out.fileBytes = error ? 0 : static_cast<uint64_t>(bytes);
    return problem;
}

// ---- LargeProject -------------------------------------------------------------------------------

LargeProject::LargeProject() : defects_(&document_), people_(&document_) {}

LargeProject::~LargeProject() = default;

// Searches the five fixture lists' tables and the state list that Open registers; null for any
// other code, and for every code before Open.
CListItemTable* LargeProject::List(uint32_t code) {
    for (const auto& list : lists_) {
        if (list->TableCode() == code) return list.get();
    }
    return nullptr;
}

std::string LargeProject::Open(const std::string& path) {
    // An object opens one project. A second call would register the same tables with the document
    // again.
    if (store_.IsOpen()) return "the project is open already";
    const auto began = Clock::now();
    const DBStatus status = store_.Open(path);
    if (status != dbNoError) return Failed("Open " + path, status);

    // This list gets no store: its items are made in memory by AddStateItems, not taken from the
    // file.
    auto states = std::make_unique<CListItemTable>(CListItemTable::kStateList, &document_);
    states->AddStateItems();
    document_.AddTable(*states);
    // Moving the unique_ptr does not move the table, so the address registered a line earlier
    // stays good, also when lists_ grows.
    lists_.push_back(std::move(states));
    for (const LargeProjectList& list : kLargeProjectLists) {
        auto table = std::make_unique<CListItemTable>(list.code, &document_);
        table->SetStore(&store_);
        document_.AddTable(*table);
        lists_.push_back(std::move(table));
    }
    people_.SetStore(&store_);
    document_.AddTable(people_);
    defects_.SetStore(&store_);
    document_.AddTable(defects_);

    // Every table is registered before the first is loaded, and the lists and people come before
    // the defects, whose fields hold their ids. LoadAll reports failure by throwing a DBStatus,
    // which is turned into a text here so that callers deal with one kind of error.
    try {
        for (const auto& list : lists_) list->LoadAll(true);
        people_.LoadAll(true);
        defects_.LoadAll(true);
    } catch (DBStatus failure) {
        return Failed("LoadAll", failure);
    }
    openSeconds_ = Seconds(began);
    return "";
}

// ---- The kept project ---------------------------------------------------------------------------

std::string KeptProject::Prepare(const std::string& dir, const std::string& name,
                                 uint32_t defects, const Recipe& recipe) {
    // The folder "out", the name "list" and 1000 defects give out/list_1000.knr, with .sqlite,
    // .txt and .lock beside it. Different sizes therefore never share files.
    const std::string stem = dir + "/" + name + "_" + std::to_string(defects);
    path = stem + ".knr";
    sqlitePath = stem + ".sqlite";
    notePath = stem + ".txt";
    fileSystem = FileSystemName(dir);
    // Benchmark programs run side by side under ctest, and two may want the same files: one makes
    // them while the other waits, then finds the note and reuses them, instead of opening a file
    // that is still being written or writing over one the other has open.
    const std::string lockPath = stem + ".lock";
    // The lock has a file of its own, which is not removed, so it does not depend on the files
    // that are rebuilt. O_CLOEXEC keeps a started program from inheriting the descriptor and with
    // it the lock.
    const int lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    // flock waits as long as another process holds the lock.
    if (lock < 0 || flock(lock, LOCK_EX) != 0) {
        if (lock >= 0) close(lock);
        return "cannot lock " + lockPath;
    }
    // Closing the descriptor gives up the lock on every return below, so checking the note,
    // building both files and writing the new note happen as one step for other processes. The
    // lock ends with Prepare and does not cover later use of the files.
    struct Unlock {
        int fd;
        ~Unlock() { close(fd); }
    } unlock{lock};
    reused = ReadNote(defects, recipe);
    if (reused) return "";
    // No note until both files are whole again: a build cut short is made again next time.
    std::remove(notePath.c_str());
    report = LargeProjectReport{};
    std::string problem = MakeLargeProject(path, defects, recipe.seed, &report);
    if (!problem.empty()) return "MakeLargeProject: " + problem;
    const auto began = Clock::now();
    // The callback gets no arguments, so it has to know this object's paths by itself. They are
    // set above, and the project file is complete by now.
    problem = recipe.copyToSqlite();
    if (!problem.empty()) return problem;
    sqliteSeconds = Seconds(began);
    return WriteNote(defects, recipe);
}

bool KeptProject::ReadNote(uint32_t defects, const Recipe& recipe) {
    std::ifstream note(notePath);
    // A note alone is not enough: if either file has been deleted, both are built again.
    if (!note || !std::filesystem::exists(path) || !std::filesystem::exists(sqlitePath)) {
        return false;
    }
    int version = 0;
    uint32_t noted = 0;
    uint64_t seed = 0;
    note >> version >> noted >> seed;
    // The recipe's version is the way to discard kept files: raising it makes old notes fail here,
    // even for the same count and seed.
    if (!note || version != recipe.version || noted != defects || seed != recipe.seed) {
        return false;
    }
    // The note is plain values parted by spaces, so the order must match WriteNote exactly. A
    // change there needs the same change here and a new recipe version.
    note >> report.seconds >> report.quarterSeconds[0] >> report.quarterSeconds[1] >>
        report.quarterSeconds[2] >> report.quarterSeconds[3] >> report.defects >>
        report.deleted >> report.fileBytes >> sqliteSeconds;
    if (recipe.readExtra) recipe.readExtra(note);
    // A note that ends too early or holds a wrong value leaves the stream failed, which leads to a
    // rebuild. Prepare then clears the half-read report.
    return static_cast<bool>(note);
}

std::string KeptProject::WriteNote(uint32_t defects, const Recipe& recipe) {
    std::ofstream note(notePath);
    // Seventeen significant digits are enough for a double to be read back as exactly the same
    // value.
    note.precision(17);
    note << recipe.version << ' ' << defects << ' ' << recipe.seed << ' ' << report.seconds << ' '
         << report.quarterSeconds[0] << ' ' << report.quarterSeconds[1] << ' '
         << report.quarterSeconds[2] << ' ' << report.quarterSeconds[3] << ' ' << report.defects
         << ' ' << report.deleted << ' ' << report.fileBytes << ' ' << sqliteSeconds;
    if (recipe.writeExtra) recipe.writeExtra(note);
    note << '\n';
    // Closing flushes the buffer, so a write that fails only then, as on a full disk, is still
    // seen by the test below.
    note.close();
    return note ? "" : "cannot write " + notePath;
}

// ---- Working copies ----------------------------------------------------------------------------

std::string WorkingCopies::Make(const KeptProject& kept) {
    // The kept files are the stem with ".knr" and ".sqlite" added; the copies add ".work" first.
    const std::string stem = kept.path.substr(0, kept.path.size() - std::string(".knr").size());
    path = stem + ".work.knr";
    sqlitePath = stem + ".work.sqlite";
    // A journal or WAL left by an earlier working copy would otherwise be taken by SQLite as
    // belonging to the new one.
    RemoveSqliteFiles(sqlitePath);
    std::error_code error;
    std::filesystem::copy_file(kept.path, path, std::filesystem::copy_options::overwrite_existing,
                               error);
    if (error) return "copy " + kept.path + ": " + error.message();
    std::filesystem::copy_file(kept.sqlitePath, sqlitePath,
                               std::filesystem::copy_options::overwrite_existing, error);
    if (error) return "copy " + kept.sqlitePath + ": " + error.message();
    return "";
}

void WorkingCopies::Remove() {
    // An empty path means Make has not run, so there is nothing to remove. Files already gone do
    // no harm either, as the results of the removals are ignored.
    if (path.empty()) return;
    std::remove(path.c_str());
    RemoveSqliteFiles(sqlitePath);
}

}  // namespace bench
