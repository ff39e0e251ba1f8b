// Failures at every write and sync: the write hook fails the k-th call (whole, or after half its
// bytes), and the file must still open with every other record intact, the record written old,
// new or absent, and no id handed out twice.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <set>
#include <sys/stat.h>
#include <tuple>

#include "StoreTestSupport.h"

using namespace storetest;

namespace {

struct Call {
    uint64_t offset;
    size_t length;
    bool isSync;
};

Bytes BodyOf(uint32_t id) {
    return Body("record body " + std::to_string(id) + std::string(id % 7, '+'));
}

struct Scenario {
    const char* name;
    uint32_t records;   // ids 1..records with BodyOf(id)
    uint32_t target;    // the record the operation writes; 0: none
    Bytes newBody;      // the target's body after success; empty: removed
    bool inPlace;       // a torn rewrite in place may read 1036
    bool mayVanish;     // the target may be absent afterwards (an add, a delete)
    std::function<DBStatus(CRecordStore&)> run;
    // An answered failure leaves the target as it was (absent for an add). Not so for an
    // operation nested in a caller's bracket that rewrites what the file names: it stands once
    // it answered, whatever the bracket's end does.
    bool asBeforeOnFailure = true;
};

class StoreFaultsTest : public StoreFixture {
protected:
    // Runs op on a fresh copy of base, with the hook deciding on each call to the copy.
    DBStatus RunOnCopy(const Bytes& base, const std::string& path,
                       const std::function<DBStatus(CRecordStore&)>& op,
                       const std::function<platform::WriteHookDecision(const Call&, int)>& decide,
                       std::vector<Call>* calls) {
        WriteFileBytes(path, base);
        CRecordStore store(clock_);
        EXPECT_EQ(store.Open(path), dbNoError);
        int index = 0;
        DBStatus status;
        {
            HookGuard hook([&](const platform::WriteHookCall& call) {
                if (call.path != path) return platform::WriteHookDecision{};
                const Call c{call.offset, call.length, call.isSync};
                if (calls != nullptr) calls->push_back(c);
                return decide(c, index++);
            });
            status = op(store);
        }
        return status;
    }

    void Sweep(const Scenario& s) {
        SCOPED_TRACE(s.name);
        std::vector<Bytes> bodies;
        for (uint32_t id = 1; id <= s.records; ++id) bodies.push_back(BodyOf(id));
        const Bytes base = ReadFileBytes(MakeFile(std::string("base-") + s.name + ".knr", bodies));
        const std::string path = PathOf("run.knr");

        std::vector<Call> calls;
        ASSERT_EQ(RunOnCopy(base, path, s.run, [](const Call&, int) { return platform::WriteHookDecision{}; },
                            &calls),
                  dbNoError);
        ASSERT_FALSE(calls.empty());
        ASSERT_TRUE(calls.back().isSync) << "an operation ends with a sync";

        for (int k = 0; k < int(calls.size()); ++k) {
            for (const bool half : {false, true}) {
                if (half && (calls[k].isSync || calls[k].length < 2)) continue;
                SCOPED_TRACE("call " + std::to_string(k) + (half ? " half" : " whole"));
                const DBStatus status = RunOnCopy(
                    base, path, s.run,
                    [&](const Call& c, int index) {
                        platform::WriteHookDecision d;
                        if (index != k) return d;
                        d.action = half ? platform::WriteHookDecision::FailAfterPart
                                        : platform::WriteHookDecision::Fail;
                        d.partBytes = c.length / 2;
                        return d;
                    },
                    nullptr);
                EXPECT_NE(status, dbNoError);
                CheckAfterFailure(s, path, bodies);
                if (HasFailure()) return;
            }
        }
    }

