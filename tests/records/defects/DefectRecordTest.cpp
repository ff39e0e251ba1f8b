// The defect record: a new defect, its fields, and the stream it writes.
#include "records/defects/DefectRecord.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/containers/FileStream.h"
#include "DefectTestSupport.h"

namespace {

using namespace defecttest;

// Checks one defect record at three levels: through its getters, through the exact bytes it
// writes, and through a project file shared with the kntool program. The golden stream links the
// levels: one test builds the defect and compares its bytes, another reads the bytes back, and a
// third lets kntool store them for the table to load. Getter checks that depend on unwritten state
// come before the write, because writing can change the record. The last tests cover refusals,
// where the messages shown are checked as well as the result.
class DefectRecordTest : public DefectTest {};

TEST_F(DefectRecordTest, ANewDefectHasTheConstructorValues) {
    CDefectRecord defect(&document);
    EXPECT_EQ(defect.GetNumber(), 0);
    EXPECT_EQ(defect.AddedTime(), 0u);
    // Must be read before WriteDefect below, because a write replaces an unset last-change time
    // with the added time. That is why the expected bytes hold 0 for this field and not
    // kDateNotSet.
    EXPECT_EQ(defect.LastChangeTime(), kDateNotSet);
    EXPECT_EQ(defect.GetState(), kStateOpen);
    EXPECT_EQ(defect.GetWorkflow().hoursToFix, -1.0);
    EXPECT_EQ(defect.GetWorkflow().estimatedHours, -1.0);
    EXPECT_EQ(defect.GetFoundBySummary().dateFound, kDateNotSet);
    EXPECT_EQ(defect.GetDateEntered(), kDateNotSet);
    EXPECT_EQ(defect.GetEventCount(), 0u);
    EXPECT_EQ(defect.GetReportedByCount(), 0);
    ASSERT_NE(defect.GetWorkaround().GetText(), nullptr);
    EXPECT_EQ(defect.GetWorkaround().GetLength(), 0);
    // The element size is part of the stream even for an empty list: each list is written as 4,
    // then a count of 0.
    EXPECT_EQ(defect.GetNotificationList().ElementSize(), 4u);
    EXPECT_EQ(defect.GetNotificationList().Count(), 0u);
    EXPECT_EQ(defect.GetLastEventDate(), kDateNotSet);

    // Every other value, as the stream shows it.
    const std::vector<uint8_t> expected = ByteBuilder()
        .U16(267).U8(0).U32(0)                     // version, deleted, added 0
        .U32(0).U32(0).U32(0).PString("")          // type, resolution, priority, summary
        .U8(0).U8(0).U32(0).U32(0).U32(kDateNotSet)  // duplicate, reserved, product, entered
        .U32(0).U32(kDateNotSet).U32(0).U32(kDateNotSet).Double(-1.0).PString("")
        .U8(0).U8(0).U32(0).U32(kDateNotSet).PString("").U32(0)
        .U16(0).U16(1).U32(0).PString("").U16(0)   // events, state, component, reference, entries
        .U32(0).String16("").U32(0).U32(0)         // severity, workaround, last change, number
        .U32(4).U32(0).U32(0).U32(4).U32(0)        // list, disposition, list
        .Take();
    // Comparing the whole stream also covers values that no getter above checks, and a field
    // added, dropped or moved in the format fails here.
    EXPECT_EQ(WriteDefect(defect), expected);
}

TEST_F(DefectRecordTest, SetIdGivesTheNumberOnlyWhenItWaitsForTheId) {
    const struct {
        int32_t number;
        // Only kNumberFromId is replaced by the id 42. The -2 row shows that a negative number as
        // such does not count as waiting, and the 0 row that the constructor's number stays as it
        // is.
        int32_t after;
    } cases[] = {{CDefectRecord::kNumberFromId, 42}, {0, 0}, {17, 17}, {-2, -2}};
    for (const auto& c : cases) {
        // A fresh record for each row, since SetId may already have changed the number of the last
        // one.
        CDefectRecord defect(&document);
        defect.SetNumber(c.number);
        defect.SetId(42);
        EXPECT_EQ(defect.Id(), 42u);
        EXPECT_EQ(defect.GetNumber(), c.after) << c.number;
    }
}

TEST_F(DefectRecordTest, TextsAreCutToTheirFieldsAtACharacterBoundary) {
    CDefectRecord defect(&document);
    // 254 ASCII bytes and a two-byte character: 256 bytes, the character does not fit.
    const std::string longText = std::string(254, 'a') + "\xC3\xA9";
    defect.SetSummary(longText);
    defect.SetReference(longText);
    EXPECT_EQ(defect.GetSummary(), std::string(254, 'a'));
    EXPECT_EQ(defect.GetReference(), std::string(254, 'a'));
    // 31 + 2 = 33 bytes come back as 31: the two-byte character is dropped whole, never leaving a
    // lone 0xC3 at the end.
    defect.SetVersionFound(std::string(31, 'v') + "\xC3\xA9");
    EXPECT_EQ(defect.GetFoundBySummary().versionFound, std::string(31, 'v'));
    const std::string workaround = std::string(32766, 'w') + "\xC3\xA9";
    defect.SetWorkaround(workaround.c_str());
    EXPECT_EQ(defect.GetWorkaround().GetLength(), 32766);
    // A null pointer clears the 32766 bytes set before and leaves an empty text, so GetText can
    // still be used without a null check.
    defect.SetWorkaround(nullptr);
    ASSERT_NE(defect.GetWorkaround().GetText(), nullptr);
    EXPECT_EQ(defect.GetWorkaround().GetLength(), 0);
}

TEST_F(DefectRecordTest, AnUnsetLastChangeTimeWritesAndKeepsTheAddedTime) {
    CDefectRecord defect(&document);
    defect.SetAddedTime(0xBC19F000);
    const std::vector<uint8_t> bytes = WriteDefect(defect);
    // The write changes the object as well as the stream, so the record in memory and its stored
    // bytes agree afterwards.
    EXPECT_EQ(defect.LastChangeTime(), 0xBC19F000u);
    // The last-change time stands 4 + 4 + 8 + 4 bytes before the end: number, list, disposition
    // and the second list follow it.
    const size_t at = bytes.size() - (4 + 8 + 4 + 8) - 4;
    // Numbers are stored with the high byte first. 24 bytes follow the field, so it starts 28
    // before the end; this holds only while both lists are empty.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + at + 4),
              (std::vector<uint8_t>{0xBC, 0x19, 0xF0, 0x00}));
    std::unique_ptr<CDefectRecord> back = ReadDefect(bytes);
    EXPECT_EQ(back->LastChangeTime(), 0xBC19F000u);
}

