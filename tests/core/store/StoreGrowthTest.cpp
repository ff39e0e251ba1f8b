// How a project file grows: index blocks (and the free-space block) grow to GrownCapacity, so a
// large table leaves few outgrown bytes behind; files grown the old way (128 entries at a time)
// and files grown the new way are read alike; compaction gives a file of the new size.
//
// Golden files (tests/core/store/golden, README.md there tells how each was made):
//   old-growth-384.knr  made by the landed code before issue 28: table 'test' grown 128, 256, 384
//   new-growth-640.knr  made by this rule (DISABLED_MakeNewGrowthGoldenFile): table 'aaaa' grown
//                       to 384 and table 'bbbb' to 640; the landed build's `kntool store dump`
//                       read it when it was made
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "StoreTestSupport.h"

namespace {

using namespace storetest;

constexpr uint32_t kOldTable = FourCharCode("test");
constexpr uint32_t kTableA = FourCharCode("aaaa");
constexpr uint32_t kTableB = FourCharCode("bbbb");

std::string GoldenPath(const char* name) {
    return std::string(KORRIN_SOURCE_DIR) + "/tests/core/store/golden/" + name;
}

// The body of record id of the old golden file: "record NNN body".
Bytes OldBody(uint32_t id) {
    char text[32];
    std::snprintf(text, sizeof text, "record %03u body", id);
    return Body(text);
}

// The body of record id of table code in the new golden file.
Bytes NewBody(uint32_t code, uint32_t id) {
    std::string text = TableCodeText(code) + " record " + std::to_string(id);
    text.append(id % 7, char('a' + id % 26));
    return Body(text);
}

constexpr uint32_t kNewGoldenA = 300;  // capacities 128, 256, 384
constexpr uint32_t kNewGoldenB = 400;  // capacities 128, 256, 384, 640

class StoreGrowthTest : public StoreFixture {
protected:
    // A copy of a golden file in the scratch folder.
    std::string CopyOf(const char* name) {
        const std::string path = PathOf(name);
        WriteFileBytes(path, ReadFileBytes(GoldenPath(name)));
        return path;
    }

