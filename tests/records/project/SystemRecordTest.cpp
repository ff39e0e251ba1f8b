/*
 * Checks the test configuration record and its table: the stored byte stream, field access by code
 * and by column, windows, sorting, and storage in a project file. Most stream tests turn a record
 * into a list of texts with Fields and compare it with GoldenFields, or with a list taken before
 * the change, so that a field altered by mistake shows up as well as one left unset. The fixture's
 * table serves the comparison tests and owns the records put into it; the window and storage tests
 * build tables of their own on a fake document.
 */
#include "records/project/SystemRecord.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "core/containers/FileStream.h"
#include "core/store/FileFormat.h"
#include "core/store/RecordStore.h"
#include "fakes/FakeDBDoc.h"
#include "fakes/FakeServices.h"
#include "support/ByteBuilder.h"
#include "support/FailingFile.h"
#include "support/TempDir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Every field of a configuration as text, flags as "1" or "0", in declaration order (the
// reserved text, which nothing shows, left out).
std::vector<std::string> Fields(CSystemRecord& record) {
    // The texts take indexes 0 to 12. The devices follow as pairs of flag and model, 13 and 14 for
    // the CD-ROM up to 19 and 20 for the printer, then multiple monitors at 21, virtual memory at
    // 22 and the deleted mark at 23. Tests below address fields by these numbers.
    std::vector<std::string> fields(13);
    record.GetName(fields[0]);
    record.GetModel(fields[1]);
    record.GetBrand(fields[2]);
    record.GetCpuType(fields[3]);
    record.GetCpuSpeed(fields[4]);
    record.GetHardDiskType(fields[5]);
    record.GetHardDiskSize(fields[6]);
    record.GetRam(fields[7]);
    record.GetRom(fields[8]);
    record.GetOperatingSystem(fields[9]);
    record.GetOsVersion(fields[10]);
    record.GetVideoController(fields[11]);
    record.GetOtherHardware(fields[12]);
    // Takes a getter as a pointer to member, so the four devices share one way of adding their
    // pair. The model is added even when the device is absent, as a record keeps both
    // independently.
    const auto device = [&](void (CSystemRecord::*get)(bool&, std::string&) const) {
        bool present = false;
        std::string model;
        (record.*get)(present, model);
        fields.push_back(present ? "1" : "0");
        fields.push_back(model);
    };
    device(&CSystemRecord::GetCdRom);
    device(&CSystemRecord::GetScanner);
    device(&CSystemRecord::GetModem);
    device(&CSystemRecord::GetPrinter);
    fields.push_back(record.HasMultipleMonitors() ? "1" : "0");
    fields.push_back(record.HasVirtualMemory() ? "1" : "0");
    fields.push_back(record.IsDeleted() ? "1" : "0");
    return fields;
}

// What Fields gives for the configuration of the golden stream (deleted and virtual memory as
// the version allows).
std::vector<std::string> GoldenFields(bool deleted, bool virtualMemory) {
    // The order is that of Fields, not of the stream: the other hardware stands at index 12 here,
    // while the stream holds it behind the printer.
    return {"Lab 4", "Quadra 650", "Apple", "68040", "33", "SCSI", "230", "24", "2",
            "System 7.5", "7.5.3", "DAV", "Ethernet\rSCSI chain",
            "0", "AppleCD 300", "1", "OneScanner", "0", "GeoPort", "1", "LaserWriter",
            "1", virtualMemory ? "1" : "0", deleted ? "1" : "0"};
}

// The golden configuration's stream in the layout of version (256 has no deleted mark, 256 and
// 257 no virtual-memory flag), written with version.
Bytes StreamOfVersion(uint16_t layout, uint16_t version) {
    ByteBuilder bytes;
    // The version written may differ from the layout that follows it, so that a test can put a
    // version out of range on an otherwise complete body.
    bytes.U16(version);
    if (layout >= 257) bytes.U8(1);
    // Each text is stored as a length byte followed by its characters. "rsv" is the reserved text,
    // which Fields does not show; it must stay between name and model or the fields after it would
    // be read one place off.
    bytes.PString("Lab 4").PString("rsv").PString("Quadra 650").PString("Apple")
        .PString("68040").PString("33").PString("SCSI").PString("230").PString("24")
        .PString("2").PString("System 7.5").PString("7.5.3").PString("DAV")
        .U8(1)                               // multiple monitors
        .U8(0).PString("AppleCD 300")        // CD-ROM
        .U8(1).PString("OneScanner")         // scanner
        .U8(0).PString("GeoPort")            // modem
        .U8(1).PString("LaserWriter")        // printer
        .PString("Ethernet\rSCSI chain");
    if (layout >= 258) bytes.U8(1);
    return bytes.Take();
}

