// Copying records and byte ranges of another file into the open project.
#include <gtest/gtest.h>

#include "StoreTestSupport.h"
#include "core/store/MergeData.h"

using namespace storetest;

namespace {

using Field = CMergeData::Field;

constexpr uint32_t kMessages = FourCharCode("msgs");

// Drives CMergeData between two files on disk: source_, which it reads records and byte ranges
// from, and target_, which project_ holds open and which receives the copies. SetUp rebuilds both
// files for each test, so record ids and counts start from a known state. Tests call SetFile
// first, then AddRecord or AddByteRange, and judge the result both by the returned message and
// field and by reading project_ back. Several tests end by comparing the source with the bytes
// saved in SetUp.
class MergeDataTest : public StoreFixture {
protected:
    void SetUp() override {
        // The source: 'dfct' records 1 ("first") and 999999, and a message nobody has read.
        source_ = MakeFile("source.knr", {Body("first")});
        {
            // The inner scope ends this store before the snapshot below is taken, so sourceBytes_
            // holds the file as it stands with no fixture store on it.
            CRecordStore store(clock_);
            ASSERT_EQ(store.Open(source_), dbNoError);
            const Bytes body = Body("the highest id");
            ASSERT_EQ(store.PutRecord(kDefects, body.data(), uint32_t(body.size()), 999999,
                                      CRecordStore::kPutReplace),
                      dbNoError);
            ASSERT_EQ(store.AddRecord(kMessages, Bytes(24, 3).data(), 24, nullptr), dbNoError);
        }
        sourceBytes_ = ReadFileBytes(source_);
        target_ = MakeFile("target.knr");
        ASSERT_EQ(project_.Open(target_), dbNoError);
        // A new, empty table for the byte ranges, so the first range added must get id 1.
        ASSERT_EQ(project_.CreateTable(FourCharCode("dfc "), ""), dbNoError);
    }

    std::string source_, target_;
    Bytes sourceBytes_;
    // Declared before merge_, which is constructed with it; members are destroyed in reverse
    // order, so the store outlives the merge.
    CRecordStore project_{clock_};
    CMergeData merge_{project_, clock_, 60};
};

TEST_F(MergeDataTest, RecordIdsAreCheckedThenCopiedUnderTheirOwnId) {
    EXPECT_EQ(merge_.FileText(), "(no file selected)");
    ASSERT_TRUE(merge_.SetFile(source_).Ok());
    EXPECT_EQ(merge_.FileText(), source_);
    struct Case {
        const char* table;
        const char* id;
        const char* message;
        Field select;
    };
    // An empty message marks a row that must succeed. 999999 is the last id accepted and 1000000
    // the first refused; the twenty nines exceed 64 bits and must not wrap round to a valid id.
    // "x" passes as a failed load, not a range error. The "dfc" row fails although the project has
    // that table, because the record is looked up in the source. Failed loads select no field,
    // just as successes do.
    const Case cases[] = {
        {"dfct", "999999", "", Field::None},
        {"dfct", "1", "", Field::None},
        {"dfct", "1000000", "Record is out of range.", Field::RecordId},
        {"dfct", "-1", "Record is out of range.", Field::RecordId},
        {"dfct", "99999999999999999999", "Record is out of range.", Field::RecordId},
        {"dfct", "2", "Could not load record. May not exist in database.", Field::None},
        {"dfct", "x", "Could not load record. May not exist in database.", Field::None},
        {"user", "1", "Could not load record. May not exist in database.", Field::None},
        {"dfc", "1", "Could not load record. May not exist in database.", Field::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " " + c.id);
        const CMergeData::Result result = merge_.AddRecord(c.table, c.id);
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(result.select, c.select);
    }
    Bytes body;
    ASSERT_EQ(project_.ReadRecord(kDefects, 999999, body), dbNoError);
    EXPECT_EQ(body, Body("the highest id"));
    ASSERT_EQ(project_.ReadRecord(kDefects, 1, body), dbNoError);
    EXPECT_EQ(body, Body("first"));
    // The project keeps a longer record of its own.
    const Bytes longer = Body("a longer record of the project");
    // Record 1 now differs between the files, so copying it again is refused, while 999999, still
    // equal in both, answers its id a second time.
    ASSERT_EQ(project_.PutRecord(kDefects, longer.data(), uint32_t(longer.size()), 1,
                                 CRecordStore::kPutReplace),
              dbNoError);
    EXPECT_EQ(merge_.AddRecord("dfct", "1").message, "Could not add record to new database.");
    EXPECT_EQ(merge_.AddRecord("dfct", "999999").recordId, 999999u);
    EXPECT_EQ(ReadFileBytes(source_), sourceBytes_);
}

TEST_F(MergeDataTest, ByteRangesStayInsideTheSourceFile) {
    ASSERT_TRUE(merge_.SetFile(source_).Ok());
    const size_t size = sourceBytes_.size();
    // Offsets and lengths are passed as hexadecimal text, so 255 becomes "FF"; the "0x80" row
    // shows that a prefix is accepted too.
    const auto hex = [](uint64_t v) {
        char text[32];
        snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(v));
        return std::string(text);
    };
    struct Case {
        std::string offset, length, message;
        Field select;
    };
    // The range from size - 3 with length 3 ends exactly at the end of the file and passes; length
    // 4 is one byte too many. An offset equal to the size is refused, but a length of zero inside
    // the file is allowed. Eighteen F digits make 72 bits, more than a 64-bit value holds.
    const Case cases[] = {
        {"0", "4", "", Field::RecordId},
        {hex(size - 3), "3", "", Field::RecordId},
        {"0x80", "0", "", Field::RecordId},
        {hex(size), "1", "Offset is out of range.", Field::Offset},
        {"-1", "1", "Offset is out of range.", Field::Offset},
        {hex(size - 3), "4", "Length is out of range.", Field::Length},
        {"0", "-4", "Length is out of range.", Field::Length},
        {"0", "FFFFFFFFFFFFFFFFFF", "Length is out of range.", Field::Length},
    };
    uint32_t added = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset + " " + c.length);
        const CMergeData::Result result = merge_.AddByteRange("dfc", c.offset, c.length);
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(result.select, c.select);
        if (result.Ok()) {
            ++added;
            // Each range becomes the next record of the table; the answer names it.
            EXPECT_EQ(result.recordId, added);
        }
    }
    // Stored under 'dfc ', a short table id filled with spaces.
    EXPECT_EQ(CMergeData::TableCodeOf("dfc"), FourCharCode("dfc "));
    // Longer names are cut to four characters: "dfctx" gives the code of 'dfct'.
    EXPECT_EQ(CMergeData::TableCodeOf("dfctx"), kDefects);
    uint32_t count = 0;
    ASSERT_EQ(project_.GetRecordCount(FourCharCode("dfc "), count), dbNoError);
    // Three rows succeed, so three records are expected; the refused rows must have stored
    // nothing.
    EXPECT_EQ(count, added);
    Bytes body;
    ASSERT_EQ(project_.ReadRecord(FourCharCode("dfc "), 1, body), dbNoError);
    // Offset 0 with length 4 copies the first four bytes of the source file.
    EXPECT_EQ(body, Body("dbdb"));
    ASSERT_EQ(project_.ReadRecord(FourCharCode("dfc "), 2, body), dbNoError);
    EXPECT_EQ(body, Bytes(sourceBytes_.end() - 3, sourceBytes_.end()));
    // A table the project lacks: the store's status.
    EXPECT_EQ(merge_.AddByteRange("zzzz", "0", "4").message, "Error adding record: 1009");
    EXPECT_EQ(ReadFileBytes(source_), sourceBytes_);
}

