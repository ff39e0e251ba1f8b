/*
 * Checks how a project information record is read from streams of different versions, written back
 * in the newest layout, and limited by its setters. StreamOfLayout() builds the input bytes,
 * ReadInto() feeds them to a CProjectInfo, and FieldsOf() copies the result into a Fields value
 * that is compared as a whole, so a field changed by mistake fails the test too. Stored() and
 * Defaults() give the expected values and must agree with the byte builder. The fixture fixes the
 * clock, because reading or writing a record can set its created time to now.
 */
#include "records/defects/ProjectInfo.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "core/containers/FileStream.h"
#include "platform/Clock.h"
#include "support/ByteBuilder.h"
#include "support/Environment.h"
#include "support/FailingFile.h"

namespace {

using Bytes = std::vector<uint8_t>;

// 3 March 2001 20:00:00 UTC, as a Unix time and as a date since 1904.
constexpr int64_t kUnixNow = 983649600;
// 983649600 plus the 2082844800 seconds from 1904 to 1970 is 3066494400. That is above INT32_MAX,
// so the date must stay unsigned.
constexpr uint32_t kNow = 0xB6C6FDC0;
// The created time of the golden stream: a day before kNow.
constexpr uint32_t kStoredCreated = kNow - 86400;

// Every field of a project information, for comparing whole records.
struct Fields {
    std::string name;
    std::string description;
    uint16_t version = 0;
    uint32_t created = 0;
    int32_t word = 0;
    bool inDatabase = false;
    std::string folder;
    uint16_t newRule = 0;
    uint16_t afterRule = 0;
    uint32_t newAssignee = 0;
    uint32_t afterAssignee = 0;
    uint8_t reserved = 0;

    // The comparison covers the members listed above and nothing else. A new field of the record
    // is checked only after it is added here, in FieldsOf() and in the printer below.
    bool operator==(const Fields&) const = default;
};

// The reserved byte is converted to int because a uint8_t would be printed as a character.
std::ostream& operator<<(std::ostream& out, const Fields& f) {
    return out << "{name \"" << f.name << "\", description \"" << f.description << "\", version "
               << f.version << ", created " << f.created << ", word " << f.word
               << ", in database " << f.inDatabase << ", folder \"" << f.folder << "\", rules "
               << f.newRule << "/" << f.afterRule << ", assignees " << f.newAssignee << "/"
               << f.afterAssignee << ", reserved " << int(f.reserved) << "}";
}

Fields FieldsOf(CProjectInfo& info) {
    Fields f;
    info.GetName(f.name);
    f.description = info.Description();
    f.version = info.StreamVersion();
    f.created = info.CreatedTime();
    f.word = info.MirroredProjectWord();
    f.inDatabase = info.AttachmentsInDatabase();
    f.folder = info.AttachmentsFolder();
    f.newRule = info.NewDefectAssignment();
    f.afterRule = info.AfterEventAssignment();
    f.newAssignee = info.NewDefectAssignee();
    f.afterAssignee = info.AfterEventAssignee();
    f.reserved = info.ReservedByte();
    return f;
}

// What a new record holds.
Fields Defaults() {
    // The flag for attachments in the database is the one default that is not zero or empty.
    Fields f;
    f.inDatabase = true;
    return f;
}

// The values of the golden stream, with reserved byte 5 (the golden file has 0).
Fields Stored(uint16_t version) {
    // The values are matched to the members of Fields by position, so moving a member there means
    // moving its value here.
    return {"Payroll", "Pay runs\rTaxes", version, kStoredCreated, -2, false, "Payroll Files",
            2, 3, 7, 9, 5};
}

// The stored values in the layout of version, written with the given version word.
Bytes StreamOfLayout(uint16_t layout, uint16_t version) {
    // The layout decides which fields are written, and the version is only the word in front.
    // Passing different numbers gives a complete body under a version that does not belong to it.
    ByteBuilder bytes;
    bytes.U16(version).PString("Payroll").PString("Pay runs\rTaxes");
    // Fields were added in blocks at 257, 341 and 355, so layout 340 has the same body as 257, and
    // 354 the same as 341. 0xFFFFFFFE is the stored form of -2.
    if (layout >= 257) bytes.U32(kStoredCreated).U32(0xFFFFFFFE);
    if (layout >= 341) bytes.U8(0).PString("Payroll Files");
    if (layout >= 355) bytes.U16(2).U16(3).U32(7).U32(9).U8(5);
    return bytes.Take();
}

// Reads body into info.
void ReadInto(CProjectInfo& info, const Bytes& body) {
    CMemoryFile file(body.data(), body.size());
    info.Read(file);
}

// A record whose stream cannot be written whole: the name after the version fails.
class UnwritableInfo : public CProjectInfo {
public:
    using CProjectInfo::CProjectInfo;
    // SerializeToMemory reaches this override because Write is virtual, and so meets the failure
    // in the middle of its own work. The stream passed in is not used.
    void Write(CFileStream& file) override {
        FailingFile failing(2);
        CProjectInfo::Write(failing);
    }
};

// Local time is UTC and "now" stands at kNow.
class ProjectInfoTest : public testing::Test {
protected:
    // A record whose every field differs from the stored values and from the defaults.
    void FillOther(CProjectInfo& info) {
        // Filling the record through Read also sets the created time and the reserved byte, which
        // the setters used in these tests do not cover.
        const Bytes body = ByteBuilder()
                               .U16(384)
                               .PString("Old name")
                               .PString("Old description")
                               .U32(1000)
                               .U32(44)
                               .U8(1)
                               .PString("Old folder")
                               .U16(1)
                               .U16(1)
                               .U32(11)
                               .U32(12)
                               .U8(9)
                               .Take();
        ReadInto(info, body);
        // The reserved byte is the last field of the stream, so finding 9 here shows that the body
        // was read to its end.
        ASSERT_EQ(info.ReservedByte(), 9);
    }