// A configuration whose every field differs from the golden one.
void FillOther(CSystemRecord& record) {
    record.SetName("Old name");
    record.SetModel("Old model");
    record.SetBrand("Old brand");
    record.SetCpuType("Old CPU");
    record.SetCpuSpeed("1");
    record.SetHardDiskType("Old disk");
    record.SetHardDiskSize("5");
    record.SetRam("6");
    record.SetRom("7");
    record.SetOperatingSystem("Old OS");
    record.SetOsVersion("0.1");
    record.SetVideoController("Old video");
    record.SetOtherHardware("Old hardware");
    // The flags are the reverse of the golden ones: CD-ROM and modem are set here and clear there,
    // scanner and printer the other way round. The deleted mark is not touched.
    record.SetCdRom(true, "Old CD");
    record.SetScanner(false, "Old scanner");
    record.SetModem(true, "Old modem");
    record.SetPrinter(false, "Old printer");
    record.SetMultipleMonitors(false);
    record.SetVirtualMemory(false);
}

// A configuration whose stream cannot be written whole: the first byte after the version fails.
class UnwritableRecord : public CSystemRecord {
public:
    using CSystemRecord::CSystemRecord;
    // The file passed in receives nothing; the real Write runs against one that takes two bytes,
    // just the version, and then fails. As Write is virtual, SerializeToMemory, Clone and
    // AddRecord meet the same failure.
    void Write(CFileStream& file) override {
        FailingFile failing(2);
        CSystemRecord::Write(failing);
    }
};

// Configurations held by one table that compares them.
class SystemRecordTest : public testing::Test {
protected:
    // Appends a record with the given name. The table owns it from then on, so tests use the
    // returned pointer but must not delete it.
    CSystemRecord* Add(const std::string& name) {
        auto* record = new CSystemRecord(nullptr);
        record->SetName(name);
        // InsertAt takes the address of the item to copy in, and the item is the pointer itself,
        // hence &record. Going through the list this way needs no store, which this table does not
        // have.
        table.InsertAt(1, CObjectList::kEndIndex, &record);
        return record;
    }
    int Compare(uint16_t column, CSystemRecord* a, CSystemRecord* b) {
        return table.CompareByField(column, a, b);
    }

    // No document stands behind this table, and comparing and sorting do without one.
    CSystemTable table{nullptr};
};

// ---- Stream -------------------------------------------------------------------------------------

TEST_F(SystemRecordTest, ReadsEveryFieldOfEachVersion) {
    struct Case {
        uint16_t version;
        bool deleted;
        bool virtualMemory;
    };
    // Where a version lacks a flag, the record must report it as clear: 256 gives neither the
    // deleted mark nor virtual memory, 257 gives the mark alone, 258 both.
    for (const Case c : {Case{256, false, false}, Case{257, true, false}, Case{258, true, true}}) {
        SCOPED_TRACE(c.version);
        const Bytes body = StreamOfVersion(c.version, c.version);
        CSystemRecord record(nullptr, body.data(), body.size());
        EXPECT_EQ(Fields(record), GoldenFields(c.deleted, c.virtualMemory));
    }
}

TEST_F(SystemRecordTest, GoldenStreamReadsEveryField) {
    const Bytes body = ReadGoldenFile("system-258.hex");
    CSystemRecord record(nullptr, body.data(), body.size());
    // The stored file must give the same fields as the stream built by StreamOfVersion for layout
    // 258.
    EXPECT_EQ(Fields(record), GoldenFields(true, true));
}

TEST_F(SystemRecordTest, VersionOutsideTheRangeChangesNothing) {
    // The nearest values outside the accepted range, which runs from 256 to 258.
    for (const uint16_t version : {uint16_t(255), uint16_t(259)}) {
        SCOPED_TRACE(version);
        CSystemRecord record(nullptr);
        // The record starts with values unlike those in the stream, so that even a partly read
        // body would show.
        FillOther(record);
        const std::vector<std::string> before = Fields(record);
        // The body is a complete one in layout 258, which leaves the version as the sole reason to
        // refuse it.
        const Bytes body = StreamOfVersion(258, version);
        CMemoryFile file(body.data(), body.size());
        record.Read(file);
        EXPECT_EQ(Fields(record), before);
    }
}

TEST_F(SystemRecordTest, OverLongStoredNameIsCutAndTheNextFieldsReadRight) {
    // The limit for a name is 32 bytes. The other 8 of the 40 must still be consumed, or the
    // reserved text would start in the middle of the name and every later field would be read
    // wrong.
    const std::string forty(40, 'n');
    const Bytes body = ByteBuilder()
                           .U16(258)
                           .U8(0)
                           .PString(forty)
                           .PString("rsv")
                           .PString("Quadra 650")
                           .PString("Apple")
                           .Take();
    CSystemRecord record(nullptr, body.data(), body.size());
    std::string name, model, brand;
    record.GetName(name);
    record.GetModel(model);
    record.GetBrand(brand);
    EXPECT_EQ(name, std::string(32, 'n'));
    EXPECT_EQ(model, "Quadra 650");
    EXPECT_EQ(brand, "Apple");
}

TEST_F(SystemRecordTest, CutsNeverSplitACharacter) {
    // 31 bytes, then a two-byte character that would end at byte 33.
    const std::string name = std::string(31, 'a') + "\xC3\xA9" + "b";
    CSystemRecord set(nullptr);
    // A plain cut at 32 bytes would keep the first half of the two-byte character. The cut falls
    // back to 31, where a whole character ends.
    set.SetName(name);
    std::string text;
    set.GetName(text);
    EXPECT_EQ(text, std::string(31, 'a'));

    // The same limit applies to a name that comes from a stream and does not pass through SetName.
    const Bytes body = ByteBuilder().U16(258).U8(0).PString(name).Take();
    CSystemRecord read(nullptr, body.data(), body.size());
    read.GetName(text);
    EXPECT_EQ(text, std::string(31, 'a'));
}

