/*
 * Exercises the record base class by itself, and through TestRecord the path from Write to bytes
 * in memory and back through ReadStream. Most tests build a CRecord directly and read its state
 * back through accessors. Streams are memory files and time comes from a manual clock, so no store
 * or project file is needed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Record.h"
#include "core/containers/CountedString.h"
#include "core/containers/Dates.h"
#include "fakes/FakeDBDoc.h"
#include "fakes/FakeListWindows.h"
#include "platform/Clock.h"
#include "tests/core/TestRecord.h"

namespace recordtest {
namespace {

TEST(RecordTest, StartsEmptyWithEveryMarkClear) {
    fakes::FakeDBDoc document;
    IDBDoc* owner = &document;  // only kept, never used
    CRecord record(owner);
    EXPECT_EQ(record.Id(), 0u);
    EXPECT_EQ(record.Owner(), owner);
    EXPECT_EQ(record.GetChildList().Count(), 0u);
    EXPECT_EQ(record.AddedTime(), kDateNotSet);
    EXPECT_EQ(record.LastChangeTime(), kDateNotSet);
    EXPECT_FALSE(record.IsDeleted());
    EXPECT_FALSE(record.IsNew());
    EXPECT_FALSE(record.IsChanged());
    EXPECT_FALSE(record.IsOpenForEditing());
    EXPECT_EQ(record.Editor(), nullptr);
}

TEST(RecordTest, BaseKindHasNoNameFieldsOrStream) {
    CRecord record(nullptr);
    std::string name;
    record.GetName(name);
    EXPECT_EQ(name, "--Not Set--");

    std::string text = "kept";
    CCountedString longText;
    EXPECT_FALSE(record.GetFieldText(1, text, &longText));
    EXPECT_EQ(record.SetFieldByCode(FourCharCode("SUMM"), "x"), 1);

    // Starts filled, so the check below proves that the call empties the vector even though it
    // returns false.
    std::vector<uint8_t> stream = {1, 2, 3};
    EXPECT_FALSE(record.SerializeToMemory(stream));
    EXPECT_TRUE(stream.empty());

    CMemoryFile file;
    record.Write(file);
    record.GetPlainText(file);
    record.GetHtml(file);
    EXPECT_EQ(file.GetLength(), 0u);
}

TEST(RecordTest, StreamRoundTripsThroughReadStream) {
    // A negative value tests the sign: Write casts -7 to 0xFFFFFFF9, and reading it into an
    // int32_t must give -7 again.
    TestRecord written("Widget", -7);
    written.SetDeleted(true);
    std::vector<uint8_t> stream;
    ASSERT_TRUE(written.SerializeToMemory(stream));

    TestRecord read;
    CMemoryFile file(stream.data(), stream.size());
    read.ReadStream(file);
    EXPECT_EQ(read.name, "Widget");
    EXPECT_EQ(read.value, -7);
    EXPECT_TRUE(read.IsDeleted());
}

TEST(RecordTest, ChildListHoldsEachWindowOnceAndOwnsNone) {
    fakes::FakeRecordListFrame defects(ListWindowKind::kDefects);
    fakes::FakeRecordListFrame workbook(ListWindowKind::kWorkbook);
    {
        CRecord record(nullptr);
        record.AddChild(&defects);
        record.AddChild(&workbook);
        record.AddChild(&defects);  // a second row of the same window
        record.AddChild(nullptr);
        // Four calls leave two entries, because the repeated window and the null add nothing.
        EXPECT_EQ(record.GetChildList().Count(), 2u);

        record.RemoveChild(&defects);
        EXPECT_EQ(record.GetChildList().Count(), 1u);
        EXPECT_EQ(record.GetChildList().IndexOf(&defects), 0u);
        record.RemoveChild(&defects);  // not there: nothing
        // Positions count from 1, which leaves 0 free to mean absent. Removing defects moved
        // workbook from 2 to 1, and the second removal must not disturb it.
        EXPECT_EQ(record.GetChildList().GetValueAt(1), &workbook);
    }
    // The record is gone; the windows are not (ASan would see a delete of a stack object).
    EXPECT_EQ(workbook.GetListWindowKind(), ListWindowKind::kWorkbook);
}

TEST(RecordTest, CreationTimeIsTheLastChangeNow) {
    platform::ManualClock clock;
    CRecord record(nullptr);
    EXPECT_EQ(record.GetCreationText(), "");

    record.SetCreationTimeNow(clock);
    uint32_t now = 0;
    // The manual clock is not advanced between the two readings, so the times can be compared
    // exactly.
    GetNowSeconds(&now, clock);
    EXPECT_EQ(record.LastChangeTime(), now);
    EXPECT_EQ(record.AddedTime(), kDateNotSet);

    std::string date;
    std::string time;
    FormatDate(now, false, date);
    FormatTime(now, false, time);
    // Without this check, a formatter that returned nothing would reduce the expected text to a
    // single space.
    ASSERT_FALSE(date.empty());
    EXPECT_EQ(record.GetCreationText(), date + " " + time);
}

TEST(RecordTest, EditorIsKeptWhileOpen) {
    CRecord record(nullptr);
    // Only the address matters, so a plain int can stand for the window.
    int window = 0;
    record.SetOpenForEditing(&window);
    EXPECT_TRUE(record.IsOpenForEditing());
    EXPECT_EQ(record.Editor(), &window);
    record.SetOpenForEditing(nullptr);
    EXPECT_FALSE(record.IsOpenForEditing());
    EXPECT_EQ(record.Editor(), nullptr);
}

}  // namespace
}  // namespace recordtest