TEST_F(DefectRecordTest, WritesTheGoldenStream) {
    std::unique_ptr<CDefectRecord> defect = GoldenDefect(&document);
    EXPECT_EQ(defect->GetState(), kStateFixed);
    // The history holds an assignment followed by a fix, and the fix leaves nobody assigned.
    EXPECT_EQ(defect->GetWorkflow().assignedTo, 0u);
    EXPECT_EQ(defect->GetResolution(), 12u);
    EXPECT_EQ(WriteDefect(*defect), ReadGoldenFile("defect-267.hex"));
}

TEST_F(DefectRecordTest, ReadsTheGoldenStreamBackToTheSameFields) {
    const std::vector<uint8_t> golden = ReadGoldenFile("defect-267.hex");
    std::unique_ptr<CDefectRecord> defect = ReadDefect(golden);
    EXPECT_EQ(defect->GetNumber(), 17);
    EXPECT_EQ(defect->GetSummary(), "Crash on save");
    EXPECT_EQ(defect->GetReference(), "REF-1");
    EXPECT_EQ(defect->GetDisposition(), 2u);
    EXPECT_EQ(defect->GetSeverity(), 3u);
    EXPECT_STREQ(defect->GetWorkaround().GetText(), "Use Save As");
    EXPECT_EQ(Ids(defect->GetNotificationList()), (std::vector<uint32_t>{3, 7}));
    // Events, entries and attachments are counted from 1. The count is asserted first so that the
    // test stops before it follows a pointer to an event that is not there.
    ASSERT_EQ(defect->GetEventCount(), 2u);
    EXPECT_EQ(defect->GetEvent(1)->GetType(), kEventAssign);
    EXPECT_EQ(defect->GetEvent(2)->GetType(), kEventFix);
    EXPECT_STREQ(defect->GetEvent(2)->GetNotes()->GetText(), "Fixed");
    EXPECT_EQ(defect->GetWorkflow().hoursToFix, 2.5);
    EXPECT_EQ(defect->GetWorkflow().versionFixed, "4.1");
    EXPECT_EQ(defect->GetWorkflow().fixedBy, 3u);
    EXPECT_EQ(defect->GetState(), kStateFixed);
    EXPECT_EQ(defect->GetLastEventDate(), 0xBC1B7C80u);
    ASSERT_EQ(defect->GetReportedByCount(), 1);
    const CReportedByEntry* entry = defect->GetReportedByEntry(1);
    EXPECT_EQ(entry->GetConfigurationKind(), CReportedByEntry::kCustomConfiguration);
    ASSERT_EQ(entry->GetAttachmentCount(), 1u);
    EXPECT_EQ(entry->GetAttachment(1)->GetStorage(), 5u);
    EXPECT_EQ(defect->GetFoundBySummary().foundBy, 7u);
    EXPECT_EQ(defect->GetFoundBySummary().versionFound, "4.1b2");
    EXPECT_EQ(defect->GetFoundBySummary().reproducibility, 3u);
    // Writing the record again must give the same bytes, which also catches a field that was read
    // wrongly but has no check above.
    EXPECT_EQ(WriteDefect(*defect), golden);
}