TEST_F(SystemRecordTest, StreamThatEndsEarlyKeepsTheFieldsItNoLongerHolds) {
    CSystemRecord record(nullptr);
    FillOther(record);
    // Starts from the old values and replaces just the two texts that are complete in the stream.
    // The reserved text is complete too but not shown, and the stored deleted mark is 0 as before.
    std::vector<std::string> expected = Fields(record);
    expected[0] = "Lab 4";       // name
    expected[1] = "Quadra 650";  // model
    // Ends inside the brand's characters.
    const Bytes body = ByteBuilder()
                           .U16(258)
                           .U8(0)
                           .PString("Lab 4")
                           .PString("rsv")
                           .PString("Quadra 650")
                           .U8(5)
                           .Text("App")
                           .Take();
    CMemoryFile file(body.data(), body.size());
    record.Read(file);
    EXPECT_EQ(Fields(record), expected);
}

TEST_F(SystemRecordTest, WriteOfEveryFieldMatchesTheGoldenStream) {
    // The reserved text comes only from a stored stream: one that ends behind it.
    const Bytes start =
        ByteBuilder().U16(258).U8(0).PString("Lab 4").PString("rsv").Take();
    // This constructor reads the stream, which leaves the record with a name and the reserved
    // text; the setters below supply the rest of the golden values.
    CSystemRecord record(nullptr, start.data(), start.size());
    record.SetDeleted(true);
    record.SetModel("Quadra 650");
    record.SetBrand("Apple");
    record.SetCpuType("68040");
    record.SetCpuSpeed("33");
    record.SetHardDiskType("SCSI");
    record.SetHardDiskSize("230");
    record.SetRam("24");
    record.SetRom("2");
    record.SetOperatingSystem("System 7.5");
    record.SetOsVersion("7.5.3");
    record.SetVideoController("DAV");
    record.SetMultipleMonitors(true);
    record.SetCdRom(false, "AppleCD 300");
    record.SetScanner(true, "OneScanner");
    record.SetModem(false, "GeoPort");
    record.SetPrinter(true, "LaserWriter");
    record.SetOtherHardware("Ethernet\rSCSI chain");
    record.SetVirtualMemory(true);

    const Bytes golden = ReadGoldenFile("system-258.hex");
    // Write and SerializeToMemory are two ways to the same bytes, and both are held against the
    // golden file.
    CMemoryFile file;
    record.Write(file);
    const std::vector<unsigned char> written = file.TakeData();
    EXPECT_EQ(Bytes(written.begin(), written.end()), golden);

    Bytes stream;
    ASSERT_TRUE(record.SerializeToMemory(stream));
    EXPECT_EQ(stream, golden);
}

TEST_F(SystemRecordTest, FailedWritePassesOnAndCloneGivesNull) {
    CSystemRecord record(nullptr);
    FillOther(record);
    // Two bytes of version, the deleted mark and "Old name" with its length byte make 2 + 1 + 9 =
    // 12, so a limit of ten is reached inside the name.
    FailingFile file(10);
    EXPECT_THROW(record.Write(file), CFileException);

    UnwritableRecord unwritable(nullptr);
    Bytes stream;
    // SerializeToMemory lets the exception through, while Clone answers the same failure with
    // null. A caller of Clone must therefore check the result.
    EXPECT_THROW(unwritable.SerializeToMemory(stream), CFileException);
    EXPECT_EQ(unwritable.Clone(), nullptr);
}

TEST_F(SystemRecordTest, CloneCopiesEveryFieldButNotTheId) {
    fakes::FakeDBDoc document;
    const Bytes body = ReadGoldenFile("system-258.hex");
    CSystemRecord record(&document, body.data(), body.size());
    // An id other than 0 is needed here, or a clone that copied it would pass unnoticed.
    record.SetId(12);
    std::unique_ptr<CSystemRecord> clone = record.Clone();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(Fields(*clone), GoldenFields(true, true));
    EXPECT_EQ(clone->Id(), 0u);
    EXPECT_EQ(clone->Owner(), &document);
    // Fields leaves out the reserved text, so comparing the whole stream is what proves that it
    // was copied.
    Bytes stream;
    ASSERT_TRUE(clone->SerializeToMemory(stream));
    EXPECT_EQ(stream, body);  // the reserved text too
}

// ---- Fields -------------------------------------------------------------------------------------

