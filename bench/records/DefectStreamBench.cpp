// The defect stream on the work of loading a defect table: seeded defects of about 2 KB
// (reported-by entries with their descriptions, an attachment now and then, a history of events
// with notes, the users to notify), stored as streams in memory and, for the peer, in an in-memory
// SQLite database with one table per kind and a column per field. Four rows, each timed over every
// defect:
//
//   walk    the floor: every field of each stream read with the value functions into locals,
//           texts skipped by their length; what any reader of these bytes has to pay
//   decode  CDefectRecord(body, length, owner) of each stream, then delete
//   encode  SerializeToMemory of each defect decoded beforehand
//   sqlite  the same defects read back from SQLite, one ordered SELECT per table merged by defect
//           id, into plain structs of the same fields with std::string texts
//
// The summary gives each row's time, MB/s of stream bytes and allocations per defect (operator
// new calls, counted by the operator new of this executable; the containers' element blocks come
// from malloc and are not among them; SQLite's own allocations are counted apart), and the goals:
// decode at most 0.5x SQLite and at most 3x the walk, encode at most 1x decode. A missed goal is
// reported, not failed; a decoded defect that differs from its original fails the run.
//
// Environment:
//   KORRIN_BENCH_TINY  when set, 300 defects and one pass per row (the ctest smoke run).
//
// Each row is the fastest of several passes over all defects.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "bench/support/BenchSupport.h"
#include "core/containers/FileStream.h"
#include "core/containers/ValueStream.h"
#include "records/defects/Attachment.h"
#include "records/defects/DefectEvent.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/ReportedByEntry.h"

namespace {

// Every allocation through operator new. Only the main thread runs the cases.
uint64_t g_allocations = 0;
// Every allocation SQLite makes through its memory methods.
uint64_t g_sqliteMallocs = 0;

}  // namespace