    // Set for the life of each test, so the expected dates do not depend on the time zone of the
    // machine.
    ScopedTimeZone utc_{"UTC"};
    platform::ManualClock clock_{kUnixNow};
};

// ---- Reading --------------------------------------------------------------------------------

TEST_F(ProjectInfoTest, EachVersionReadsItsFieldsAndKeepsTheConstructorsForTheRest) {
    struct Case {
        uint16_t version;
        Fields expected;
    };
    // Each expected record starts from the one before and changes just what the newer version
    // adds. The versions are the first and last of each layout: 256 alone, 257 and 340, 341 and
    // 354, 355 and 384.
    Fields v256 = Defaults();
    v256.name = "Payroll";
    v256.description = "Pay runs\rTaxes";
    v256.version = 256;
    v256.created = kNow;  // no stored time: the time of reading
    Fields v257 = v256;
    v257.version = 257;
    v257.created = kStoredCreated;
    v257.word = -2;
    Fields v340 = v257;
    v340.version = 340;  // flag still set, folder still empty
    Fields v341 = v340;
    v341.version = 341;
    v341.inDatabase = false;
    v341.folder = "Payroll Files";
    Fields v354 = v341;
    v354.version = 354;
    const Case cases[] = {
        {256, v256}, {257, v257}, {340, v340}, {341, v341}, {354, v354},
        {355, Stored(355)}, {384, Stored(384)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // A new record for each version, so a field the stream lacks shows the constructor's value
        // and not one left by the row before.
        CProjectInfo info(nullptr, clock_);
        ReadInto(info, StreamOfLayout(c.version, c.version));
        EXPECT_EQ(FieldsOf(info), c.expected);
    }
}

TEST_F(ProjectInfoTest, Version256SetsTheCreatedTimeToNowEvenOverAnEarlierOne) {
    CProjectInfo info(nullptr, clock_);
    FillOther(info);
    // Makes sure an earlier time is in place, so that kNow below can only come from the second
    // read.
    ASSERT_EQ(info.CreatedTime(), 1000u);
    ReadInto(info, StreamOfLayout(256, 256));
    EXPECT_EQ(info.CreatedTime(), kNow);
    EXPECT_EQ(info.MirroredProjectWord(), 44);  // a field the version lacks keeps its value
    EXPECT_EQ(info.AttachmentsFolder(), "Old folder");
}

TEST_F(ProjectInfoTest, GoldenStreamReadsEveryField) {
    CProjectInfo info(nullptr, clock_);
    ReadInto(info, ReadGoldenFile("project-info-384.hex"));
    // The golden stream differs from Stored(384) in two fields: its created time is kNow and its
    // reserved byte is 0.
    Fields expected = Stored(384);
    expected.created = kNow;
    expected.reserved = 0;
    EXPECT_EQ(FieldsOf(info), expected);
}

TEST_F(ProjectInfoTest, VersionOutsideTheRangeChangesNothing) {
    // 255 and 385 are the nearest values outside the accepted range of 256 to 384; the others are
    // the ends of the 16-bit word.
    for (const uint16_t version : {uint16_t(0), uint16_t(255), uint16_t(385), uint16_t(0xFFFF)}) {
        SCOPED_TRACE(version);
        CProjectInfo info(nullptr, clock_);
        FillOther(info);
        const Fields before = FieldsOf(info);
        // The body is a complete 384 layout, so nothing but the version word can be the reason for
        // leaving the record alone.
        ReadInto(info, StreamOfLayout(384, version));
        EXPECT_EQ(FieldsOf(info), before);
    }
}

TEST_F(ProjectInfoTest, OverLongStoredNameOrFolderIsCutAndTheFieldsAfterItReadRight) {
    // The reader keeps 63 bytes but must step over all 70. If it stopped after 63, the next length
    // byte would be an 'n' and every later field would be read from the wrong place.
    const std::string seventy(70, 'n');
    const Bytes body = ByteBuilder()
                           .U16(384)
                           .PString(seventy)
                           .PString("Pay runs\rTaxes")
                           .U32(kStoredCreated)
                           .U32(0xFFFFFFFE)
                           .U8(0)
                           .PString(std::string(70, 'f'))
                           .U16(2)
                           .U16(3)
                           .U32(7)
                           .U32(9)
                           .U8(5)
                           .Take();
    CProjectInfo info(nullptr, clock_);
    ReadInto(info, body);
    Fields expected = Stored(384);
    expected.name = std::string(63, 'n');
    expected.folder = std::string(63, 'f');
    EXPECT_EQ(FieldsOf(info), expected);
}

TEST_F(ProjectInfoTest, StoredTextsAreCutOnACharacterBoundary) {
    // 62 bytes, then a two-byte character that would end at byte 64.
    const std::string text = std::string(62, 'a') + "\xC3\xA9" + "b";
    // Version 341 ends with the folder, the last text in the stream. Each text is 65 bytes long,
    // and a cut at 63 would keep half of the two-byte character, so 62 bytes remain.
    const Bytes body = ByteBuilder()
                           .U16(341)
                           .PString(text)
                           .PString("")
                           .U32(kStoredCreated)
                           .U32(0)
                           .U8(0)
                           .PString(text)
                           .Take();
    CProjectInfo info(nullptr, clock_);
    ReadInto(info, body);
    std::string name;
    info.GetName(name);
    EXPECT_EQ(name, std::string(62, 'a'));
    EXPECT_EQ(info.AttachmentsFolder(), std::string(62, 'a'));
}

TEST_F(ProjectInfoTest, StreamCutShortKeepsTheFieldsItNoLongerHoldsWhole) {
    // Where the stored stream ends, and how many of its fields (in stream order) are read.
    struct Case {
        size_t length;
        int fieldsRead;
    };
    // Field ends in StreamOfLayout(384): version 2, name 10, description 25, created 29,
    // word 33, flag 34, folder 48, rules 50 and 52, assignees 56 and 60, reserved 61.
    const Case cases[] = {
        {1, 0},  {2, 0},  {6, 0},  {10, 1}, {24, 1}, {27, 2}, {31, 3},  {34, 5},
        {40, 5}, {49, 6}, {51, 7}, {55, 8}, {59, 9}, {60, 10}, {61, 11},
    };
    const Bytes full = StreamOfLayout(384, 384);
    // Ties the lengths in the table to the layout: 2+8+15+4+4+1+14+2+2+4+4+1 is 61. If a stored
    // text changes its length, the field ends listed above must be worked out again.
    ASSERT_EQ(full.size(), 61u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        CProjectInfo info(nullptr, clock_);
        FillOther(info);
        // Starts from the old values and replaces those that the cut stream still holds whole.
        Fields expected = FieldsOf(info);
        const Fields stored = Stored(384);
        // The version word is not counted in fieldsRead: at length 2 it is complete while no field
        // is.
        if (c.length >= 2) expected.version = 384;
        const int n = c.fieldsRead;
        // The conditions add up, so n fields means the first n in stream order. Length 49 ends
        // inside the first rule, which takes bytes 48 and 49; six fields up to the folder are new,
        // and the rules, assignees and reserved byte stay old.
        if (n >= 1) expected.name = stored.name;
        if (n >= 2) expected.description = stored.description;
        if (n >= 3) expected.created = stored.created;
        if (n >= 4) expected.word = stored.word;
        if (n >= 5) expected.inDatabase = stored.inDatabase;
        if (n >= 6) expected.folder = stored.folder;
        if (n >= 7) expected.newRule = stored.newRule;
        if (n >= 8) expected.afterRule = stored.afterRule;
        if (n >= 9) expected.newAssignee = stored.newAssignee;
        if (n >= 10) expected.afterAssignee = stored.afterAssignee;
        if (n >= 11) expected.reserved = stored.reserved;
        ReadInto(info, Bytes(full.begin(), full.begin() + c.length));
        EXPECT_EQ(FieldsOf(info), expected);
    }
}

// ---- Writing --------------------------------------------------------------------------------

TEST_F(ProjectInfoTest, WriteOfEveryFieldMatchesTheGoldenStreamAndKeepsTheCreatedTime) {
    CProjectInfo info(nullptr, clock_);
    info.SetName("Payroll");
    info.SetDescription("Pay runs\rTaxes");
    info.SetMirroredProjectWord(-2);
    info.SetAttachmentsInDatabase(false);
    info.SetAttachmentsFolder("Payroll Files");
    info.SetNewDefectAssignment(2);
    info.SetAfterEventAssignment(3);
    info.SetNewDefectAssignee(7);
    info.SetAfterEventAssignee(9);
    // The created time is still 0, which Write takes as not set and replaces with the current
    // time, both in the stream and in the record.
    ASSERT_EQ(info.CreatedTime(), 0u);

    const Bytes golden = ReadGoldenFile("project-info-384.hex");
    Bytes stream;
    ASSERT_TRUE(info.SerializeToMemory(stream));
    EXPECT_EQ(stream, golden);  // created 0 is stored as now
    EXPECT_EQ(info.CreatedTime(), kNow);
    // Writing also raises the record's own version, which was 0 for a record never read.
    EXPECT_EQ(info.StreamVersion(), 384);

    // Later writes keep the time the first one set.
    clock_.AdvanceMilliseconds(3'600'000);
    // An hour has passed on the clock. If Write took the time again, the created time would be
    // 3600 higher and the stream would no longer match.
    ASSERT_TRUE(info.SerializeToMemory(stream));
    EXPECT_EQ(stream, golden);
    EXPECT_EQ(info.CreatedTime(), kNow);
}

TEST_F(ProjectInfoTest, OlderStreamWritesBackAsTheNewestWithItsStoredValues) {
    // The reserved byte and the created time come from the stream and go back unchanged.
    CProjectInfo info(nullptr, clock_);
    ReadInto(info, StreamOfLayout(355, 355));
    ASSERT_EQ(info.StreamVersion(), 355);
    Bytes stream;
    ASSERT_TRUE(info.SerializeToMemory(stream));
    // Layouts 355 and 384 hold the same fields, so only the version word may differ from what was
    // read. The created time is not 0 and is therefore not replaced.
    EXPECT_EQ(stream, StreamOfLayout(384, 384));
    EXPECT_EQ(info.StreamVersion(), 384);
}

TEST_F(ProjectInfoTest, FailedWritePassesOnThroughSerializeToMemory) {
    CProjectInfo info(nullptr, clock_);
    FillOther(info);
    FailingFile file(10);
    // The exception comes straight from Write here, and below it has to pass through
    // SerializeToMemory as well.
    EXPECT_THROW(info.Write(file), CFileException);

    UnwritableInfo unwritable(nullptr, clock_);
    unwritable.SetName("Payroll");
    Bytes stream{1, 2, 3};
    // SerializeToMemory returns a bool, but a failed write arrives as an exception and not as
    // false, so callers must be ready for both.
    EXPECT_THROW(unwritable.SerializeToMemory(stream), CFileException);
}

// ---- Setters --------------------------------------------------------------------------------

TEST_F(ProjectInfoTest, SettersCutToTheirLimitsOnACharacterBoundary) {
    struct Case {
        std::string given;
        std::string kept;
    };
    // The limit is 63 bytes. With 62 letters a two-byte character would end at 64 and is dropped;
    // with 61 it ends at 63 and stays. The last row passes its length of 8 so that the NUL is part
    // of the string, and the text is cut there.
    const Case cases[] = {
        {std::string(70, 'x'), std::string(63, 'x')},
        {std::string(62, 'a') + "\xC3\xA9", std::string(62, 'a')},
        {std::string(61, 'a') + "\xC3\xA9", std::string(61, 'a') + "\xC3\xA9"},
        {std::string("Pay\0roll", 8), "Pay"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        CProjectInfo info(nullptr, clock_);
        info.SetName(c.given);
        info.SetAttachmentsFolder(c.given);
        std::string name;
        info.GetName(name);
        EXPECT_EQ(name, c.kept);
        EXPECT_EQ(info.AttachmentsFolder(), c.kept);
    }
    CProjectInfo info(nullptr, clock_);
    // The description may have 255 bytes, as many as its length byte can count, while the name and
    // the folder stop at 63.
    info.SetDescription(std::string(300, 'd'));
    EXPECT_EQ(info.Description(), std::string(255, 'd'));
}

}  // namespace