TEST_F(SystemRecordTest, SetFieldByCodeSetsEachField) {
    struct Case {
        uint32_t code;
        size_t index;  // in Fields
    };
    // The devices' codes lead to their models at the even indexes 14 to 20. Their check boxes, at
    // the odd indexes before them, have codes of their own and are tested further down.
    const Case cases[] = {
        {FourCharCode("NAME"), 0},  {FourCharCode("MODL"), 1},  {FourCharCode("BRND"), 2},
        {FourCharCode("CPUT"), 3},  {FourCharCode("CPUS"), 4},  {FourCharCode("HDTP"), 5},
        {FourCharCode("HDSZ"), 6},  {FourCharCode("RAMS"), 7},  {FourCharCode("ROMS"), 8},
        {FourCharCode("OSTP"), 9},  {FourCharCode("OSVR"), 10}, {FourCharCode("VIDC"), 11},
        {FourCharCode("HWSW"), 12}, {FourCharCode("CDMD"), 14}, {FourCharCode("SCMD"), 16},
        {FourCharCode("MDMD"), 18}, {FourCharCode("PRMD"), 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const uint32_t code = c.code;
        CSystemRecord record(nullptr);
        FillOther(record);
        std::vector<std::string> expected = Fields(record);
        // One entry of the expected list changes, so a code that reached a second field would fail
        // the comparison.
        expected[c.index] = "x1";
        EXPECT_EQ(record.SetFieldByCode(code, "x1"), 0);
        EXPECT_EQ(Fields(record), expected);

        // An empty text returns 3 instead of 0, yet it is stored: the field is empty afterwards. A
        // result other than 0 does not mean that nothing was changed.
        expected[c.index] = "";
        EXPECT_EQ(record.SetFieldByCode(code, ""), 3);
        EXPECT_EQ(Fields(record), expected);
    }
}

TEST_F(SystemRecordTest, SetFieldByCodeCutsToTheFieldLimit) {
    CSystemRecord record(nullptr);
    // 300 characters exceed even the largest limit, 255, which is also the most that a text's
    // single length byte can state.
    const std::string longText(300, 'z');
    struct Case {
        uint32_t code;
        size_t index;
        size_t limit;
    };
    for (const Case c : {Case{FourCharCode("NAME"), 0, 32}, Case{FourCharCode("OSTP"), 9, 63},
                         Case{FourCharCode("MDMD"), 18, 63}, Case{FourCharCode("HWSW"), 12, 255},
                         Case{FourCharCode("RAMS"), 7, 32}}) {
        // Cutting is not reported: the result is 0, as for a text that fits.
        EXPECT_EQ(record.SetFieldByCode(c.code, longText), 0);
        EXPECT_EQ(Fields(record)[c.index], std::string(c.limit, 'z')) << c.index;
    }
}

TEST_F(SystemRecordTest, CheckBoxCodesSetOnlyForATextBeginningWithOne) {
    struct Case {
        const char* text;
        int16_t result;
        bool set;
    };
    // The first character decides: "1x" sets the flag although more follows, "on" clears it. An
    // empty text clears it too, but returns 3, as it does for a text field.
    const Case cases[] = {{"0", 0, false}, {"", 3, false}, {"1x", 0, true}, {"on", 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CSystemRecord record(nullptr);
        // The flag starts as the opposite of what is expected, so the code has to change it for
        // the check to hold.
        record.SetCdRom(!c.set, "Model");
        EXPECT_EQ(record.SetFieldByCode(FourCharCode("CDCK"), c.text), c.result);
        // Set to the wrong value beforehand, so that GetCdRom must really fill it in.
        bool present = !c.set;
        std::string model;
        record.GetCdRom(present, model);
        EXPECT_EQ(present, c.set);
        EXPECT_EQ(model, "Model");
    }

    // Each check box reaches its own flag.
    CSystemRecord record(nullptr);
    FillOther(record);  // CD-ROM and modem set, the rest clear
    // Every flag is turned to the opposite of what FillOther gave it. A code wired to another
    // device's flag would leave its own unchanged and be noticed.
    for (const uint32_t code : {FourCharCode("CDCK"), FourCharCode("MDCK")}) {
        EXPECT_EQ(record.SetFieldByCode(code, "0"), 0);
    }
    for (const uint32_t code : {FourCharCode("SCCK"), FourCharCode("PRCK"), FourCharCode("DISP")}) {
        EXPECT_EQ(record.SetFieldByCode(code, "1"), 0);
    }
    const std::vector<std::string> fields = Fields(record);
    EXPECT_EQ(fields[13], "0");  // CD-ROM
    EXPECT_EQ(fields[15], "1");  // scanner
    EXPECT_EQ(fields[17], "0");  // modem
    EXPECT_EQ(fields[19], "1");  // printer
    EXPECT_EQ(fields[21], "1");  // multiple monitors
}

TEST_F(SystemRecordTest, UnknownCodeChangesNothing) {
    CSystemRecord record(nullptr);
    FillOther(record);
    const std::vector<std::string> before = Fields(record);
    EXPECT_EQ(record.SetFieldByCode(FourCharCode("LOGN"), "1"), 1);
    // An unknown code returns 1 even with an empty text, so the code is judged before the text and
    // the 3 for empty texts never appears.
    EXPECT_EQ(record.SetFieldByCode(FourCharCode("LOGN"), ""), 1);
    EXPECT_EQ(Fields(record), before);
}

TEST_F(SystemRecordTest, ClearFormFlagsClearsThePageCheckBoxes) {
    const Bytes body = ReadGoldenFile("system-258.hex");

    CSystemRecord first(nullptr, body.data(), body.size());
    std::vector<std::string> expected = Fields(first);
    // The number selects the form page: 1 holds the multiple monitors box, 2 the four device
    // boxes, and 3 has none that this call clears.
    first.ClearFormFlags(1);
    expected[21] = "0";  // multiple monitors; virtual memory stays set
    EXPECT_EQ(Fields(first), expected);

    CSystemRecord second(nullptr, body.data(), body.size());
    expected = Fields(second);
    second.ClearFormFlags(2);
    // CD-ROM and modem are clear in the golden record already, so the change shows in scanner and
    // printer. Multiple monitors, a box of the first page, stays set.
    expected[13] = expected[15] = expected[17] = expected[19] = "0";  // the devices, models kept
    EXPECT_EQ(Fields(second), expected);

    CSystemRecord other(nullptr, body.data(), body.size());
    expected = Fields(other);
    other.ClearFormFlags(3);
    EXPECT_EQ(Fields(other), expected);
}

TEST_F(SystemRecordTest, ColumnTexts) {
    CSystemRecord record(nullptr);
    record.SetName("Lab 4");
    record.SetBrand("Apple");
    record.SetModel("Quadra 650");
    record.SetCpuType("68040");
    record.SetCpuSpeed("66");
    record.SetOperatingSystem("System 7.5");
    record.SetOsVersion("7.5.3");
    record.SetRam("24");
    record.SetRom("2");
    record.SetHardDiskType("SCSI");
    record.SetHardDiskSize("230");
    record.SetVideoController("DAV");
    record.SetMultipleMonitors(false);
    record.SetCdRom(true, "AppleCD 300");
    record.SetScanner(true, "OneScanner");
    record.SetModem(false, "GeoPort");  // a model, but no modem
    record.SetPrinter(true, "LaserWriter");
    record.SetVirtualMemory(true);

    // Columns have an order of their own, with the brand before the model, so these positions are
    // not the indexes of Fields. Speed and sizes gain a unit, flags read Yes or No, and a device
    // shows its model when it is present and nothing when it is not.
    const std::vector<std::string> expected = {
        "Lab 4",  "Apple",  "Quadra 650", "68040",       "66 MHz",     "System 7.5",
        "7.5.3",  "24 MB",  "2 MB",       "SCSI",        "230 MB",     "DAV",
        "No",     "AppleCD 300",          "OneScanner",  "",           "LaserWriter",
        "Yes"};
    for (uint16_t id = 1; id <= 18; ++id) {
        // The text starts filled, so a column that left it alone, such as the absent modem's,
        // would be caught.
        std::string text = "stale";
        EXPECT_TRUE(record.GetFieldText(id, text, nullptr));
        EXPECT_EQ(text, expected[id - 1]) << "column " << id;
    }
    // The ids run from 1 to 18. Outside them the call returns false and also clears the text, so
    // that a caller cannot go on showing the previous column's value.
    for (const uint16_t id : {uint16_t(0), uint16_t(19)}) {
        std::string text = "stale";
        EXPECT_FALSE(record.GetFieldText(id, text, nullptr));
        EXPECT_EQ(text, "");
    }
}

TEST_F(SystemRecordTest, EmptySpeedsAndSizesShowNoUnit) {
    CSystemRecord record(nullptr);
    // The columns for CPU speed, RAM, ROM and hard disk size. The call still returns true, as the
    // column exists; a bare " MHz" or " MB" would be the mistake.
    for (const uint16_t id : {uint16_t(5), uint16_t(8), uint16_t(9), uint16_t(11)}) {
        std::string text = "stale";
        EXPECT_TRUE(record.GetFieldText(id, text, nullptr));
        EXPECT_EQ(text, "") << "column " << id;
    }
}

// ---- Windows ------------------------------------------------------------------------------------

TEST_F(SystemRecordTest, OpensItsWindowThroughTheService) {
    fakes::FakeServices services;
    fakes::FakeDBDoc document;
    CSystemRecord record(&document);

    record.OpenEditWindow();
    record.OpenViewWindow();

    // Both calls are recorded in the order made, edit before view, and the loop compares them with
    // modes in that order.
    const auto& opened = services.recordWindows.openedWindows;
    ASSERT_EQ(opened.size(), 2u);
    const RecordWindowMode modes[] = {RecordWindowMode::kEdit, RecordWindowMode::kView};
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(opened[i].kind, RecordWindowKind::kTestConfig);
        EXPECT_EQ(opened[i].document, document.document);
        EXPECT_EQ(opened[i].mode, modes[i]);
        // A record opened by itself is passed as a list of one, with position and value both 1.
        EXPECT_EQ(opened[i].records, std::vector<CRecord*>{&record});
        EXPECT_EQ(opened[i].position, 1);
        EXPECT_EQ(opened[i].value, 1);
    }
}

TEST_F(SystemRecordTest, OpensNoWindowWithoutDocumentOwnerOrService) {
    {
        fakes::FakeServices services;
        fakes::FakeDBDoc document;
        // The owner remains but has no document to show, which is a different case from the record
        // below that has no owner at all.
        document.document = nullptr;
        CSystemRecord withoutDocument(&document);
        CSystemRecord withoutOwner(nullptr);
        withoutDocument.OpenEditWindow();
        withoutDocument.OpenViewWindow();
        withoutOwner.OpenEditWindow();
        withoutOwner.OpenViewWindow();
        CSystemTable configurations(&document);
        // The table's own way to open a window is subject to the same condition, as its owner has
        // no document either.
        configurations.OpenRecordWindow(RecordWindowMode::kView, {&withoutOwner}, 1, 1);
        EXPECT_TRUE(services.recordWindows.openedWindows.empty());
    }
    // The block above has ended and taken the fake services with it, so this record has a document
    // but no window service.
    fakes::FakeDBDoc document;
    CSystemRecord withoutService(&document);
    withoutService.OpenEditWindow();  // nobody to ask: nothing happens
}

TEST_F(SystemRecordTest, TableOpensItsWindowWithTheGivenValues) {
    fakes::FakeServices services;
    fakes::FakeDBDoc document;
    CSystemTable configurations(&document);
    CSystemRecord first(&document);
    CSystemRecord second(&document);

    // Position 2 and value 7 differ from the 1 and 1 a single record uses, which shows that the
    // table hands on what it is given.
    configurations.OpenRecordWindow(RecordWindowMode::kEdit, {&first, &second}, 2, 7);

    ASSERT_EQ(services.recordWindows.openedWindows.size(), 1u);
    const RecordWindowRequest& request = services.recordWindows.openedWindows[0];
    EXPECT_EQ(request.kind, RecordWindowKind::kTestConfig);
    EXPECT_EQ(request.document, document.document);
    EXPECT_EQ(request.mode, RecordWindowMode::kEdit);
    EXPECT_EQ(request.records, (std::vector<CRecord*>{&first, &second}));
    EXPECT_EQ(request.position, 2);
    EXPECT_EQ(request.value, 7);
}

// ---- Table --------------------------------------------------------------------------------------

TEST_F(SystemRecordTest, TableDescribesItsColumns) {
    EXPECT_EQ(table.TableCode(), FourCharCode("scfg"));
    EXPECT_EQ(table.PrimarySortField(), 1);
    // -1 stands for no secondary column; ties are then settled by name.
    EXPECT_EQ(table.SecondarySortField(), -1);
    EXPECT_EQ(table.SortDirection(), 1);
    EXPECT_TRUE(table.OwnsRecords());

    const char* names[] = {"Name",           "Brand",          "Model",
                           "CPU Type",       "CPU Speed",      "OS Name",
                           "OS Version",     "RAM",            "ROM",
                           "Hard Disk Type", "Hard Disk Size", "Video Controller",
                           "Mult. Monitors", "CD ROM",         "Scanner",
                           "Modem",          "Printer",        "Virtual Memory"};
    ASSERT_EQ(table.GetFieldCount(), 18);
    // Columns are counted from 1, the array from 0, hence n - 1. The field id is the column number
    // itself.
    for (uint16_t n = 1; n <= 18; ++n) {
        FieldDescriptor descriptor;
        table.GetFieldDescriptor(n, descriptor);
        EXPECT_EQ(descriptor.name, names[n - 1]);
        EXPECT_EQ(descriptor.flags, 0x81);
        EXPECT_EQ(descriptor.fieldId, n);
        EXPECT_EQ(descriptor.reserved, 0);
        std::string name;
        EXPECT_TRUE(table.GetFieldName(n, name));
        EXPECT_EQ(name, names[n - 1]);
    }
    for (const uint16_t n : {uint16_t(0), uint16_t(19)}) {
        // The descriptor starts with stale contents. A number out of range must clear the name and
        // the field id, not leave the last column's in place.
        FieldDescriptor descriptor{"stale", 1, 2, 3};
        table.GetFieldDescriptor(n, descriptor);
        EXPECT_EQ(descriptor.name, "");
        EXPECT_EQ(descriptor.fieldId, 0);
        std::string name = "stale";
        EXPECT_FALSE(table.GetFieldName(n, name));
        EXPECT_EQ(name, "");
    }
}

TEST_F(SystemRecordTest, TableMakesConfigurations) {
    fakes::FakeDBDoc document;
    CSystemTable configurations(&document);
    // CreateRecord hands over a plain pointer to a record that is in no table yet, so the test has
    // to own it.
    std::unique_ptr<CRecord> made(configurations.CreateRecord());
    ASSERT_NE(dynamic_cast<CSystemRecord*>(made.get()), nullptr);
    EXPECT_EQ(made->Owner(), &document);
    // An id of 0 marks a record that has not been stored.
    EXPECT_EQ(made->Id(), 0u);

    // A null buffer gives no record, whatever size is stated with it.
    EXPECT_EQ(configurations.CreateRecordFromBuffer(nullptr, 10), nullptr);
    const Bytes body = ReadGoldenFile("system-258.hex");
    std::unique_ptr<CRecord> read(configurations.CreateRecordFromBuffer(body.data(), body.size()));
    auto* system = dynamic_cast<CSystemRecord*>(read.get());
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->Owner(), &document);
    EXPECT_EQ(Fields(*system), GoldenFields(true, true));
}

