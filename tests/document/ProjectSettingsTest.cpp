/*
 * Pins down the stored byte form of three settings records: user settings, mail import settings
 * and defect numbering. For the first two, Encode and Decode run the writer or reader over a
 * memory file; the numbering test does so directly. Expected bytes are built by hand with
 * ByteBuilder, so a mistake made alike in a writer and its reader still shows. Other cases vary
 * the record: an older or newer version, a cut end, an overlong text, a value out of range.
 * Several preset a field before reading, which tells a default put in by the reader from a field
 * left alone.
 */
#include "document/ProjectSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/containers/FileStream.h"
#include "support/ByteBuilder.h"

namespace {

std::vector<uint8_t> Encode(const ProjectUserSettings& s) {
    CMemoryFile file;
    WriteProjectUserSettings(s, file);
    return file.TakeData();
}

std::vector<uint8_t> Encode(const MailImportSettings& s) {
    CMemoryFile file;
    WriteMailImportSettings(s, file);
    return file.TakeData();
}

ListSortSettings Sort(int16_t column, int16_t secondary, int16_t direction) {
    return ListSortSettings{column, secondary, direction};
}

// Neighbouring fields get different values, so two of them swapped in the record break the byte
// comparison instead of passing unnoticed.
ProjectUserSettings DistinctUserSettings() {
    ProjectUserSettings s;
    UserListSettings& l = s.list;
    l.defectFilterId = 0x01020304;
    l.secondId = 0x05060708;
    l.defects = Sort(0x0111, 0x0112, 0x0113);
    l.defectsReserved = 0x21222324;
    l.customers = Sort(0x0131, 0x0132, 0x0133);
    l.customersReserved = 0x41424344;
    // The negative value checks the sign: it is stored as 0xFFFE and must read back as -2, not
    // 65534.
    l.users = Sort(0x0151, -2, 0x0153);
    l.usersReserved = 0x51525354;
    l.userGroups = Sort(0x0161, 0x0162, 0x0163);
    l.userGroupsReserved = 0x61626364;
    l.testConfigs = Sort(0x0171, 0x0172, 0x0173);
    l.testConfigsReserved = 0x71727374;
    l.reports = Sort(0x0181, 0x0182, 0x0183);
    l.reportsReserved = 0x81828384;
    l.filters = Sort(0x0191, 0x0192, 0x0193);
    l.filtersReserved = 0x91929394;
    l.tasks = Sort(0x01A1, 0x01A2, 0x01A3);
    l.soundAlert = 7;
    l.dialogAlert = 8;
    l.doubleClickEdits = 9;
    s.fonts = {ReportFont{"Arial", 9}, ReportFont{"Courier New", 11}, ReportFont{"Times", 12}};
    s.nameOrder = 3;
    return s;
}

// The fixed part of DistinctUserSettings up to the fonts, from the layout table.
ByteBuilder FixedPart(uint16_t version) {
    // The defect list's reserved word and the customer list's sort are not in this part; version
    // 258 adds them at the very end. Font names carry a length byte, so offsets after 79 depend on
    // them: with these names the sizes start at 103 and the part ends at 109.
    ByteBuilder b;
    b.U16(version)
        .U32(0x01020304).U32(0x05060708)                  // 2: filter, 6: second id
        .U16(0x0111).U16(0x0112).U16(0x0113)             // 10: defect list sort
        .U32(0x41424344)                                 // 16: customer list reserved word
        .U16(0x0151).U16(0xFFFE).U16(0x0153).U32(0x51525354)  // 20: users
        .U16(0x0161).U16(0x0162).U16(0x0163).U32(0x61626364)  // 30: user groups
        .U16(0x0171).U16(0x0172).U16(0x0173).U32(0x71727374)  // 40: test configurations
        .U16(0x0181).U16(0x0182).U16(0x0183).U32(0x81828384)  // 50: reports
        .U16(0x0191).U16(0x0192).U16(0x0193).U32(0x91929394)  // 60: filters
        .U16(0x01A1).U16(0x01A2).U16(0x01A3)             // 70: workbook
        .U8(7).U8(8).U8(0)                               // 76, 77: alerts; 78: 0
        .PString("Arial").PString("Courier New").PString("Times")
        .U16(9).U16(11).U16(12);
    return b;
}

// Version 258 holds every field set above: 109 bytes of fixed part and a 14-byte tail make 123.
// Tests that cut or patch the record count on these lengths.
std::vector<uint8_t> GoldenUserSettings() {
    return FixedPart(258)
        .U16(3).U16(9)                                   // name order, double-click
        .U32(0x21222324)                                 // defect list reserved word
        .U16(0x0131).U16(0x0132).U16(0x0133)             // customer list sort
        .Take();
}

// False means the record was refused by its length. True does not promise that all was read: a cut
// record and one of a newer version return true as well.
bool Decode(const std::vector<uint8_t>& bytes, ProjectUserSettings& s) {
    CMemoryFile file(bytes.data(), bytes.size());
    return ReadProjectUserSettings(file, s);
}

// The mail reader reports no result, so its tests can judge only by the fields it leaves behind.
void Decode(const std::vector<uint8_t>& bytes, MailImportSettings& s) {
    CMemoryFile file(bytes.data(), bytes.size());
    ReadMailImportSettings(file, s);
}

TEST(DocSettingsTest, UserSettingsLandAtTheirOffsetsAndRoundTrip) {
    const ProjectUserSettings s = DistinctUserSettings();
    const std::vector<uint8_t> golden = GoldenUserSettings();
    const std::vector<uint8_t> bytes = Encode(s);
    ASSERT_EQ(bytes, golden);
    // Numbers are stored high byte first: the filter id 0x01020304 begins with 0x01 at offset 2.
    // These checks tie the offsets to literal positions, apart from the builder.
    EXPECT_EQ(bytes[2], 0x01);
    EXPECT_EQ(bytes[16], 0x41);
    EXPECT_EQ(bytes[76], 7);
    EXPECT_EQ(bytes[77], 8);
    EXPECT_EQ(bytes[78], 0);
    EXPECT_EQ(bytes[79], 5);  // the first font name's length

    ProjectUserSettings read;
    ASSERT_TRUE(Decode(golden, read));
    EXPECT_EQ(read, s);
}

TEST(DocSettingsTest, OlderUserSettingsTakeTheDefaultsOfWhatTheyLack) {
    const UserListSettings defaults;
    {
        // 257 ends after the double-click option.
        ProjectUserSettings read = DistinctUserSettings();
        // Reading into the distinct settings, not fresh ones, means the comparisons with the
        // defaults hold only if the reader resets what version 257 lacks. The 0 here likewise
        // shows that the 1 below came from the record.
        read.list.doubleClickEdits = 0;
        ASSERT_TRUE(Decode(FixedPart(257).U16(4).U16(1).Take(), read));
        EXPECT_EQ(read.nameOrder, 4);
        EXPECT_EQ(read.list.doubleClickEdits, 1);
        EXPECT_EQ(read.list.defectsReserved, defaults.defectsReserved);
        EXPECT_EQ(read.list.customers, defaults.customers);
        EXPECT_EQ(read.list.customersReserved, 0x41424344u);
    }
    {
        // 256 ends after the font sizes.
        ProjectUserSettings read;
        // Neither value is the default, so the 1 expected for both must be put in by the reader.
        // An older version resets missing fields, while a record cut short leaves them as the
        // caller had them.
        read.nameOrder = 5;
        read.list.doubleClickEdits = 0;
        ASSERT_TRUE(Decode(FixedPart(256).Take(), read));
        EXPECT_EQ(read.nameOrder, 1);
        EXPECT_EQ(read.list.doubleClickEdits, 1);
        EXPECT_EQ(read.fonts[2], (ReportFont{"Times", 12}));
    }
}

TEST(DocSettingsTest, UserSettingsRefuseTheRawFormAndStopAtANewerVersion) {
    const ProjectUserSettings before = DistinctUserSettings();
    // The 80 and 88 byte records still begin with version 258, yet are refused: length decides,
    // whatever the version says. A refusal must leave the caller's settings untouched.
    for (size_t size : {size_t(0), size_t(80), size_t(88)}) {
        ProjectUserSettings read = before;
        std::vector<uint8_t> raw = GoldenUserSettings();
        raw.resize(size);
        EXPECT_FALSE(Decode(raw, read)) << size;
        EXPECT_EQ(read, before) << size;
    }
    // 89 bytes are a versioned record, read as far as it goes.
    ProjectUserSettings read;
    std::vector<uint8_t> short89 = GoldenUserSettings();
    // The cut falls three characters into the second font name, whose length byte is at 85. The
    // alert at 77 lies before it and is still read.
    short89.resize(89);
    EXPECT_TRUE(Decode(short89, read));
    EXPECT_EQ(read.list.dialogAlert, 8);

    ProjectUserSettings newer;
    std::vector<uint8_t> bytes = GoldenUserSettings();
    // 258 is stored as 01 02, so changing the second byte to 3 gives 259. The reader accepts such
    // a record but takes none of its fields.
    bytes[1] = 3;  // 259
    EXPECT_TRUE(Decode(bytes, newer));
    EXPECT_EQ(newer, ProjectUserSettings{});
}

TEST(DocSettingsTest, ARecordThatEndsEarlyKeepsTheFieldsItLacks) {
    // Cut inside the name order: the font sizes are read, the name order keeps its value
    // instead of reading zeros.
    std::vector<uint8_t> bytes = GoldenUserSettings();
    // Counting back from the end: the name order and the double-click option take 2 bytes each,
    // the reserved word 4 and the customer sort 6. That gives 123 - 14 = 109, and keeping one byte
    // more leaves half of the name order.
    const size_t nameOrderAt = bytes.size() - 2 - 2 - 4 - 6;
    bytes.resize(nameOrderAt + 1);
    ProjectUserSettings read;
    read.nameOrder = 2;
    ASSERT_TRUE(Decode(bytes, read));
    EXPECT_EQ(read.fonts[2].size, 12);
    EXPECT_EQ(read.nameOrder, 2);
    EXPECT_EQ(read.list.doubleClickEdits, 1);

    // Cut inside a font name: the characters there are taken, nothing after it is read.
    ProjectUserSettings cut;
    std::vector<uint8_t> inName = FixedPart(258).Take();
    // Offset 79 starts the fonts; 1 + 5 covers "Arial" and 1 + 4 the next length byte with four of
    // its eleven characters. The total of 90 stays above the 88 bytes that would be refused.
    inName.resize(79 + 1 + 5 + 1 + 4);  // "Cour" of "Courier New"
    ASSERT_TRUE(Decode(inName, cut));
    EXPECT_EQ(cut.fonts[1].name, "Cour");
    // The sizes follow all three names, so none is reached and the font keeps its default size of
    // 10, even though its name was partly read.
    EXPECT_EQ(cut.fonts[1].size, 10);
    EXPECT_EQ(cut.fonts[2], ReportFont{});
}

TEST(DocSettingsTest, MailImportSettingsRoundTripAndReadVersion256) {
    MailImportSettings s;
    s.pop3Host = "pop.example.com";
    s.pop3Account = "bugs";
    s.pop3Password = "secret";
    s.importOn = true;
    s.intervalChoice = 4;
    s.ackMailSubmitter = false;
    s.assignImportSequenceNumber = false;
    // After the texts come the import switch, the interval choice, the acknowledgement flag and
    // the sequence number flag, each stored as two bytes.
    const std::vector<uint8_t> golden = ByteBuilder()
                                            .U16(257)
                                            .PString("pop.example.com")
                                            .PString("bugs")
                                            .PString("secret")
                                            .U16(1).U16(4).U16(0).U16(0)
                                            .Take();
    EXPECT_EQ(Encode(s), golden);
    MailImportSettings read;
    Decode(golden, read);
    EXPECT_EQ(read, s);

    MailImportSettings old;
    // Version 256 has no such flag. Starting from false shows that the reader sets it to true and
    // does not merely leave it.
    old.assignImportSequenceNumber = false;
    Decode(ByteBuilder().U16(256).PString("h").PString("a").PString("p").U16(1).U16(2).U16(1).Take(),
           old);
    EXPECT_TRUE(old.assignImportSequenceNumber);
    EXPECT_EQ(old.intervalChoice, 2);
    EXPECT_EQ(old.pop3Password, "p");

    // As with the user settings, a newer version is not read at all: even the host stays at its
    // default.
    MailImportSettings newer;
    Decode(ByteBuilder().U16(258).PString("h").Take(), newer);
    EXPECT_EQ(newer, MailImportSettings{});
}

TEST(DocSettingsTest, OverLongTextsAreCutAndTheFieldsAfterThemStayInStep) {
    const std::string host70(70, 'h');
    // 62 ASCII bytes, then a two-byte character that would straddle the 63-byte limit.
    const std::string account = std::string(62, 'a') + "\xC3\xA9" + "zz";
    const std::vector<uint8_t> bytes = ByteBuilder()
                                           .U16(257)
                                           .PString(host70)
                                           .PString(account)
                                           .PString("pw")
                                           .U16(1).U16(6).U16(0).U16(0)
                                           .Take();
    MailImportSettings read;
    Decode(bytes, read);
    // The reader keeps 63 bytes but must step over all 70, or the leftover bytes would be taken
    // for the account's length and text. The account is cut at 62, because a 63rd byte would be
    // half of the two-byte character.
    EXPECT_EQ(read.pop3Host, std::string(63, 'h'));
    EXPECT_EQ(read.pop3Account, std::string(62, 'a'));
    EXPECT_EQ(read.pop3Password, "pw");
    EXPECT_TRUE(read.importOn);
    EXPECT_EQ(read.intervalChoice, 6);
    EXPECT_FALSE(read.ackMailSubmitter);
    EXPECT_FALSE(read.assignImportSequenceNumber);

    // A writer stores at most 63 bytes, so what it writes reads back as it was kept.
    MailImportSettings s;
    s.pop3Host = host70;
    const std::vector<uint8_t> written = Encode(s);
    // Offset 2, right after the version, is the host's length byte.
    EXPECT_EQ(written[2], 63);
    MailImportSettings back;
    Decode(written, back);
    EXPECT_EQ(back.pop3Host, std::string(63, 'h'));

    // Font names are cut the same way.
    ProjectUserSettings fonts = DistinctUserSettings();
    fonts.fonts[0].name = std::string(70, 'f');
    ProjectUserSettings fontsBack;
    ASSERT_TRUE(Decode(Encode(fonts), fontsBack));
    EXPECT_EQ(fontsBack.fonts[0].name, std::string(63, 'f'));
    EXPECT_EQ(fontsBack.fonts[1], fonts.fonts[1]);
}

TEST(DocSettingsTest, AStoredIntervalChoiceOutsideTheTableCountsAsNever) {
    for (int16_t stored : {int16_t(11), int16_t(-1), int16_t(300)}) {
        MailImportSettings read;
        // 3 is a valid choice, so finding 10 afterwards proves that the reader replaced it. -1 is
        // stored as 0xFFFF and must count as out of range too.
        read.intervalChoice = 3;
        Decode(ByteBuilder().U16(257).PString("").PString("").PString("")
                   .U16(1).U16(uint16_t(stored)).U16(1).U16(1).Take(),
               read);
        EXPECT_EQ(read.intervalChoice, 10) << stored;
    }
}

TEST(DocSettingsTest, MailImportIntervalTable) {
    // Choices 0 to 9 give seconds, and 10 means never, reported as -1 like any choice outside the
    // table. Choice 0 gives 0 seconds, which must not be confused with never.
    const struct {
        int choice;
        int32_t seconds;
    } cases[] = {{0, 0},      {1, 300},    {2, 600},    {3, 1800},   {4, 3600}, {5, 7200},
                 {6, 14400},  {7, 21600},  {8, 28800},  {9, 43200},  {10, -1},  {11, -1},
                 {-1, -1},    {1000, -1}};
    for (const auto& c : cases) EXPECT_EQ(MailImportInterval(c.choice), c.seconds) << c.choice;
}

TEST(DocSettingsTest, DefectNumberingAcceptsAnyVersion) {
    DefectNumberingSettings s;
    s.numberFennickImports = 0;
    s.numberTextImports = 0;
    CMemoryFile out;
    WriteDefectNumberingSettings(s, out);
    // The second and fourth flags are the two cleared above, which fixes the order of the four
    // single-byte flags after the version.
    EXPECT_EQ(out.TakeData(), ByteBuilder().U16(1).U8(1).U8(0).U8(1).U8(0).Take());

    // Unlike the other two records, a higher version here is read with the same layout. The
    // alternating flags differ from the all-ones defaults and would expose a shift by one.
    const std::vector<uint8_t> v7 = ByteBuilder().U16(7).U8(0).U8(1).U8(0).U8(1).Take();
    CMemoryFile in(v7.data(), v7.size());
    DefectNumberingSettings read;
    ReadDefectNumberingSettings(in, read);
    EXPECT_EQ(read, (DefectNumberingSettings{0, 1, 0, 1}));

    // A record cut after two flags keeps the defaults of the other two.
    const std::vector<uint8_t> cut = ByteBuilder().U16(1).U8(0).U8(0).Take();
    CMemoryFile cutIn(cut.data(), cut.size());
    DefectNumberingSettings partial;
    ReadDefectNumberingSettings(cutIn, partial);
    EXPECT_EQ(partial, (DefectNumberingSettings{0, 0, 1, 1}));
}

TEST(DocSettingsTest, WritersPassAFileFailureOn) {
    // A memory file laid over existing constant bytes refuses writing. Each writer must let that
    // exception reach its caller, who otherwise could not tell that nothing was stored.
    const uint8_t block[4] = {};
    CMemoryFile readOnly(block, sizeof block);
    EXPECT_THROW(WriteProjectUserSettings(ProjectUserSettings{}, readOnly), CFileException);
    EXPECT_THROW(WriteMailImportSettings(MailImportSettings{}, readOnly), CFileException);
    EXPECT_THROW(WriteDefectNumberingSettings(DefectNumberingSettings{}, readOnly),
                 CFileException);
}

}  // namespace