    void CheckAfterFailure(const Scenario& s, const std::string& path, const std::vector<Bytes>& bodies) {
        CRecordStore store(clock_);
        ASSERT_EQ(store.Open(path), dbNoError);
        Bytes body;
        for (uint32_t id = 1; id <= s.records; ++id) {
            if (id == s.target) continue;
            ASSERT_EQ(store.ReadRecord(kDefects, id, body), dbNoError) << "record " << id;
            ASSERT_EQ(body, bodies[id - 1]) << "record " << id;
        }
        bool targetIndexed = false;
        if (s.target != 0) {
            const DBStatus status = store.ReadRecord(kDefects, s.target, body);
            targetIndexed = status != dbNoSuchRecord;
            if (status == dbNoError) {
                const bool isOld = s.target <= s.records && body == bodies[s.target - 1];
                EXPECT_TRUE(isOld || body == s.newBody) << "target reads neither old nor new";
            } else if (status == dbChecksumMismatch) {
                EXPECT_TRUE(s.inPlace) << "1036 outside a rewrite in place";
            } else {
                EXPECT_EQ(status, dbNoSuchRecord);
                EXPECT_TRUE(s.mayVanish) << "the record was lost";
            }
            if (s.asBeforeOnFailure) {
                if (s.target <= s.records) {
                    EXPECT_EQ(status, dbNoError);
                    EXPECT_EQ(body, bodies[s.target - 1]) << "a failed operation changed the record";
                } else {
                    EXPECT_FALSE(targetIndexed) << "a failed add left its record";
                }
            }
        }
        uint32_t id = 0;
        ASSERT_EQ(store.AddRecord(kDefects, "next", 4, &id), dbNoError);
        // Never an id the file already names (a failed add that never reached the index handed
        // out nothing).
        EXPECT_GT(id, s.records);
        if (targetIndexed) {
            EXPECT_NE(id, s.target);
        }
        ASSERT_EQ(store.ReadRecord(kDefects, id, body), dbNoError);
        EXPECT_EQ(body, Body("next"));
        if (targetIndexed) {
            // Deleted is deleted, however many entries the failure left for the id.
            ASSERT_EQ(store.DeleteRecord(kDefects, s.target), dbNoError);
            EXPECT_EQ(store.ReadRecord(kDefects, s.target, body), dbNoSuchRecord);
        }
    }
};

TEST_F(StoreFaultsTest, EveryRecordWriteSurvivesAFailureAtAnyCall) {
    const Bytes added = Body("a new record");
    const Bytes longer = Body("a replacement that is longer than before");
    const Bytes sameLength = Body("RECORD BODY 3+++");  // BodyOf(3) is 16 bytes
    ASSERT_EQ(sameLength.size(), BodyOf(3).size());
    const Scenario scenarios[] = {
        {"AddRecord", 3, 4, added, false, true,
         [&](CRecordStore& s) { return s.AddRecord(kDefects, added.data(), uint32_t(added.size()), nullptr); }},
        {"AddRecord129", 128, 129, added, false, true,
         [&](CRecordStore& s) { return s.AddRecord(kDefects, added.data(), uint32_t(added.size()), nullptr); }},
        {"PutRecordReplace", 5, 2, longer, false, false,
         [&](CRecordStore& s) {
             return s.PutRecord(kDefects, longer.data(), uint32_t(longer.size()), 2, CRecordStore::kPutReplace);
         }},
        {"PutRecordReplaceLast", 5, 5, longer, false, false,
         [&](CRecordStore& s) {
             return s.PutRecord(kDefects, longer.data(), uint32_t(longer.size()), 5, CRecordStore::kPutReplace);
         }},
        // A full index block: no spare slot.
        {"PutRecordReplaceFull", 128, 2, longer, false, false,
         [&](CRecordStore& s) {
             return s.PutRecord(kDefects, longer.data(), uint32_t(longer.size()), 2,
                                CRecordStore::kPutReplace);
         }},
        {"WriteRecordSameLength", 5, 3, sameLength, true, false,
         [&](CRecordStore& s) { return s.WriteRecord(kDefects, 3, sameLength.data(), uint32_t(sameLength.size())); }},
        {"WriteRecordOtherLength", 5, 3, longer, false, false,
         [&](CRecordStore& s) { return s.WriteRecord(kDefects, 3, longer.data(), uint32_t(longer.size())); }},
        {"DeleteRecord", 5, 2, Bytes{}, false, true, [](CRecordStore& s) { return s.DeleteRecord(kDefects, 2); }},
        {"DeleteRecordLast", 5, 5, Bytes{}, false, true, [](CRecordStore& s) { return s.DeleteRecord(kDefects, 5); }},
        {"CreateTable", 3, 0, Bytes{}, false, false,
         [](CRecordStore& s) { return s.CreateTable(FourCharCode("new "), ""); }},
        // Nested in a caller's bracket, an operation leaves its end sync to the caller's.
        {"AddRecordNested", 3, 4, added, false, true,
         [&](CRecordStore& s) {
             CExclusiveAccess access(s, true);
             if (access.Status() != dbNoError) return access.Status();
             const DBStatus status = s.AddRecord(kDefects, added.data(), uint32_t(added.size()), nullptr);
             const DBStatus end = access.End(true);
             return status != dbNoError ? status : end;
         }},
        {"WriteRecordOtherLengthNested", 5, 3, longer, false, false,
         [&](CRecordStore& s) {
             CExclusiveAccess access(s, true);
             if (access.Status() != dbNoError) return access.Status();
             const DBStatus status = s.WriteRecord(kDefects, 3, longer.data(), uint32_t(longer.size()));
             const DBStatus end = access.End(false);
             return status != dbNoError ? status : end;
         },
         false},
    };
    ScriptedPromptService quiet;
    quiet.AllowUnscripted();
    ScopedPromptService installed(quiet);
    for (const Scenario& s : scenarios) {
        Sweep(s);
        if (HasFailure()) return;
    }
    // The boxes of failed writes went through the prompt service.
    bool sawGetLastError = false;
    for (const platform::Prompt& p : quiet.Shown()) sawGetLastError |= p.title == "GetLastError";
    EXPECT_TRUE(sawGetLastError);
}

// An add that answers a failure has stored nothing: each write and sync of its bracket fails in
// turn (an error, a short write, or memory running out), and a fresh reader then finds the
// record exactly when the add answered 0, finds every other record whole, and counts what it
// indexes. The store that failed goes on with a further add, which the reader finds whole too.
TEST_F(StoreFaultsTest, AnAddIsInTheFileExactlyWhenItAnsweredSuccess) {
    enum class Fault { Error, ShortWrite, OutOfMemory };
    struct Project {
        const char* name;
        uint16_t multiUser;
        uint32_t records;  // before the add; 128 fills the index block, so the add moves it
    };
    const Project projects[] = {
        {"multi-user", 1, 3},
        {"single-user", 0, 3},
        {"multi-user, full index block", 1, 128},
        {"single-user, full index block", 0, 128},
    };
    const Bytes added = Body("the added record, a mailed file");
    const Bytes later = Body("added after the failure");
    const std::string source = PathOf("source.bin");
    WriteFileBytes(source, added);
    struct Add {
        const char* name;
        std::function<DBStatus(CRecordStore&, uint32_t&)> run;
    };
    const Add adds[] = {
        {"AddRecord",
         [&](CRecordStore& s, uint32_t& id) {
             return s.AddRecord(kDefects, added.data(), uint32_t(added.size()), &id);
         }},
        {"AddRecordFromFile",
         [&](CRecordStore& s, uint32_t& id) { return s.AddRecordFromFile(kDefects, source, &id); }},
        {"PutRecord",
         [&](CRecordStore& s, uint32_t& id) {
             id = 500;
             return s.PutRecord(kDefects, added.data(), uint32_t(added.size()), id,
                                CRecordStore::kPutRefuse);
         }},
    };
    const std::string path = PathOf("run.knr");
    for (const Project& project : projects) {
        SCOPED_TRACE(project.name);
        std::vector<Bytes> bodies;
        for (uint32_t id = 1; id <= project.records; ++id) bodies.push_back(BodyOf(id));
        const Bytes base = ReadFileBytes(
            MakeFile(std::string("base ") + project.name + ".knr", bodies, project.multiUser));
        for (const Add& add : adds) {
            SCOPED_TRACE(add.name);
            // The bracket's writes and syncs on a run without faults.
            std::vector<Call> calls;
            uint32_t cleanId = 0;
            ASSERT_EQ(RunOnCopy(
                          base, path, [&](CRecordStore& s) { return add.run(s, cleanId); },
                          [](const Call&, int) { return platform::WriteHookDecision{}; }, &calls),
                      dbNoError);
            ASSERT_GE(calls.size(), 6u);
            for (int k = 0; k < int(calls.size()); ++k) {
                for (const Fault fault : {Fault::Error, Fault::ShortWrite, Fault::OutOfMemory}) {
                    if (fault == Fault::ShortWrite && (calls[k].isSync || calls[k].length < 2)) continue;
                    SCOPED_TRACE("call " + std::to_string(k) + " of " + std::to_string(calls.size()) +
                                 (calls[k].isSync ? " (sync)" : "") + ", fault " +
                                 std::to_string(int(fault)));
                    WriteFileBytes(path, base);
                    DBStatus status = dbNoError;
                    uint32_t id = 0;
                    uint32_t laterId = 0;
                    {
                        CRecordStore store(clock_);
                        ASSERT_EQ(store.Open(path), dbNoError);
                        int index = 0;
                        {
                            HookGuard hook([&](const platform::WriteHookCall& call) {
                                platform::WriteHookDecision d;
                                if (call.path != path || index++ != k) return d;
                                if (fault == Fault::OutOfMemory) throw std::bad_alloc();
                                d.action = fault == Fault::Error ? platform::WriteHookDecision::Fail
                                                                 : platform::WriteHookDecision::FailAfterPart;
                                d.partBytes = call.length / 2;
                                return d;
                            });
                            status = add.run(store, id);
                        }
                        EXPECT_NE(status, dbNoError);
                        // What the store holds in memory after the failure agrees with the file.
                        ASSERT_EQ(store.AddRecord(kDefects, later.data(), uint32_t(later.size()), &laterId),
                                  dbNoError);
                    }
                    CRecordStore reader(clock_);
                    ASSERT_EQ(reader.Open(path), dbNoError);
                    std::vector<uint32_t> ids;
                    ASSERT_EQ(reader.GetRecordIds(kDefects, 1, 0xFFFFFFFFu, ids), dbNoError);
                    std::set<uint32_t> expected;
                    for (uint32_t n = 1; n <= project.records; ++n) expected.insert(n);
                    if (status == dbNoError) expected.insert(id);
                    expected.insert(laterId);
                    EXPECT_EQ(std::set<uint32_t>(ids.begin(), ids.end()), expected);
                    uint32_t count = 0;
                    ASSERT_EQ(reader.GetRecordCount(kDefects, count), dbNoError);
                    EXPECT_EQ(count, ids.size());
                    Bytes body;
                    for (const uint32_t indexed : ids) {
                        ASSERT_EQ(reader.ReadRecord(kDefects, indexed, body), dbNoError) << "record " << indexed;
                        const Bytes& want = indexed == laterId ? later
                                            : indexed <= project.records ? bodies[indexed - 1]
                                                                          : added;
                        EXPECT_EQ(body, want) << "record " << indexed;
                    }
                    uint32_t next = 0;
                    ASSERT_EQ(reader.AddRecord(kDefects, "next", 4, &next), dbNoError);
                    EXPECT_EQ(expected.count(next), 0u) << "id " << next << " handed out twice";
                    ASSERT_EQ(reader.ReadRecord(kDefects, next, body), dbNoError);
                    EXPECT_EQ(body, Body("next"));
                    if (HasFailure()) return;
                }
            }
        }
    }
}

// Another station reads the change counter without the write lock, so it may see the counter a
// failed add had raised. The next change must still show to it as a change.
TEST_F(StoreFaultsTest, AStationThatSawTheCounterOfAFailedAddSeesTheNextChange) {
    const std::string path = MakeFile("counter.knr", {Body("1")});
    CRecordStore watcher(clock_);
    ASSERT_EQ(watcher.Open(path), dbNoError);
    watcher.HasDatabaseChanged();
    CRecordStore writer(clock_);
    ASSERT_EQ(writer.Open(path), dbNoError);
    bool headerWritten = false;
    bool failed = false;
    bool sawChange = false;
    {
        // The end sync fails after the header went out with the raised counter; the watcher
        // looks just then.
        HookGuard hook([&](const platform::WriteHookCall& call) {
            platform::WriteHookDecision d;
            if (call.path != path) return d;
            if (!call.isSync && call.offset == 0 && call.length == FileHeader::kSize) headerWritten = true;
            if (call.isSync && headerWritten && !failed) {
                failed = true;
                sawChange = watcher.HasDatabaseChanged();
                d.action = platform::WriteHookDecision::Fail;
            }
            return d;
        });
        EXPECT_NE(writer.AddRecord(kDefects, "lost", 4, nullptr), dbNoError);
    }
    ASSERT_TRUE(failed);
    EXPECT_TRUE(sawChange);
    ASSERT_EQ(writer.AddRecord(kDefects, "kept", 4, nullptr), dbNoError);
    EXPECT_TRUE(watcher.HasDatabaseChanged()) << "the watcher missed a change";
}

TEST_F(StoreFaultsTest, ATableCutShortIsMadeAgain) {
    const std::string base = MakeFile("table.knr");
    // Fail right after half of the directory entry went out.
    Bytes bytes = ReadFileBytes(base);
    const std::string path = PathOf("run.knr");
    const DBStatus status = RunOnCopy(
        bytes, path, [](CRecordStore& s) { return s.CreateTable(FourCharCode("new "), ""); },
        [](const Call& c, int) {
            platform::WriteHookDecision d;
            if (!c.isSync && c.length == TableEntry::kSize) {
                d.action = platform::WriteHookDecision::FailAfterPart;
                d.partBytes = c.length / 2;
            }
            return d;
        },
        nullptr);
    EXPECT_EQ(status, dbFileError);
    CRecordStore store(clock_);
    ASSERT_EQ(store.Open(path), dbNoError);
    EXPECT_EQ(store.CreateTable(FourCharCode("new "), ""), dbNoError);
    uint32_t id = 0;
    EXPECT_EQ(store.AddRecord(FourCharCode("new "), "x", 1, &id), dbNoError);
    EXPECT_EQ(id, 1u);
    EXPECT_EQ(store.Directory().inUse, 3);
}

TEST_F(StoreFaultsTest, AFailedCreateLeavesTheExistingFileAndNoTemporary) {
    const std::string folder = PathOf("create");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string path = folder + "/project.knr";
    {
        CRecordStore store(clock_);
        ASSERT_EQ(store.Create(path, 1), dbNoError);
        ASSERT_EQ(store.CreateTable(kDefects, ""), dbNoError);
        ASSERT_EQ(store.AddRecord(kDefects, "keep me", 7, nullptr), dbNoError);
    }
    const Bytes before = ReadFileBytes(path);
    const auto isTemporary = [&](const std::string& p) { return p != path && p.rfind(folder, 0) == 0; };
    std::vector<Call> calls;
    {
        const std::string otherFolder = PathOf("count");
        ASSERT_EQ(mkdir(otherFolder.c_str(), 0700), 0);
        HookGuard hook([&](const platform::WriteHookCall& call) {
            if (call.path.rfind(otherFolder, 0) == 0) calls.push_back({call.offset, call.length, call.isSync});
            return platform::WriteHookDecision{};
        });
        CRecordStore store(clock_);
        ASSERT_EQ(store.Create(otherFolder + "/x.knr", 1), dbNoError);
    }
    ASSERT_FALSE(calls.empty());
    ScriptedPromptService quiet;
    quiet.AllowUnscripted();
    ScopedPromptService installed(quiet);
    for (int k = 0; k < int(calls.size()); ++k) {
        for (const bool half : {false, true}) {
            if (half && calls[k].isSync) continue;
            SCOPED_TRACE("call " + std::to_string(k) + (half ? " half" : " whole"));
            int index = 0;
            DBStatus status;
            {
                HookGuard hook([&](const platform::WriteHookCall& call) {
                    platform::WriteHookDecision d;
                    if (!isTemporary(call.path) || index++ != k) return d;
                    d.action = half ? platform::WriteHookDecision::FailAfterPart : platform::WriteHookDecision::Fail;
                    d.partBytes = call.length / 2;
                    return d;
                });
                CRecordStore store(clock_);
                status = store.Create(path, 1);
                EXPECT_FALSE(store.IsOpen());
            }
            EXPECT_EQ(status, dbCreateFailed);
            EXPECT_EQ(ReadFileBytes(path), before);
            EXPECT_EQ(platform::Glob(folder + "/*"), std::vector<std::string>{path});
        }
    }
}

// The order of an add's writes and syncs: the record at the end of the file and a sync, then the
// index entry and head in place, the directory entry, the header, and a sync.
TEST_F(StoreFaultsTest, AnAddWritesInTheOrderThatSurvivesFailures) {
    const std::string path = MakeFile("order.knr", {Body("1"), Body("2")});
    const uint64_t end = ReadFileBytes(path).size();
    std::vector<Call> calls;
    CRecordStore store(clock_);
    ASSERT_EQ(store.Open(path), dbNoError);
    {
        HookGuard hook([&](const platform::WriteHookCall& call) {
            calls.push_back({call.offset, call.length, call.isSync});
            return platform::WriteHookDecision{};
        });
        ASSERT_EQ(store.AddRecord(kDefects, "third", 5, nullptr), dbNoError);
    }
    const uint64_t index = 8796, entry = 392 + 12 + 20;
    const std::vector<std::tuple<uint64_t, size_t, bool>> expected = {
        {end, 25, false}, {0, 0, true}, {index + 20 + 24, 12, false}, {index, 20, false},
        {entry, 20, false}, {0, 128, false}, {0, 0, true},
    };
    ASSERT_EQ(calls.size(), expected.size());
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].offset, std::get<0>(expected[i])) << i;
        EXPECT_EQ(calls[i].length, std::get<1>(expected[i])) << i;
        EXPECT_EQ(calls[i].isSync, std::get<2>(expected[i])) << i;
    }
    // Nested in a caller's bracket, two adds append their records without a sync; the bracket's
    // end writes their entries past the count and syncs, then writes the head, the directory
    // entry and the header, and syncs again.
    calls.clear();
    {
        HookGuard hook([&](const platform::WriteHookCall& call) {
            calls.push_back({call.offset, call.length, call.isSync});
            return platform::WriteHookDecision{};
        });
        CExclusiveAccess access(store, true);
        ASSERT_EQ(access.Status(), dbNoError);
        ASSERT_EQ(store.AddRecord(kDefects, "fourth", 6, nullptr), dbNoError);
        ASSERT_EQ(store.AddRecord(kDefects, "fifth", 5, nullptr), dbNoError);
        ASSERT_EQ(access.End(true), dbNoError);
    }
    std::vector<size_t> syncs;
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].isSync) syncs.push_back(i);
    }
    ASSERT_EQ(syncs.size(), 2u);
    const std::vector<std::tuple<uint64_t, size_t, bool>> bracket = {
        {end + 25, 26, false},        // the fourth
        {end + 25 + 26, 25, false},   // the fifth
        {index + 20 + 36, 24, false},  // their entries, past the count the file holds
        {0, 0, true},
        {index, 20, false},         {entry, 20, false},           {0, 128, false},
        {0, 0, true},
    };
    ASSERT_EQ(calls.size(), bracket.size());
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].offset, std::get<0>(bracket[i])) << i;
        EXPECT_EQ(calls[i].length, std::get<1>(bracket[i])) << i;
        EXPECT_EQ(calls[i].isSync, std::get<2>(bracket[i])) << i;
    }
    // A read takes no write and no sync.
    calls.clear();
    {
        HookGuard hook([&](const platform::WriteHookCall& call) {
            calls.push_back({call.offset, call.length, call.isSync});
            return platform::WriteHookDecision{};
        });
        Bytes body;
        ASSERT_EQ(store.ReadRecord(kDefects, 3, body), dbNoError);
    }
    EXPECT_TRUE(calls.empty());
}

}  // namespace