TEST_F(SystemRecordTest, SpeedsAndSizesCompareAsNumbers) {
    CSystemRecord* a = Add("a");
    CSystemRecord* b = Add("b");
    struct Setter {
        uint16_t column;
        void (CSystemRecord::*set)(std::string_view);
    };
    // The pointer to the setter lets the same checks run for the four numeric columns.
    for (const Setter s :
         {Setter{5, &CSystemRecord::SetCpuSpeed}, Setter{8, &CSystemRecord::SetRam},
          Setter{9, &CSystemRecord::SetRom}, Setter{11, &CSystemRecord::SetHardDiskSize}}) {
        SCOPED_TRACE(s.column);
        (a->*s.set)("66");
        (b->*s.set)("100");
        // As text "66" would come after "100", because '6' is greater than '1'; as numbers it
        // comes first.
        EXPECT_EQ(Compare(s.column, a, b), -1);
        EXPECT_EQ(Compare(s.column, b, a), 1);
        (a->*s.set)("");
        (b->*s.set)("0");
        // An empty text is not treated as zero: it ranks below "0", and two empty texts are equal.
        EXPECT_EQ(Compare(s.column, a, b), -1);
        (a->*s.set)("");
        (b->*s.set)("");
        EXPECT_EQ(Compare(s.column, a, b), 0);
    }
}

