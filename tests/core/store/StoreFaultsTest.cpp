// Failures at every write and sync: the write hook fails the k-th call (whole, or after half its
// bytes), and the file must still open with every other record intact, the record written old,
// new or absent, and no id handed out twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <tuple>

#include "StoreTestSupport.h"
#include "support/ScratchFolder.h"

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

// In a caller's bracket a few operations of every kind, adds among them that the bracket holds,
// are followed by the bracket's End, and each write and sync of the whole bracket fails in turn:
// by an error, a write cut short, memory running out, or every write and sync failing from that
// one on (a full disk, a server gone). A held add is stored exactly when it and the bracket's
// End answered 0, or when a later operation that rewrites what the file names (a replacement, a
// removal, a rewrite at another length, a new table) answered 0: that one wrote what the bracket
// held first. Every other operation stands once it answered 0. Another station that had the file
// open, a fresh reader and the failed store itself then all find the same records, counted as
// indexed. The other station learns of whatever the fresh reader finds changed: at once, or,
// where every write failed from some point on, with the failed store's next write, whatever that
// writes, and before anything else it writes. Where every write failed, the records of the
// failed operations and the held adds read old or new, as a station cut off at that write would
// leave them. So where the undo gives back only some of what it kept: the write fails, the next
// few go through, then every one fails.
TEST_F(StoreFaultsTest, ABracketKeepsExactlyWhatItAnsweredAsStored) {
    enum class Op { Add, AddFromFile, Grow, Shrink, SameLength, OtherLength, Delete, CreateTable };
    enum class Fault { Error, ShortWrite, OutOfMemory, Lasting, UndoCut };
    struct Shape {
        Fault fault;
        int through = 0;  // UndoCut: the writes after the failed one that go through
    };
    const Shape shapes[] = {{Fault::Error},       {Fault::ShortWrite},  {Fault::OutOfMemory},
                            {Fault::Lasting},     {Fault::UndoCut, 1},  {Fault::UndoCut, 2},
                            {Fault::UndoCut, 3},  {Fault::UndoCut, 5}};
    struct Case {
        const char* name;
        uint16_t multiUser;
        std::vector<Op> ops;
    };
    // Grow and Delete both change record 2: no case has both.
    const Case cases[] = {
        {"add, multi-user", 1, {Op::Add, Op::Add}},
        {"add, single-user", 0, {Op::Add, Op::Add}},
        {"replace, multi-user", 1, {Op::Add, Op::Grow}},
        {"replace, single-user", 0, {Op::Add, Op::Grow}},
        {"delete, multi-user", 1, {Op::Add, Op::Delete}},
        {"delete, single-user", 0, {Op::Add, Op::Delete}},
        {"same length, multi-user", 1, {Op::Add, Op::SameLength}},
        {"add from a file", 1, {Op::Add, Op::AddFromFile}},
        {"shrinking replacement", 1, {Op::Add, Op::Shrink}},
        {"other length", 1, {Op::Add, Op::OtherLength}},
        {"new table", 1, {Op::Add, Op::CreateTable}},
        {"replace, then an add", 1, {Op::Add, Op::Grow, Op::Add}},
        {"delete, then an add", 1, {Op::Add, Op::Delete, Op::Add}},
        // Nothing held before the first operation, an add held after it: the End writes what
        // it holds before its header.
        {"first an add from a file", 1, {Op::AddFromFile, Op::Add}},
        {"first a replacement", 1, {Op::Grow, Op::Add}},
        {"first a shrinking replacement", 1, {Op::Shrink, Op::Add}},
        {"first a rewrite", 1, {Op::SameLength, Op::Add}},
        {"first a rewrite, single-user", 0, {Op::SameLength, Op::Add}},
        {"first a rewrite at another length", 1, {Op::OtherLength, Op::Add}},
        {"first a delete", 1, {Op::Delete, Op::Add}},
        {"first a new table", 1, {Op::CreateTable, Op::Add}},
        // The last operation first writes what the bracket holds, after others stood.
        {"a rewrite under a held add, then a delete", 1, {Op::Add, Op::SameLength, Op::Delete}},
        {"a delete, an add, then a replacement", 1, {Op::Delete, Op::Add, Op::Shrink}},
        {"a rewrite between two adds, then a delete", 1, {Op::Add, Op::SameLength, Op::Add, Op::Delete}},
    };
    const char* const opNames[] = {"add",  "add from a file", "grow",   "shrink",
                                   "same length", "other length", "delete", "new table"};
    const Bytes held = Body("held in the bracket");
    const Bytes fromFile = Body("a file added as a record");
    const Bytes longer = Body("a replacement that is longer than before");
    const Bytes shorter = Body("short");
    const Bytes sameLength = Body("RECORD BODY 3+++");
    const Bytes otherLength = Body("record 5, rewritten longer than it was");
    const uint32_t newTable = FourCharCode("new ");
    // The record that each kind of rewrite or removal changes, and its body afterwards (none:
    // removed).
    struct Change {
        uint32_t record;
        std::optional<Bytes> body;
    };
    const std::map<Op, Change> changes = {
        {Op::Grow, {2, longer}},          {Op::Shrink, {4, shorter}},   {Op::SameLength, {3, sameLength}},
        {Op::OtherLength, {5, otherLength}}, {Op::Delete, {2, std::nullopt}},
    };
    const uint32_t records = 5;
    std::vector<Bytes> bodies;
    std::map<uint32_t, Bytes> baseRecords;
    for (uint32_t id = 1; id <= records; ++id) {
        bodies.push_back(BodyOf(id));
        baseRecords[id] = bodies.back();
    }
    ASSERT_EQ(sameLength.size(), bodies[2].size());
    ASSERT_LT(shorter.size(), bodies[3].size());
    ScratchFolder scratch;
    const std::string source = scratch.NewFolder() + "/source.bin";
    WriteFileBytes(source, fromFile);
    const std::string path = scratch.NewFolder() + "/bracket.knr";
    // The body of the add at step n.
    const auto addedBody = [&](size_t n) { return n == 0 ? held : Body("added at step " + std::to_string(n)); };

    struct Step {
        Op op;
        DBStatus status = dbNoError;
        uint32_t id = 0;
    };
    struct Outcome {
        std::vector<Step> steps;
        DBStatus end = dbNoError;
    };
    const auto run = [&](const Case& c, CRecordStore& s, Outcome& o) {
        o.steps.clear();
        for (const Op op : c.ops) o.steps.push_back(Step{op});
        CExclusiveAccess access(s, true);
        ASSERT_EQ(access.Status(), dbNoError);
        for (size_t n = 0; n < o.steps.size(); ++n) {
            Step& step = o.steps[n];
            switch (step.op) {
            case Op::Add: {
                const Bytes body = addedBody(n);
                step.status = s.AddRecord(kDefects, body.data(), uint32_t(body.size()), &step.id);
                break;
            }
            case Op::AddFromFile: step.status = s.AddRecordFromFile(kDefects, source, &step.id); break;
            case Op::Grow:
            case Op::Shrink: {
                const Change& change = changes.at(step.op);
                step.status = s.PutRecord(kDefects, change.body->data(), uint32_t(change.body->size()),
                                          change.record, CRecordStore::kPutReplace);
                break;
            }
            case Op::SameLength:
            case Op::OtherLength: {
                const Change& change = changes.at(step.op);
                step.status = s.WriteRecord(kDefects, change.record, change.body->data(),
                                            uint32_t(change.body->size()));
                break;
            }
            case Op::Delete: step.status = s.DeleteRecord(kDefects, changes.at(step.op).record); break;
            case Op::CreateTable: step.status = s.CreateTable(newTable, ""); break;
            }
        }
        o.end = access.End(true);
    };
    const auto describe = [&](const Outcome& o) {
        std::string text;
        for (const Step& step : o.steps) {
            text += std::string(opNames[int(step.op)]) + " " + std::to_string(step.status) + ", ";
        }
        return text + "end " + std::to_string(o.end);
    };

    // What each record may read as afterwards (nullopt: absent), and whether the new table may
    // exist: one state each where a single write failed.
    struct Expected {
        std::map<uint32_t, std::vector<std::optional<Bytes>>> records;
        std::set<bool> table;
    };
    const auto expect = [&](const Outcome& o, bool lasting) {
        Expected e;
        for (const auto& [id, body] : baseRecords) e.records[id] = {body};
        e.table = {false};
        const auto settles = [](const Step& step) {
            return step.status == dbNoError && step.op != Op::Add && step.op != Op::AddFromFile &&
                   step.op != Op::SameLength;
        };
        for (size_t n = 0; n < o.steps.size(); ++n) {
            const Step& step = o.steps[n];
            switch (step.op) {
            case Op::Add:
            case Op::AddFromFile: {
                if (step.status != dbNoError) continue;  // a failed add names nothing
                const bool settled = std::any_of(o.steps.begin() + long(n) + 1, o.steps.end(), settles);
                const Bytes body = step.op == Op::Add ? addedBody(n) : fromFile;
                if (o.end == dbNoError || settled) {
                    e.records[step.id] = {body};
                } else {
                    e.records[step.id] = {std::nullopt};
                    if (lasting) e.records[step.id].push_back(body);  // the End's undo failed too
                }
                continue;
            }
            case Op::CreateTable:
                if (step.status == dbNoError) e.table = {true};
                if (step.status != dbNoError && lasting) e.table = {false, true};
                continue;
            default: break;
            }
            const Change& change = changes.at(step.op);
            if (step.status == dbNoError) {
                e.records[change.record] = {change.body};
            } else if (lasting) {
                e.records[change.record].push_back(change.body);
            }
        }
        return e;
    };
    // The records a store finds: every id its index holds, each read whole.
    const auto view = [&](CRecordStore& s, bool counted) {
        std::map<uint32_t, Bytes> found;
        std::vector<uint32_t> ids;
        EXPECT_EQ(s.GetRecordIds(kDefects, 1, 0xFFFFFFFFu, ids), dbNoError);
        for (const uint32_t id : ids) {
            EXPECT_EQ(s.ReadRecord(kDefects, id, found[id]), dbNoError) << "record " << id;
        }
        if (counted) {
            uint32_t count = 0;
            EXPECT_EQ(s.GetRecordCount(kDefects, count), dbNoError);
            EXPECT_EQ(count, ids.size());
        }
        return found;
    };
    const auto allowed = [](const std::map<uint32_t, Bytes>& found, const Expected& e) -> testing::AssertionResult {
        for (const auto& [id, body] : found) {
            const auto states = e.records.find(id);
            if (states == e.records.end() ||
                std::find(states->second.begin(), states->second.end(), std::optional<Bytes>(body)) ==
                    states->second.end()) {
                return testing::AssertionFailure()
                       << "record " << id << " reads \"" << std::string(body.begin(), body.end()) << "\"";
            }
        }
        for (const auto& [id, states] : e.records) {
            if (found.count(id) == 0 && std::find(states.begin(), states.end(), std::nullopt) == states.end()) {
                return testing::AssertionFailure() << "record " << id << " is missing";
            }
        }
        return testing::AssertionSuccess();
    };
    const auto hasNewTable = [&](CRecordStore& s) {
        TableEntry entry;
        return s.GetTableEntry(newTable, entry) == dbNoError;
    };

    const auto parts = [] { return testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count(); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes base = ReadFileBytes(MakeFile(std::string("base ") + c.name + ".knr", bodies, c.multiUser));
        std::vector<Call> calls;
        {
            WriteFileBytes(path, base);
            CRecordStore store(clock_);
            ASSERT_EQ(store.Open(path), dbNoError);
            HookGuard hook([&](const platform::WriteHookCall& call) {
                if (call.path == path) calls.push_back({call.offset, call.length, call.isSync});
                return platform::WriteHookDecision{};
            });
            Outcome clean;
            run(c, store, clean);
            for (const Step& step : clean.steps) ASSERT_EQ(step.status, dbNoError) << describe(clean);
            ASSERT_EQ(clean.end, dbNoError);
        }
        // A bracket that succeeds tells its changes with its header alone.
        for (const Call& call : calls) {
            EXPECT_FALSE(!call.isSync && call.offset == kChangeCounterOffset) << "a raise of its own";
        }
        const int partsBefore = parts();
        for (int k = 0; k < int(calls.size()) && parts() == partsBefore; ++k) {
            for (const Shape& shape : shapes) {
                const Fault fault = shape.fault;
                if (fault == Fault::ShortWrite && (calls[k].isSync || calls[k].length < 2)) continue;
                SCOPED_TRACE("call " + std::to_string(k) + " of " + std::to_string(calls.size()) +
                             (calls[k].isSync ? " (sync)" : "") + ", fault " + std::to_string(int(fault)) +
                             (fault == Fault::UndoCut ? ", then " + std::to_string(shape.through) + " go through"
                                                      : std::string()));
                // The undo cut short is a lasting fault that starts a few writes late.
                const bool lasting = fault == Fault::Lasting || fault == Fault::UndoCut;
                WriteFileBytes(path, base);
                Outcome o;
                Expected e;
                std::map<uint32_t, Bytes> stored;  // what the failed store finds, then its next add
                {
                    std::unique_ptr<CRecordStore> watcher;
                    if (c.multiUser != 0) {
                        watcher = std::make_unique<CRecordStore>(clock_);
                        ASSERT_EQ(watcher->Open(path), dbNoError);
                        std::vector<uint32_t> ids;
                        ASSERT_EQ(watcher->GetRecordIds(kDefects, 1, 0xFFFFFFFFu, ids), dbNoError);
                    }
                    CRecordStore store(clock_);
                    ASSERT_EQ(store.Open(path), dbNoError);
                    {
                        int index = 0;
                        HookGuard hook([&](const platform::WriteHookCall& call) {
                            platform::WriteHookDecision d;
                            if (call.path != path) return d;
                            const int at = index++;
                            if (at < k || (at > k && !lasting) || (at > k && at <= k + shape.through)) return d;
                            if (fault == Fault::OutOfMemory) throw std::bad_alloc();
                            d.action = fault == Fault::ShortWrite ? platform::WriteHookDecision::FailAfterPart
                                                                  : platform::WriteHookDecision::Fail;
                            d.partBytes = call.length / 2;
                            return d;
                        });
                        run(c, store, o);
                    }
                    e = expect(o, lasting);
                    const std::string outcome = describe(o);
                    bool changed = false;
                    if (watcher) {
                        // What a station that opens the file now finds.
                        CRecordStore reader(clock_);
                        ASSERT_EQ(reader.Open(path), dbNoError);
                        const std::map<uint32_t, Bytes> found = view(reader, !lasting);
                        EXPECT_TRUE(allowed(found, e)) << outcome;
                        changed = found != baseRecords;
                        if (changed && !lasting) {
                            EXPECT_TRUE(watcher->HasDatabaseChanged())
                                << "the other station missed the change; " << outcome;
                        }
                        // Where every write failed, a cut between an index entry and the head
                        // that raises the index's stamp leaves a station that loaded the index
                        // before with its copy until the failed store writes again (below).
                        if (!lasting) EXPECT_EQ(view(*watcher, true), found) << "the other station; " << outcome;
                    }
                    stored = view(store, !lasting);
                    EXPECT_TRUE(allowed(stored, e)) << "the failed store; " << outcome;
                    EXPECT_EQ(e.table.count(hasNewTable(store)), 1u) << outcome;
                    if (watcher && lasting) {
                        // The failed store writes again, something that raises no counter of
                        // its own. A change the counter does not tell yet is told first.
                        const bool told = Get32(ReadFileBytes(path), kChangeCounterOffset) !=
                                          Get32(base, kChangeCounterOffset);
                        std::vector<Call> after;
                        {
                            HookGuard hook([&](const platform::WriteHookCall& call) {
                                if (call.path == path) after.push_back({call.offset, call.length, call.isSync});
                                return platform::WriteHookDecision{};
                            });
                            ASSERT_EQ(store.RegisterUser(77), dbNoError);
                        }
                        if (changed && !told) {
                            // The owed raise first: the stamps of the indexes whose entries
                            // stayed changed (four bytes each), then the counter.
                            size_t first = 0;
                            while (first < after.size() && !after[first].isSync && after[first].length == 4 &&
                                   after[first].offset != kChangeCounterOffset) {
                                ++first;
                            }
                            ASSERT_LT(first, after.size());
                            EXPECT_EQ(after[first].offset, kChangeCounterOffset) << outcome;
                            EXPECT_EQ(after[first].length, 4u) << outcome;
                        }
                        if (changed) {
                            EXPECT_TRUE(watcher->HasDatabaseChanged())
                                << "the other station missed the change; " << outcome;
                        }
                        CRecordStore fresh(clock_);
                        ASSERT_EQ(fresh.Open(path), dbNoError);
                        EXPECT_EQ(view(*watcher, false), view(fresh, false))
                            << "the other station, after the owed raise; " << outcome;
                    }
                    uint32_t next = 0;
                    ASSERT_EQ(store.AddRecord(kDefects, "next", 4, &next), dbNoError);
                    EXPECT_EQ(stored.count(next), 0u) << "id " << next << " handed out twice";
                    stored[next] = Body("next");
                }
                CRecordStore reader(clock_);
                ASSERT_EQ(reader.Open(path), dbNoError);
                EXPECT_EQ(view(reader, !lasting), stored) << describe(o);
                EXPECT_EQ(e.table.count(hasNewTable(reader)), 1u);
                if (parts() != partsBefore) break;
            }
        }
    }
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

TEST_F(StoreFaultsTest, AStationThatLoadedAnIndexBeforeAFailedRewriteWritesWhereTheFileNamesIt) {
    // A rewrite that moves a record writes its index entry, then the head that raises the
    // stamp. A fault that lasts from the head on leaves the entry new and the stamp old; the
    // other station, which loaded the index before, then rewrites the record at the length it
    // knows: it must find the entry the file holds, or its rewrite lands where nothing names it.
    // So must a fault that lets the undo give back only some of what the rewrite wrote, at any
    // of its writes. Whenever the other station is told of a change (at once, or by what the
    // failed station does once the fault is gone: a write of another kind, an add, closing the
    // file, or closing it and opening it again while a third station opens it), it reads what a
    // fresh reader of the file reads. So it does when the failed station, once the fault is gone,
    // writes nothing and only looks at the file now and then.
    enum class Then { RegisterUser, Add, Close, CloseThenOpen, Idle };
    const char* const thenNames[] = {"then a user's entry", "then an add", "then Close",
                                     "then Close, a third station opens, an add",
                                     "then nothing but the station's idle look at the file"};
    struct Rewrite {
        const char* name;
        uint32_t record;
        bool replace;  // a replacement of the last record (PutRecord), else WriteRecord
    };
    const Rewrite rewrites[] = {
        {"rewrite at another length", 3, false},
        {"replacement of the last record", 5, true},
    };
    // The write cut, and how many of the writes after it go through before every later one
    // fails: kPassing, none fail (the fault passes, the undo gives everything back).
    constexpr int kPassing = -1;
    struct Shape {
        std::string name;
        int cut;     // index of the failing call; -1: the write of the index head
        int through;
    };
    std::vector<Bytes> bodies;
    for (uint32_t id = 1; id <= 5; ++id) bodies.push_back(BodyOf(id));
    const Bytes base = ReadFileBytes(MakeFile("moved.knr", bodies));
    const std::string path = PathOf("moved-run.knr");
    const Bytes longer = Body("a body longer than any the records had before");
    // Every record a station finds, as text.
    const auto view = [&](CRecordStore& s) {
        std::map<uint32_t, std::string> found;
        std::vector<uint32_t> ids;
        EXPECT_EQ(s.GetRecordIds(kDefects, 1, 0xFFFFFFFFu, ids), dbNoError);
        Bytes body;
        for (const uint32_t id : ids) {
            EXPECT_EQ(s.ReadRecord(kDefects, id, body), dbNoError) << id;
            found[id] = std::string(body.begin(), body.end());
        }
        return found;
    };
    const auto freshView = [&] {
        CRecordStore reader(clock_);
        EXPECT_EQ(reader.Open(path), dbNoError);
        return view(reader);
    };
    std::map<uint32_t, std::string> baseView;
    for (uint32_t id = 1; id <= 5; ++id) baseView[id] = std::string(bodies[id - 1].begin(), bodies[id - 1].end());
    const auto parts = [] {
        return testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
    };
    const int partsBefore = parts();
    for (const Rewrite& r : rewrites) {
        SCOPED_TRACE(r.name);
        const auto rewrite = [&](CRecordStore& s) {
            return r.replace ? s.PutRecord(kDefects, longer.data(), uint32_t(longer.size()), r.record,
                                           CRecordStore::kPutReplace)
                             : s.WriteRecord(kDefects, r.record, longer.data(), uint32_t(longer.size()));
        };
        // The rewrite's writes and syncs on a run without faults.
        std::vector<Call> calls;
        {
            WriteFileBytes(path, base);
            CRecordStore store(clock_);
            ASSERT_EQ(store.Open(path), dbNoError);
            HookGuard hook([&](const platform::WriteHookCall& call) {
                if (call.path == path) calls.push_back({call.offset, call.length, call.isSync});
                return platform::WriteHookDecision{};
            });
            ASSERT_EQ(rewrite(store), dbNoError);
        }
        std::vector<Shape> shapes = {{"a lasting fault from the index head on", -1, 0},
                                     {"a passing fault at the index head", -1, kPassing}};
        for (int k = 0; k < int(calls.size()); ++k) {
            for (int through = 0; through <= k + 2; ++through) {
                shapes.push_back({"call " + std::to_string(k) + (calls[k].isSync ? " (sync)" : "") +
                                      " fails, then " + std::to_string(through) + " go through",
                                  k, through});
            }
        }
        for (const Shape& shape : shapes) {
            for (const Then then : {Then::RegisterUser, Then::Add, Then::Close, Then::CloseThenOpen, Then::Idle}) {
                SCOPED_TRACE(shape.name + ", " + thenNames[int(then)]);
                WriteFileBytes(path, base);
                CRecordStore watcher(clock_);
                ASSERT_EQ(watcher.Open(path), dbNoError);
                Bytes body;
                ASSERT_EQ(watcher.ReadRecord(kDefects, r.record, body), dbNoError);
                auto store = std::make_unique<CRecordStore>(clock_);
                ASSERT_EQ(store->Open(path), dbNoError);
                TableEntry entry;
                ASSERT_EQ(store->GetTableEntry(kDefects, entry), dbNoError);
                {
                    int index = 0;
                    int cutAt = -1;
                    HookGuard hook([&](const platform::WriteHookCall& call) {
                        platform::WriteHookDecision d;
                        if (call.path != path) return d;
                        const int at = index++;
                        if (cutAt < 0) {
                            const bool cut = shape.cut < 0 ? !call.isSync && call.offset == entry.indexOffset
                                                           : at == shape.cut;
                            if (!cut) return d;
                            cutAt = at;
                        } else if (shape.through == kPassing || at - cutAt <= shape.through) {
                            return d;
                        }
                        d.action = platform::WriteHookDecision::Fail;
                        return d;
                    });
                    rewrite(*store);
                    ASSERT_GE(cutAt, 0);
                }
                bool told = watcher.HasDatabaseChanged();
                if (told) EXPECT_EQ(view(watcher), freshView()) << "told at once";

                // The fault is gone.
                std::unique_ptr<CRecordStore> third;
                switch (then) {
                case Then::RegisterUser: ASSERT_EQ(store->RegisterUser(77), dbNoError); break;
                case Then::Add: ASSERT_EQ(store->AddRecord(kDefects, "added", 5, nullptr), dbNoError); break;
                case Then::Close: store.reset(); break;
                case Then::Idle: ASSERT_EQ(store->PayWhatIsOwed(), dbNoError); break;
                case Then::CloseThenOpen:
                    store->Close();
                    third = std::make_unique<CRecordStore>(clock_);
                    ASSERT_EQ(third->Open(path), dbNoError);
                    EXPECT_EQ(view(*third), freshView());
                    ASSERT_EQ(store->Open(path), dbNoError);
                    ASSERT_EQ(store->AddRecord(kDefects, "added", 5, nullptr), dbNoError);
                    break;
                }
                told = watcher.HasDatabaseChanged() || told;
                const std::map<uint32_t, std::string> now = freshView();
                if (now != baseView) EXPECT_TRUE(told) << "the other station missed the change";
                EXPECT_EQ(view(watcher), now) << "the other station";
                if (third) EXPECT_EQ(view(*third), now) << "the third station";

                const Bytes mine = Body(std::string(bodies[r.record - 1].size(), 'w'));
                ASSERT_EQ(watcher.WriteRecord(kDefects, r.record, mine.data(), uint32_t(mine.size())), dbNoError);
                CRecordStore reader(clock_);
                ASSERT_EQ(reader.Open(path), dbNoError);
                ASSERT_EQ(reader.ReadRecord(kDefects, r.record, body), dbNoError);
                EXPECT_EQ(std::string(body.begin(), body.end()), std::string(mine.begin(), mine.end()));
                for (uint32_t id = 1; id <= 5; ++id) {
                    if (id == r.record) continue;
                    ASSERT_EQ(reader.ReadRecord(kDefects, id, body), dbNoError);
                    EXPECT_EQ(body, bodies[id - 1]) << "record " << id;
                }
                if (parts() - partsBefore > 40) return;
            }
        }
    }
}

// While station A's link to the share fails from some write of a rewrite on (a rewrite at another
// length, or a replacement of the last record; alone, or in a bracket after an add), A can give
// back neither the moved index entry nor raise the stamp that would tell. Station B, whose link
// works, loaded the index before and writes on meanwhile: it rewrites the moved record at the
// length it knows, or at another, adds records, rewrites others at either length, alone or in a
// bracket. Every write B was answered 0 for is what a fresh reader of the file reads, and the
// record A moved reads whole, old or A's, wherever B did not write it: B's new bytes never land
// where the file names nothing, nor over the body the file now names. With no fault at A, the
// same holds with A's rewrite standing.
TEST_F(StoreFaultsTest, AnotherStationsWritesStandWhileAFailedRewriteCannotBeTold) {
    constexpr uint32_t kR = 5;  // the last record: its replacement rewrites its entry in place
    struct AStep {
        const char* name;
        bool replace;   // PutRecord over R, else WriteRecord at another length
        bool bracket;   // in a caller's bracket
        bool addFirst;  // the bracket adds a record first (R is then no longer the last)
    };
    const AStep aSteps[] = {
        {"A rewrites R at another length", false, false, false},
        {"A replaces R", true, false, false},
        {"A rewrites R at another length in a bracket", false, true, false},
        {"A replaces R in a bracket", true, true, false},
        {"A adds, then rewrites R at another length, in a bracket", false, true, true},
        {"A adds, then replaces R, in a bracket", true, true, true},
    };
    enum BKind { Add, Rewrite, Replace, Remove };
    struct BOp {
        BKind kind;
        uint32_t record;  // of a rewrite, a replacement (PutRecord) or a removal
        std::string body;
    };
    struct BScript {
        const char* name;
        bool bracket;
        std::vector<BOp> ops;
    };
    std::vector<Bytes> bodies;
    for (uint32_t id = 1; id <= kR; ++id) bodies.push_back(BodyOf(id));
    const auto sameLength = [&](uint32_t id, char c) { return std::string(bodies[id - 1].size(), c); };
    const std::string longer = "a body longer than any the records had before";
    const BScript bScripts[] = {
        {"B rewrites R at the same length", false, {{Rewrite, kR, sameLength(kR, 'b')}}},
        {"B adds, rewrites record 2 at the same length and record 4 at another",
         false,
         {{Add, 0, "added by B"}, {Rewrite, 2, sameLength(2, 'c')}, {Rewrite, 4, "record four, longer now"}}},
        {"B rewrites R at another length", false, {{Rewrite, kR, "R at a length nobody had"}}},
        {"B rewrites R at the length A gave it", false, {{Rewrite, kR, std::string(longer.size(), 'h')}}},
        {"B replaces record 1, removes record 2, then rewrites R at the same length",
         false,
         {{Replace, 1, "one, replaced"}, {Remove, 2, ""}, {Rewrite, kR, sameLength(kR, 'f')}}},
        {"in a bracket B adds, rewrites R at the same length, record 2 at another",
         true,
         {{Add, 0, "added by B"}, {Rewrite, kR, sameLength(kR, 'd')}, {Rewrite, 2, "two, longer"},
          {Add, 0, "added by B again"}}},
        {"in a bracket B rewrites R at the same length, then adds",
         true,
         {{Rewrite, kR, sameLength(kR, 'e')}, {Add, 0, "added by B"}}},
        {"in a bracket B adds, removes record 3, rewrites R at the same length",
         true,
         {{Add, 0, "added by B"}, {Remove, 3, ""}, {Rewrite, kR, sameLength(kR, 'g')}}},
    };
    const Bytes base = ReadFileBytes(MakeFile("untold.knr", bodies));
    const std::string path = PathOf("untold-run.knr");
    const std::string addedByA = "added by A";

    const auto runA = [&](CRecordStore& a, const AStep& step) {
        std::optional<CExclusiveAccess> access;
        if (step.bracket) {
            access.emplace(a, true);
            if (access->Status() != dbNoError) return access->Status();
            if (step.addFirst) a.AddRecord(kDefects, addedByA.data(), uint32_t(addedByA.size()), nullptr);
        }
        DBStatus status = step.replace
                              ? a.PutRecord(kDefects, longer.data(), uint32_t(longer.size()), kR,
                                            CRecordStore::kPutReplace)
                              : a.WriteRecord(kDefects, kR, longer.data(), uint32_t(longer.size()));
        if (access) {
            const DBStatus end = access->End(true);
            if (status == dbNoError) status = end;
        }
        return status;
    };
    const auto parts = [] {
        return testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
    };
    const int partsBefore = parts();
    for (const AStep& aStep : aSteps) {
        SCOPED_TRACE(aStep.name);
        // A's writes and syncs on a run without faults.
        int aCalls = 0;
        {
            WriteFileBytes(path, base);
            CRecordStore a(clock_);
            ASSERT_EQ(a.Open(path), dbNoError);
            HookGuard hook([&](const platform::WriteHookCall& call) {
                if (call.path == path) ++aCalls;
                return platform::WriteHookDecision{};
            });
            ASSERT_EQ(runA(a, aStep), dbNoError);
        }
        // -1: no fault (the control).
        for (int cut = -1; cut < aCalls; ++cut) {
            for (const BScript& script : bScripts) {
                SCOPED_TRACE((cut < 0 ? std::string("no fault at A")
                                      : "A's writes fail from its call " + std::to_string(cut) + " on") +
                             ", " + script.name);
                WriteFileBytes(path, base);
                CRecordStore b(clock_);
                ASSERT_EQ(b.Open(path), dbNoError);
                Bytes body;
                ASSERT_EQ(b.ReadRecord(kDefects, kR, body), dbNoError);
                auto a = std::make_unique<CRecordStore>(clock_);
                ASSERT_EQ(a->Open(path), dbNoError);
                // A's link fails from its call `cut` on, for as long as the test lasts; B's works.
                bool aActs = false;
                int aIndex = 0;
                HookGuard hook([&](const platform::WriteHookCall& call) {
                    platform::WriteHookDecision d;
                    if (call.path != path || !aActs || cut < 0) return d;
                    if (aIndex++ >= cut) d.action = platform::WriteHookDecision::Fail;
                    return d;
                });
                aActs = true;
                const DBStatus aStatus = runA(*a, aStep);
                aActs = false;
                if (cut < 0) ASSERT_EQ(aStatus, dbNoError);

                std::map<uint32_t, std::string> byB;
                std::set<uint32_t> removedByB;
                std::optional<CExclusiveAccess> access;
                if (script.bracket) {
                    access.emplace(b, true);
                    ASSERT_EQ(access->Status(), dbNoError);
                }
                for (const BOp& op : script.ops) {
                    uint32_t id = op.record;
                    const uint32_t length = uint32_t(op.body.size());
                    switch (op.kind) {
                    case Add: ASSERT_EQ(b.AddRecord(kDefects, op.body.data(), length, &id), dbNoError); break;
                    case Rewrite:
                        ASSERT_EQ(b.WriteRecord(kDefects, id, op.body.data(), length), dbNoError) << id;
                        break;
                    case Replace:
                        ASSERT_EQ(b.PutRecord(kDefects, op.body.data(), length, id, CRecordStore::kPutReplace),
                                  dbNoError)
                            << id;
                        break;
                    case Remove:
                        ASSERT_EQ(b.DeleteRecord(kDefects, id), dbNoError) << id;
                        removedByB.insert(id);
                        continue;
                    }
                    byB[id] = op.body;
                }
                if (access) ASSERT_EQ(access->End(true), dbNoError);

                // A fresh reader, while A's fault lasts.
                {
                    CRecordStore reader(clock_);
                    ASSERT_EQ(reader.Open(path), dbNoError);
                    std::vector<uint32_t> ids;
                    ASSERT_EQ(reader.GetRecordIds(kDefects, 1, 0xFFFFFFFFu, ids), dbNoError);
                    std::set<uint32_t> seen(ids.begin(), ids.end());
                    for (const auto& [id, written] : byB) {
                        EXPECT_TRUE(seen.count(id)) << "B's record " << id << " is gone";
                        ASSERT_EQ(reader.ReadRecord(kDefects, id, body), dbNoError) << id;
                        EXPECT_EQ(std::string(body.begin(), body.end()), written)
                            << "B's write of record " << id << " is lost";
                    }
                    for (const uint32_t id : removedByB) EXPECT_FALSE(seen.count(id)) << "removed " << id;
                    for (const uint32_t id : ids) {
                        if (byB.count(id)) continue;
                        ASSERT_EQ(reader.ReadRecord(kDefects, id, body), dbNoError) << id;
                        const std::string text(body.begin(), body.end());
                        if (id < kR) {
                            EXPECT_EQ(body, bodies[id - 1]) << "record " << id;
                        } else if (id == kR) {
                            EXPECT_TRUE(body == bodies[kR - 1] || text == longer) << "R reads " << text;
                            if (cut < 0) EXPECT_EQ(text, longer);
                        } else {
                            EXPECT_EQ(text, addedByA) << "record " << id;
                        }
                    }
                    EXPECT_TRUE(seen.count(kR)) << "R is gone";
                }
                aActs = true;
                a.reset();
                if (parts() - partsBefore > 40) return;
            }
        }
    }
}

// A write of the record-lock table that fails (an error, a short write, memory running out; once,
// or from that write on) while a station takes a lock, takes over one its station left, or lets
// go of one or of all of its user's, leaves no entry in anybody's way once the fault is gone:
// after a passing fault another station locks the record at once; after a lasting one, once the
// failed station wrote again or, idle, paid what it owes (its periodic look at the file), which
// writes nothing where nothing is owed. The failed station itself locks the record again without
// a new log-in. The locks that live stations really hold stay held.
TEST_F(StoreFaultsTest, ALockOrReleaseThatFailedBlocksNobodyOnceTheFaultIsGone) {
    enum class Op { Lock, TakeOver, Unlock, UnlockAll };
    enum class Fault { Error, ShortWrite, OutOfMemory };
    const char* const opNames[] = {"lock", "take over a stale lock", "unlock", "unlock all"};
    const char* const faultNames[] = {"an error", "a short write", "memory running out"};
    const uint32_t kA = 7, kB = 9, kGone = 8;
    const uint32_t kRecord = 5, kHeldByA = 4, kHeldByB = 6;
    // A short write stops at half the table, or at any byte of the head and the first four
    // entries, where the entries the operations change lie: before, inside and after each.
    struct Shape {
        Fault fault;
        size_t part;  // bytes a short write leaves; kHalf: half of the write
    };
    constexpr size_t kHalf = ~size_t{0};
    std::vector<Shape> shapes = {{Fault::Error, 0}, {Fault::OutOfMemory, 0}, {Fault::ShortWrite, kHalf}};
    for (size_t part = 0; part <= RecordLockTable::kHeadSize + 4 * RecordLockEntry::kSize; ++part) {
        shapes.push_back({Fault::ShortWrite, part});
    }
    int made = 0;
    for (const Op op : {Op::Lock, Op::TakeOver, Op::Unlock, Op::UnlockAll}) {
        for (const Shape& shape : shapes) {
            const Fault fault = shape.fault;
            for (const int after : {0, 1, 2}) {
                const bool lasting = after != 0;
                const bool idles = after == 2;
                SCOPED_TRACE(std::string(opNames[int(op)]) + ", " + faultNames[int(fault)] +
                             (fault == Fault::ShortWrite && shape.part != kHalf
                                  ? " of " + std::to_string(shape.part) + " bytes"
                                  : std::string()) +
                             (lasting ? ", from that write on" : ", once") +
                             (idles ? ", the failed station idles" : ""));
                const std::string path = MakeFile("locks" + std::to_string(made++) + ".knr");
                if (op == Op::TakeOver) {
                    // A station that ended while it held the record.
                    CRecordStore gone(clock_);
                    ASSERT_EQ(gone.Open(path), dbNoError);
                    ASSERT_EQ(gone.RegisterUser(kGone), dbNoError);
                    ASSERT_EQ(gone.LockRecord(kDefects, kRecord, kGone), dbNoError);
                }
                CRecordStore a(clock_);
                CRecordStore b(clock_);
                ASSERT_EQ(a.Open(path), dbNoError);
                ASSERT_EQ(b.Open(path), dbNoError);
                ASSERT_EQ(a.RegisterUser(kA), dbNoError);
                ASSERT_EQ(b.RegisterUser(kB), dbNoError);
                // An open form at each station.
                ASSERT_EQ(a.LockRecord(kDefects, kHeldByA, kA), dbNoError);
                ASSERT_EQ(b.LockRecord(kDefects, kHeldByB, kB), dbNoError);
                if (op == Op::Unlock || op == Op::UnlockAll) {
                    ASSERT_EQ(a.LockRecord(kDefects, kRecord, kA), dbNoError);
                }
                int writes = 0;
                DBStatus status = dbNoError;
                {
                    HookGuard hook([&](const platform::WriteHookCall& call) {
                        platform::WriteHookDecision d;
                        if (call.path != path || call.isSync) return d;
                        if (writes++ > 0 && !lasting) return d;
                        if (fault == Fault::OutOfMemory) throw std::bad_alloc();
                        d.action = fault == Fault::Error ? platform::WriteHookDecision::Fail
                                                         : platform::WriteHookDecision::FailAfterPart;
                        d.partBytes = shape.part == kHalf ? call.length / 2 : std::min(shape.part, call.length);
                        return d;
                    });
                    switch (op) {
                    case Op::Lock:
                    case Op::TakeOver: status = a.LockRecord(kDefects, kRecord, kA); break;
                    case Op::Unlock: status = a.UnlockRecord(kDefects, kRecord); break;
                    case Op::UnlockAll: status = a.UnlockAllRecords(kA); break;
                    }
                }
                EXPECT_NE(status, dbNoError);
                ASSERT_GE(writes, 1);

                if (idles) EXPECT_EQ(a.PayWhatIsOwed(), dbNoError);
                if (!lasting || idles) {
                    EXPECT_EQ(b.LockRecord(kDefects, kRecord, kB), dbNoError) << "the other station, at once";
                    ASSERT_EQ(b.UnlockRecord(kDefects, kRecord), dbNoError);
                }
                EXPECT_EQ(a.LockRecord(kDefects, kRecord, kA), dbNoError) << "the failed station";
                bool locked = false;
                EXPECT_EQ(b.IsRecordLocked(kDefects, kRecord, locked), dbNoError);
                EXPECT_TRUE(locked);
                EXPECT_EQ(b.LockRecord(kDefects, kRecord, kB), dbRecordLocked);
                ASSERT_EQ(a.UnlockRecord(kDefects, kRecord), dbNoError);
                EXPECT_EQ(b.LockRecord(kDefects, kRecord, kB), dbNoError) << "the other station";
                ASSERT_EQ(b.UnlockRecord(kDefects, kRecord), dbNoError);

                // What the live stations hold: b's form in any case, a's unless all of its
                // user's locks were to go.
                EXPECT_EQ(a.LockRecord(kDefects, kHeldByB, kA), dbRecordLocked);
                EXPECT_EQ(b.LockRecord(kDefects, kHeldByA, kB),
                          op == Op::UnlockAll ? dbNoError : dbRecordLocked);
                // Nothing is owed now: an idle look writes and syncs nothing.
                int calls = 0;
                {
                    HookGuard hook([&](const platform::WriteHookCall& call) {
                        if (call.path == path) ++calls;
                        return platform::WriteHookDecision{};
                    });
                    EXPECT_EQ(a.PayWhatIsOwed(), dbNoError);
                }
                EXPECT_EQ(calls, 0);
            }
        }
    }
}
