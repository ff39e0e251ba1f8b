// A station killed before each write of an index block's move from 384 to 640 entries (as
// StationsKillTest's PostGrowingIndex case does for 128 to 256): by an add, and by a replacement
// into the full block. The file opens, every acknowledged record is there, the index is sound and
// the next add's id is above every indexed one.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "StoreTestSupport.h"
#include "support/ForkedChild.h"

namespace {

using namespace storetest;

// With this many entries the block has no free slot, so the next entry of either kind forces the
// move.
constexpr uint32_t kFull = 384;
constexpr uint32_t kReplaced = 7;
constexpr uint64_t kChildWaitTicks = 1200;

// The body follows from the id alone, so the test can work out what each record must hold after
// the kill.
Bytes Original(uint32_t id) { return Body("record " + std::to_string(id)); }
const Bytes kAdded = Body("the added record");
// The replacement adds an index entry of its own, which is why it needs a slot in the full block
// although the number of ids stays the same.
const Bytes kReplacement = Body("record 7, replaced at another length");

enum class MoveOp { Add, Replace };

struct MoveCase {
    const char* name;
    MoveOp op;
};

class IndexMoveKillTest : public StoreFixture, public testing::WithParamInterface<MoveCase> {};

TEST_P(IndexMoveKillTest, AKillBeforeEveryWriteOfTheMoveLosesNoRecord) {
    const MoveCase& kase = GetParam();
    // A table whose block of 384 entries is full.
    const std::string base = MakeFile("base.knr");
    {
        CRecordStore store(clock_);
        ASSERT_EQ(store.Open(base), dbNoError);
        // One access spans all the adds and is ended before the store closes, so the bytes read
        // below are a finished file.
        CExclusiveAccess access(store, true);
        ASSERT_EQ(access.Status(), dbNoError);
        for (uint32_t id = 1; id <= kFull; ++id) {
            const Bytes body = Original(id);
            ASSERT_EQ(store.AddRecord(kDefects, body.data(), uint32_t(body.size()), nullptr),
                      dbNoError);
        }
        ASSERT_EQ(access.End(true), dbNoError);
    }
    // Every pass starts from these same bytes, so write k is the same write each time and only the
    // moment of the kill changes.
    const Bytes baseBytes = ReadFileBytes(base);

    // Stays negative until a child finishes its operation; then it holds the number of writes that
    // took.
    int completedAfter = -1;
    // 40 only bounds the loop, in case the operation never gets to its end.
    for (int k = 1; k <= 40 && completedAfter < 0; ++k) {
        SCOPED_TRACE(testing::Message() << kase.name << ", stopped before write " << k);
        const std::string path = PathOf(std::string("move-") + kase.name + "-" +
                                        std::to_string(k) + ".knr");
        WriteFileBytes(path, baseBytes);
        const MoveOp op = kase.op;
        ForkedChild child([&] {
            CRecordStore store(platform::SystemClock(), kChildWaitTicks);
            if (store.Open(path) != dbNoError) return 2;
            // Set after Open, so the count covers the writes of the add or the replacement alone.
            ForkedChild::StopBeforeWrite(k);
            const DBStatus status =
                op == MoveOp::Add
                    ? store.AddRecord(kDefects, kAdded.data(), uint32_t(kAdded.size()), nullptr)
                    : store.PutRecord(kDefects, kReplacement.data(),
                                      uint32_t(kReplacement.size()), kReplaced,
                                      CRecordStore::kPutReplace);
            return status == dbNoError ? 0 : 6;
        });
        int code = -1;
        // False means that the child ended by itself because there was no k-th write, so the
        // operation took k - 1 writes. Its exit code must then be 0: 2 stands for a failed open, 6
        // for a failed operation.
        if (!child.KillWhenStopped(code)) {
            ASSERT_EQ(code, 0) << "the child failed before its last write";
            completedAfter = k - 1;
        }
        const bool done = completedAfter >= 0;

        CRecordStore store(clock_);
        ASSERT_EQ(store.Open(path), dbNoError);
        TableEntry entry;
        ASSERT_EQ(store.GetTableEntry(kDefects, entry), dbNoError);
        const Bytes bytes = ReadFileBytes(path);
        // The head is decoded from the raw file, independently of what the open store has made of
        // it.
        const IndexHead head = IndexHead::Decode(bytes.data() + entry.indexOffset);
        EXPECT_TRUE(head.IsSound());
        // A kill may leave the old block or the new one in force, but nothing in between. Once the
        // operation is acknowledged, only the new one will do.
        EXPECT_TRUE(head.capacity == kFull || head.capacity == 640u) << head.capacity;
        if (done) {
            EXPECT_EQ(head.capacity, 640u);
        }
        EXPECT_LE(uint64_t{entry.indexOffset} + IndexBlockSize(head.capacity), bytes.size());

        std::set<uint32_t> ids;
        uint32_t highest = 0;
        for (uint32_t position = 1; position <= head.count; ++position) {
            Bytes body;
            uint32_t id = 0;
            ASSERT_EQ(store.ReadRecordAt(kDefects, position, body, &id), dbNoError) << position;
            ids.insert(id);
            highest = std::max(highest, id);
            // The replaced record may hold either body, so it is left to the check further down.
            if (id <= kFull && !(op == MoveOp::Replace && id == kReplaced)) {
                EXPECT_EQ(body, Original(id)) << id;
            }
        }
        for (uint32_t id = 1; id <= kFull; ++id) EXPECT_EQ(ids.count(id), 1u) << id;
        Bytes body;
        if (op == MoveOp::Add) {
            EXPECT_LE(ids.size(), size_t{kFull} + 1);
            // An add that was killed may still have taken effect. If its id is indexed, its body
            // must be complete; if not, the add must not have been acknowledged.
            if (ids.count(kFull + 1) != 0) {
                ASSERT_EQ(store.ReadRecord(kDefects, kFull + 1, body), dbNoError);
                EXPECT_EQ(body, kAdded);
            } else {
                EXPECT_FALSE(done) << "the acknowledged add is missing";
            }
        } else {
            EXPECT_EQ(ids.size(), size_t{kFull});
            ASSERT_EQ(store.ReadRecord(kDefects, kReplaced, body), dbNoError);
            if (done) {
                EXPECT_EQ(body, kReplacement);
            } else {
                // Before the acknowledgement either body is right, but only as a whole.
                EXPECT_TRUE(body == kReplacement || body == Original(kReplaced));
            }
        }
        uint32_t id = 0;
        // Uses the file once more after the kill and shows that no id already in the index is
        // given out again.
        ASSERT_EQ(store.AddRecord(kDefects, "after", 5, &id), dbNoError);
        EXPECT_GT(id, highest);
        if (HasFatalFailure()) return;
    }
    // -1 means that 40 writes were not enough, and 0 that the operation finished without writing
    // anything, in which case nothing was tested.
    ASSERT_GE(completedAfter, 1) << "the operation never completed";
    std::printf("[ kill     ] %s: %d writes, killed before each\n", kase.name, completedAfter);
}

INSTANTIATE_TEST_SUITE_P(Moves, IndexMoveKillTest,
                         testing::Values(MoveCase{"AddMovingIndex", MoveOp::Add},
                                         MoveCase{"ReplaceMovingIndex", MoveOp::Replace}),
                         [](const testing::TestParamInfo<MoveCase>& info) {
                             // The name becomes part of the test's name, where only letters,
                             // digits and underscores are allowed.
                             return std::string(info.param.name);
                         });

}  // namespace