TEST_F(SystemRecordTest, SortingByCpuSpeedIsNumeric) {
    // Sorted as text, "100" would put fast before slow. The records are also added out of order,
    // so Sort has to move them.
    Add("fast")->SetCpuSpeed("100");
    Add("slow")->SetCpuSpeed("66");
    // Without a speed of its own this record must come first, as an empty value ranks below every
    // number.
    Add("none");
    table.SetPrimarySortField(5);
    table.Sort();
    std::vector<std::string> names;
    // Positions in the table start at 1, so the loop includes Count().
    for (uint32_t i = 1; i <= table.Count(); ++i) {
        std::string name;
        table.RecordAt(i)->GetName(name);
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"none", "slow", "fast"}));
}

TEST_F(SystemRecordTest, TextColumnsIgnoreCase) {
    CSystemRecord* a = Add("alpha");
    CSystemRecord* b = Add("ALPHA");
    EXPECT_EQ(Compare(1, a, b), 0);
    b->SetName("Beta");
    EXPECT_EQ(Compare(1, a, b), -1);
    a->SetVideoController("matrox");
    b->SetVideoController("ATI");
    EXPECT_EQ(Compare(12, a, b), 1);
    // Column numbers outside 1 to 18 make any two records equal instead of failing.
    EXPECT_EQ(Compare(0, a, b), 0);
    EXPECT_EQ(Compare(19, a, b), 0);
}