    static IndexHead HeadOf(CRecordStore& store, uint32_t code) {
        TableEntry entry;
        EXPECT_EQ(store.GetTableEntry(code, entry), dbNoError);
        const Bytes bytes = ReadFileBytes(store.Path());
        return IndexHead::Decode(bytes.data() + entry.indexOffset);
    }
};

TEST_F(StoreGrowthTest, CapacitiesGrowByHalfAgainInMultiplesOf128) {
    const uint32_t expected[] = {128, 256, 384, 640, 1024, 1536, 2304, 3456, 5248};
    for (size_t i = 0; i + 1 < std::size(expected); ++i) {
        EXPECT_EQ(GrownCapacity(expected[i]), expected[i + 1]) << expected[i];
    }
    EXPECT_EQ(GrownCapacity(0), 128u);
    EXPECT_EQ(GrownCapacity(0xFFFFFF80u), 0u);  // past 32 bits
}

TEST_F(StoreGrowthTest, ALargeTableLeavesLittleBehindItsRecordsAndBlocks) {
    constexpr uint32_t kRecords = 20000;
    constexpr uint32_t kBodyBytes = 200;
    // The sizes are what is tested, not the syncs: on tmpfs, where there is one, the 20,000 adds
    // (each syncing its record before the index names it) take a second rather than a minute.
    struct ShmFile {
        std::string path;
        ~ShmFile() {
            if (!path.empty()) std::remove(path.c_str());
        }
    } shm;
    std::string path;
    if (::access("/dev/shm", W_OK) == 0) {
        shm.path = "/dev/shm/korrin-growth-" + std::to_string(getpid()) + ".knr";
        CRecordStore made(clock_);
        ASSERT_EQ(made.Create(shm.path, 1), dbNoError);
        ASSERT_EQ(made.CreateTable(kDefects, "Defects"), dbNoError);
        path = shm.path;
    } else {
        path = MakeFile("large.knr");
    }
    CRecordStore store(clock_);
    ASSERT_EQ(store.Open(path), dbNoError);
    {
        CExclusiveAccess access(store, true);
        ASSERT_EQ(access.Status(), dbNoError);
        Bytes body(kBodyBytes);
        for (uint32_t n = 1; n <= kRecords; ++n) {
            for (uint32_t i = 0; i < kBodyBytes; ++i) body[i] = uint8_t(n + i);
            uint32_t id = 0;
            ASSERT_EQ(store.AddRecord(kDefects, body.data(), kBodyBytes, &id), dbNoError);
            ASSERT_EQ(id, n);
        }
        ASSERT_EQ(access.End(true), dbNoError);
    }
    const IndexHead head = HeadOf(store, kDefects);
    EXPECT_EQ(head.count, kRecords);
    EXPECT_EQ(head.capacity, 26880u);  // ... 11904, 17920, 26880 (the landed rule: 20096)
    const uint64_t records = uint64_t{kRecords} * (kBodyBytes + RecordHeader::kSize);
    // The blocks a new file holds (the 'msgs' index among them) and the table's final index.
    const uint64_t blocks = 8796 + IndexBlockSize(head.capacity);
    const uint64_t size = store.GetFile()->Size();
    const double ratio = double(size) / double(records + blocks);
    std::printf("[ growth   ] %u records of %u bytes: file %llu bytes, %.3f x records and blocks\n",
                kRecords, kBodyBytes, static_cast<unsigned long long>(size), ratio);
    EXPECT_LE(ratio, 1.25);
    // Every record reads back.
    Bytes back;
    for (uint32_t n = 1; n <= kRecords; n += 997) {
        ASSERT_EQ(store.ReadRecord(kDefects, n, back), dbNoError);
        ASSERT_EQ(back.size(), kBodyBytes);
        EXPECT_EQ(back[0], uint8_t(n));
    }
}

TEST_F(StoreGrowthTest, TheFreeSpaceBlockGrowsByTheSameRule) {
    // 400 messages purged apart: 400 ranges outgrow 128, 256 and 384 and end in a block of 640
    // (the landed rule: 512) that the header names.
    const std::string path = MakeFile("free.knr");
    {
        CRecordStore store(clock_);
        ASSERT_EQ(store.Open(path), dbNoError);
        CExclusiveAccess access(store, true);
        ASSERT_EQ(access.Status(), dbNoError);
        for (int n = 0; n < 400; ++n) {
            ASSERT_EQ(store.PostUserMessage(1, 1000, 0, nullptr), dbNoError);
            // A record between two messages keeps their freed ranges apart.
            ASSERT_EQ(store.AddRecord(kDefects, "x", 1, nullptr), dbNoError);
        }
        ASSERT_EQ(access.End(true), dbNoError);
    }
    CRecordStore store(clock_);
    ASSERT_EQ(store.Open(path), dbNoError);  // nobody registered: the purge
    ASSERT_EQ(store.ReadFreeSpaceList(), dbNoError);
    EXPECT_EQ(store.FreeList().head.count, 400u);
    EXPECT_EQ(store.FreeList().head.capacity, 640u);
    EXPECT_NE(store.Header().freeSpaceOffset, 3880u);
    const Bytes bytes = ReadFileBytes(path);
    EXPECT_EQ(Get32(bytes, store.Header().freeSpaceOffset + 4), 640u);
}

TEST_F(StoreGrowthTest, AFileGrownTheNewWayReadsBackEveryRecord) {
    const std::string path = CopyOf("new-growth-640.knr");
    CRecordStore store(clock_);
    ASSERT_EQ(store.Open(path), dbNoError);
    EXPECT_EQ(HeadOf(store, kTableA).capacity, 384u);
    EXPECT_EQ(HeadOf(store, kTableB).capacity, 640u);
    for (const auto& [code, count] : {std::pair{kTableA, kNewGoldenA}, {kTableB, kNewGoldenB}}) {
        uint32_t stored = 0;
        ASSERT_EQ(store.GetRecordCount(code, stored), dbNoError);
        EXPECT_EQ(stored, count);
        for (uint32_t id = 1; id <= count; ++id) {
            Bytes back;
            ASSERT_EQ(store.ReadRecord(code, id, back), dbNoError) << id;
            EXPECT_EQ(back, NewBody(code, id)) << id;
        }
    }
}

TEST_F(StoreGrowthTest, AFileGrownTheOldWayGrowsTheNewWayAndCompactsToTheNewSize) {
    const std::string path = CopyOf("old-growth-384.knr");
    const uint64_t oldSize = ReadFileBytes(path).size();
    CRecordStore store(clock_);
    ASSERT_EQ(store.Open(path), dbNoError);
    EXPECT_EQ(HeadOf(store, kOldTable).capacity, 384u);
    for (uint32_t id = 1; id <= 300; ++id) {
        Bytes back;
        ASSERT_EQ(store.ReadRecord(kOldTable, id, back), dbNoError) << id;
        EXPECT_EQ(back, OldBody(id)) << id;
    }
    // 100 more: the block of 384 fills and grows to 640, not to 512.
    for (uint32_t id = 301; id <= 400; ++id) {
        uint32_t given = 0;
        const Bytes body = OldBody(id);
        ASSERT_EQ(store.AddRecord(kOldTable, body.data(), uint32_t(body.size()), &given),
                  dbNoError);
        ASSERT_EQ(given, id);
    }
    EXPECT_EQ(HeadOf(store, kOldTable).capacity, 640u);
    const uint64_t grownSize = store.GetFile()->Size();
    EXPECT_EQ(grownSize, oldSize + 100 * (15 + 20) + IndexBlockSize(640));

    ASSERT_EQ(store.Compact(), dbNoError);
    // The new file: the blocks of a new file, the table's blocks as the new rule grows them to
    // hold 400 entries (128, 256, 384, 640), and the records.
    const uint64_t compacted = store.GetFile()->Size();
    EXPECT_EQ(compacted, 8796 + IndexBlockSize(128) + IndexBlockSize(256) + IndexBlockSize(384) +
                             IndexBlockSize(640) + 400 * (15 + 20));
    EXPECT_LE(compacted, grownSize);  // equal here: the old rule grew 128, 256, 384 as the new one does
    EXPECT_EQ(HeadOf(store, kOldTable).capacity, 640u);
    for (uint32_t id = 1; id <= 400; ++id) {
        Bytes back;
        ASSERT_EQ(store.ReadRecord(kOldTable, id, back), dbNoError) << id;
        EXPECT_EQ(back, OldBody(id)) << id;
    }
}

TEST_F(StoreGrowthTest, KntoolCompactsAFileAndPrintsItsSizeBeforeAndAfter) {
    const std::string path = MakeFile("compact.knr", {Body("one"), Body("two"), Body("three")});
    {
        CRecordStore store(clock_);
        ASSERT_EQ(store.Open(path), dbNoError);
        ASSERT_EQ(store.WriteRecord(kDefects, 2, "two, longer", 11), dbNoError);
        ASSERT_EQ(store.DeleteRecord(kDefects, 3), dbNoError);
    }
    const uint64_t before = ReadFileBytes(path).size();
    std::string out;
    FILE* pipe = popen(("'" + std::string(KORRIN_KNTOOL) + "' store compact '" + path + "' 2>&1").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[256];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    ASSERT_EQ(pclose(pipe), 0) << out;
    const uint64_t after = ReadFileBytes(path).size();
    EXPECT_EQ(after, 8796 + IndexBlockSize(128) + (3 + 20) + (11 + 20));
    EXPECT_EQ(out, path + ": " + std::to_string(before) + " bytes before, " +
                       std::to_string(after) + " bytes after\n");
    CRecordStore store(clock_);
    ASSERT_EQ(store.Open(path), dbNoError);
    Bytes back;
    ASSERT_EQ(store.ReadRecord(kDefects, 2, back), dbNoError);
    EXPECT_EQ(back, Body("two, longer"));
    EXPECT_EQ(store.ReadRecord(kDefects, 3, back), dbNoSuchRecord);
}

// Makes the golden file new-growth-640.knr at $KORRIN_GOLDEN_OUT; run by hand only.
TEST_F(StoreGrowthTest, DISABLED_MakeNewGrowthGoldenFile) {
    const char* out = std::getenv("KORRIN_GOLDEN_OUT");
    ASSERT_NE(out, nullptr);
    CRecordStore store(clock_);
    ASSERT_EQ(store.Create(out, 1), dbNoError);
    CExclusiveAccess access(store, true);
    ASSERT_EQ(access.Status(), dbNoError);
    for (const auto& [code, count] : {std::pair{kTableA, kNewGoldenA}, {kTableB, kNewGoldenB}}) {
        ASSERT_EQ(store.CreateTable(code, "table"), dbNoError);
    }
    // Interleaved, so that the blocks of both tables move among the records.
    for (uint32_t id = 1; id <= kNewGoldenB; ++id) {
        for (const auto& [code, count] : {std::pair{kTableA, kNewGoldenA}, {kTableB, kNewGoldenB}}) {
            if (id > count) continue;
            const Bytes body = NewBody(code, id);
            uint32_t given = 0;
            ASSERT_EQ(store.AddRecord(code, body.data(), uint32_t(body.size()), &given), dbNoError);
            ASSERT_EQ(given, id);
        }
    }
    ASSERT_EQ(access.End(true), dbNoError);
}

}  // namespace
