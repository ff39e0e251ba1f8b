// A bracket of bulk adds cut short anywhere. The bracket adds 50 records to a table whose block
// holds 120 of 128 entries (so the block moves), rewrites an earlier record at another length half
// way and posts a message. Crash images are built from the write hook's copies of the file: the
// file at each sync, with none, all, those inside the file's length at that sync, or only those
// past it, of the writes up to the next sync. A forked station killed before each write of the
// same bracket leaves its file to the same checks. Every image opens; every record stored before
// the bracket reads as it was (the rewritten one old or new); every record of the bracket reads
// its body or is absent, never damaged; the next add's id is above every indexed id.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "StoreTestSupport.h"
#include "support/ForkedChild.h"

namespace {

using namespace storetest;

constexpr uint32_t kBefore = 120;  // records stored before the bracket
constexpr uint32_t kAdded = 50;    // added inside it
constexpr uint32_t kRewritten = 7;
constexpr uint64_t kChildWaitTicks = 1200;

Bytes Original(uint32_t id) { return Body("stored before the bracket, record " + std::to_string(id)); }
Bytes Added(uint32_t id) { return Body("added in the bracket, record " + std::to_string(id)); }
const Bytes kRewrite = Body("record 7, rewritten in the bracket at another length");

// The bracket under test; its End's answer (the adds' own answers are provisional).
DBStatus RunBracket(CRecordStore& store) {
    CExclusiveAccess access(store, true);
    if (access.Status() != dbNoError) return access.Status();
    for (uint32_t n = 1; n <= kAdded; ++n) {
        const Bytes body = Added(kBefore + n);
        uint32_t id = 0;
        if (store.AddRecord(kDefects, body.data(), uint32_t(body.size()), &id) != dbNoError ||
            id != kBefore + n) {
            return dbFileError;
        }
        if (n == kAdded / 2 &&
            store.WriteRecord(kDefects, kRewritten, kRewrite.data(), uint32_t(kRewrite.size())) !=
                dbNoError) {
            return dbFileError;
        }
    }
    const uint8_t data[8] = {0, 0, 0, 7, 0, 0, 0, 1};
    if (store.PostUserMessage(7, 1002, 8, data) != dbNoError) return dbFileError;
    return access.End(true);
}

// One call of the hook and the file as it was before the call.
struct Call {
    uint64_t offset;
    size_t length;
    bool isSync;
    Bytes before;
};

class BulkAddKillTest : public StoreFixture {
protected:
    // The file of every test: kBefore records in a block of 128 entries.
    std::string MakeBase() {
        std::vector<Bytes> bodies;
        for (uint32_t id = 1; id <= kBefore; ++id) bodies.push_back(Original(id));
        return MakeFile("base.knr", bodies);
    }

    // The checks every image passes; all: the bracket's records must all be there. Answers
    // how many of them the image holds.
    uint32_t CheckImage(const std::string& path, bool all) {
        CRecordStore store(clock_);
        EXPECT_EQ(store.Open(path), dbNoError);
        if (!store.IsOpen()) return 0;
        for (uint32_t id = 1; id <= kBefore; ++id) {
            Bytes body;
            EXPECT_EQ(store.ReadRecord(kDefects, id, body), dbNoError) << id;
            if (id == kRewritten) {
                EXPECT_TRUE(body == Original(id) || body == kRewrite) << id;
            } else {
                EXPECT_EQ(body, Original(id)) << id;
            }
        }
        uint32_t held = 0;
        for (uint32_t id = kBefore + 1; id <= kBefore + kAdded; ++id) {
            Bytes body;
            const DBStatus status = store.ReadRecord(kDefects, id, body);
            if (status == dbNoError) {
                EXPECT_EQ(body, Added(id)) << id;
                ++held;
            } else {
                EXPECT_EQ(status, dbNoSuchRecord) << id;
            }
        }
        if (all) {
            EXPECT_EQ(held, kAdded);
        }
        std::vector<uint32_t> ids;
        EXPECT_EQ(store.GetRecordIds(kDefects, 1, 0xFFFFFFFFu, ids), dbNoError);
        const uint32_t highest = ids.empty() ? 0 : ids.back();
        uint32_t id = 0;
        EXPECT_EQ(store.AddRecord(kDefects, "after", 5, &id), dbNoError);
        EXPECT_GT(id, highest);
        return held;
    }
};

TEST_F(BulkAddKillTest, EveryCrashImageOfTheBracketOpensSound) {
    const std::string path = MakeBase();
    std::vector<Call> calls;
    Bytes after;
    {
        CRecordStore store(clock_);
        ASSERT_EQ(store.Open(path), dbNoError);
        {
            HookGuard hook([&](const platform::WriteHookCall& call) {
                if (call.path == path) {
                    calls.push_back({call.offset, call.length, call.isSync, ReadFileBytes(path)});
                }
                return platform::WriteHookDecision{};
            });
            ASSERT_EQ(RunBracket(store), dbNoError);
        }
        after = ReadFileBytes(path);
    }
    // The bytes of the file after each call: before the next, or at the end.
    const auto afterCall = [&](size_t i) -> const Bytes& {
        return i + 1 < calls.size() ? calls[i + 1].before : after;
    };
    // Syncs: the bracket starts from a synced file, as if a sync came first.
    std::vector<size_t> syncs;
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].isSync) syncs.push_back(i);
    }
    ASSERT_FALSE(syncs.empty());
    ASSERT_EQ(syncs.back(), calls.size() - 1) << "the bracket ends with a sync";
    std::printf("[ images   ] %zu writes and syncs, %zu syncs\n", calls.size(), syncs.size());

    size_t images = 0;
    for (size_t k = 0; k <= syncs.size(); ++k) {
        // Synced: everything before call `from`; unsynced: the writes before call `to`.
        const size_t from = k == 0 ? 0 : syncs[k - 1] + 1;
        const size_t to = k < syncs.size() ? syncs[k] : calls.size();
        const Bytes& base = from < calls.size() ? calls[from].before : after;
        enum Kind { kNone, kAll, kInside, kPast };
        for (const Kind kind : {kNone, kAll, kInside, kPast}) {
            SCOPED_TRACE(testing::Message() << "after sync " << k << ", writes of kind " << kind);
            Bytes image = base;
            for (size_t i = from; i < to && kind != kNone; ++i) {
                const Call& call = calls[i];
                if (call.isSync) continue;
                const bool inside = call.offset < base.size();
                if ((kind == kInside && !inside) || (kind == kPast && inside)) continue;
                const Bytes& written = afterCall(i);
                if (image.size() < call.offset + call.length) image.resize(call.offset + call.length);
                std::copy(written.begin() + long(call.offset),
                          written.begin() + long(call.offset + call.length),
                          image.begin() + long(call.offset));
            }
            const std::string imagePath = PathOf("image-" + std::to_string(images++) + ".knr");
            WriteFileBytes(imagePath, image);
            // The file at the bracket's last sync holds all it added.
            CheckImage(imagePath, k == syncs.size());
            if (HasFatalFailure()) return;
        }
    }
}

