/*
 * Checks the events of a defect's history: their stored bytes, version texts, defaults, serials,
 * copies, posted fields and dialogs. Expected streams come from golden files or are put together
 * with ByteBuilder, then compared with what Write stores or given to Read. The stream version must
 * be set on an event before it reads, because the layout of the notes and of a fix's hours depends
 * on it, whereas writing uses the newest layout. Events lie back to back in a defect's stream, so
 * many checks look at the file position after a read as well as at the values. Several tests share
 * the tables of golden events, layouts and version accessors.
 */
#include "records/defects/DefectEvent.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/containers/Dates.h"
#include "core/containers/FileStream.h"
#include "core/services/Services.h"
#include "core/store/FileFormat.h"
#include "fakes/FakeDBDoc.h"
#include "fakes/FakeServices.h"
#include "support/ByteBuilder.h"
#include "support/Environment.h"

namespace {

// Dates are parsed by some of the tests: the suite sees them in the C locale.
class DefectEventTest : public CLocaleTest {};

// Stored in the golden events, so another value would no longer match their files. The posted
// field cases also use it as the old date that has to survive a text that is not a date.
constexpr uint32_t kDay = 0xBC1A2B00;

// Serves as the comparison of two events: equal bytes mean equal stored fields. The serial and the
// stream version are not among these bytes, so tests that care about them check them separately.
std::vector<uint8_t> Written(const CDefectEvent& event) {
    CMemoryFile file;
    event.Write(file);
    return file.TakeData();
}

// An event of type made without values, with its stream version, after reading bytes; ok tells
// what Read answered and position where it left the file.
struct ReadResult {
    std::unique_ptr<CDefectEvent> event;
    bool ok = false;
    uint64_t position = 0;
};

ReadResult ReadEvent(int16_t type, int16_t version, const std::vector<uint8_t>& bytes) {
    ReadResult result;
    result.event = CreateDefectEvent(type);
    // Has to come before Read: a newly made event has version 256, and Read chooses the layout by
    // this value. The type passed in must be one that CreateDefectEvent knows, since a null result
    // is not caught here.
    result.event->SetStreamVersion(version);
    CMemoryFile file(bytes.data(), bytes.size());  // borrowed: a read past the end shows in ASan
    result.ok = result.event->Read(file);
    result.position = file.GetPosition();
    return result;
}

// Casts by reference, so an event of the wrong kind throws std::bad_cast instead of giving a null
// pointer that a check might then follow.
template <typename Kind>
const Kind& As(const CDefectEvent& event) {
    return dynamic_cast<const Kind&>(event);
}

// Takes the length from the notes and does not look for a NUL, so the comparison covers every
// stored character. Notes must not be null; an event without notes has an empty string there.
std::string NotesOf(const CDefectEvent& event) {
    const CCountedString* notes = event.GetNotes();
    return std::string(notes->GetText(), static_cast<size_t>(notes->GetLength()));
}

// ---- Golden files: every kind built with values writes the newest layout ------------------

struct GoldenCase {
    const char* file;
    // A function and not a finished event, because several tests go through the table and each
    // needs an event of its own.
    std::function<std::unique_ptr<CDefectEvent>()> make;
};

// One event of each stored kind, with the special values spread among them: null notes for the
// verification, an unset date for the reopening, user 0 and a CR within the notes for the comment.
std::vector<GoldenCase> GoldenCases() {
    return {
        {"event-assign.hex", [] { return std::make_unique<CAssignEvent>(7, kDay, "Hi"); }},
        {"event-fix.hex",
         [] { return std::make_unique<CFixEvent>(3, kDay, "Fixed", 2.5, 1, 0, 12, "4.1"); }},
        {"event-verify.hex", [] { return std::make_unique<CVerifyEvent>(4, kDay, nullptr, 2); }},
        {"event-close.hex", [] { return std::make_unique<CCloseEvent>(5, kDay, "Done", 9); }},
        {"event-reopen.hex",
         [] { return std::make_unique<CReopenEvent>(6, kDateNotSet, "Again"); }},
        {"event-estimate.hex",
         [] {
             // The completion date differs from kDay, so a reader or writer that mixed up the
             // event's two dates would not match the golden file.
             return std::make_unique<CEstimateEvent>(8, kDay, "Two days", 16.0, 0xBC2A0000,
                                                     "5.0");
         }},
        {"event-comment.hex",
         [] { return std::make_unique<CCommentEvent>(0, kDay, "Line one\rLine two"); }},
        {"event-release.hex",
         [] { return std::make_unique<CReleaseNotesEvent>(2, kDay, "Shipped", "4.2"); }},
    };
}

TEST_F(DefectEventTest, EveryKindWritesItsGoldenStreamAndReadsItBack) {
    for (const GoldenCase& c : GoldenCases()) {
        SCOPED_TRACE(c.file);
        const std::unique_ptr<CDefectEvent> event = c.make();
        const std::vector<uint8_t> golden = ReadGoldenFile(c.file);
        EXPECT_EQ(Written(*event), golden);

        // 267 selects the newest layout, the one Write produces. Writing the event just read has
        // to give the same bytes again, which covers each stored field without naming it.
        ReadResult read = ReadEvent(event->GetType(), 267, golden);
        ASSERT_TRUE(read.ok);
        EXPECT_EQ(read.position, golden.size());
        EXPECT_EQ(Written(*read.event), golden);
    }
}

TEST_F(DefectEventTest, WriteFailuresReachTheCaller) {
    const uint8_t none = 0;
    for (const GoldenCase& c : GoldenCases()) {
        SCOPED_TRACE(c.file);
        // The file borrows zero bytes; the variable none only supplies a valid address. Write has
        // to let the CFileException out, because a caller that saw no error would take the defect
        // as saved.
        CMemoryFile readOnly(&none, 0);
        EXPECT_THROW(c.make()->Write(readOnly), CFileException);
    }
}

// ---- Older defect streams -----------------------------------------------------------------

// The common part in the layout of version: user, date, notes "Note".
ByteBuilder Common(int16_t version, uint32_t user) {
    ByteBuilder bytes;
    bytes.U32(user).U32(kDay);
    // The notes' length takes one byte before version 258 and two bytes from then on. With "Note"
    // the common part is 4 + 4 + 1 + 4 = 13 bytes in version 257 and 14 bytes in version 258.
    if (version >= 258) {
        bytes.String16("Note");
    } else {
        bytes.String8("Note");
    }
    return bytes;
}

// Ties together the bytes a kind adds after the common part and the checks on what was read from
// them. Both functions receive the version, since a kind may store the same field differently over
// time.
struct KindLayout {
    int16_t type;
    // Appends the kind's own part in the layout of version.
    std::function<void(ByteBuilder&, int16_t version)> part;
    // Checks the kind's own fields after reading version.
    std::function<void(const CDefectEvent&, int16_t version)> check;
};

// Assign, reopen and comment events have no part of their own. Of the others, only the fix changes
// its layout with the version; the rest ignore that argument.
std::vector<KindLayout> KindLayouts() {
    const auto none = [](ByteBuilder&, int16_t) {};
    const auto nothing = [](const CDefectEvent&, int16_t) {};
    return {
        {kEventAssign, none, nothing},
        {kEventReopen, none, nothing},
        {kEventComment, none, nothing},
        {kEventFix,
         [](ByteBuilder& b, int16_t v) {
             // The hours of a fix have three layouts: a double of 8 bytes from version 260, a
             // field of 12 bytes in 258 and 259, and a 16-bit whole number before that. A fix with
             // the notes "Note" therefore takes 61, 65 and 54 bytes.
             if (v >= 260) {
                 b.Double(3.5);
             } else if (v >= 258) {
                 // The reader has to step over these 12 bytes and report 0.0 hours. The filler is
                 // not zero, so a reader that tried to use them would give some other value.
                 b.Fill(0xAB, 12);
             } else {
                 b.U16(5);
             }
             // The version text has a fixed field of 33 bytes, one for the length and 32 for
             // characters, whatever the text's own length. The release event below uses a string
             // that is only as long as its text.
             b.U8(1).U8(1).U32(12).FixedPString("2.0", 33);
         },
         [](const CDefectEvent& e, int16_t v) {
             const CFixEvent& fix = As<CFixEvent>(e);
             EXPECT_EQ(fix.GetHours(), v >= 260 ? 3.5 : v >= 258 ? 0.0 : 5.0);
             EXPECT_EQ(fix.GetAffectsDocumentation(), 1);
             EXPECT_EQ(fix.GetAffectsTestPlan(), 1);
             EXPECT_EQ(fix.GetResolution(), 12u);
             EXPECT_STREQ(fix.GetVersion(), "2.0");
         }},
        {kEventVerify, [](ByteBuilder& b, int16_t) { b.U8(0); },
         [](const CDefectEvent& e, int16_t) { EXPECT_EQ(As<CVerifyEvent>(e).GetResult(), 0); }},
        {kEventClose, [](ByteBuilder& b, int16_t) { b.U32(9); },
         [](const CDefectEvent& e, int16_t) {
             EXPECT_EQ(As<CCloseEvent>(e).GetResolution(), 9u);
         }},
        {kEventEstimate,
         [](ByteBuilder& b, int16_t) { b.Double(6.0).U32(0xBC2A0000).FixedPString("3.1", 33); },
         [](const CDefectEvent& e, int16_t) {
             const CEstimateEvent& estimate = As<CEstimateEvent>(e);
             EXPECT_EQ(estimate.GetHours(), 6.0);
             EXPECT_EQ(estimate.GetCompletionDate(), 0xBC2A0000u);
             EXPECT_STREQ(estimate.GetVersion(), "3.1");
         }},
        {kEventReleaseNotes, [](ByteBuilder& b, int16_t) { b.PString("7.0"); },
         [](const CDefectEvent& e, int16_t) {
             EXPECT_STREQ(As<CReleaseNotesEvent>(e).GetVersion(), "7.0");
         }},
    };
}

TEST_F(DefectEventTest, EveryKindReadsTheLayoutOfItsDefectStreamVersion) {
    // The versions lie on both sides of each change of layout: 257 to 258 for the notes and the
    // hours, 259 to 260 for the hours again, and 267 for the newest.
    for (const int16_t version : {257, 258, 259, 260, 267}) {
        for (const KindLayout& kind : KindLayouts()) {
            SCOPED_TRACE("version " + std::to_string(version) + ", type " +
                         std::to_string(kind.type));
            ByteBuilder bytes = Common(version, 31);
            kind.part(bytes, version);
            // Taken before the second event is appended, so it marks where the first one has to
            // stop.
            const size_t eventSize = bytes.Size();
            // The next event of the defect follows at once: reading must stop exactly before it.
            bytes.Bytes(Common(version, 32).Get());

            const std::vector<uint8_t> stream = bytes.Take();
            std::unique_ptr<CDefectEvent> event = CreateDefectEvent(kind.type);
            event->SetStreamVersion(version);
            // The file borrows the bytes of stream, which is why they are kept in a named vector
            // for as long as the file is read.
            CMemoryFile file(stream.data(), stream.size());
            ASSERT_TRUE(event->Read(file));
            EXPECT_EQ(file.GetPosition(), eventSize);
            EXPECT_EQ(event->GetUser(), 31u);
            EXPECT_EQ(event->GetDate(), kDay);
            EXPECT_EQ(NotesOf(*event), "Note");
            kind.check(*event, version);

            // Reads on from where the first event stopped. Its user is 32 and not 31, so a
            // position that is off by even one byte, or a return to the start, shows in the
            // values.
            CCommentEvent next;
            next.SetStreamVersion(version);
            ASSERT_TRUE(next.Read(file));
            EXPECT_EQ(next.GetUser(), 32u);
            EXPECT_EQ(file.GetPosition(), stream.size());
        }
    }
}

TEST_F(DefectEventTest, OldFixHoursAndEightBitNotesComeBackInTheNewestLayout) {
    struct Case {
        uint16_t storedHours;
        double hours;
    };
    // 0xFFFF is the old mark for hours not given and has to become -1.0, not 65535. An ordinary
    // number such as 5 becomes 5.0.
    for (const Case c : {Case{0xFFFF, -1.0}, Case{0x0005, 5.0}}) {
        SCOPED_TRACE(c.storedHours);
        const std::vector<uint8_t> old = ByteBuilder()
                                             .U32(3)
                                             .U32(kDay)
                                             .String8("Fixed")
                                             .U16(c.storedHours)
                                             .U8(1)
                                             .U8(0)
                                             .U32(12)
                                             .FixedPString("4.1", 33)
                                             .Take();
        ReadResult read = ReadEvent(kEventFix, 257, old);
        ASSERT_TRUE(read.ok);
        EXPECT_EQ(As<CFixEvent>(*read.event).GetHours(), c.hours);

        // The same values in the newest layout: the notes' length grows from one byte to two and
        // the hours from two bytes to eight, so 55 old bytes become 62. An old event is thus
        // converted when it is written, even though it was read with version 257.
        const std::vector<uint8_t> newest = ByteBuilder()
                                                .U32(3)
                                                .U32(kDay)
                                                .String16("Fixed")
                                                .Double(c.hours)
                                                .U8(1)
                                                .U8(0)
                                                .U32(12)
                                                .FixedPString("4.1", 33)
                                                .Take();
        EXPECT_EQ(Written(*read.event), newest);
    }
}

// ---- Version texts ------------------------------------------------------------------------

struct VersionKind {
    // Lets one test run over the three kinds that hold a version text, although their setters and
    // getters have no common base method in use here.
    const char* name;
    std::function<std::unique_ptr<CDefectEvent>()> make;
    std::function<void(CDefectEvent&, std::string_view)> set;
    std::function<std::string(const CDefectEvent&)> get;
};

// The order is part of the contract: fix is 0, estimate 1 and release 2, and the test of overlong
// stored versions picks its entry by these positions.
std::vector<VersionKind> VersionKinds() {
    return {
        {"fix", [] { return std::make_unique<CFixEvent>(); },
         [](CDefectEvent& e, std::string_view v) { dynamic_cast<CFixEvent&>(e).SetVersion(v); },
         [](const CDefectEvent& e) { return std::string(As<CFixEvent>(e).GetVersion()); }},
        {"estimate", [] { return std::make_unique<CEstimateEvent>(); },
         [](CDefectEvent& e, std::string_view v) {
             dynamic_cast<CEstimateEvent&>(e).SetVersion(v);
         },
         [](const CDefectEvent& e) { return std::string(As<CEstimateEvent>(e).GetVersion()); }},
        {"release", [] { return std::make_unique<CReleaseNotesEvent>(); },
         [](CDefectEvent& e, std::string_view v) {
             dynamic_cast<CReleaseNotesEvent&>(e).SetVersion(v);
         },
         [](const CDefectEvent& e) {
             return std::string(As<CReleaseNotesEvent>(e).GetVersion());
         }},
    };
}

TEST_F(DefectEventTest, SetVersionKeepsWholeCharactersWithinThirtyTwoBytes) {
    const std::string ascii31(31, 'v');
    struct Case {
        std::string text;
        std::string kept;
    };
    // The second and third texts are both 33 bytes long. In the second, bytes 32 and 33 form one
    // character, so both go and 31 bytes remain. In the third, 0xE9 followed by b is not valid
    // UTF-8, so the text is cut plainly at 32 bytes and keeps the 0xE9. The literal is split there
    // because a following b would be read as another hex digit. In the last, the length 8 carries
    // the NUL and "junk" into the string.
    const std::vector<Case> cases = {
        {std::string(40, 'x'), std::string(32, 'x')},
        {ascii31 + "\xC3\xA9", ascii31},                        // "é" would pass byte 32
        {ascii31 + "\xE9" "b", ascii31 + "\xE9"},               // not UTF-8: cut at the limit
        {std::string("4.1\0junk", 8), "4.1"},  // a text ends at a NUL
    };
    for (const VersionKind& kind : VersionKinds()) {
        for (size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(std::string(kind.name) + " case " + std::to_string(i));
            std::unique_ptr<CDefectEvent> event = kind.make();
            const std::string& text = cases[i].text;
            // The whole std::string is passed, including anything after a NUL, so it is SetVersion
            // that has to stop there.
            kind.set(*event, text);
            EXPECT_EQ(kind.get(*event), cases[i].kept);
        }
    }
}

// Checks the stored form of a cut text: the length byte says 0x20, the 32 characters fill the
// field, and nothing of the other 8 follows.
TEST_F(DefectEventTest, LongVersionIsWrittenAsThirtyTwoCharacters) {
    CFixEvent fix(3, kDay, "Fixed", 2.5, 1, 0, 12, std::string(40, 'x'));
    const std::vector<uint8_t> expected = ByteBuilder()
                                              .U32(3)
                                              .U32(kDay)
                                              .String16("Fixed")
                                              .Double(2.5)
                                              .U8(1)
                                              .U8(0)
                                              .U32(12)
                                              .U8(0x20)
                                              .Text(std::string(32, 'x'))
                                              .Take();
    EXPECT_EQ(Written(fix), expected);
}

TEST_F(DefectEventTest, OverlongStoredVersionsReadCutAndInStep) {
    const std::string ascii31(31, 'a');
    struct Case {
        const char* name;
        int16_t type;
        std::function<void(ByteBuilder&)> part;  // the kind's part after the common part
        std::string version;                      // what the event holds afterwards
    };
    const std::vector<Case> cases = {
        {"fix, length byte 40", kEventFix,
         [](ByteBuilder& b) {
             // The length byte claims 40 characters, but the field still ends after 32. A reader
             // that believed it would take 8 bytes from the next event and read everything after
             // it out of step.
             b.Double(1.0).U8(0).U8(0).U32(0).U8(40).Text(std::string(32, 'x'));
         },
         std::string(32, 'x')},
        {"fix, a character broken at byte 32", kEventFix,
         [&](ByteBuilder& b) {
             // Byte 32 is the first half of a two-byte character whose second half has no room.
             // The reader drops it, so 31 characters remain, as when SetVersion cuts such a text.
             b.Double(1.0).U8(0).U8(0).U32(0).U8(40).Text(ascii31).U8(0xC3);
         },
         ascii31},
        {"estimate, length byte 255", kEventEstimate,
         [](ByteBuilder& b) { b.Double(1.0).U32(kDay).U8(255).Text(std::string(32, 'y')); },
         std::string(32, 'y')},
        {"release, 40 characters", kEventReleaseNotes,
         [](ByteBuilder& b) { b.PString(std::string(40, 'r')); }, std::string(32, 'r')},
        {"release, 31 characters and a 2-byte one", kEventReleaseNotes,
         [&](ByteBuilder& b) { b.PString(ascii31 + "\xC3\xA9"); }, ascii31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ByteBuilder bytes = Common(267, 1);
        c.part(bytes);
        // A second event follows directly, so the test sees not only the cut text but also whether
        // the whole field was consumed. For a release event that means all 40 stored characters,
        // although 32 are kept.
        bytes.Bytes(Common(267, 2).Get());
        const std::vector<uint8_t> stream = bytes.Take();

        std::unique_ptr<CDefectEvent> event = CreateDefectEvent(c.type);
        event->SetStreamVersion(267);
        CMemoryFile file(stream.data(), stream.size());
        ASSERT_TRUE(event->Read(file));
        // Copies the entry, because the vector it comes from is a temporary that ends with this
        // statement.
        const VersionKind kind = VersionKinds()[c.type == kEventFix        ? 0
                                                 : c.type == kEventEstimate ? 1
                                                                            : 2];
        EXPECT_EQ(kind.get(*event), c.version);

        CCommentEvent next;
        next.SetStreamVersion(267);
        ASSERT_TRUE(next.Read(file));
        EXPECT_EQ(next.GetUser(), 2u);
        EXPECT_EQ(NotesOf(next), "Note");
        EXPECT_EQ(file.GetPosition(), stream.size());
    }
}

// ---- Damaged streams ----------------------------------------------------------------------

TEST_F(DefectEventTest, ImpossibleNotesLengthsReportDamage) {
    // Each stream is a comment, which has nothing after its notes, so a refusal can only come from
    // the common part. The first two lengths have all their characters present and must be refused
    // for their size; the other two promise more characters than the three that follow.
    struct Case {
        const char* name;
        int16_t version;
        std::vector<uint8_t> bytes;
    };
    const std::vector<Case> cases = {
        // Every character is there: the length itself is what no writer stores.
        {"16-bit length 0x8000", 267,
         ByteBuilder().U32(1).U32(kDay).U16(0x8000).Fill('n', 0x8000).Take()},
        {"16-bit length 0xFFFF", 267,
         ByteBuilder().U32(1).U32(kDay).U16(0xFFFF).Fill('n', 0xFFFF).Take()},
        {"16-bit length past the end", 267,
         ByteBuilder().U32(1).U32(kDay).U16(0x7FFF).Text("abc").Take()},
        {"8-bit length past the end", 257,
         ByteBuilder().U32(1).U32(kDay).U8(200).Text("abc").Take()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(ReadEvent(kEventComment, c.version, c.bytes).ok);
    }
}

TEST_F(DefectEventTest, EveryEventCutShortReportsDamage) {
    // These three versions cover the three layouts of a fix's hours and both widths of the notes'
    // length.
    for (const int16_t version : {257, 259, 267}) {
        for (const KindLayout& kind : KindLayouts()) {
            SCOPED_TRACE("version " + std::to_string(version) + ", type " +
                         std::to_string(kind.type));
            ByteBuilder bytes = Common(version, 31);
            kind.part(bytes, version);
            const std::vector<uint8_t> whole = bytes.Take();
            // Starts with an empty stream and ends one byte short of the whole, so a cut falls
            // inside each field and between each pair of fields.
            for (size_t cut = 0; cut < whole.size(); ++cut) {
                // An exact-size copy, so that ASan sees any read past the cut.
                const std::vector<uint8_t> shortened(whole.begin(), whole.begin() + cut);
                EXPECT_FALSE(ReadEvent(kind.type, version, shortened).ok) << "cut at " << cut;
            }
            // The uncut stream has to be readable, otherwise a reader that refused everything
            // would pass the loop above.
            EXPECT_TRUE(ReadEvent(kind.type, version, whole).ok);
        }
    }
}

// ---- Construction, serials and copies -----------------------------------------------------

TEST_F(DefectEventTest, EventsBuiltWithoutValuesHoldTheDefaults) {
    // Takes one serial to learn where the count stands. Each event made in the loop then has to
    // get the next one, so nothing else in the loop may create an event.
    uint32_t previousSerial = NextEventSerial();
    // Counts through the type codes, which works because the stored kinds have consecutive codes
    // from kEventAssign to kEventReleaseNotes.
    for (int16_t type = kEventAssign; type <= kEventReleaseNotes; ++type) {
        SCOPED_TRACE(type);
        std::unique_ptr<CDefectEvent> event = CreateDefectEvent(type);
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(event->GetType(), type);
        EXPECT_EQ(event->GetUser(), 0u);
        EXPECT_EQ(event->GetDate(), kDateNotSet);
        // Notes left out give an empty string object and not a null pointer, so code that reads
        // them needs no test for null.
        ASSERT_NE(event->GetNotes(), nullptr);
        ASSERT_NE(event->GetNotes()->GetText(), nullptr);
        EXPECT_EQ(event->GetNotes()->GetLength(), 0);
        // An event that was not told its version has 256. Code that reads a stream has to set the
        // version itself, as ReadEvent does.
        EXPECT_EQ(event->GetStreamVersion(), 256);
        EXPECT_EQ(event->GetSerial(), previousSerial + 1);
        previousSerial = event->GetSerial();
    }
    const CFixEvent fix;
    // Hours not given are -1.0, which keeps them apart from a fix that took zero hours.
    EXPECT_EQ(fix.GetHours(), -1.0);
    EXPECT_EQ(fix.GetAffectsDocumentation(), 0);
    EXPECT_EQ(fix.GetAffectsTestPlan(), 0);
    EXPECT_EQ(fix.GetResolution(), 0u);
    EXPECT_STREQ(fix.GetVersion(), "");
    EXPECT_EQ(CVerifyEvent().GetResult(), kVerifyPassed);
    EXPECT_EQ(CCloseEvent().GetResolution(), 0u);
    const CEstimateEvent estimate;
    EXPECT_EQ(estimate.GetHours(), -1.0);
    EXPECT_EQ(estimate.GetCompletionDate(), kDateNotSet);
    EXPECT_STREQ(estimate.GetVersion(), "");
    EXPECT_STREQ(CReleaseNotesEvent().GetVersion(), "");

    // The base class can be used by itself and then stands for the open event, the one kind that
    // CreateDefectEvent is not asked to make in the loop above.
    const CDefectEvent bare;
    EXPECT_EQ(bare.GetType(), kEventOpen);
    EXPECT_STREQ(CAssignEvent(7, kDay).GetNotes()->GetText(), "");
}

TEST_F(DefectEventTest, OnlyStoredTypeCodesBuildEvents) {
    // A code without a kind gives null and no exception, so whoever reads a type from a stream has
    // to test the result before using it.
    for (const int16_t type : {-1, 0, 1, 10, 0x7FFF}) {
        EXPECT_EQ(CreateDefectEvent(type), nullptr) << type;
    }
}

TEST_F(DefectEventTest, CloneCopiesEveryFieldAndKeepsTheSerial) {
    for (const GoldenCase& c : GoldenCases()) {
        SCOPED_TRACE(c.file);
        const std::unique_ptr<CDefectEvent> source = c.make();
        // Any version other than the default will do: it shows that the copy takes it over. The
        // written bytes do not depend on it, since Write uses the newest layout.
        source->SetStreamVersion(259);
        // This event and the one made after Clone measure how many serials the copy uses. If this
        // one gets n, the copy draws n + 1 while it is built and then takes over the source's
        // serial, so the later one gets n + 2.
        const CCommentEvent before;
        const std::unique_ptr<CDefectEvent> copy = source->Clone();
        const CCommentEvent after;

        // typeid on these references gives the actual class behind the base class, so a Clone that
        // cut a fix down to a plain CDefectEvent would fail here.
        const CDefectEvent& copied = *copy;
        const CDefectEvent& original = *source;
        EXPECT_EQ(typeid(copied), typeid(original));
        EXPECT_EQ(copy->GetType(), source->GetType());
        EXPECT_EQ(copy->GetSerial(), source->GetSerial());
        EXPECT_EQ(copy->GetStreamVersion(), 259);
        EXPECT_EQ(Written(*copy), Written(*source));
        // The two texts lie at different addresses: a change to the copy's notes cannot reach the
        // source.
        EXPECT_NE(copy->GetNotes()->GetText(), source->GetNotes()->GetText());  // copied
        EXPECT_EQ(after.GetSerial(), before.GetSerial() + 2);
    }
    const CDefectEvent bare(9, kDay, "open");
    const std::unique_ptr<CDefectEvent> copy = bare.Clone();
    EXPECT_EQ(copy->GetType(), kEventOpen);
    EXPECT_EQ(copy->GetSerial(), bare.GetSerial());
    EXPECT_EQ(NotesOf(*copy), "open");
}

TEST_F(DefectEventTest, ResetOptionsClearsTheCheckBoxFields) {
    CFixEvent fix(3, kDay, nullptr, 2.0, 1, 1, 12, "4.1");
    // Both flags start at 1, so the reset is visible. The resolution is not one of the fields it
    // clears and must still be 12.
    fix.ResetOptions();
    EXPECT_EQ(fix.GetAffectsDocumentation(), 0);
    EXPECT_EQ(fix.GetAffectsTestPlan(), 0);
    EXPECT_EQ(fix.GetResolution(), 12u);

    CVerifyEvent verify(4, kDay, nullptr, kVerifyPassedCustomerToVerify);
    verify.ResetOptions();
    // A verification falls back to failed, although a new CVerifyEvent starts as passed.
    EXPECT_EQ(verify.GetResult(), kVerifyFailed);

    CCloseEvent close(5, kDay, "Done", 9);
    // A closing has no field to reset. Comparing the whole stream shows that its user, date, notes
    // and resolution all stay.
    const std::vector<uint8_t> before = Written(close);
    close.ResetOptions();
    EXPECT_EQ(Written(close), before);
}

// ---- Posted fields ------------------------------------------------------------------------

struct SetterCase {
    // One posted text and its effect. As the cases show, the result is 0 when the text was taken,
    // 1 when the kind does not know the tag, 2 when a date could not be read and 3 when the text
    // was empty.
    const char* name;
    std::function<std::unique_ptr<CDefectEvent>()> make;
    uint32_t tag;
    std::string text;
    int16_t result;
    // Left null for a refused tag; the test then requires that the event's bytes are the same as
    // before.
    std::function<void(const CDefectEvent&)> check;
};

// The makers start from values other than 0 or empty, with both flags at 1, so a field that a
// posted text has to clear is seen to change.
std::unique_ptr<CDefectEvent> AFix() {
    return std::make_unique<CFixEvent>(5, kDay, "n", 1.0, 1, 1, 3, "v1");
}
std::unique_ptr<CDefectEvent> AVerify() {
    return std::make_unique<CVerifyEvent>(5, kDay, "n", kVerifyPassed);
}
std::unique_ptr<CDefectEvent> AnEstimate() {
    return std::make_unique<CEstimateEvent>(5, kDay, "n", 8.0, kDay, "v1");
}

const CFixEvent& Fix(const CDefectEvent& e) { return As<CFixEvent>(e); }
const CEstimateEvent& Estimate(const CDefectEvent& e) { return As<CEstimateEvent>(e); }

TEST_F(DefectEventTest, SetFieldByCodeAppliesPostedTexts) {
    const uint32_t march15 = DateToSeconds(2001, 3, 15, 0, 0, 0);
    // The returned check holds its own copy of expected. It runs long after this call has ended,
    // when a reference to the parameter would no longer be valid.
    const auto verifyResult = [](uint8_t expected) {
        return [expected](const CDefectEvent& e) {
            EXPECT_EQ(As<CVerifyEvent>(e).GetResult(), expected);
        };
    };
    const auto fixHours = [](double expected) {
        return [expected](const CDefectEvent& e) { EXPECT_EQ(Fix(e).GetHours(), expected); };
    };
    const auto dateIs = [](uint32_t expected) {
        return [expected](const CDefectEvent& e) { EXPECT_EQ(e.GetDate(), expected); };
    };
    // An empty text is not ignored: it gives 3 and still clears the field, such as hours to 0.0 or
    // notes to "". Dates are the exception, giving 2 and keeping the old value. Numbers are read
    // from the front, so " 3.25h" is 3.25 and "42 people" is user 42. A text without a number
    // gives 0 and counts as taken. Hours also become 0.0 for nan, infinity and 1e999, so no value
    // that is not finite gets into an event.
    const std::vector<SetterCase> cases = {
        {"VPAS 2", AVerify, FourCharCode("VPAS"), "2", 0, verifyResult(2)},
        {"VPAS 1", AVerify, FourCharCode("VPAS"), "1x", 0, verifyResult(1)},
        {"VPAS other", AVerify, FourCharCode("VPAS"), "x", 0, verifyResult(0)},
        {"VPAS empty", AVerify, FourCharCode("VPAS"), "", 3, verifyResult(0)},
        {"ENAM on a verify event", AVerify, FourCharCode("ENAM"), "42 people", 0,
         [](const CDefectEvent& e) { EXPECT_EQ(e.GetUser(), 42u); }},
        {"ENAM without a number", AVerify, FourCharCode("ENAM"), "nobody", 0,
         [](const CDefectEvent& e) { EXPECT_EQ(e.GetUser(), 0u); }},
        {"NOTE", AVerify, FourCharCode("NOTE"), "line\rline", 0,
         [](const CDefectEvent& e) { EXPECT_EQ(NotesOf(e), "line\rline"); }},
        {"NOTE empty", AVerify, FourCharCode("NOTE"), "", 3,
         [](const CDefectEvent& e) { EXPECT_EQ(NotesOf(e), ""); }},
        {"EDAT", AFix, FourCharCode("EDAT"), "03/15/2001", 0, dateIs(march15)},
        {"EDAT not a date", AFix, FourCharCode("EDAT"), "abc", 2, dateIs(kDay)},
        {"EDAT empty", AFix, FourCharCode("EDAT"), "", 2, dateIs(kDay)},
        {"FIXT", AFix, FourCharCode("FIXT"), "2.5", 0, fixHours(2.5)},
        {"FIXT with blanks and a unit", AFix, FourCharCode("FIXT"), " 3.25h", 0, fixHours(3.25)},
        {"FIXT nan", AFix, FourCharCode("FIXT"), "nan", 0, fixHours(0.0)},
        {"FIXT inf", AFix, FourCharCode("FIXT"), "-inf", 0, fixHours(0.0)},
        {"FIXT too large", AFix, FourCharCode("FIXT"), "1e999", 0, fixHours(0.0)},
        {"FIXT no number", AFix, FourCharCode("FIXT"), "abc", 0, fixHours(0.0)},
        {"FIXT empty", AFix, FourCharCode("FIXT"), "", 3, fixHours(0.0)},
        {"ADOC 1", AFix, FourCharCode("ADOC"), "1", 0,
         [](const CDefectEvent& e) { EXPECT_EQ(Fix(e).GetAffectsDocumentation(), 1); }},
        {"ADOC 0", AFix, FourCharCode("ADOC"), "0", 0,
         [](const CDefectEvent& e) { EXPECT_EQ(Fix(e).GetAffectsDocumentation(), 0); }},
        {"APLN empty", AFix, FourCharCode("APLN"), "", 3,
         [](const CDefectEvent& e) { EXPECT_EQ(Fix(e).GetAffectsTestPlan(), 0); }},
        {"RESO on a fix", AFix, FourCharCode("RESO"), "12", 0,
         [](const CDefectEvent& e) { EXPECT_EQ(Fix(e).GetResolution(), 12u); }},
        {"FIXV", AFix, FourCharCode("FIXV"), std::string(40, 'x'), 0,
         [](const CDefectEvent& e) { EXPECT_EQ(Fix(e).GetVersion(), std::string(32, 'x')); }},
        {"VPAS on a fix", AFix, FourCharCode("VPAS"), "1", 1, nullptr},
        {"RESO on a close", [] { return std::make_unique<CCloseEvent>(5, kDay, "n", 9); },
         FourCharCode("RESO"), "", 3,
         [](const CDefectEvent& e) { EXPECT_EQ(As<CCloseEvent>(e).GetResolution(), 0u); }},
        {"ESTD", AnEstimate, FourCharCode("ESTD"), "03/15/2001", 0,
         [&](const CDefectEvent& e) { EXPECT_EQ(Estimate(e).GetCompletionDate(), march15); }},
        {"ESTD not a date", AnEstimate, FourCharCode("ESTD"), "someday", 2,
         [](const CDefectEvent& e) { EXPECT_EQ(Estimate(e).GetCompletionDate(), kDay); }},
        {"ESTE", AnEstimate, FourCharCode("ESTE"), "4.5", 0,
         [](const CDefectEvent& e) { EXPECT_EQ(Estimate(e).GetHours(), 4.5); }},
        {"ESTE infinity", AnEstimate, FourCharCode("ESTE"), "infinity", 0,
         [](const CDefectEvent& e) { EXPECT_EQ(Estimate(e).GetHours(), 0.0); }},
        {"ESTV", AnEstimate, FourCharCode("ESTV"), "6.0", 0,
         [](const CDefectEvent& e) { EXPECT_STREQ(Estimate(e).GetVersion(), "6.0"); }},
        {"VERS", [] { return std::make_unique<CReleaseNotesEvent>(5, kDay, "n", "v1"); },
         FourCharCode("VERS"), "", 3,
         [](const CDefectEvent& e) { EXPECT_STREQ(As<CReleaseNotesEvent>(e).GetVersion(), ""); }},
        {"RESO on an assign event", [] { return std::make_unique<CAssignEvent>(5, kDay, "n"); },
         FourCharCode("RESO"), "7", 1, nullptr},
        {"unknown tag on a comment", [] { return std::make_unique<CCommentEvent>(5, kDay, "n"); },
         FourCharCode("XXXX"), "7", 1, nullptr},
    };
    for (const SetterCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<CDefectEvent> event = c.make();
        // Taken before the call, because a refused tag is judged by comparing the event with its
        // earlier bytes.
        const std::vector<uint8_t> before = Written(*event);
        EXPECT_EQ(event->SetFieldByCode(c.tag, c.text), c.result);
        if (c.check) {
            c.check(*event);
        } else {
            EXPECT_EQ(Written(*event), before);  // refused: nothing changed
        }
    }
}

// ---- Dialogs ------------------------------------------------------------------------------

TEST_F(DefectEventTest, EditDialogRunsOverTheEventItselfAndAnswersItsResult) {
    fakes::FakeServices services;
    fakes::FakeDBDoc document;
    // The fake answers with what was queued here, and the callback in the next line plays the part
    // of the user who changes a field while the dialog is open.
    services.recordWindows.eventDialogAnswers.Push(kEventDialogSaveAndRelease);
    services.recordWindows.onEventDialog = [](CDefectEvent& event) { event.SetUser(12); };

    CVerifyEvent event(4, kDay, "n", kVerifyPassed);
    // Compares with the plain number although the constant was queued, which also fixes the
    // constant's value at 1103.
    EXPECT_EQ(event.OpenEditDialog(&document), 1103);
    ASSERT_EQ(services.recordWindows.eventDialogs.size(), 1u);
    const auto& shown = services.recordWindows.eventDialogs[0];
    // The dialog gets the CDBDoc held by the fake document, not the object that was passed to
    // OpenEditDialog.
    EXPECT_EQ(shown.document, document.document);
    EXPECT_EQ(shown.mode, 1);
    EXPECT_EQ(shown.eventType, kEventVerify);
    // The address has to be the same: the edit dialog works on the event itself, so changes need
    // no copying back.
    EXPECT_EQ(shown.event, &event);
    EXPECT_EQ(event.GetUser(), 12u);  // the saved entries reached the event
}

TEST_F(DefectEventTest, EveryKindOpensTheDialogOfItsType) {
    fakes::FakeServices services;
    fakes::FakeDBDoc document;
    for (int16_t type = kEventAssign; type <= kEventReleaseNotes; ++type) {
        // Two answers per kind, one for the edit dialog and one for the view dialog below.
        services.recordWindows.eventDialogAnswers.Push(kEventDialogOk);
        services.recordWindows.eventDialogAnswers.Push(kEventDialogOk);
        std::unique_ptr<CDefectEvent> event = CreateDefectEvent(type);
        EXPECT_EQ(event->OpenEditDialog(&document), kEventDialogOk);
        EXPECT_EQ(event->OpenViewDialog(&document), kEventDialogOk);
    }
    const auto& dialogs = services.recordWindows.eventDialogs;
    ASSERT_EQ(dialogs.size(), 16u);
    for (size_t i = 0; i < dialogs.size(); ++i) {
        // Eight kinds with two dialogs each give 16 records, edit before view. Record 5, for
        // example, belongs to kEventAssign + 2 and, being odd, is a view with mode 2.
        EXPECT_EQ(dialogs[i].eventType, kEventAssign + int16_t(i / 2)) << i;
        EXPECT_EQ(dialogs[i].mode, i % 2 == 0 ? 1 : 2) << i;
    }
}

// A dialog that writes into whatever event it is given, in any mode.
class ScribblingWindows : public fakes::FakeRecordWindows {
public:
    // Notes down what it was shown before it overwrites anything, then lets the base class record
    // the call and give the queued answer. It handles fix events only; the casts throw for any
    // other kind.
    int RunEventDialog(CDBDoc& document, int mode, int16_t eventType,
                       CDefectEvent& event) override {
        shownUser = event.GetUser();
        shownNotes = event.GetNotes()->GetText();
        shownVersion = dynamic_cast<CFixEvent&>(event).GetVersion();
        event.SetUser(999);
        event.SetNotes("scribbled");
        dynamic_cast<CFixEvent&>(event).SetVersion("9.9");
        return FakeRecordWindows::RunEventDialog(document, mode, eventType, event);
    }
    uint32_t shownUser = 0;
    std::string shownNotes;
    std::string shownVersion;
};

TEST_F(DefectEventTest, ViewDialogAsksModeTwoAndNeverChangesTheEvent) {
    fakes::FakeServices services;
    ScribblingWindows windows;
    // Done after FakeServices is in place, so this object takes over from its record windows.
    // Answers and records are therefore those of windows, not of services.recordWindows.
    Services().recordWindows = &windows;
    windows.eventDialogAnswers.Push(kEventDialogOk);
    fakes::FakeDBDoc document;

    CFixEvent event(3, kDay, "Fixed", 2.5, 1, 0, 12, "4.1");
    // Kept separately, because the bytes compared below do not contain the serial.
    const uint32_t serial = event.GetSerial();
    const std::vector<uint8_t> before = Written(event);
    EXPECT_EQ(event.OpenViewDialog(&document), kEventDialogOk);

    ASSERT_EQ(windows.eventDialogs.size(), 1u);
    EXPECT_EQ(windows.eventDialogs[0].mode, 2);
    EXPECT_EQ(windows.eventDialogs[0].eventType, kEventFix);
    // The dialog saw the right values and then changed them, yet the event is as before. Together
    // this means that viewing hands over a copy with the same content.
    EXPECT_EQ(windows.shownUser, 3u);  // it showed the event's values
    EXPECT_EQ(windows.shownNotes, "Fixed");
    EXPECT_EQ(windows.shownVersion, "4.1");
    EXPECT_EQ(Written(event), before);
    EXPECT_EQ(event.GetSerial(), serial);
}

TEST_F(DefectEventTest, DialogsWithoutServiceOwnerOrDocumentAnswerCancel) {
    fakes::FakeServices services;
    // An answer is waiting, so a dialog that opened by mistake would return OK and not cancel.
    services.recordWindows.eventDialogAnswers.Push(kEventDialogOk);
    fakes::FakeDBDoc document;
    CCommentEvent comment(1, kDay, "n");

    EXPECT_EQ(comment.OpenEditDialog(nullptr), kEventDialogCancel);
    EXPECT_EQ(comment.OpenViewDialog(nullptr), kEventDialogCancel);

    // A plain CDefectEvent has no dialog of its own and answers cancel even though document and
    // service are both there.
    CDefectEvent bare(1, kDay, "n");
    EXPECT_EQ(bare.OpenEditDialog(&document), kEventDialogCancel);
    EXPECT_EQ(bare.OpenViewDialog(&document), kEventDialogCancel);

    // The fake document itself still exists but now holds no CDBDoc, a different case from the
    // null pointer above.
    document.document = nullptr;
    EXPECT_EQ(comment.OpenEditDialog(&document), kEventDialogCancel);
    EXPECT_EQ(comment.OpenViewDialog(&document), kEventDialogCancel);
    EXPECT_TRUE(services.recordWindows.eventDialogs.empty());

    // A second, complete document leaves the missing service as the only reason for the answer
    // cancel.
    fakes::FakeDBDoc withDocument;
    Services().recordWindows = nullptr;
    EXPECT_EQ(comment.OpenEditDialog(&withDocument), kEventDialogCancel);
    EXPECT_EQ(comment.OpenViewDialog(&withDocument), kEventDialogCancel);
    // Still no dialog recorded after all these calls: each of them gave up before it reached the
    // windows.
    EXPECT_TRUE(services.recordWindows.eventDialogs.empty());
}

}  // namespace