TEST_F(SystemRecordTest, SetFlagComparesAboveClear) {
    CSystemRecord* set = Add("a");
    CSystemRecord* clear = Add("b");
    set->SetMultipleMonitors(true);
    set->SetVirtualMemory(true);
    for (const uint16_t column : {uint16_t(13), uint16_t(18)}) {
        EXPECT_EQ(Compare(column, set, clear), 1) << column;
        EXPECT_EQ(Compare(column, clear, set), -1) << column;
        // The same record on both sides must give 0, and so must two different records whose flags
        // agree, as checked after the loop.
        EXPECT_EQ(Compare(column, clear, clear), 0) << column;
    }
    CSystemRecord* otherClear = Add("c");
    EXPECT_EQ(Compare(13, clear, otherClear), 0);
}

TEST_F(SystemRecordTest, DeviceColumnsRankPresentAboveAbsentThenByModel) {
    CSystemRecord* a = Add("a");
    CSystemRecord* b = Add("b");
    a->SetModem(true, "zoom");
    b->SetModem(false, "Anything");
    // Presence is compared before the model: by text alone "zoom" and "Anything" would also give
    // 1, so the later cases with two devices present or absent separate the two rules.
    EXPECT_EQ(Compare(16, a, b), 1);
    EXPECT_EQ(Compare(16, b, a), -1);
    b->SetModem(true, "ZOOM");
    EXPECT_EQ(Compare(16, a, b), 0);
    b->SetModem(true, "Hayes");
    EXPECT_EQ(Compare(16, a, b), 1);
    a->SetModem(false, "zoom");
    b->SetModem(false, "Hayes");
    // With both modems absent the stored models no longer count, although they differ. This agrees
    // with the column's text, which is empty for both.
    EXPECT_EQ(Compare(16, a, b), 0);

    // The other record's devices were never set, so they count as absent and the present ones rank
    // above them.
    a->SetCdRom(true, "x");
    a->SetScanner(true, "x");
    a->SetPrinter(true, "x");
    for (const uint16_t column : {uint16_t(14), uint16_t(15), uint16_t(17)}) {
        EXPECT_EQ(Compare(column, a, b), 1) << column;
    }
}