TEST_F(BulkAddKillTest, AStationKilledBeforeEachWriteOfTheBracketLeavesASoundFile) {
    const Bytes base = ReadFileBytes(MakeBase());
    int completedAfter = -1;
    for (int k = 1; k <= 400 && completedAfter < 0; ++k) {
        SCOPED_TRACE(testing::Message() << "stopped before write " << k);
        const std::string path = PathOf("killed-" + std::to_string(k) + ".knr");
        WriteFileBytes(path, base);
        ForkedChild child([&] {
            CRecordStore store(platform::SystemClock(), kChildWaitTicks);
            if (store.Open(path) != dbNoError) return 2;
            ForkedChild::StopBeforeWrite(k);
            return RunBracket(store) == dbNoError ? 0 : 6;
        });
        int code = -1;
        if (!child.KillWhenStopped(code)) {
            ASSERT_EQ(code, 0) << "the bracket failed before its last write";
            completedAfter = k - 1;
        }
        CheckImage(path, completedAfter >= 0);
        if (HasFatalFailure()) return;
    }
    ASSERT_GE(completedAfter, 1) << "the bracket never completed";
    std::printf("[ kill     ] %d writes, killed before each\n", completedAfter);
}

TEST_F(BulkAddKillTest, OutsideABracketAnAddIsOnTheDiskWhenItReturns) {
    const std::string path = MakeBase();
    CRecordStore store(clock_);
    ASSERT_EQ(store.Open(path), dbNoError);
    Bytes atLastSync;
    bool lastWasSync = false;
    {
        HookGuard hook([&](const platform::WriteHookCall& call) {
            lastWasSync = call.isSync;
            if (call.isSync && call.path == path) atLastSync = ReadFileBytes(path);
            return platform::WriteHookDecision{};
        });
        const Bytes body = Added(kBefore + 1);
        uint32_t id = 0;
        ASSERT_EQ(store.AddRecord(kDefects, body.data(), uint32_t(body.size()), &id), dbNoError);
        ASSERT_EQ(id, kBefore + 1);
    }
    ASSERT_TRUE(lastWasSync) << "the add wrote after its last sync";
    const std::string image = PathOf("returned.knr");
    WriteFileBytes(image, atLastSync);
    CRecordStore check(clock_);
    ASSERT_EQ(check.Open(image), dbNoError);
    Bytes body;
    ASSERT_EQ(check.ReadRecord(kDefects, kBefore + 1, body), dbNoError);
    EXPECT_EQ(body, Added(kBefore + 1));
}

TEST_F(BulkAddKillTest, AFailedAddKeepsTheBracketsEarlierAdds) {
    const std::string path = MakeBase();
    CRecordStore store(clock_);
    ASSERT_EQ(store.Open(path), dbNoError);
    constexpr uint32_t kFailing = 30;
    bool failNext = false;
    {
        HookGuard hook([&](const platform::WriteHookCall& call) {
            if (failNext && !call.isSync) {
                failNext = false;
                return platform::WriteHookDecision{platform::WriteHookDecision::Fail};
            }
            return platform::WriteHookDecision{};
        });
        CExclusiveAccess access(store, true);
        ASSERT_EQ(access.Status(), dbNoError);
        for (uint32_t n = 1; n <= kFailing; ++n) {
            const Bytes body = Added(kBefore + n);
            failNext = n == kFailing;
            const DBStatus status =
                store.AddRecord(kDefects, body.data(), uint32_t(body.size()), nullptr);
            if (n < kFailing) {
                ASSERT_EQ(status, dbNoError) << n;
            } else {
                EXPECT_NE(status, dbNoError);
            }
        }
        EXPECT_EQ(access.End(true), dbNoError);
    }
    const auto check = [&](CRecordStore& s) {
        for (uint32_t n = 1; n < kFailing; ++n) {
            Bytes body;
            ASSERT_EQ(s.ReadRecord(kDefects, kBefore + n, body), dbNoError) << n;
            EXPECT_EQ(body, Added(kBefore + n));
        }
        uint32_t id = 0;
        ASSERT_EQ(s.AddRecord(kDefects, "next", 4, &id), dbNoError);
        EXPECT_GT(id, kBefore + kFailing - 1);
    };
    check(store);
    store.Close();
    CRecordStore reopened(clock_);
    ASSERT_EQ(reopened.Open(path), dbNoError);
    check(reopened);
}

}  // namespace