// Takes one byte for a request of zero, because operator new must hand back a real pointer and
// malloc(0) may answer null, which the next step would take for exhausted memory. The block comes
// from malloc, so the operator delete forms below must all end in free.
[[gnu::noinline]] void* operator new(std::size_t size) {
    ++g_allocations;
    if (void* block = std::malloc(size != 0 ? size : 1)) return block;
    throw std::bad_alloc();
}
// The array forms too: a sanitizer's runtime brings its own, which would go uncounted.
[[gnu::noinline]] void* operator new[](std::size_t size) { return operator new(size); }
// Not inlined: where the compiler sees free() meet a new expression it warns of a mismatch.
[[gnu::noinline]] void operator delete(void* block) noexcept { std::free(block); }
// free finds the block by its pointer alone, so the size is ignored in this form and in the array
// form.
[[gnu::noinline]] void operator delete(void* block, std::size_t) noexcept { std::free(block); }
// Matches operator new[] above, which takes its block from the same malloc and counts it once,
// through the plain form.
[[gnu::noinline]] void operator delete[](void* block) noexcept { std::free(block); }
[[gnu::noinline]] void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace {

using bench::Clock;
using bench::Fail;
using bench::KeepFastest;
using bench::Seconds;

// Fixed, so that repeated runs of one executable build the same defects and their times and
// allocation counts can be set side by side.
constexpr uint64_t kSeed = 0x4B6F7272696E3038ULL;
constexpr uint32_t kDefectCount = 100000;
constexpr uint32_t kTinyDefectCount = 300;
// Measure keeps the fastest of these passes, but the allocation count of the last one.
constexpr int kPasses = 5;

// splitmix64: a fixed sequence on every platform and library, unlike std:: distributions.
struct Random {
    // The only state: each draw moves it on by one step. An extra draw anywhere in the workload
    // code therefore changes every value drawn after it.
    uint64_t state;
    // Steps the state by an odd constant and scrambles a copy of it. The state itself is never
    // scrambled, so no seed, zero included, can get the sequence stuck.
    uint64_t Next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // A value of 0 .. bound - 1, so Below(3) gives 0, 1 or 2. The bound must not be 0, since it is
    // the divisor.
    uint32_t Below(uint32_t bound) { return static_cast<uint32_t>(Next() % bound); }
    // lowest .. highest, both included.
    uint32_t Between(uint32_t lowest, uint32_t highest) {
        // Between(2, 9) is 2 + Below(8), that is 2 to 9. The full 32-bit range must not be asked
        // for: its width plus one wraps to 0, which Below cannot take.
        return lowest + Below(highest - lowest + 1);
    }
};

// ---- The plain form of a defect --------------------------------------------------------------

// A defect as the SQLite side holds it: every stored field, texts as std::string. Kind-specific
// fields of an event are 0 (and empty) for the kinds without them.
struct PlainAttachment {
    // The signed 64-bit fields of the plain structs are read back with Columns::Int, the unsigned
    // 32-bit ones with Columns::U32. The defaulted comparison takes in every field, so a field
    // added here must also be filled by FromRecord and by SqliteSide, or the check of the SQLite
    // row fails.
    int64_t kind = 0;
    int64_t flags = 0;
    std::string name;
    uint32_t fileType = 0;
    uint32_t creator = 0;
    uint32_t created = 0;
    uint32_t modified = 0;
    uint32_t size = 0;
    uint32_t storage = 0;
    std::string folderFileName;
    bool operator==(const PlainAttachment&) const = default;
};

struct PlainEntry {
    uint32_t reporter = 0;
    std::string contact;
    uint32_t dateFound = 0;
    std::string versionFound;
    std::string description;
    uint32_t reproduced = 0;
    std::string steps;
    int64_t configurationKind = 0;
    uint32_t standardConfiguration = 0;
    std::string otherHardware;
    // In the order of the entry. The comparison goes by position, so the same attachments in
    // another order count as a difference.
    std::vector<PlainAttachment> attachments;
    bool operator==(const PlainEntry&) const = default;
};

struct PlainEvent {
    int64_t type = 0;
    uint32_t user = 0;
    uint32_t date = 0;
    std::string notes;
    // Compared exactly. The workload makes only multiples of 0.25, which a double holds without
    // rounding, and SQLite stores a REAL as a double too.
    double hours = 0.0;
    uint32_t affectsDocumentation = 0;
    uint32_t affectsTestPlan = 0;
    uint32_t resolution = 0;
    std::string version;
    uint32_t result = 0;
    uint32_t completionDate = 0;
    bool operator==(const PlainEvent&) const = default;
};

struct PlainDefect {
    // Not read from the record: FromRecord is given it by its caller. It is also the key by which
    // the child tables refer to the defect.
    uint32_t id = 0;
    uint32_t deleted = 0;
    uint32_t added = 0;
    uint32_t type = 0;
    uint32_t resolution = 0;
    uint32_t priority = 0;
    std::string summary;
    uint32_t duplicate = 0;
    uint32_t reservedByte = 0;
    uint32_t product = 0;
    uint32_t enteredBy = 0;
    uint32_t dateEntered = 0;
    uint32_t assignedTo = 0;
    uint32_t dateAssigned = 0;
    uint32_t fixedBy = 0;
    uint32_t dateFixed = 0;
    double hoursToFix = 0.0;
    std::string versionFixed;
    uint32_t affectsDocumentation = 0;
    uint32_t affectsTestPlan = 0;
    uint32_t verifiedBy = 0;
    uint32_t dateVerified = 0;
    std::string reservedText;
    uint32_t reservedValue = 0;
    int64_t state = 0;
    uint32_t component = 0;
    std::string reference;
    uint32_t severity = 0;
    std::string workaround;
    uint32_t lastChanged = 0;
    int64_t number = 0;
    uint32_t disposition = 0;
    std::vector<PlainEvent> events;
    std::vector<PlainEntry> entries;
    // User ids in list order; the SQLite side keeps that order in a position column, because the
    // comparison depends on it.
    std::vector<uint32_t> notified;
    bool operator==(const PlainDefect&) const = default;
};

std::string TextOf(const CCountedString& text) {
    // Copies by the stored length instead of looking for a terminator. A text without a buffer
    // becomes an empty string, so the two forms of "no text" compare equal.
    return text.GetText() != nullptr
               ? std::string(text.GetText(), static_cast<size_t>(text.GetLength()))
               : std::string();
}

// What a defect holds, in the plain form.
PlainDefect FromRecord(const CDefectRecord& defect, uint32_t id) {
    // Used for the originals in Workload::Build and for the decoded defects in DecodeAndCheck, so
    // both sides of that comparison pass through the same conversion. A field left out here would
    // go unnoticed in the field comparison; only the byte comparison could still show it.
    PlainDefect plain;
    const DefectWorkflow& workflow = defect.GetWorkflow();
    plain.id = id;
    plain.deleted = defect.IsDeleted() ? 1 : 0;
    plain.added = defect.AddedTime();
    plain.type = defect.GetType();
    plain.resolution = defect.GetResolution();
    plain.priority = defect.GetPriority();
    plain.summary = defect.GetSummary();
    plain.duplicate = defect.GetDuplicate();
    plain.reservedByte = defect.GetReservedByte();
    plain.product = defect.GetProduct();
    plain.enteredBy = defect.GetEnteredBy();
    plain.dateEntered = defect.GetDateEntered();
    plain.assignedTo = workflow.assignedTo;
    plain.dateAssigned = workflow.dateAssigned;
    plain.fixedBy = workflow.fixedBy;
    plain.dateFixed = workflow.dateFixed;
    plain.hoursToFix = workflow.hoursToFix;
    plain.versionFixed = workflow.versionFixed;
    plain.affectsDocumentation = workflow.affectsDocumentation;
    plain.affectsTestPlan = workflow.affectsTestPlan;
    plain.verifiedBy = workflow.verifiedBy;
    plain.dateVerified = workflow.dateVerified;
    plain.reservedText = defect.GetReservedText();
    plain.reservedValue = defect.GetReservedValue();
    plain.state = workflow.state;
    plain.component = defect.GetComponent();
    plain.reference = defect.GetReference();
    plain.severity = defect.GetSeverity();
    plain.workaround = TextOf(defect.GetWorkaround());
    plain.lastChanged = defect.LastChangeTime();
    plain.number = defect.GetNumber();
    plain.disposition = defect.GetDisposition();

    // The record numbers its events from 1, as it does entries, attachments and notified users, so
    // the loops run from 1 up to and including the count.
    for (uint32_t n = 1; n <= defect.GetEventCount(); ++n) {
        const CDefectEvent* event = defect.GetEvent(n);
        // A reference into the vector, good only until the next event is appended.
        PlainEvent& out = plain.events.emplace_back();
        out.type = event->GetType();
        out.user = event->GetUser();
        out.date = event->GetDate();
        out.notes = TextOf(*event->GetNotes());
        // Picks the extra fields by the event's class. Assign, reopen and comment events match no
        // branch and keep the zeros and empty texts of PlainEvent, which SQLite then stores as
        // ordinary values and not as NULL.
        if (const auto* fix = dynamic_cast<const CFixEvent*>(event)) {
            out.hours = fix->GetHours();
            out.affectsDocumentation = fix->GetAffectsDocumentation();
            out.affectsTestPlan = fix->GetAffectsTestPlan();
            out.resolution = fix->GetResolution();
            out.version = fix->GetVersion();
        } else if (const auto* verify = dynamic_cast<const CVerifyEvent*>(event)) {
            out.result = verify->GetResult();
        } else if (const auto* close = dynamic_cast<const CCloseEvent*>(event)) {
            out.resolution = close->GetResolution();
        } else if (const auto* estimate = dynamic_cast<const CEstimateEvent*>(event)) {
            out.hours = estimate->GetHours();
            out.completionDate = estimate->GetCompletionDate();
            out.version = estimate->GetVersion();
        } else if (const auto* release = dynamic_cast<const CReleaseNotesEvent*>(event)) {
            out.version = release->GetVersion();
        }
    }

    for (uint32_t n = 1; n <= defect.GetReportedByCount(); ++n) {
        const CReportedByEntry* entry = defect.GetReportedByEntry(n);
        PlainEntry& out = plain.entries.emplace_back();
        out.reporter = entry->GetReporter();
        out.contact = entry->GetContact();
        out.dateFound = entry->GetDateFound();
        out.versionFound = entry->VersionFound();
        out.description = TextOf(entry->GetDescription());
        out.reproduced = entry->GetReproduced();
        out.steps = TextOf(entry->GetStepsToReproduce());
        out.configurationKind = entry->GetConfigurationKind();
        out.standardConfiguration = entry->GetStandardConfiguration();
        out.otherHardware = TextOf(entry->GetOtherHardware());
        // Adding to out.attachments leaves out itself in place, because out lives in the other
        // vector, plain.entries.
        for (uint32_t a = 1; a <= entry->GetAttachmentCount(); ++a) {
            const CAttachment* attachment = entry->GetAttachment(a);
            PlainAttachment& file = out.attachments.emplace_back();
            file.kind = attachment->GetKind();
            file.flags = attachment->GetFlags();
            file.name = attachment->GetName();
            file.fileType = attachment->GetFileType();
            file.creator = attachment->GetCreator();
            file.created = attachment->GetCreatedDate();
            file.modified = attachment->GetModifiedDate();
            file.size = attachment->GetSize();
            file.storage = attachment->GetStorage();
            file.folderFileName = attachment->GetFolderFileName();
        }
    }

    const CSerializableArray& list = defect.GetNotificationList();
    for (uint32_t n = 1; n <= list.Count(); ++n) {
        uint32_t user;
        // Takes four bytes per element, the width of the users that MakeDefect inserts. The copy
        // avoids reading the element through a pointer that may not be aligned for uint32_t.
        std::memcpy(&user, list.ElementPtr(n), 4);
        plain.notified.push_back(user);
    }
    return plain;
}

// ---- The workload ------------------------------------------------------------------------------

// Words of lowercase letters between single spaces, for the texts: each text is a piece of it.
std::string MakeTextPool(Random& random) {
    // 1 MiB, filled with spaces beforehand, so the loop writes only letters and makes a space by
    // stepping over a position.
    std::string pool(1u << 20, ' ');
    size_t i = 0;
    while (i < pool.size()) {
        const size_t word = random.Between(2, 9);
        // Tests the position as well as the word length, since the last word may reach the end of
        // the pool and must be cut off there.
        for (size_t k = 0; k < word && i < pool.size(); ++k) {
            pool[i++] = static_cast<char>('a' + random.Below(26));
        }
        ++i;  // the space
    }
    return pool;
}

// A piece of lowest to highest characters from a random place in the pool. It may start or end
// inside a word. The start is drawn below the pool size minus the length, so the piece always
// fits; this needs a length smaller than the pool, which the 400 characters at most asked for here
// are by far.
std::string Text(Random& random, const std::string& pool, uint32_t lowest, uint32_t highest) {
    const uint32_t length = random.Between(lowest, highest);
    // With a length of 400 the start is at most 1,048,576 - 400 - 1 = 1,048,175, and the piece
    // ends one character before the end of the pool.
    const uint32_t start = random.Below(static_cast<uint32_t>(pool.size()) - length);
    return pool.substr(start, length);
}

// From 1.0.0 to 9.19.199, so at most 8 characters, which fits the 32 characters of a version field
// in the stream.
std::string VersionText(Random& random) {
    return std::to_string(random.Between(1, 9)) + "." + std::to_string(random.Below(20)) + "." +
           std::to_string(random.Below(200));
}

// Leaves room in 32 bits for everything added later: 149,999,999 for the first date, 8 x 400,000
// for the events and 60 x 86,400 for an estimate's completion come to 3,758,383,999 at most, below
// 4,294,967,295.
constexpr uint32_t kFirstDate = 3'600'000'000u;  // seconds since 1904, in 2018

std::unique_ptr<CDefectEvent> MakeEvent(Random& random, const std::string& pool, uint32_t date) {
    // User ids run from 1 to 60 here, as they do for the person who entered the defect and for the
    // users to notify.
    const uint32_t user = random.Between(1, 60);
    const std::string notes = Text(random, pool, 50, 200);
    // Draws evenly over the numbers from kEventAssign to kEventReleaseNotes. The default branch
    // takes what the named cases leave, so a new kind numbered inside this range would come out as
    // a release notes event until it gets a case of its own.
    switch (random.Between(kEventAssign, kEventReleaseNotes)) {
        case kEventAssign:
            return std::make_unique<CAssignEvent>(user, date, notes.c_str());
        case kEventFix:
            // Between half an hour and 20 hours in steps of 0.5, then the two yes-or-no marks, the
            // resolution and the version.
            return std::make_unique<CFixEvent>(
                user, date, notes.c_str(), 0.5 * random.Between(1, 40),
                static_cast<uint8_t>(random.Below(2)), static_cast<uint8_t>(random.Below(2)),
                random.Between(1, 8), VersionText(random));
        case kEventVerify:
            return std::make_unique<CVerifyEvent>(user, date, notes.c_str(),
                                                  static_cast<uint8_t>(random.Below(3)));
        case kEventClose:
            return std::make_unique<CCloseEvent>(user, date, notes.c_str(), random.Between(1, 8));
        case kEventReopen:
            return std::make_unique<CReopenEvent>(user, date, notes.c_str());
        case kEventEstimate:
            // A quarter of an hour to 20 hours, with the completion date 1 to 60 days after the
            // event; 86400 is the seconds in a day.
            return std::make_unique<CEstimateEvent>(user, date, notes.c_str(),
                                                    0.25 * random.Between(1, 80),
                                                    date + 86400 * random.Between(1, 60),
                                                    VersionText(random));
        case kEventComment:
            return std::make_unique<CCommentEvent>(user, date, notes.c_str());
        default:
            return std::make_unique<CReleaseNotesEvent>(user, date, notes.c_str(),
                                                        VersionText(random));
    }
}

// Defect id: 1-3 entries with 200-400-byte descriptions, 0-1 attachments, 2-8 events with
// 50-200-byte notes, 0-5 users to notify.
std::unique_ptr<CDefectRecord> MakeDefect(uint32_t id, Random& random, const std::string& pool) {
    // Built without an owner, like every record in this benchmark.
    auto defect = std::make_unique<CDefectRecord>(nullptr);
    // The date the defect is entered. It moves forward with each event below, so whatever needs
    // the entry date has to use it before the event loop.
    uint32_t date = kFirstDate + random.Below(150'000'000);
    defect->SetAddedTime(date);
    defect->SetNumber(static_cast<int32_t>(id));
    defect->SetType(random.Between(1, 6));
    defect->SetPriority(random.Between(1, 5));
    defect->SetProduct(random.Between(1, 12));
    defect->SetComponent(random.Between(1, 30));
    defect->SetSeverity(random.Between(1, 4));
    defect->SetDisposition(random.Below(4));
    defect->SetSummary(Text(random, pool, 20, 90));
    if (random.Below(3) == 0) defect->SetReference(Text(random, pool, 4, 24));
    defect->SetDuplicate(random.Below(20) == 0 ? 1 : 0);
    defect->SetEnteredBy(random.Between(1, 60));
    defect->SetDateEntered(date);
    if (random.Below(2) == 0) defect->SetWorkaround(Text(random, pool, 20, 200).c_str());

    const uint32_t entries = random.Between(1, 3);
    // The index of the one entry that gets an attachment, or entries for none. With 3 entries the
    // loop index runs 0 to 2, so a value of 3 never matches. Half of the defects get an attachment
    // on average.
    const uint32_t attachmentEntry = random.Below(2) == 0 ? random.Below(entries) : entries;
    for (uint32_t n = 0; n < entries; ++n) {
        auto entry = std::make_unique<CReportedByEntry>(nullptr);
        entry->SetReporter(random.Between(1, 400));
        entry->SetContact(Text(random, pool, 8, 40));
        // Up to 999,999 seconds, about eleven and a half days, before the defect was entered.
        entry->SetDateFound(date - random.Below(1'000'000));
        entry->SetVersionFound(VersionText(random));
        entry->SetDescription(Text(random, pool, 200, 400).c_str());
        entry->SetReproduced(random.Between(1, 4));
        entry->SetStepsToReproduce(Text(random, pool, 40, 200).c_str());
        // One entry in three names a standard configuration; the others keep the kind a new entry
        // starts with. The custom kind is never set, and WalkEntry relies on that.
        if (random.Below(3) == 0) {
            entry->SetConfigurationKind(CReportedByEntry::kStandardConfiguration);
            entry->SetStandardConfiguration(random.Between(1, 20));
        }
        if (random.Below(2) == 0) entry->SetOtherHardware(Text(random, pool, 5, 60).c_str());
        if (n == attachmentEntry) {
            auto attachment = std::make_unique<CAttachment>();
            attachment->SetKind(CAttachment::kPlainFile);
            attachment->SetName(Text(random, pool, 6, 40) + ".log");
            attachment->SetFileType(FourCharCode("TEXT"));
            attachment->SetCreator(FourCharCode("ttxt"));
            attachment->SetCreatedDate(date - 3600);
            attachment->SetModifiedDate(date - 60);
            attachment->SetSize(random.Between(100, 1'000'000));
            attachment->SetStorage(CAttachment::kStoredInFolder);
            // The id is added to ten million, which gives names of the same length for every
            // defect: defect 1 gets 10000001.dat and defect 100,000 gets 10100000.dat.
            attachment->SetFolderFileName(std::to_string(10'000'000 + id) + ".dat");
            // Ownership goes to the entry here, and with the entry to the defect below, so nothing
            // may use either pointer after its move.
            entry->AddAttachment(std::move(attachment));
        }
        defect->AddReportedByEntry(std::move(entry));
    }
    defect->UpdateFoundBySummary();

    const uint32_t events = random.Between(2, 8);
    for (uint32_t n = 0; n < events; ++n) {
        // Each event is 600 to 400,000 seconds later than the one before, so the history is in
        // strict date order.
        date += random.Between(600, 400'000);
        defect->AddEvent(MakeEvent(random, pool, date));
    }
    // After the loop the date is that of the last event, which makes it the time of the last
    // change.
    defect->SetLastChangeTime(date);

    const uint32_t notified = random.Below(6);
    for (uint32_t n = 0; n < notified; ++n) {
        const uint32_t user = random.Between(1, 60);
        // Asks for the end of the list each time, so the users stand in the order drawn. The draws
        // are independent, and the same user may be drawn twice.
        defect->GetNotificationList().InsertAt(1, CDynamicArray::kEndIndex, &user);
    }
    return defect;
}

// The streams: defect i (0-based, id i + 1) is length[i] bytes of the pool from start[i].
struct Workload {
    uint32_t count = 0;
    // All streams back to back without gaps, so its size is also the number of stream bytes that
    // one pass handles.
    std::vector<uint8_t> pool;
    std::vector<size_t> start;
    std::vector<uint32_t> length;
    // In stream order: element i belongs to id i + 1. The SQLite check uses this position to find
    // the original of the row it has read.
    std::vector<PlainDefect> originals;  // what each defect holds
    uint64_t totalBytes = 0;

    // Points into the pool, so it holds only as long as the pool does not grow. Build finishes
    // growing it before any case runs.
    const uint8_t* Body(uint32_t i) const { return pool.data() + start[i]; }

    // Makes all defects from one random sequence and answers an empty text, or the problem that
    // stopped it. After a problem the arrays are only partly filled, which is why Register keeps
    // every case from running then.
    std::string Build(uint32_t defects) {
        count = defects;
        Random random{kSeed};
        const std::string text = MakeTextPool(random);
        start.resize(defects);
        length.resize(defects);
        originals.reserve(defects);
        // A little more than a defect's expected size, to keep the pool from being moved again and
        // again as it grows: 100,000 defects reserve 230 MB. A larger total still works, at the
        // price of a move.
        pool.reserve(size_t(defects) * 2300);
        std::vector<uint8_t> stream;
        for (uint32_t i = 0; i < defects; ++i) {
            // Stored as a defect that was loaded and saved again: reading settles the fields the
            // history derives, so the stream is the one every later save writes.
            if (!MakeDefect(i + 1, random, text)->SerializeToMemory(stream)) {
                return "SerializeToMemory failed";
            }
            const auto defect =
                std::make_unique<CDefectRecord>(stream.data(), stream.size(), nullptr);
            if (!defect->SerializeToMemory(stream)) return "SerializeToMemory failed";
            // Taken before the insert below, while the end of the pool is still the start of this
            // stream.
            start[i] = pool.size();
            length[i] = static_cast<uint32_t>(stream.size());
            pool.insert(pool.end(), stream.begin(), stream.end());
            // Taken from the reloaded record and not from the one MakeDefect built, so that it
            // agrees with the stream in the derived fields too.
            originals.push_back(FromRecord(*defect, i + 1));
        }
        totalBytes = pool.size();
        return "";
    }
};

Workload& Work() {
    // One workload for the whole run: Register fills it before the cases start, and they only read
    // it.
    static Workload work;
    return work;
}

// ---- Results -----------------------------------------------------------------------------------

struct Result {
    // Negative until a pass has been timed.
    double seconds = -1;
    double allocationsPerDefect = 0;
    // Negative means that the row has no such figure, and both Report and PrintSummary then leave
    // it out. BM_Sqlite sets it to 0 beforehand so that its figure appears even if it is zero.
    double sqliteMallocsPerDefect = -1;  // the SQLite row only
};
// Keyed by the row names that PrintSummary and kGoals look up, so a row renamed in its Report call
// must be renamed there as well.
std::map<std::string, Result>& Results() {
    static std::map<std::string, Result> results;
    return results;
}

// Publishes a row twice: to the benchmark library as its time and counters, and to Results() for
// the summary. Cases call it only after their checks have passed, so a row that failed is missing
// from the summary and does not show a time.
void Report(benchmark::State& state, const std::string& row, const Result& result) {
    const Workload& work = Work();
    // The time of the fastest pass, given by hand, because the loop around it also spends time on
    // the other passes and on the checks.
    state.SetIterationTime(result.seconds);
    // Counts stream bytes in every row, the SQLite row too, so the rates compare like the times
    // do. A megabyte is 1,000,000 bytes: 230,000,000 bytes in 0.5 s are 460 MB/s.
    state.counters["MB_per_s"] = work.totalBytes / 1e6 / result.seconds;
    state.counters["allocs_per_defect"] = result.allocationsPerDefect;
    if (result.sqliteMallocsPerDefect >= 0) {
        state.counters["sqlite_mallocs_per_defect"] = result.sqliteMallocsPerDefect;
    }
    Results()[row] = result;
}

// A tiny run makes one pass, and its times are then those of a cold start.
int Passes() { return bench::Tiny() ? 1 : kPasses; }

// Runs pass() Passes() times; the fastest time and the allocations of the last pass per defect.
// pass answers a problem, or an empty text.
template <typename Pass>
std::string Measure(Pass pass, Result& result) {
    for (int n = 0; n < Passes(); ++n) {
        // The counters only ever grow, so what a pass allocated is the difference between two
        // readings. The clock is started after both are read.
        const uint64_t allocations = g_allocations;
        const uint64_t mallocs = g_sqliteMallocs;
        const auto began = Clock::now();
        std::string problem = pass();
        // Stopped before anything else happens, so neither the test of the answer nor the
        // bookkeeping is timed.
        const double seconds = Seconds(began);
        // A failed pass ends the measurement at once, without its time being recorded.
        if (!problem.empty()) return problem;
        KeepFastest(result.seconds, seconds);
        // Overwritten by each pass, so the last one counts, when buffers kept between passes have
        // already grown. 200,000 calls over 100,000 defects show as 2.0.
        result.allocationsPerDefect = double(g_allocations - allocations) / Work().count;
        // True for the row that asked for the figure by setting it to 0, and for any other row
        // during which SQLite allocated after all.
        if (result.sqliteMallocsPerDefect >= 0 || g_sqliteMallocs != mallocs) {
            result.sqliteMallocsPerDefect = double(g_sqliteMallocs - mallocs) / Work().count;
        }
    }
    return "";
}

// ---- The walk ----------------------------------------------------------------------------------

// What a walk met; the sink takes every value read, so that none can be left out.
struct WalkTotals {
    uint64_t events = 0;
    uint64_t entries = 0;
    uint64_t attachments = 0;
    uint64_t notified = 0;
    // Characters only: neither the length in front of a text nor the filler of a version field is
    // counted, so the sum can be compared with the std::string sizes in ExpectedTotals.
    uint64_t textBytes = 0;
    // A plain sum that may wrap, which does no harm because nobody reads its value.
    uint64_t sink = 0;
    // Leaves the sink out: ExpectedTotals works from the plain form and has nothing to compare it
    // with.
    bool operator==(const WalkTotals& other) const {
        return events == other.events && entries == other.entries &&
               attachments == other.attachments && notified == other.notified &&
               textBytes == other.textBytes;
    }
};

// Reads one value per call at the file's position and moves past it, so the order of calls is the
// description of the layout. The reads are not checked one by one; a walk that goes wrong shows in
// the end position that WalkDefect tests and in the totals that BM_Walk compares. Each value
// starts at 0, so a read that stores nothing yields 0 and not a leftover.
class Walker {
public:
    Walker(CFileStream& file, WalkTotals& totals) : file_(file), totals_(totals) {}

    uint8_t Byte() {
        uint8_t value = 0;
        ReadByte(file_, &value, false);
        totals_.sink += value;
        return value;
    }
    uint16_t Short() {
        uint16_t value = 0;
        ReadShort(file_, &value, false);
        totals_.sink += value;
        return value;
    }
    uint32_t Long() {
        uint32_t value = 0;
        ReadLong(file_, &value, false);
        totals_.sink += value;
        return value;
    }
    uint32_t Date() {
        uint32_t value = 0;
        ReadDate(file_, &value, false);
        totals_.sink += value;
        return value;
    }
    double Double() {
        double value = 0;
        ReadDouble(file_, &value, false);
        // The sink is an integer, so the bit pattern is added, which needs no conversion of the
        // value.
        uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        totals_.sink += bits;
        return value;
    }
    // Moves on from the current position without looking at the bytes.
    void Skip(uint64_t count) { file_.Seek(static_cast<int64_t>(count), CFileStream::kCurrent); }
    // A length byte and that many characters, so 255 at most.
    void ShortText() {
        const uint8_t length = Byte();
        totals_.textBytes += length;
        Skip(length);
    }
    // Like ShortText, but with a 16-bit length, so up to 65,535 characters.
    void CountedText() {
        const uint16_t length = Short();
        totals_.textBytes += length;
        Skip(length);
    }
    // The 33-byte version field: its length byte and 32 bytes of characters and filler.
    void VersionField() {
        // Only the used characters count as text, while the skip is always the full width: a
        // version of 5 characters adds 5 to the text bytes and moves the position by 33.
        totals_.textBytes += Byte();
        Skip(kEventVersionLength);
    }
    // A list begins with its element size and its count, each 32 bits. Elements of size 2 are read
    // as shorts and all others as longs. Every element is read and not skipped, since a loader has
    // to take each of them in too.
    void NotificationList() {
        const uint32_t elementSize = Long();
        const uint32_t count = Long();
        for (uint32_t i = 0; i < count; ++i) {
            if (elementSize == 2) {
                Short();
            } else {
                Long();
            }
        }
        totals_.notified += count;
    }

private:
    // Both are borrowed from WalkDefect, which makes one Walker per stream.
    CFileStream& file_;
    WalkTotals& totals_;
};

// The layout the defect writer writes, field by field. False for what it does not write.
bool WalkEvent(Walker& in, int16_t type) {
    in.Long();         // user
    in.Date();         // date
    in.CountedText();  // notes
    // What follows the three common fields depends on the kind alone, and the stream gives no
    // length for it. An unknown kind therefore cannot be skipped, and the walk has to give up.
    switch (type) {
        case kEventFix:
            in.Double();
            in.Byte();
            in.Byte();
            in.Long();
            in.VersionField();
            return true;
        case kEventVerify:
            in.Byte();
            return true;
        case kEventClose:
            in.Long();
            return true;
        case kEventEstimate:
            in.Double();
            in.Date();
            in.VersionField();
            return true;
        case kEventReleaseNotes:
            // The version of this kind is stored with its own length and no filler, unlike the
            // fixed-width version of the fix and estimate events.
            in.ShortText();
            return true;
        case kEventAssign:
        case kEventReopen:
        case kEventComment:
            return true;
        default:
            return false;
    }
}

bool WalkAttachment(Walker& in) {
    // Version 2 added the folder file name at the end. The version is judged only after the reads,
    // so an unknown one is read as far as it is known and then refused.
    const uint16_t version = in.Short();
    in.Short();      // kind
    in.Short();      // flags
    in.ShortText();  // name
    in.Long();       // type
    in.Long();       // creator
    in.Date();       // created
    in.Date();       // modified
    in.Long();       // size
    in.Long();       // storage
    if (version >= 2) in.ShortText();  // folder file name
    return version == 1 || version == 2;
}

bool WalkEntry(Walker& in, WalkTotals& totals) {
    // Decides at the end of the entry whether the other-hardware text is there.
    const uint16_t version = in.Short();
    in.Long();          // reporter
    in.ShortText();     // contact
    in.Date();          // date found
    in.VersionField();  // version found
    in.CountedText();   // description
    in.Long();          // reproduced
    in.CountedText();   // steps
    const uint16_t kind = in.Short();
    // The kind decides what follows: a standard configuration adds one long, and the remaining
    // kinds met here add nothing. The constants are cast to the unsigned 16 bits in which the kind
    // was read, so that a negative one would still match.
    if (kind == static_cast<uint16_t>(CReportedByEntry::kStandardConfiguration)) {
        in.Long();
    } else if (kind == static_cast<uint16_t>(CReportedByEntry::kCustomConfiguration)) {
        return false;  // never made here
    }
    // A 32-bit count, while the events and entries of a defect are counted in 16 bits.
    const uint32_t attachments = in.Long();
    for (uint32_t n = 0; n < attachments; ++n) {
        if (!WalkAttachment(in)) return false;
    }
    totals.attachments += attachments;
    // Entries of an earlier version end after their attachments.
    if (version >= CReportedByEntry::kOtherHardwareVersion) in.CountedText();
    return true;
}

bool WalkDefect(CFileStream& file, WalkTotals& totals) {
    Walker in(file, totals);
    // The rest of the layout holds for this stream version only, so any other is refused before a
    // field is misread.
    if (in.Short() != CDefectRecord::kStreamVersion) return false;
    in.Byte();       // deleted mark
    in.Date();       // added
    in.Long();       // type
    in.Long();       // resolution
    in.Long();       // priority
    in.ShortText();  // summary
    in.Byte();       // duplicate
    in.Byte();       // reserved byte
    in.Long();       // product
    in.Long();       // entered by
    in.Date();       // date entered
    in.Long();       // assigned to
    in.Date();       // date assigned
    in.Long();       // fixed by
    in.Date();       // date fixed
    in.Double();     // hours to fix
    in.ShortText();  // version fixed
    in.Byte();       // affects documentation
    in.Byte();       // affects test plan
    in.Long();       // verified by
    in.Date();       // date verified
    in.ShortText();  // reserved text
    in.Long();       // reserved value
    const uint16_t events = in.Short();
    for (uint16_t n = 0; n < events; ++n) {
        // The kind is read here and handed over, because it stands in front of the event and
        // decides how WalkEvent goes on.
        if (!WalkEvent(in, static_cast<int16_t>(in.Short()))) return false;
    }
    totals.events += events;
    in.Short();      // state
    in.Long();       // component
    in.ShortText();  // reference
    const uint16_t entries = in.Short();
    for (uint16_t n = 0; n < entries; ++n) {
        if (!WalkEntry(in, totals)) return false;
    }
    totals.entries += entries;
    in.Long();         // severity
    in.CountedText();  // workaround
    in.Date();         // last changed
    in.Long();         // number
    in.NotificationList();
    in.Long();  // disposition
    // The stream holds the notification list twice. Both copies are read, since any reader has to
    // get past them, but the users count once: with 3 users the total goes up by 3, then by 3
    // again, and is set back to the value after the first copy.
    const uint64_t notified = totals.notified;
    in.NotificationList();  // the second copy
    totals.notified = notified;
    // Every byte must have been accounted for. A field missed or read with the wrong width leaves
    // the position short of the end or beyond it.
    return file.GetPosition() == file.GetLength();
}

// What the walk should meet, from the plain form.
WalkTotals ExpectedTotals(const std::vector<PlainDefect>& defects) {
    // Adds up just the texts that the Walker counts. A text field added to the stream has to be
    // added both here and in the walk, or the totals no longer match.
    WalkTotals totals;
    for (const PlainDefect& d : defects) {
        totals.events += d.events.size();
        totals.entries += d.entries.size();
        totals.notified += d.notified.size();
        totals.textBytes += d.summary.size() + d.versionFixed.size() + d.reservedText.size() +
                            d.reference.size() + d.workaround.size();
        for (const PlainEvent& event : d.events) {
            // Kinds without a version hold an empty one and add nothing.
            totals.textBytes += event.notes.size() + event.version.size();
        }
        for (const PlainEntry& entry : d.entries) {
            totals.attachments += entry.attachments.size();
            totals.textBytes += entry.contact.size() + entry.versionFound.size() +
                                entry.description.size() + entry.steps.size() +
                                entry.otherHardware.size();
            for (const PlainAttachment& file : entry.attachments) {
                totals.textBytes += file.name.size() + file.folderFileName.size();
            }
        }
    }
    return totals;
}

// ---- Our side ----------------------------------------------------------------------------------

std::vector<std::unique_ptr<CDefectRecord>>& Decoded() {
    // Filled by DecodeAndCheck and then used by BM_Encode, so encoding works on defects that have
    // already been checked.
    static std::vector<std::unique_ptr<CDefectRecord>> decoded;
    return decoded;
}

// Decodes every stream once, untimed, and checks each defect against its original: the same
// fields, and the same bytes when written again. The defects are decoded one after the other
// before any is checked, so that they lie in memory as a table loaded at once holds them.
std::string DecodeAndCheck() {
    const Workload& work = Work();
    auto& decoded = Decoded();
    // Lets go of the defects of an earlier call before new ones are made.
    decoded.clear();
    decoded.reserve(work.count);
    for (uint32_t i = 0; i < work.count; ++i) {
        decoded.push_back(std::make_unique<CDefectRecord>(work.Body(i), work.length[i], nullptr));
    }
    std::vector<uint8_t> stream;
    uint32_t differentFields = 0;
    uint32_t differentBytes = 0;
    for (uint32_t i = 0; i < work.count; ++i) {
        if (!(FromRecord(*decoded[i], i + 1) == work.originals[i])) ++differentFields;
        decoded[i]->SerializeToMemory(stream);
        // The sizes are compared first, so that memcmp never reads past the end of the original
        // stream.
        if (stream.size() != work.length[i] ||
            std::memcmp(stream.data(), work.Body(i), stream.size()) != 0) {
            ++differentBytes;
        }
    }
    if (differentFields != 0 || differentBytes != 0) {
        // Leaves nothing behind after a difference. BM_Encode sees that the number of defects is
        // wrong, runs the check again and fails with the same problem, where it would otherwise
        // time defects that are known to be wrong.
        decoded.clear();
        return "decoded defects differ from their originals: " + std::to_string(differentFields) +
               " in their fields, " + std::to_string(differentBytes) + " in their bytes";
    }
    return "";
}

void BM_Walk(benchmark::State& state) {
    const Workload& work = Work();
    // Worked out before the measurement, so it costs the walk nothing.
    const WalkTotals expected = ExpectedTotals(work.originals);
    for (auto _ : state) {
        Result result;
        WalkTotals totals;
        const std::string problem = Measure(
            [&]() -> std::string {
                // Each pass starts from zero; otherwise five passes would add up to five times the
                // expected totals. What is compared below is the last pass.
                totals = WalkTotals();
                for (uint32_t i = 0; i < work.count; ++i) {
                    // A memory file per stream, made inside the timed part, so setting it up
                    // belongs to the floor.
                    CMemoryFile file(work.Body(i), work.length[i]);
                    if (!WalkDefect(file, totals)) {
                        return "the walk lost its way in defect " + std::to_string(i + 1);
                    }
                }
                // Makes the sum count as used, so the compiler cannot drop the reads that feed it.
                benchmark::DoNotOptimize(totals.sink);
                return "";
            },
            result);
        if (!problem.empty()) return Fail(state, problem);
        if (!(totals == expected)) return Fail(state, "the walk met other counts than were made");
        Report(state, "walk", result);
    }
}

void BM_Decode(benchmark::State& state) {
    const Workload& work = Work();
    for (auto _ : state) {
        Result result;
        uint64_t sink = 0;
        // The answer is not looked at because this pass can only return an empty text; problems
        // are found by the check after it.
        Measure(
            [&]() -> std::string {
                for (uint32_t i = 0; i < work.count; ++i) {
                    auto* defect = new CDefectRecord(work.Body(i), work.length[i], nullptr);
                    // Uses something from each decoded defect, so that the decoding has a result
                    // the compiler must keep.
                    sink += defect->GetEventCount();
                    delete defect;
                }
                benchmark::DoNotOptimize(sink);
                return "";
            },
            result);
        // Runs after the timed passes, so the defects it keeps in memory are not there while
        // decoding is timed. When it succeeds, they are ready for BM_Encode.
        const std::string problem = DecodeAndCheck();
        if (!problem.empty()) return Fail(state, problem);
        Report(state, "decode", result);
    }
}

void BM_Encode(benchmark::State& state) {
    const Workload& work = Work();
    for (auto _ : state) {
        // True when the decode case was filtered out or found a difference; the defects are then
        // decoded here, before the measurement starts.
        if (Decoded().size() != work.count) {
            const std::string problem = DecodeAndCheck();
            if (!problem.empty()) return Fail(state, problem);
        }
        Result result;
        uint64_t bytes = 0;
        // One buffer for all defects and all passes, declared outside the pass so that it is not
        // made anew within the timed part.
        std::vector<uint8_t> stream;
        const std::string problem = Measure(
            [&]() -> std::string {
                // Starts over in each pass, so the total below is that of one pass.
                bytes = 0;
                for (const auto& defect : Decoded()) {
                    if (!defect->SerializeToMemory(stream)) return "SerializeToMemory failed";
                    bytes += stream.size();
                }
                return "";
            },
            result);
        if (!problem.empty()) return Fail(state, problem);
        // Compares lengths only; that the bytes are the same was settled in DecodeAndCheck.
        if (bytes != work.totalBytes) return Fail(state, "the encoded streams differ in length");
        Report(state, "encode", result);
    }
}

// ---- SQLite ------------------------------------------------------------------------------------

// Counts SQLite's allocations on top of its own memory methods.
sqlite3_mem_methods g_sqliteDefaultMemory{};
// Counts the request and passes it on. The blocks are SQLite's own in every respect, so its
// default xFree can still release them and needs no counterpart here.
void* CountedSqliteMalloc(int size) {
    ++g_sqliteMallocs;
    return g_sqliteDefaultMemory.xMalloc(size);
}
// Counted as one allocation, whether or not the block has to move.
void* CountedSqliteRealloc(void* block, int size) {
    ++g_sqliteMallocs;
    return g_sqliteDefaultMemory.xRealloc(block, size);
}

// Installs the counting memory methods; before SQLite is first used.
void CountSqliteMallocs() {
    // sqlite3_config works only before the library is initialized. If it refuses, the default
    // methods stay in place and nothing is counted.
    if (sqlite3_config(SQLITE_CONFIG_GETMALLOC, &g_sqliteDefaultMemory) != SQLITE_OK) return;
    // Starts as a full copy, so the methods that are not replaced, such as xFree and xSize, stay
    // the defaults.
    sqlite3_mem_methods counted = g_sqliteDefaultMemory;
    counted.xMalloc = CountedSqliteMalloc;
    counted.xRealloc = CountedSqliteRealloc;
    // SQLite copies the structure during the call, so a local one is enough.
    sqlite3_config(SQLITE_CONFIG_MALLOC, &counted);
}

// The child tables have a primary key that begins with the defect id and are stored without a
// rowid, so their rows lie in key order and the ordered SELECTs can read them straight through
// without a sort. The INSERT statements in Build name no columns, so the column order here is also
// the order in which values must be bound.
constexpr const char* kSchema =
    "CREATE TABLE defects (id INTEGER PRIMARY KEY, deleted INTEGER, added INTEGER, type INTEGER,"
    " resolution INTEGER, priority INTEGER, summary TEXT, duplicate INTEGER,"
    " reserved_byte INTEGER, product INTEGER, entered_by INTEGER, date_entered INTEGER,"
    " assigned_to INTEGER, date_assigned INTEGER, fixed_by INTEGER, date_fixed INTEGER,"
    " hours_to_fix REAL, version_fixed TEXT, affects_documentation INTEGER,"
    " affects_test_plan INTEGER, verified_by INTEGER, date_verified INTEGER, reserved_text TEXT,"
    " reserved_value INTEGER, state INTEGER, component INTEGER, reference TEXT,"
    " severity INTEGER, workaround TEXT, last_changed INTEGER, number INTEGER,"
    " disposition INTEGER);"
    "CREATE TABLE events (defect_id INTEGER, position INTEGER, type INTEGER, user_id INTEGER,"
    " date INTEGER, notes TEXT, hours REAL, affects_documentation INTEGER,"
    " affects_test_plan INTEGER, resolution INTEGER, version TEXT, result INTEGER,"
    " completion_date INTEGER, PRIMARY KEY (defect_id, position)) WITHOUT ROWID;"
    "CREATE TABLE entries (defect_id INTEGER, position INTEGER, reporter INTEGER, contact TEXT,"
    " date_found INTEGER, version_found TEXT, description TEXT, reproduced INTEGER, steps TEXT,"
    " configuration_kind INTEGER, standard_configuration INTEGER, other_hardware TEXT,"
    " PRIMARY KEY (defect_id, position)) WITHOUT ROWID;"
    "CREATE TABLE attachments (defect_id INTEGER, entry_position INTEGER, position INTEGER,"
    " kind INTEGER, flags INTEGER, name TEXT, file_type INTEGER, creator INTEGER,"
    " created INTEGER, modified INTEGER, size INTEGER, storage INTEGER, folder_file_name TEXT,"
    " PRIMARY KEY (defect_id, entry_position, position)) WITHOUT ROWID;"
    "CREATE TABLE notifications (defect_id INTEGER, position INTEGER, user_id INTEGER,"
    " PRIMARY KEY (defect_id, position)) WITHOUT ROWID;";

// Binds the parameters of a statement in order.
class Binder {
public:
    // Made anew for each row, so that the count of parameters starts again.
    explicit Binder(sqlite3_stmt* statement) : statement_(statement) {}
    Binder& Int(int64_t value) {
        sqlite3_bind_int64(statement_, ++index_, value);
        return *this;
    }
    Binder& Real(double value) {
        sqlite3_bind_double(statement_, ++index_, value);
        return *this;
    }
    Binder& Text(const std::string& value) {
        // SQLITE_STATIC makes SQLite keep the pointer without copying, so the string must stay
        // unchanged until Step has run. The texts bound here belong to the originals of the
        // workload, which outlive the statement. An empty string is bound as an empty text and not
        // as NULL.
        sqlite3_bind_text(statement_, ++index_, value.data(), static_cast<int>(value.size()),
                          SQLITE_STATIC);
        return *this;
    }
    // An INSERT returns no rows, so a run that worked ends in SQLITE_DONE. The reset makes the
    // statement ready for the next Binder, which binds every parameter anew.
    bool Step() { return bench::StepAndReset(statement_) == SQLITE_DONE; }

private:
    sqlite3_stmt* statement_;
    // SQLite numbers parameters from 1, so the index is raised before each use. Columns of a
    // result count from 0, hence the opposite order in Columns.
    int index_ = 0;
};

// Reads the columns of the current row in order.
class Columns {
public:
    // first is 0 for the defects and 1 for the child tables, whose column 0 holds the defect id
    // that the Cursor has read already.
    Columns(sqlite3_stmt* statement, int first) : statement_(statement), index_(first) {}
    int64_t Int() { return sqlite3_column_int64(statement_, index_++); }
    // Reads 64 bits and narrows them. Dates such as 3,600,000,000 do not fit a signed 32-bit
    // integer, so sqlite3_column_int would not do.
    uint32_t U32() { return static_cast<uint32_t>(Int()); }
    double Real() { return sqlite3_column_double(statement_, index_++); }
    void Text(std::string& out) {
        // The text is asked for before its length, so that the length is that of the UTF-8 form
        // just returned. The pointer lasts only until the statement moves on, so the characters
        // are copied right away.
        const unsigned char* text = sqlite3_column_text(statement_, index_);
        const int length = sqlite3_column_bytes(statement_, index_++);
        out.assign(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
    }

private:
    sqlite3_stmt* statement_;
    int index_;
};

// One ordered SELECT: the row it stands on and that row's defect id.
class Cursor {
public:
    // Steps to the first row at once, so At can be asked straight after construction. The
    // statement is only borrowed.
    explicit Cursor(sqlite3_stmt* statement) : statement_(statement) { Next(); }
    // Rewinds the statement, on early returns too, so the next ReadAll starts again at the first
    // row.
    ~Cursor() { sqlite3_reset(statement_); }
    void Next() {
        step_ = sqlite3_step(statement_);
        // At the end and after an error the id becomes -1, which no defect has, as ids start at 1.
        // Loops over At therefore stop in both cases, and Done tells the two apart afterwards.
        // Every child SELECT must have the defect id in column 0.
        defectId_ = step_ == SQLITE_ROW ? sqlite3_column_int64(statement_, 0) : -1;
    }
    // Whether the cursor stands on a row of defect id.
    bool At(int64_t id) const { return defectId_ == id; }
    bool Done() const { return step_ == SQLITE_DONE; }
    sqlite3_stmt* Statement() const { return statement_; }

private:
    sqlite3_stmt* statement_;
    int step_ = SQLITE_DONE;
    int64_t defectId_ = -1;
};

// Holds the database and the prepared SELECTs between passes. Build must have succeeded before
// ReadAll is called; after that ReadAll can run any number of times, because it leaves each
// statement reset.
class SqliteSide {
public:
    // The database and the statements, filled with the plain form of every defect.
    std::string Build() {
        // Filled only once: db_ is set as the very last step of a successful build, so a database
        // here means that the statements are ready too.
        if (db_ != nullptr) return "";
        // Kept in a local until everything has worked. On an early return it is destroyed and the
        // next call starts from an empty database.
        auto db = std::make_unique<bench::Sqlite>();
        if (!db->Open(":memory:", true, bench::SqliteMode::kSingle) || !db->Exec(kSchema)) {
            return "SQLite create: " + db->Error();
        }
        sqlite3_stmt* defect = db->Prepare(
            "INSERT INTO defects VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,"
            "?,?,?,?)");
        sqlite3_stmt* event =
            db->Prepare("INSERT INTO events VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)");
        sqlite3_stmt* entry = db->Prepare("INSERT INTO entries VALUES (?,?,?,?,?,?,?,?,?,?,?,?)");
        sqlite3_stmt* attachment =
            db->Prepare("INSERT INTO attachments VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)");
        sqlite3_stmt* notification = db->Prepare("INSERT INTO notifications VALUES (?,?,?)");
        // One transaction around all inserts, so that SQLite does not commit after every single
        // row.
        if (!defect || !event || !entry || !attachment || !notification ||
            !db->Exec("BEGIN")) {
            return "SQLite prepare: " + db->Error();
        }
        bool inserted = true;
        for (const PlainDefect& d : Work().originals) {
            // Gathers the outcome of every insert without stopping at a failure; a single failed
            // row makes the whole build fail before the commit. The values must follow the column
            // order of the schema.
            inserted &= Binder(defect)
                            .Int(d.id).Int(d.deleted).Int(d.added).Int(d.type).Int(d.resolution)
                            .Int(d.priority).Text(d.summary).Int(d.duplicate).Int(d.reservedByte)
                            .Int(d.product).Int(d.enteredBy).Int(d.dateEntered).Int(d.assignedTo)
                            .Int(d.dateAssigned).Int(d.fixedBy).Int(d.dateFixed)
                            .Real(d.hoursToFix).Text(d.versionFixed).Int(d.affectsDocumentation)
                            .Int(d.affectsTestPlan).Int(d.verifiedBy).Int(d.dateVerified)
                            .Text(d.reservedText).Int(d.reservedValue).Int(d.state)
                            .Int(d.component).Text(d.reference).Int(d.severity)
                            .Text(d.workaround).Int(d.lastChanged).Int(d.number)
                            .Int(d.disposition)
                            .Step();
            for (size_t n = 0; n < d.events.size(); ++n) {
                const PlainEvent& e = d.events[n];
                // The index in the vector becomes the position column, by which the SELECT
                // restores the order of the events.
                inserted &= Binder(event)
                                .Int(d.id).Int(int64_t(n)).Int(e.type).Int(e.user).Int(e.date)
                                .Text(e.notes).Real(e.hours).Int(e.affectsDocumentation)
                                .Int(e.affectsTestPlan).Int(e.resolution).Text(e.version)
                                .Int(e.result).Int(e.completionDate)
                                .Step();
            }
            for (size_t n = 0; n < d.entries.size(); ++n) {
                const PlainEntry& e = d.entries[n];
                inserted &= Binder(entry)
                                .Int(d.id).Int(int64_t(n)).Int(e.reporter).Text(e.contact)
                                .Int(e.dateFound).Text(e.versionFound).Text(e.description)
                                .Int(e.reproduced).Text(e.steps).Int(e.configurationKind)
                                .Int(e.standardConfiguration).Text(e.otherHardware)
                                .Step();
                for (size_t k = 0; k < e.attachments.size(); ++k) {
                    const PlainAttachment& a = e.attachments[k];
                    // Keyed by the index of its entry as well as its own. ReadAll uses the entry's
                    // index to find the entry again.
                    inserted &= Binder(attachment)
                                    .Int(d.id).Int(int64_t(n)).Int(int64_t(k)).Int(a.kind)
                                    .Int(a.flags).Text(a.name).Int(a.fileType).Int(a.creator)
                                    .Int(a.created).Int(a.modified).Int(a.size).Int(a.storage)
                                    .Text(a.folderFileName)
                                    .Step();
                }
            }
            for (size_t n = 0; n < d.notified.size(); ++n) {
                inserted &=
                    Binder(notification).Int(d.id).Int(int64_t(n)).Int(d.notified[n]).Step();
            }
        }
        if (!inserted || !db->Exec("COMMIT")) return "SQLite insert: " + db->Error();

        // The column order must be the order in which ReadAll takes the values, since Columns goes
        // by position and not by name.
        selectDefects_ = db->Prepare(
            "SELECT id, deleted, added, type, resolution, priority, summary, duplicate,"
            " reserved_byte, product, entered_by, date_entered, assigned_to, date_assigned,"
            " fixed_by, date_fixed, hours_to_fix, version_fixed, affects_documentation,"
            " affects_test_plan, verified_by, date_verified, reserved_text, reserved_value, state,"
            " component, reference, severity, workaround, last_changed, number, disposition"
            " FROM defects ORDER BY id");
        // Sorted by defect id first, as the merge in ReadAll requires. The position only orders
        // the rows and is not read back.
        selectEvents_ = db->Prepare(
            "SELECT defect_id, type, user_id, date, notes, hours, affects_documentation,"
            " affects_test_plan, resolution, version, result, completion_date"
            " FROM events ORDER BY defect_id, position");
        selectEntries_ = db->Prepare(
            "SELECT defect_id, reporter, contact, date_found, version_found, description,"
            " reproduced, steps, configuration_kind, standard_configuration, other_hardware"
            " FROM entries ORDER BY defect_id, position");
        // Selects the entry position as well, because the attachments of all entries of a defect
        // come in one run of rows.
        selectAttachments_ = db->Prepare(
            "SELECT defect_id, entry_position, kind, flags, name, file_type, creator, created,"
            " modified, size, storage, folder_file_name"
            " FROM attachments ORDER BY defect_id, entry_position, position");
        selectNotifications_ = db->Prepare(
            "SELECT defect_id, user_id FROM notifications ORDER BY defect_id, position");
        if (!selectDefects_ || !selectEvents_ || !selectEntries_ || !selectAttachments_ ||
            !selectNotifications_) {
            return "SQLite prepare: " + db->Error();
        }
        db_ = std::move(db);
        return "";
    }

    // Every defect in id order, each handed to visit as it is complete.
    template <typename Visit>
    std::string ReadAll(Visit&& visit) {
        // Each cursor waits on the first row that has not been used yet, and a defect takes rows
        // for as long as they carry its id. If defect 1 has two users to notify, defect 2 none and
        // defect 3 one, the cursor stands on defect 3's row after two steps, defect 2 takes
        // nothing, and defect 3 finds its row waiting.
        Cursor events(selectEvents_);
        Cursor entries(selectEntries_);
        Cursor attachments(selectAttachments_);
        Cursor notifications(selectNotifications_);
        // Kept beyond the loop, to tell the regular end from an error.
        int step;
        while ((step = sqlite3_step(selectDefects_)) == SQLITE_ROW) {
            // A new struct for each defect, so its texts and vectors are built from nothing every
            // time, as a decoded record is.
            PlainDefect d;
            Columns row(selectDefects_, 0);
            d.id = row.U32();
            d.deleted = row.U32();
            d.added = row.U32();
            d.type = row.U32();
            d.resolution = row.U32();
            d.priority = row.U32();
            row.Text(d.summary);
            d.duplicate = row.U32();
            d.reservedByte = row.U32();
            d.product = row.U32();
            d.enteredBy = row.U32();
            d.dateEntered = row.U32();
            d.assignedTo = row.U32();
            d.dateAssigned = row.U32();
            d.fixedBy = row.U32();
            d.dateFixed = row.U32();
            d.hoursToFix = row.Real();
            row.Text(d.versionFixed);
            d.affectsDocumentation = row.U32();
            d.affectsTestPlan = row.U32();
            d.verifiedBy = row.U32();
            d.dateVerified = row.U32();
            row.Text(d.reservedText);
            d.reservedValue = row.U32();
            d.state = row.Int();
            d.component = row.U32();
            row.Text(d.reference);
            d.severity = row.U32();
            row.Text(d.workaround);
            d.lastChanged = row.U32();
            d.number = row.Int();
            d.disposition = row.U32();

            for (; events.At(d.id); events.Next()) {
                // Starts at column 1, after the defect id.
                Columns column(events.Statement(), 1);
                PlainEvent& e = d.events.emplace_back();
                e.type = column.Int();
                e.user = column.U32();
                e.date = column.U32();
                column.Text(e.notes);
                e.hours = column.Real();
                e.affectsDocumentation = column.U32();
                e.affectsTestPlan = column.U32();
                e.resolution = column.U32();
                column.Text(e.version);
                e.result = column.U32();
                e.completionDate = column.U32();
            }
            for (; entries.At(d.id); entries.Next()) {
                Columns column(entries.Statement(), 1);
                PlainEntry& e = d.entries.emplace_back();
                e.reporter = column.U32();
                column.Text(e.contact);
                e.dateFound = column.U32();
                column.Text(e.versionFound);
                column.Text(e.description);
                e.reproduced = column.U32();
                column.Text(e.steps);
                e.configurationKind = column.Int();
                e.standardConfiguration = column.U32();
                column.Text(e.otherHardware);
            }
            // Must come after the loop over the entries, because each attachment is put into an
            // entry that has to exist by then.
            for (; attachments.At(d.id); attachments.Next()) {
                Columns column(attachments.Statement(), 1);
                const int64_t entry = column.Int();
                if (entry < 0 || entry >= int64_t(d.entries.size())) {
                    // The cursors rewind their own statements when they go out of scope; this one
                    // has no Cursor and has to be reset by hand.
                    sqlite3_reset(selectDefects_);
                    return "SQLite: an attachment of no entry in defect " + std::to_string(d.id);
                }
                PlainAttachment& a = d.entries[size_t(entry)].attachments.emplace_back();
                a.kind = column.Int();
                a.flags = column.Int();
                column.Text(a.name);
                a.fileType = column.U32();
                a.creator = column.U32();
                a.created = column.U32();
                a.modified = column.U32();
                a.size = column.U32();
                a.storage = column.U32();
                column.Text(a.folderFileName);
            }
            for (; notifications.At(d.id); notifications.Next()) {
                d.notified.push_back(
                    static_cast<uint32_t>(sqlite3_column_int64(notifications.Statement(), 1)));
            }
            // The defect lives only until the end of this round, so a visitor that wants to keep
            // it must copy it.
            visit(d);
        }
        sqlite3_reset(selectDefects_);
        // All cursors must have run out as well. A child row whose defect does not exist is never
        // taken and keeps its cursor from finishing, so it is reported here, just like a read that
        // failed midway.
        if (step != SQLITE_DONE || !events.Done() || !entries.Done() || !attachments.Done() ||
            !notifications.Done()) {
            return "SQLite read: " + db_->Error();
        }
        return "";
    }

private:
    std::unique_ptr<bench::Sqlite> db_;
    // Prepared once in Build and reused by each ReadAll, so preparing them is not part of the
    // timed work.
    sqlite3_stmt* selectDefects_ = nullptr;
    sqlite3_stmt* selectEvents_ = nullptr;
    sqlite3_stmt* selectEntries_ = nullptr;
    sqlite3_stmt* selectAttachments_ = nullptr;
    sqlite3_stmt* selectNotifications_ = nullptr;
};

SqliteSide& Sqlite() {
    static SqliteSide side;
    return side;
}

void BM_Sqlite(benchmark::State& state) {
    const Workload& work = Work();
    for (auto _ : state) {
        // Filling the database happens before Measure and is not timed.
        std::string problem = Sqlite().Build();
        if (!problem.empty()) return Fail(state, problem);
        Result result;
        result.sqliteMallocsPerDefect = 0;
        uint64_t sink = 0;
        problem = Measure(
            [&]() -> std::string {
                // Each defect is dropped after its visit, as the decode row deletes its record;
                // the sum of the event counts keeps the work from being optimized away.
                return Sqlite().ReadAll([&](const PlainDefect& d) { sink += d.events.size(); });
            },
            result);
        benchmark::DoNotOptimize(sink);
        if (!problem.empty()) return Fail(state, problem);
        // Untimed: the defects read back are the ones stored.
        uint32_t count = 0;
        uint32_t different = 0;
        problem = Sqlite().ReadAll([&](const PlainDefect& d) {
            // The rows come in id order and the originals are stored in that order, so the running
            // count is the index of the original. The first test keeps surplus rows from reading
            // past the end; they count as different.
            if (count >= work.count || !(d == work.originals[count])) ++different;
            ++count;
        });
        if (!problem.empty()) return Fail(state, problem);
        if (count != work.count || different != 0) {
            return Fail(state, "SQLite gave back " + std::to_string(count) + " defects, " +
                                   std::to_string(different) + " of them different");
        }
        Report(state, "sqlite", result);
    }
}

// ---- Registration and summary ------------------------------------------------------------------

std::string g_buildProblem;

void Register() {
    // Built before any case is registered, so it is neither timed nor repeated. A problem is kept
    // and not reported here, and each case then fails with it.
    g_buildProblem = Work().Build(bench::Tiny() ? kTinyDefectCount : kDefectCount);
    // Wraps a case so that it first looks at the build. The function pointer is captured by value,
    // because the wrapper is called long after Register has returned.
    const auto guarded = [](void (*run)(benchmark::State&)) {
        return [run](benchmark::State& state) {
            if (!g_buildProblem.empty()) {
                for (auto _ : state) return Fail(state, g_buildProblem);
            }
            run(state);
        };
    };
    bench::Once(benchmark::RegisterBenchmark("BM_Walk", guarded(BM_Walk)));
    bench::Once(benchmark::RegisterBenchmark("BM_Decode", guarded(BM_Decode)));
    // Registered after the decode case, so in a full run it finds the checked defects already
    // there.
    bench::Once(benchmark::RegisterBenchmark("BM_Encode", guarded(BM_Encode)));
    bench::Once(benchmark::RegisterBenchmark("BM_Sqlite", guarded(BM_Sqlite)));
}

struct Goal {
    // Both names must be row names as passed to Report; a name that is never reported makes the
    // goal print as not run.
    const char* row;
    const char* against;
    double limit;  // row / against at most
};
const Goal kGoals[] = {
    {"decode", "sqlite", 0.5},
    {"decode", "walk", 3.0},
    {"encode", "decode", 1.0},
};

// Runs on whatever Results() holds, so it must also cope with rows that were filtered out or that
// failed.
void PrintSummary() {
    const Workload& work = Work();
    std::printf("\nSummary (%u defects, %.0f bytes each on average, %.1f MB of streams; SQLite %s "
                "in memory; the fastest of %d passes)\n",
                work.count, work.count ? double(work.totalBytes) / work.count : 0.0,
                work.totalBytes / 1e6, sqlite3_libversion(), Passes());
    std::printf("  %-8s %12s %10s %14s\n", "row", "ms", "MB/s", "allocs/defect");
    for (const char* row : {"walk", "decode", "encode", "sqlite"}) {
        // Uses find and not the index operator, which would add an empty result for a row that
        // never ran.
        const auto found = Results().find(row);
        if (found == Results().end()) {
            std::printf("  %-8s %12s\n", row, "(not run)");
            continue;
        }
        const Result& r = found->second;
        std::printf("  %-8s %12.1f %10.1f %14.1f", row, r.seconds * 1e3,
                    work.totalBytes / 1e6 / r.seconds, r.allocationsPerDefect);
        if (r.sqliteMallocsPerDefect >= 0) {
            std::printf("  (+ %.1f SQLite mallocs)", r.sqliteMallocsPerDefect);
        }
        std::printf("\n");
    }
    std::printf("Goals\n");
    for (const Goal& goal : kGoals) {
        const auto row = Results().find(goal.row);
        const auto against = Results().find(goal.against);
        // A ratio needs both times, so a goal is skipped when either row is missing.
        if (row == Results().end() || against == Results().end()) {
            std::printf("  %s / %s: (not run on both sides)\n", goal.row, goal.against);
            continue;
        }
        // Below 1 means that the row was faster than what it is held against: 400 ms against 1000
        // ms is 0.40x, which meets a limit of 0.5.
        const double ratio = row->second.seconds / against->second.seconds;
        std::printf("  %-6s %8.1f ms / %-6s %8.1f ms = %5.2fx  (goal <= %.1fx)  %s\n", goal.row,
                    row->second.seconds * 1e3, goal.against, against->second.seconds * 1e3,
                    ratio, goal.limit, ratio <= goal.limit ? "met" : "*** MISSED ***");
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Has to come first, because the memory methods can no longer be exchanged once SQLite has
    // been initialized. Register follows, since RunBenchmarks can run only what is registered by
    // then.
    CountSqliteMallocs();
    Register();
    const std::string banner = "bench_records: the defect stream against SQLite (in memory)\n";
    return bench::RunBenchmarks(argc, argv, banner, PrintSummary, {});
}