TEST_F(SystemRecordTest, TiesFallToTheSecondaryColumnOrTheName) {
    CSystemRecord* a = Add("Apple box");
    CSystemRecord* b = Add("banana box");
    // The brands differ in case alone, so the primary column ends in a tie and the next rule
    // decides.
    a->SetBrand("Same");
    b->SetBrand("same");
    a->SetModel("Z");
    b->SetModel("A");
    table.SetPrimarySortField(2);
    // No secondary column is set yet. "Apple box" comes before "banana box", giving -1, and the
    // descending direction turns that into 1: it applies to the tie-breaker too.
    EXPECT_EQ(table.CompareItems(a, b), -1);  // by name
    table.SetSortDirection(CRecordTable::kSortDescending);
    EXPECT_EQ(table.CompareItems(a, b), 1);
    // Model "Z" against "A" gives 1 ascending and so -1 descending. The names would give the
    // opposite sign in each direction, which shows that the secondary column goes before the name.
    table.SetSecondarySortField(3);
    EXPECT_EQ(table.CompareItems(a, b), -1);  // by model, descending
    table.SetSortDirection(CRecordTable::kSortAscending);
    EXPECT_EQ(table.CompareItems(a, b), 1);

    // Sorted by name, equal names stay equal.
    table.SetPrimarySortField(1);
    // With the secondary column switched off again, the differing models "Z" and "A" must have no
    // say in the result.
    table.SetSecondarySortField(-1);
    b->SetName("APPLE BOX");
    EXPECT_EQ(table.CompareItems(a, b), 0);
}

TEST_F(SystemRecordTest, CompareSystemsByNamePutsNullFirst) {
    CSystemRecord a(nullptr);
    CSystemRecord b(nullptr);
    a.SetName("alpha");
    b.SetName("ALPHA");
    EXPECT_EQ(CompareSystemsByName(&a, &b), 0);
    b.SetName("beta");
    EXPECT_EQ(CompareSystemsByName(&a, &b), -1);
    EXPECT_EQ(CompareSystemsByName(&b, &a), 1);
    // Null ranks below any record, and two nulls are equal, so the order stays consistent for
    // lists that contain gaps.
    EXPECT_EQ(CompareSystemsByName(nullptr, &a), -1);
    EXPECT_EQ(CompareSystemsByName(&a, nullptr), 1);
    EXPECT_EQ(CompareSystemsByName(nullptr, nullptr), 0);
}

// ---- A project file -----------------------------------------------------------------------------

// A new project file with the table 'scfg'.
struct ProjectFile {
    // dir has to be declared before path and store. Members are initialised in that order, so the
    // directory exists when path is formed, and destroyed in reverse, so the store goes before the
    // directory.
    ProjectFile() : path(dir.File("Project.knr")) {
        EXPECT_EQ(store.Create(path, 1), dbNoError);
        // The table must exist in the file before a record can be added to it.
        EXPECT_EQ(store.CreateTable(FourCharCode("scfg"), "Test Configurations"), dbNoError);
    }
    uint32_t StoredCount() {
        uint32_t count = 0;
        // EXPECT rather than ASSERT, because an ASSERT returns without a value and so cannot be
        // used in a function that returns one.
        EXPECT_EQ(store.GetRecordCount(FourCharCode("scfg"), count), dbNoError);
        return count;
    }

    TempDir dir;
    std::string path;
    CRecordStore store;
};

TEST_F(SystemRecordTest, StoredConfigurationReadsBackWhole) {
    ProjectFile project;
    fakes::FakeDBDoc document;
    std::vector<std::string> expected;
    {
        // The inner scope destroys the table before the store it points to is closed.
        CSystemTable configurations(&document);
        configurations.SetStore(&project.store);
        const Bytes body = ReadGoldenFile("system-258.hex");
        auto* record = static_cast<CSystemRecord*>(configurations.CreateRecord());
        CMemoryFile file(body.data(), body.size());
        record->Read(file);
        // A name unlike the golden one shows that the current fields are stored, not the stream
        // they were read from.
        record->SetName("Stored box");
        // Taken before the record is handed to the table, while it still belongs to this test.
        expected = Fields(*record);
        const DBStatus status = configurations.AddRecord(record);
        // AddRecord takes ownership when it succeeds. On failure the record still belongs to the
        // caller and is deleted here, before the ASSERT leaves the test.
        if (status != dbNoError) delete record;
        ASSERT_EQ(status, dbNoError);
    }
    project.store.Close();

    // A second store on the same path, with a new table, makes sure that the fields come from the
    // file and not from memory.
    CRecordStore reopened;
    ASSERT_EQ(reopened.Open(project.path), dbNoError);
    CSystemTable configurations(&document);
    configurations.SetStore(&reopened);
    configurations.LoadAll(true);
    ASSERT_EQ(configurations.Count(), 1u);
    auto* loaded = static_cast<CSystemRecord*>(configurations.RecordAt(1));
    EXPECT_EQ(loaded->Owner(), &document);
    EXPECT_EQ(Fields(*loaded), expected);
}

TEST_F(SystemRecordTest, ConfigurationThatCannotBeWrittenIsNotStored) {
    ProjectFile project;
    fakes::FakeDBDoc document;
    CSystemTable configurations(&document);
    configurations.SetStore(&project.store);
    // The record can live on the stack because the add is expected to fail, and a failed add
    // leaves it with the caller.
    UnwritableRecord record(&document);
    record.SetName("Half");
    // The exception thrown by Write does not reach the caller: AddRecord reports it as this
    // status. The checks after it show that nothing half done remains, with no entry in the table,
    // no id given to the record and no row in the file.
    EXPECT_EQ(configurations.AddRecord(&record), dbOutOfMemory);
    EXPECT_EQ(configurations.Count(), 0u);
    EXPECT_EQ(record.Id(), 0u);
    EXPECT_EQ(project.StoredCount(), 0u);
}

}  // namespace
