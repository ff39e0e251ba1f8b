// The defect record's reader: every stored version, and damaged streams.
#include "records/defects/DefectRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/containers/FileStream.h"
#include "DefectTestSupport.h"
#include "support/WatchedFile.h"

namespace {

using namespace defecttest;
using End = DefectStreamParts::End;

// Runs streams through the table's own load path, so the tests see what opening a stored record
// gives, including the id the record was stored under.
class DefectRecordStreamTest : public StoredDefectTest {
protected:
    // Stores body as defect 42 and loads it through the table; the caller owns the defect.
    std::unique_ptr<CDefectRecord> Load(const std::vector<uint8_t>& body) {
        CDefectRecord* loaded = StoreAndLoad(body, 42);
        // The table must let go of the defect before the unique_ptr takes it, or both would hold
        // the same object. A load that gave null is passed on for the test to assert.
        if (loaded != nullptr) table.RemoveValue(loaded);
        return std::unique_ptr<CDefectRecord>(loaded);
    }
};

// One stored form of the defect. The defaults suit the plain rows, so a row names only what it
// varies; a configuration of 0 stands for none.
struct VersionRow {
    const char* name;
    uint16_t version;
    uint32_t reporter = 7;       // below 261: 7 has an e-mail address, 8 only a phone
    uint8_t reproducedFlag = 1;
    uint32_t configuration = 7;
    bool disposition = true;
};

// Each row is a stream of one version; every field the stream holds has a value of its own, so
// the expectations below say which fields a version carries and how it lays them out.
TEST_F(DefectRecordStreamTest, ReadsEveryStoredVersion) {
    const VersionRow rows[] = {
        {"256", 256, 8, 0, 0},
        {"257", 257},
        {"258", 258, 8, 0, 0},
        {"259", 259},
        {"260 e-mail", 260, 7, 1, 7},
        {"260 phone", 260, 8, 0, 0},
        {"261", 261},
        {"262", 262},
        {"263", 263},
        {"264", 264},
        {"265", 265},
        {"266", 266},
        {"267", 267},
        {"267 ending after the first list", 267, 7, 1, 7, false},
    };
    // Every row is checked by the same expectations. Those that depend on the version spell out
    // the version at which a field first appears and what a defect from an older stream gets in
    // its place.
    for (const VersionRow& row : rows) {
        SCOPED_TRACE(row.name);
        DefectStreamParts parts;
        parts.version = row.version;
        parts.reporter = row.reporter;
        parts.reproducedFlag = row.reproducedFlag;
        parts.configuration = row.configuration;
        parts.disposition = row.disposition;
        std::unique_ptr<CDefectRecord> defect = Load(DefectStream(parts));
        ASSERT_NE(defect, nullptr);
        const uint16_t v = row.version;

        // The deleted mark is in the stream from version 259 on. Older defects load as not
        // deleted.
        EXPECT_EQ(defect->IsDeleted(), v >= 259);
        EXPECT_EQ(defect->AddedTime(), kAdded);
        EXPECT_EQ(defect->GetType(), 4u);
        EXPECT_EQ(defect->GetPriority(), 2u);
        EXPECT_EQ(defect->GetSummary(), "Crash");
        EXPECT_EQ(defect->GetDuplicate(), 1);
        EXPECT_EQ(defect->GetReservedByte(), 0x5A);
        EXPECT_EQ(defect->GetProduct(), 5u);
        EXPECT_EQ(defect->GetReservedText(), "rsv");
        EXPECT_EQ(defect->GetReservedValue(), 0x12345678u);

        // The history, in the layout of the version; the stored workflow copies are replaced.
        ASSERT_EQ(defect->GetEventCount(), 1u);
        const auto* fix = dynamic_cast<const CFixEvent*>(defect->GetEvent(1));
        ASSERT_NE(fix, nullptr);
        // The event remembers the version of the stream it was read from, not the newest one.
        EXPECT_EQ(fix->GetStreamVersion(), v);
        EXPECT_STREQ(fix->GetVersion(), "4.1");
        const DefectWorkflow& workflow = defect->GetWorkflow();
        EXPECT_EQ(workflow.fixedBy, 3u);
        EXPECT_EQ(workflow.dateFixed, kFixDate);
        EXPECT_EQ(workflow.assignedTo, 0u);
        EXPECT_EQ(workflow.verifiedBy, 0u);
        EXPECT_EQ(workflow.versionFixed, "4.1");
        EXPECT_EQ(defect->GetResolution(), 12u);
        EXPECT_EQ(defect->GetState(), kStateFixed);
        // Three answers by version: 3.0 for 256 and 257, -1.0 (not given) for 258 and 259, and 2.5
        // from 260 on.
        EXPECT_EQ(workflow.hoursToFix, v < 258 ? 3.0 : v < 260 ? -1.0 : 2.5);

        ASSERT_EQ(defect->GetReportedByCount(), 1);
        const CReportedByEntry* entry = defect->GetReportedByEntry(1);
        const FoundBySummary& found = defect->GetFoundBySummary();
        // Streams before 261 have no list of entries. The reader builds a single entry from the
        // defect's own found-by fields, so the entry and the summary must show the same values.
        if (v < 261) {
            // An old stream has no configuration kind, so it is derived: id 7 makes a standard
            // configuration, and id 0 means the reporter's own.
            const uint32_t kind = row.configuration != 0 ? CReportedByEntry::kStandardConfiguration
                                                         : CReportedByEntry::kReporterConfiguration;
            // The old yes-or-no flag is turned into a reproducibility value: 1 stays 1, and 0
            // becomes 4.
            const uint32_t reproducibility = row.reproducedFlag != 0 ? 1 : 4;
            EXPECT_EQ(entry->GetReporter(), row.reporter);
            // The contact is looked up from the reporter: the e-mail address for user 7, and the
            // phone number for user 8, who has no address.
            EXPECT_EQ(entry->GetContact(), row.reporter == 7 ? "ann@example.com" : "555-0108");
            EXPECT_EQ(entry->GetDateFound(), kDateFound);
            EXPECT_EQ(entry->VersionFound(), "4.1b2");
            EXPECT_EQ(entry->GetConfigurationKind(), kind);
            EXPECT_EQ(entry->GetStandardConfiguration(), row.configuration);
            EXPECT_EQ(entry->GetReproduced(), reproducibility);
            EXPECT_STREQ(entry->GetDescription().GetText(), "First second");
            EXPECT_EQ(found.foundBy, row.reporter);
            EXPECT_EQ(found.dateFound, kDateFound);
            EXPECT_EQ(found.versionFound, "4.1b2");
            EXPECT_EQ(found.reproducibility, reproducibility);
            EXPECT_EQ(found.standardConfiguration, row.configuration);
            // These fields came with version 261, so an older stream must leave them at their
            // unset values.
            EXPECT_EQ(defect->GetEnteredBy(), 0u);
            EXPECT_EQ(defect->GetDateEntered(), kDateNotSet);
            EXPECT_EQ(defect->GetComponent(), 0u);
            EXPECT_EQ(defect->GetReference(), "");
        } else {
            EXPECT_EQ(entry->GetReporter(), 21u);
            // A 261 stream gives the entry's description with "First " in front of it. From 262 on
            // the entry's text stands alone.
            EXPECT_STREQ(entry->GetDescription().GetText(),
                         v == 261 ? "First entry text" : "entry text");
            EXPECT_EQ(found.foundBy, 21u);
            EXPECT_EQ(found.dateFound, 0xB0000000u);
            EXPECT_EQ(found.versionFound, "2.0");
            EXPECT_EQ(found.reproducibility, 2u);
            EXPECT_EQ(found.standardConfiguration, 9u);
            EXPECT_EQ(defect->GetEnteredBy(), 8u);
            EXPECT_EQ(defect->GetDateEntered(), kEntered);
            EXPECT_EQ(defect->GetComponent(), 6u);
            EXPECT_EQ(defect->GetReference(), "REF");
        }

        EXPECT_EQ(defect->GetSeverity(), v >= 263 ? 3u : 0u);
        EXPECT_STREQ(defect->GetWorkaround().GetText(), v >= 264 ? "wa" : "");
        // Before 265 no time of last change is stored, and the time the defect was added stands in
        // for it.
        EXPECT_EQ(defect->LastChangeTime(), v >= 265 ? kLastChanged : kAdded);
        // The defect's own number is stored from 266 on, here 17. An older defect takes its record
        // id, which is 42 in this fixture.
        EXPECT_EQ(defect->GetNumber(), v >= 266 ? 17 : 42);
        const std::vector<uint32_t> notified =
            v >= 266 ? std::vector<uint32_t>{3, 7} : std::vector<uint32_t>();
        EXPECT_EQ(Ids(defect->GetNotificationList()), notified);
        // The last row is a 267 stream that ends before the disposition. That is a valid stream,
        // and it reads as 0 with no message.
        EXPECT_EQ(defect->GetDisposition(), v >= 267 && row.disposition ? 2u : 0u);

        // Written as 267 and read again, the defect stays what it is.
        const std::vector<uint8_t> written = WriteDefect(*defect);
        EXPECT_EQ(WriteDefect(*ReadDefect(written)), written);
    }
    EXPECT_TRUE(Messages().empty());
}

TEST_F(DefectRecordStreamTest, WithoutAFixEventTheHoursAreNotGivenWhateverWasStored) {
    DefectStreamParts parts;
    // An event count of zero. The rest of the stream still holds its stored workflow copies, and
    // these must not show through, because the workflow is rebuilt from the events alone.
    parts.events = ByteBuilder().U16(0).Take();
    std::unique_ptr<CDefectRecord> defect = ReadDefect(DefectStream(parts));
    EXPECT_EQ(defect->GetWorkflow().hoursToFix, -1.0);
    EXPECT_EQ(defect->GetWorkflow().fixedBy, 0u);
    EXPECT_EQ(defect->GetResolution(), 0u);
    EXPECT_EQ(defect->GetState(), kStateOpen);
}

TEST_F(DefectRecordStreamTest, AVersionOutsideTheRangeLeavesTheConstructorValues) {
    CDefectRecord fresh(&document);
    // What a defect writes when nothing was ever read into it. Comparing against these bytes shows
    // that a refused stream changed none of the written fields.
    const std::vector<uint8_t> constructorStream = WriteDefect(fresh);
    for (const uint16_t version : {255, 268}) {
        SCOPED_TRACE(version);
        std::vector<uint8_t> body = DefectStream({});
        // The version is the stream's first two bytes, high byte first: 255 is 00 FF and 268 is 01
        // 0C, the nearest values on either side of 256 to 267.
        body[0] = uint8_t(version >> 8);
        body[1] = uint8_t(version);
        // The message has to be announced before the load that shows it, so this comes first in
        // each round.
        ExpectMessage();
        std::unique_ptr<CDefectRecord> defect = Load(body);
        ASSERT_NE(defect, nullptr);
        // The record still gets its id, which lets the message name defect 42.
        EXPECT_EQ(defect->Id(), 42u);
        EXPECT_EQ(WriteDefect(*defect), constructorStream);
    }
    EXPECT_EQ(Messages(), std::vector<std::string>(2, CorruptText(42)));
}

TEST_F(DefectRecordStreamTest, ARereadDefectKeepsNoReleaseNotesOfItsOldEvents) {
    CDefectRecord defect(&document);
    // Gives the defect a release notes event and an entry to lose. Without them the null and zero
    // checks at the end would pass trivially.
    defect.AddEvent(std::make_unique<CReleaseNotesEvent>(3, kFixDate, "Notes", "5.0"));
    defect.AddReportedByEntry(std::make_unique<CReportedByEntry>(&document));
    ASSERT_NE(defect.GetWorkflow().releaseNotes, nullptr);
    std::vector<uint8_t> body = DefectStream({});
    // With the high byte left at 1, this makes 0x010C, a version the reader refuses.
    body[1] = 12;  // 268
    CMemoryFile file(body.data(), body.size());
    ExpectMessage();
    defect.Read(file);
    // Reading drops the old events even when the version is then refused. The pointer to their
    // notes must be cleared with them, or it would refer to freed memory.
    EXPECT_EQ(defect.GetWorkflow().releaseNotes, nullptr);
    EXPECT_EQ(defect.GetWorkflow().released, 0);
    EXPECT_EQ(defect.GetEventCount(), 0u);
    EXPECT_EQ(defect.GetReportedByCount(), 0);
    // This defect was never stored, so the message names id 0.
    EXPECT_EQ(Messages(), std::vector<std::string>{CorruptText(0)});
}

// A defect keeps no notification list and no reference while they are empty: a stream that
// holds them empty must still empty what a defect read before held, and a list used after the
// load must be written.
TEST_F(DefectRecordStreamTest, EmptyListAndReferenceReadOverFullOnesEmptyThem) {
    CDefectRecord fresh(&document);
    const std::vector<uint8_t> freshStream = WriteDefect(fresh);
    const uint32_t user = 9;

    CDefectRecord defect(&document);
    defect.SetReference("REF-1");
    // kEndIndex appends at the end, and the one element is copied in through its address, as the
    // array does not know the type of what it holds.
    defect.GetNotificationList().InsertAt(1, CDynamicArray::kEndIndex, &user);
    CMemoryFile file(freshStream.data(), freshStream.size());
    defect.Read(file);
    EXPECT_EQ(defect.GetReference(), "");
    EXPECT_EQ(defect.GetReservedText(), "");
    // std::as_const picks the const overload, so the check looks at the list without going through
    // the accessor meant for changing it.
    EXPECT_EQ(std::as_const(defect).GetNotificationList().Count(), 0u);
    EXPECT_EQ(WriteDefect(defect), freshStream);

    // Loaded through the table, as an open does.
    std::unique_ptr<CDefectRecord> loaded = Load(freshStream);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(std::as_const(*loaded).GetNotificationList().Count(), 0u);
    EXPECT_TRUE(loaded->NotificationIds().empty());
    // The list was empty when loaded. This checks that one first used after a load takes ids of
    // the right size and gets written.
    loaded->GetNotificationList().InsertAt(1, CDynamicArray::kEndIndex, &user);
    loaded->SetReference("REF-2");
    const std::vector<uint8_t> changed = WriteDefect(*loaded);
    CDefectRecord back(&document);
    CMemoryFile changedFile(changed.data(), changed.size());
    back.Read(changedFile);
    EXPECT_EQ(back.NotificationIds(), std::vector<uint32_t>{user});
    EXPECT_EQ(back.GetReference(), "REF-2");
}

// The fields of an entry up to its configuration kind.
ByteBuilder EntryHead(int16_t kind) {
    // What must follow depends on the kind: callers add an id for kind 2 or a whole configuration
    // for kind 3, then the attachment count, the attachments and one last text.
    ByteBuilder bytes;
    bytes.U16(2).U32(21).PString("c@x").U32(0xB0000000).FixedPString("2.0", 33)
        .String16("entry text").U32(2).String16("").U16(uint16_t(kind));
    return bytes;
}

// One damaged stream and how far the reader gets with it. The stream holds events, then entries,
// then the severity, then the notification list, so the later the damage, the more of these
// survive.
struct DamageRow {
    const char* name;
    DefectStreamParts parts;
    // What was read before the damage.
    uint32_t severity;
    size_t entries;
};

// Replaces only the events of an otherwise good stream. An end other than kWhole stops the stream
// right after them, so no later bytes can be mistaken for the missing part.
DefectStreamParts WithEvents(std::vector<uint8_t> events, End end = End::kWhole) {
    DefectStreamParts parts;
    parts.events = std::move(events);
    parts.end = end;
    return parts;
}

// The same for the entries: the standard events stay in front of them, and a damaged entry must
// not cost the defect its history.
DefectStreamParts WithEntries(std::vector<uint8_t> entries, End end = End::kWhole) {
    DefectStreamParts parts;
    parts.entries = std::move(entries);
    parts.end = end;
    return parts;
}

TEST_F(DefectRecordStreamTest, DamageMakesTheDefectCorruptWithOneMessage) {
    std::vector<uint8_t> attachment = ReadGoldenFile("attachment-2.hex");
    // The low byte of the version, raised to one the attachment reader does not know.
    attachment[1] = 3;
    std::vector<uint8_t> configuration = ReadGoldenFile("system-258.hex");
    configuration[1] = 3;  // 259
    const std::vector<uint8_t> entry = EntryBytes();
    ByteBuilder manyEntries;
    // All 257 entries are really there, so it is the limit of 256 that refuses them and not a lack
    // of bytes.
    manyEntries.U16(257);
    for (int i = 0; i < 257; ++i) manyEntries.Bytes(entry);
    DefectStreamParts bigList;
    // Claims 0x40000000 ids but holds two. At four bytes each that is 2^32 bytes, which wraps to 0
    // in 32 bits, so a size check made in 32 bits would let it pass.
    bigList.list = ByteBuilder().U32(4).U32(0x40000000).U32(3).U32(7).Take();
    DefectStreamParts longWorkaround;
    longWorkaround.version = 264;

    // The claimed counts go far beyond the bytes present. The reader must notice this by itself
    // and not allocate for the claim first. Only the last row is damaged after the severity and
    // the entries, so only it expects 3 and 1.
    const DamageRow rows[] = {
        {"event code 1",
         WithEvents(ByteBuilder().U16(1).U16(1).U32(7).U32(kFixDate).String16("n").Take()), 0, 0},
        {"event code 10",
         WithEvents(ByteBuilder().U16(1).U16(10).U32(7).U32(kFixDate).String16("n").Take()), 0, 0},
        {"65535 events in 20 bytes",
         // One whole assign event, then the start of another.
         WithEvents(ByteBuilder().U16(0xFFFF).U16(2).U32(7).U32(kFixDate).U16(0)
                        .U16(2).U32(7).U16(0).Take(),
                    End::kAfterEvents),
         0, 0},
        {"notes length 0x8000",
         WithEvents(ByteBuilder().U16(1).U16(2).U32(7).U32(kFixDate).U16(0x8000).Fill('n', 40)
                        .Take()),
         0, 0},
        {"257 entries", WithEntries(manyEntries.Take()), 0, 0},
        {"attachment count 0xFFFFFFFF",
         WithEntries(ByteBuilder().U16(1).Bytes(EntryHead(2).U32(9).U32(0xFFFFFFFF)
                                                    .String16("").Take()).Take()),
         0, 0},
        {"attachment version 3",
         WithEntries(ByteBuilder().U16(1).Bytes(EntryHead(2).U32(9).U32(1).Bytes(attachment)
                                                    .String16("").Take()).Take()),
         0, 0},
        {"configuration version 259",
         WithEntries(ByteBuilder().U16(1).Bytes(EntryHead(3).Bytes(configuration).U32(0)
                                                    .String16("").Take()).Take()),
         0, 0},
        {"a stream cut inside an entry",
         WithEntries(ByteBuilder().U16(1).Bytes(std::vector<uint8_t>(entry.begin(),
                                                                     entry.begin() + 30))
                         .Take(),
                     End::kAfterEntries),
         0, 0},
        {"notification count 0x40000000", bigList, 3, 1},
    };
    for (const DamageRow& row : rows) {
        SCOPED_TRACE(row.name);
        ExpectMessage();
        std::unique_ptr<CDefectRecord> defect = ReadDefect(DefectStream(row.parts));
        EXPECT_EQ(Messages().back(), CorruptText(0));
        // What came before the damage stays; nothing was built for the claimed counts.
        EXPECT_EQ(defect->GetSummary(), "Crash");
        // Rows with events of their own expect none at all: even the one whole event among the
        // claimed 65,535 is dropped. The other rows keep the single event every stream has by
        // default.
        EXPECT_EQ(defect->GetEventCount(), row.parts.events ? 0u : 1u);
        EXPECT_EQ(defect->GetReportedByCount(), row.entries);
        EXPECT_EQ(defect->GetSeverity(), row.severity);
        EXPECT_EQ(defect->GetDisposition(), 0u);
        EXPECT_EQ(defect->GetNotificationList().Count(), 0u);
        // The list must stay usable after damage, so it keeps its element size of four bytes
        // whatever the stream claimed.
        EXPECT_EQ(defect->GetNotificationList().ElementSize(), 4u);
    }
    // As many messages as rows: every damaged stream is reported once, however many parts were
    // left unread.
    EXPECT_EQ(Messages().size(), std::size(rows));
}

TEST_F(DefectRecordStreamTest, AWorkaroundLongerThanAStreamHoldsIsDamage) {
    DefectStreamParts parts;
    parts.version = 264;
    std::vector<uint8_t> body = DefectStream(parts);
    // The workaround "wa" is the last value of a 264 stream.
    body[body.size() - 4] = 0x80;
    // The last four bytes are the length, high byte first, and then "wa". 80 00 makes the length
    // 32,768, one more than a text may have. The severity comes earlier in the stream and so is
    // kept.
    body[body.size() - 3] = 0x00;
    ExpectMessage();
    std::unique_ptr<CDefectRecord> defect = ReadDefect(body);
    EXPECT_EQ(defect->GetSeverity(), 3u);
    EXPECT_EQ(defect->GetWorkaround().GetLength(), 0);
    EXPECT_EQ(Messages(), std::vector<std::string>{CorruptText(0)});
}

TEST_F(DefectRecordStreamTest, StoredTextsLongerThanTheirFieldsAreReadWholeThenCut) {
    DefectStreamParts parts;
    // A 260 stream keeps the version found among the defect's own fields, so one replacement shows
    // up in both the summary and the entry built from it.
    parts.version = 260;
    std::vector<uint8_t> body = DefectStream(parts);
    // Version found "4.1b2" becomes 40 characters ending in a two-byte character across byte 32.
    const std::string longVersion = std::string(31, 'v') + "\xC3\xA9" + std::string(7, 'x');
    // Both texts are built with their length byte, so the replacement swaps the count as well and
    // the stream stays well formed.
    const std::vector<uint8_t> old = ByteBuilder().PString("4.1b2").Take();
    const std::vector<uint8_t> replacement = ByteBuilder().PString(longVersion).Take();
    const auto at = std::search(body.begin(), body.end(), old.begin(), old.end());
    // Without a match the erase below would run past the end of the body.
    ASSERT_NE(at, body.end());
    // erase gives the place where the old bytes were, and the longer text goes in there;
    // everything after it moves up unchanged.
    body.insert(body.erase(at, at + old.size()), replacement.begin(), replacement.end());
    std::unique_ptr<CDefectRecord> defect = ReadDefect(body);
    // The text has 31 plain bytes, then a character in bytes 32 and 33. A cut after 32 bytes would
    // split it, so the whole character goes and 31 remain.
    EXPECT_EQ(defect->GetFoundBySummary().versionFound, std::string(31, 'v'));
    EXPECT_EQ(defect->GetReportedByEntry(1)->VersionFound(), std::string(31, 'v'));
    // What follows was read from its place.
    EXPECT_EQ(defect->GetFoundBySummary().standardConfiguration, 7u);
    EXPECT_EQ(defect->GetEventCount(), 1u);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(DefectRecordStreamTest, EveryCutOfTheGoldenStreamReadsWithAtMostOneMessage) {
    // Some cuts show a message and some may not, so they cannot be announced one by one. The test
    // counts what was shown instead.
    prompts.AllowUnscripted();
    const std::vector<uint8_t> golden = ReadGoldenFile("defect-267.hex");
    // Starts with the empty stream and stops one byte short of the whole one.
    for (size_t length = 0; length < golden.size(); ++length) {
        SCOPED_TRACE(length);
        const size_t before = prompts.Shown().size();
        const std::vector<uint8_t> cut(golden.begin(), golden.begin() + length);
        std::unique_ptr<CDefectRecord> defect = ReadDefect(cut);
        // Counted before the rewriting below, because that reads the defect again and could show
        // messages of its own.
        EXPECT_LE(prompts.Shown().size() - before, 1u);
        EXPECT_EQ(defect->GetNotificationList().ElementSize(), 4u);
        // What was read writes out whole.
        EXPECT_EQ(WriteDefect(*ReadDefect(WriteDefect(*defect))), WriteDefect(*defect));
    }
}

// A memory file is read straight from its block, any other file through the value functions: the
// two must give the same defect, the same messages and the same place in the file, for whole,
// cut and damaged streams alike. (A kind built on CMemoryFile takes the second way.)
TEST_F(DefectRecordStreamTest, AMemoryFileAndAnyOtherFileReadTheSame) {
    prompts.AllowUnscripted();
    const std::vector<uint8_t> golden = ReadGoldenFile("defect-267.hex");
    std::vector<std::vector<uint8_t>> streams;
    // Here the whole stream is included, so the two ways are compared on good data as well as on
    // every cut.
    for (size_t length = 0; length <= golden.size(); ++length) {
        streams.emplace_back(golden.begin(), golden.begin() + length);
    }
    for (size_t at = 0; at < golden.size(); at += 7) {
        std::vector<uint8_t> damaged = golden;
        // Flipping bits with a value other than zero always changes the byte. One byte in seven is
        // tried, each in a fresh copy, so every stream has a single damaged byte.
        damaged[at] ^= 0xA5;
        streams.push_back(damaged);
    }
    for (const std::vector<uint8_t>& stream : streams) {
        SCOPED_TRACE(testing::Message() << stream.size() << " bytes");
        // Reads into a new defect and returns its written bytes for comparison. The message count
        // is a difference, because the prompt service keeps the messages of all the streams
        // before.
        const auto read = [&](CFileStream& file, uint64_t& position, size_t& messages) {
            const size_t before = prompts.Shown().size();
            CDefectRecord defect(&document);
            defect.Read(file);
            messages = prompts.Shown().size() - before;
            position = file.GetPosition();
            return WriteDefect(defect);
        };
        CMemoryFile memory(stream.data(), stream.size());
        WatchedFile other(stream);
        uint64_t memoryPosition = 0;
        uint64_t otherPosition = 0;
        size_t memoryMessages = 0;
        size_t otherMessages = 0;
        // The two reads may run in either order. Each has its own defect, file and results, so the
        // order makes no difference.
        EXPECT_EQ(read(memory, memoryPosition, memoryMessages),
                  read(other, otherPosition, otherMessages));
        // Both files must stop at the same byte even when the stream is damaged, so a caller
        // reading on from there is not led astray by the kind of file.
        EXPECT_EQ(memoryPosition, otherPosition);
        EXPECT_EQ(memoryMessages, otherMessages);
    }
}

// A look at the numbers in use reads each stored defect's deleted mark and number without
// building the defect. For every stored version, for the parts that only the reader follows
// (attachments, a configuration of the entry's own), for a number that takes the record id, and
// for streams damaged or cut anywhere, it must give what loading the defect gives, and show
// nothing.
TEST_F(DefectRecordStreamTest, TheStoredNumberIsWhatLoadingTheDefectGives) {
    prompts.AllowUnscripted();
    std::vector<std::vector<uint8_t>> streams;
    for (uint16_t version = 256; version <= 267; ++version) {
        DefectStreamParts parts;
        parts.version = version;
        streams.push_back(DefectStream(parts));
    }
    DefectStreamParts shortList;
    // A 267 stream without its last field is still valid, and the number must be found in it all
    // the same.
    shortList.disposition = false;
    streams.push_back(DefectStream(shortList));
    const std::vector<uint8_t> attachment = ReadGoldenFile("attachment-2.hex");
    const std::vector<uint8_t> configuration = ReadGoldenFile("system-258.hex");
    // One attachment stands in the entry, so its length has to be worked out to get past it to the
    // number behind.
    streams.push_back(DefectStream(WithEntries(
        ByteBuilder().U16(1).Bytes(EntryHead(2).U32(9).U32(1).Bytes(attachment)
                                       .String16("hw").Take()).Take())));
    // Kind 3 puts a whole configuration of varying length into the entry, and here no attachment
    // follows.
    streams.push_back(DefectStream(WithEntries(
        ByteBuilder().U16(1).Bytes(EntryHead(3).Bytes(configuration).U32(0)
                                       .String16("hw").Take()).Take())));
    // Event code 10 is unknown, so the reader cannot get past the history. The quick look must
    // then give the same answer as the load that failed there.
    streams.push_back(DefectStream(
        WithEvents(ByteBuilder().U16(1).U16(10).U32(7).U32(kFixDate).String16("n").Take())));
    for (const int32_t number : {530, CDefectRecord::kNumberFromId, 0}) {
        CDefectRecord defect(&document);
        defect.SetSummary("Written");
        defect.SetNumber(number);
        // Only the defect numbered 0 is marked deleted, so the mark is tried both set and clear.
        defect.SetDeleted(number == 0);
        streams.push_back(WriteDefect(defect));
    }
    const std::vector<uint8_t> golden = ReadGoldenFile("defect-267.hex");
    // Every length up to 40 is tried, where the first fields lie close together, and after that
    // every 23rd: 40, 63, 86 and so on.
    for (size_t length = 0; length <= golden.size(); length += length < 40 ? 1 : 23) {
        streams.emplace_back(golden.begin(), golden.begin() + length);
    }
    // The last three bytes alone: a short stream whose beginning is not a beginning at all.
    streams.emplace_back(golden.end() - 3, golden.end());
    for (size_t at = 0; at < golden.size(); at += 17) {
        std::vector<uint8_t> damaged = golden;
        damaged[at] ^= 0xA5;
        streams.push_back(damaged);
    }
    for (const std::vector<uint8_t>& stream : streams) {
        SCOPED_TRACE(testing::Message() << stream.size() << " bytes");
        const size_t before = prompts.Shown().size();
        // The static function gets only the bytes and the record id. The id must be the 42 that
        // Load stores under, since a defect without a number of its own takes it.
        const CDefectRecord::StoredNumber stored =
            CDefectRecord::ReadStoredNumber(stream.data(), stream.size(), 42);
        // Checked before the load below, which may well show a message for the same damaged
        // stream.
        EXPECT_EQ(prompts.Shown().size(), before) << "a box was shown";
        const std::unique_ptr<CDefectRecord> loaded = Load(stream);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(stored.deleted, loaded->IsDeleted());
        EXPECT_EQ(stored.number, loaded->GetNumber());
    }
}

// Defects as users make them, with every kind of event and entry in random combinations and
// texts at the lengths the stream counts in a byte or a short, written by the defect itself:
// the deleted mark and number read without building each one are what loading it gives.
TEST_F(DefectRecordStreamTest, EveryWrittenDefectGivesTheNumberItLoadsWith) {
    // A fixed seed makes the engine give the same sequence on every run, so a defect number from a
    // failure's trace can be found again.
    std::mt19937 random(71);
    const auto pick = [&random](uint32_t below) {
        // A plain remainder is even enough here. The bound must not be 0, since it divides.
        return static_cast<uint32_t>(random() % below);
    };
    const auto text = [&](bool counted) {
        static const size_t kShort[] = {0, 1, 254, 255};
        // Lengths on both sides of 255 and up to 32,767. A text of 40,000 is more than a stream
        // can hold, yet no message is allowed at the end, so it must have been cut by the time it
        // is stored.
        static const size_t kCounted[] = {0, 1, 255, 256, 32766, 32767, 40000};
        const size_t length = counted ? kCounted[pick(7)] : kShort[pick(4)];
        return std::string(length, static_cast<char>('a' + pick(26)));
    };
    // The sentinel, zero, ordinary values and both ends of the int32_t range. A stored negative
    // number must come back the same by both ways.
    const int32_t numbers[] = {CDefectRecord::kNumberFromId, 0, 1, 530, 0x7FFFFFFF,
                               static_cast<int32_t>(0x80000000u), -2};
    for (int n = 0; n < 300; ++n) {
        SCOPED_TRACE(testing::Message() << "defect " << n);
        CDefectRecord defect(&document);
        defect.SetSummary(text(false));
        defect.SetReference(text(false));
        defect.SetSeverity(pick(5));
        defect.SetDisposition(pick(3));
        defect.SetDuplicate(static_cast<uint8_t>(pick(2)));
        if (pick(2) != 0) defect.SetWorkaround(text(true).c_str());
        // At least half of the defects have no events; the rest have up to eight.
        const uint32_t events = pick(2) != 0 ? pick(9) : 0;
        for (uint32_t e = 0; e < events; ++e) {
            const std::string notes = pick(2) != 0 ? text(true) : std::string();
            // Missing notes are given both as null and as an empty text. The pointer refers to the
            // notes string above, which lives until the end of this round.
            const char* given = notes.empty() && pick(2) != 0 ? nullptr : notes.c_str();
            // One day apart. Eight days are 691,200 seconds, so the sum stays within 32 bits.
            const uint32_t date = 0xBC000000u + e * 86400u;
            switch (pick(8)) {
                case 0:
                    defect.AddEvent(std::make_unique<CAssignEvent>(7, date, given));
                    break;
                case 1:
                    defect.AddEvent(std::make_unique<CFixEvent>(3, date, given, 2.5, 1, 0, 12,
                                                                text(false)));
                    break;
                case 2:
                    defect.AddEvent(std::make_unique<CVerifyEvent>(3, date, given, 1));
                    break;
                case 3:
                    defect.AddEvent(std::make_unique<CCloseEvent>(3, date, given, 4));
                    break;
                case 4:
                    defect.AddEvent(std::make_unique<CReopenEvent>(3, date, given));
                    break;
                case 5:
                    defect.AddEvent(std::make_unique<CEstimateEvent>(3, date, given, 4.0,
                                                                     date + 86400u, text(false)));
                    break;
                case 6:
                    defect.AddEvent(std::make_unique<CCommentEvent>(8, date, given));
                    break;
                default:
                    defect.AddEvent(
                        std::make_unique<CReleaseNotesEvent>(8, date, given, text(false)));
                    break;
            }
        }
        const uint32_t entries = pick(4);
        for (uint32_t e = 0; e < entries; ++e) {
            auto entry = std::make_unique<CReportedByEntry>(&document);
            entry->SetReporter(7 + pick(2));
            entry->SetContact(text(false));
            entry->SetVersionFound(text(false));
            entry->SetDescription(text(true).c_str());
            entry->SetStepsToReproduce(text(true).c_str());
            if (pick(2) != 0) entry->SetOtherHardware(text(true).c_str());
            // Half of the entries keep the configuration kind they were built with, so entries
            // with and without a standard one are mixed in one defect.
            if (pick(2) != 0) {
                entry->SetConfigurationKind(CReportedByEntry::kStandardConfiguration);
                entry->SetStandardConfiguration(7);
            }
            ASSERT_TRUE(defect.AddReportedByEntry(std::move(entry)));
        }
        defect.SetNumber(numbers[pick(std::size(numbers))]);
        defect.SetDeleted(pick(2) != 0);
        const std::vector<uint8_t> stream = WriteDefect(defect);

        const CDefectRecord::StoredNumber stored =
            CDefectRecord::ReadStoredNumber(stream.data(), stream.size(), 42);
        const std::unique_ptr<CDefectRecord> loaded = Load(stream);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(stored.deleted, loaded->IsDeleted());
        EXPECT_EQ(stored.number, loaded->GetNumber());
        // The mark is also compared with the defect that was written. The number is not, because
        // one written as kNumberFromId comes back as the record id.
        EXPECT_EQ(stored.deleted, defect.IsDeleted());
    }
    // No unscripted message was allowed here, unlike in the damage tests: everything a defect
    // writes itself must load without complaint.
    EXPECT_TRUE(Messages().empty());
}

}  // namespace