// ---- Through the project file -----------------------------------------------------------------

class DefectRecordStoreTest : public StoredDefectTest {
protected:
    // Runs kntool store with args; its standard output, or "failed: ..." when it failed.
    static std::string Kntool(const std::string& args) {
        // The shell receives args as they stand, so callers put their own quotes around paths.
        const std::string command = std::string("'") + KORRIN_KNTOOL + "' store " + args;
        std::string out;
        FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
        if (pipe == nullptr) return "popen failed";
        char buffer[4096];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
        // pclose waits for the tool and returns its exit status, so output from a failed run is
        // marked and cannot match an expected result.
        return pclose(pipe) == 0 ? out : "failed: " + out;
    }
};

TEST_F(DefectRecordStoreTest, TheGoldenStreamStoredByAnotherStationLoadsAndStoresBackAsWritten) {
    const std::vector<uint8_t> golden = ReadGoldenFile("defect-267.hex");
    const std::string body = dir.File("defect.bin");
    WriteFileBytes(body, golden);
    // The tool prints the id of the new record, which LoadRecord uses below.
    ASSERT_EQ(Kntool("add '" + path + "' dfct '" + body + "'"), "1\n");

    auto* defect = static_cast<CDefectRecord*>(table.LoadRecord(1));
    ASSERT_NE(defect, nullptr);
    EXPECT_EQ(defect->Id(), 1u);
    EXPECT_EQ(WriteDefect(*defect), golden);

    defect->SetSummary("Crash on save as");
    defect->AddEvent(std::make_unique<CCommentEvent>(7, 0xBC1C0000, "Seen again"));
    ASSERT_EQ(table.UpdateRecord(defect), dbNoError);
    std::vector<uint8_t> stream;
    ASSERT_TRUE(defect->SerializeToMemory(stream));
    // The edited record no longer matches the golden file, so the tool's output is compared with a
    // fresh serialization. Building the string from a range keeps zero bytes.
    EXPECT_EQ(Kntool("read '" + path + "' dfct 1"), std::string(stream.begin(), stream.end()));
}

// A defect whose history is filled directly, to reach counts that adding event by event would
// take too long for.
class LongHistoryDefect : public CDefectRecord {
public:
    using CDefectRecord::CDefectRecord;
    // Puts the events straight into the list without going through AddEvent. The list stores
    // pointers, so InsertAt is given the address of the pointer.
    void AppendComments(uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
            CDefectEvent* event = new CCommentEvent(1, kDateNotSet, "x");
            EventList().InsertAt(1, CDynamicArray::kEndIndex, &event);
        }
    }
};

TEST_F(DefectRecordStoreTest, MoreEventsThanTheStreamCountsStoreNothingAndCloneNothing) {
    auto defect = std::make_unique<LongHistoryDefect>(&document);
    // The stream has a 16-bit event count, which ends at 65535. 0x10000 is 65536, the first count
    // that does not fit; cut to 16 bits it would read as 0.
    defect->AppendComments(0x10000);
    // Two messages are announced in advance, one for the refused AddRecord and one for the failed
    // Clone.
    ExpectMessage();
    ExpectMessage();
    EXPECT_EQ(table.AddRecord(defect.get()), dbOutOfMemory);
    // Starts at 99 so that the 0 checked below can only come from GetRecordCount.
    uint32_t count = 99;
    ASSERT_EQ(store.GetRecordCount(kDefects, count), dbNoError);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(table.Count(), 0u);
    EXPECT_EQ(defect->Clone(), nullptr);
    EXPECT_EQ(Messages(), std::vector<std::string>(2, CDefectRecord::kOtherErrorText));
}

TEST_F(DefectRecordTest, AFailingFileEndsTheWriteWithOneWarningAndIsThrownOn) {
    CDefectRecord defect(&document);
    const std::vector<uint8_t> block(16);
    // A write to this file fails with AccessDenied, the code that the expected warning carries.
    CMemoryFile readOnly(block.data(), block.size());
    ExpectMessage();
    EXPECT_THROW(defect.Write(readOnly), CFileException);
    char text[128];
    std::snprintf(text, sizeof text, CDefectRecord::kFileErrorFormat,
                  static_cast<int>(platform::FileError::AccessDenied));
    // The list must hold exactly one text, so a second warning on the way out would fail the test.
    EXPECT_EQ(Messages(), std::vector<std::string>{text});
}

}  // namespace