TEST_F(MergeDataTest, AFileThatCannotBeASourceKeepsTheOneBefore) {
    WriteFileBytes(PathOf("text.txt"), Body("no project file at all, though long enough to read"));
    const std::string single = MakeFile("single.knr", {Body("x")}, 0);
    CRecordStore holder(clock_);
    // Keeps single.knr, made with a multi-user value of 0, open through the whole loop, so SetFile
    // meets it while it is in use.
    ASSERT_EQ(holder.Open(single), dbNoError);
    // A good source has to be set first, or the failures below would have nothing to keep.
    ASSERT_TRUE(merge_.SetFile(source_).Ok());
    for (const std::string& path :
         {target_, PathOf("text.txt"), PathOf("missing.knr"), single, dir_.Path()}) {
        SCOPED_TRACE(path);
        const CMergeData::Result result = merge_.SetFile(path);
        EXPECT_EQ(result.message, "Cannot open the project file.");
        EXPECT_EQ(merge_.FileText(), source_);
    }
    // The kept source must still be readable, not merely named by FileText.
    EXPECT_TRUE(merge_.AddRecord("dfct", "1").Ok());
    merge_.CloseFile();
    EXPECT_FALSE(merge_.HasFile());
    EXPECT_EQ(merge_.FileText(), "(no file selected)");
}

TEST_F(MergeDataTest, TheSourceIsOnlyReadAndCountsAsOpen) {
    ASSERT_TRUE(merge_.SetFile(source_).Ok());
    // Nothing purged, registered or written: the unread message and every byte stay.
    EXPECT_TRUE(merge_.AddRecord("dfct", "1").Ok());
    EXPECT_EQ(ReadFileBytes(source_), sourceBytes_);
    // A station of the source cannot compact it away under the merge.
    CRecordStore station(clock_);
    ASSERT_EQ(station.Open(source_), dbNoError);
    Bytes message;
    EXPECT_EQ(station.ReadRecord(kMessages, 1, message), dbNoError);
    EXPECT_EQ(station.Compact(), dbBusy);
    // A writer holding the source's write lock keeps the merge's reads out until it ends.
    ASSERT_EQ(station.BeginExclusive(true), dbNoError);
    // The same record is copied once the lock is gone, so the lock is the cause here; the message
    // is the one a missing record gives.
    EXPECT_EQ(merge_.AddRecord("dfct", "999999").message,
              "Could not load record. May not exist in database.");
    ASSERT_EQ(station.EndExclusive(false), dbNoError);
    EXPECT_TRUE(merge_.AddRecord("dfct", "999999").Ok());
    // With the merge's file closed, the station no longer shares the source, and the Compact
    // refused above goes through.
    merge_.CloseFile();
    station.Close();
    ASSERT_EQ(station.Open(source_), dbNoError);
    EXPECT_EQ(station.Compact(), dbNoError);
}

}  // namespace
