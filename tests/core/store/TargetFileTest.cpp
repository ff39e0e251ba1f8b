// Claiming the file a newly built project file replaces, and the operations that build one:
// Create, Backup and recovery.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "StoreTestSupport.h"
#include "core/store/Recovery.h"
#include "core/store/TargetFile.h"

using namespace storetest;

namespace {

class TargetFileTest : public StoreFixture {
protected:
    // Adds a record with body text through station and closes it; a station that opens path
    // afterwards must read that record back.
    void ExpectWriteKept(CRecordStore& station, const std::string& path, const char* text) {
        uint32_t id = 0;
        ASSERT_EQ(station.AddRecord(kDefects, text, uint32_t(std::strlen(text)), &id), dbNoError);
        station.Close();
        CRecordStore check(clock_);
        ASSERT_EQ(check.Open(path), dbNoError);
        Bytes body;
        EXPECT_EQ(check.ReadRecord(kDefects, id, body), dbNoError) << "a write was lost";
    }
};

TEST_F(TargetFileTest, ClaimsOnlyAFileNoStationHasOpen) {
    const std::string closed = MakeFile("closed.knr", {Body("c")});
    const std::string busy = MakeFile("busy.knr", {Body("b")});
    const std::string own = MakeFile("own.knr", {Body("o")});
    ASSERT_EQ(link(own.c_str(), PathOf("own-link.knr").c_str()), 0);
    WriteFileBytes(PathOf("readonly.knr"), Body("may not be written"));
    ASSERT_EQ(chmod(PathOf("readonly.knr").c_str(), 0444), 0);
    ASSERT_EQ(mkdir(PathOf("folder").c_str(), 0700), 0);
    CRecordStore holder(clock_);
    ASSERT_EQ(holder.Open(busy), dbNoError);
    const platform::File ownFile = platform::File::Open(own, platform::OpenMode::ReadOnly);

    struct Case {
        std::string path;
        bool claimed;
        bool holdsFile;
    };
    const Case cases[] = {
        {PathOf("missing.knr"), true, false},
        {closed, true, true},
        {busy, false, false},
        {own, false, false},
        {PathOf("own-link.knr"), false, false},
        {PathOf("folder"), false, false},
        // root writes any file: the row holds only for an ordinary user
        {PathOf("readonly.knr"), geteuid() == 0, geteuid() == 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CTargetFile target;
        EXPECT_EQ(target.Claim(c.path, &ownFile), c.claimed);
        EXPECT_EQ(target.HoldsFile(), c.holdsFile);
    }
    // Refused, the busy file's station goes on as before.
    uint32_t id = 0;
    EXPECT_EQ(holder.AddRecord(kDefects, "more", 4, &id), dbNoError);
}

TEST_F(TargetFileTest, AClaimKeepsEveryStationOutUntilReleased) {
    const std::string path = MakeFile("target.knr", {Body("old")});
    CTargetFile target;
    ASSERT_TRUE(target.Claim(path));
    CRecordStore station(clock_);
    EXPECT_EQ(station.Open(path), dbBusy);
    EXPECT_FALSE(station.IsOpen());
    target.Release();
    EXPECT_EQ(station.Open(path), dbNoError);
}

TEST_F(TargetFileTest, AFileThatTookTheTargetsPlaceIsClaimedAgainBeforeTheRename) {
    // A: no file at the claim, then one that a station opens. B: the claimed file renamed over by
    // another that a station opens. Either way the built file must not replace it.
    for (const bool existedAtClaim : {false, true}) {
        SCOPED_TRACE(existedAtClaim);
        const std::string path = PathOf("target.knr");
        if (existedAtClaim) MakeFile("target.knr", {Body("claimed")});
        CTargetFile target;
        ASSERT_TRUE(target.Claim(path));
        EXPECT_EQ(target.HoldsFile(), existedAtClaim);
        const std::string other = MakeFile("other.knr", {Body("in use")});
        platform::RenameFile(other, path);
        CRecordStore station(clock_);
        ASSERT_EQ(station.Open(path), dbNoError);
        const std::string built = MakeFile("built.knr");
        EXPECT_FALSE(target.ReplaceWith(built));
        EXPECT_TRUE(platform::FileExists(built));
        ASSERT_NO_FATAL_FAILURE(ExpectWriteKept(station, path, "kept"));
        platform::RemoveFile(path);
        platform::RemoveFile(built);
    }
}

// Create, Backup and recovery replace an existing file. A station that opens that file while the
// new one is being built must not get in: after the rename its writes would go into an unlinked
// file, each reported as a success, every one lost. One that had it open before keeps it: the
// operation is refused and the station's writes stay readable.
class TargetFileReplaceTest : public TargetFileTest {
protected:
    struct Operation {
        const char* name;
        // Builds a new file at target from what the fixture made; whether it succeeded.
        std::function<bool(TargetFileReplaceTest&, const std::string& target)> run;
        // The record the new file holds, if any ('dfct' 1).
        const char* newRecord;
    };

    static const std::vector<Operation>& Operations() {
        static const std::vector<Operation> operations = {
            {"Create",
             [](TargetFileReplaceTest&, const std::string& target) {
                 CRecordStore creator;
                 return creator.Create(target, 1) == dbNoError;
             },
             nullptr},
            {"Backup",
             [](TargetFileReplaceTest& test, const std::string& target) {
                 CRecordStore project(test.clock_);
                 EXPECT_EQ(project.Open(test.source_), dbNoError);
                 return project.Backup(target) == dbNoError;
             },
             "source"},
            {"Recovery",
             [](TargetFileReplaceTest& test, const std::string& target) {
                 return RecoverProjectFile(test.source_, target) == 0;
             },
             "source"},
        };
        return operations;
    }

    void SetUp() override { source_ = MakeFile("source.knr", {Body("source")}); }

    // Whether target holds 'dfct' 1 with body text (none: no 'dfct' table at all).
    void ExpectFirstRecord(const std::string& target, const char* text) {
        CRecordStore check(clock_);
        ASSERT_EQ(check.Open(target), dbNoError);
        Bytes body;
        if (text == nullptr) {
            EXPECT_EQ(check.FindTable(kDefects), nullptr);
        } else {
            ASSERT_EQ(check.ReadRecord(kDefects, 1, body), dbNoError);
            EXPECT_EQ(body, Body(text));
        }
    }

    std::string source_;
};

TEST_F(TargetFileReplaceTest, AStationOpeningTheTargetMeanwhileIsTurnedAway) {
    for (const Operation& operation : Operations()) {
        SCOPED_TRACE(operation.name);
        const std::string target = MakeFile("target.knr", {Body("old")});
        CRecordStore station(clock_);
        DBStatus opened = dbNoError;
        bool tried = false;
        bool succeeded = false;
        {
            // At the first write of the file being built, the old file is still at target.
            HookGuard hook([&](const platform::WriteHookCall& call) {
                if (!tried && call.path != target && call.path != source_) {
                    tried = true;
                    opened = station.Open(target);
                }
                return platform::WriteHookDecision{};
            });
            succeeded = operation.run(*this, target);
        }
        ASSERT_TRUE(tried);
        EXPECT_TRUE(succeeded);
        EXPECT_EQ(opened, dbBusy);
        EXPECT_FALSE(station.IsOpen());
        // Had it got in, this is the write that would be lost.
        if (station.IsOpen()) {
            ASSERT_NO_FATAL_FAILURE(ExpectWriteKept(station, target, "late"));
        }
        ExpectFirstRecord(target, operation.newRecord);
        platform::RemoveFile(target);
    }
}

TEST_F(TargetFileReplaceTest, AStationThatHadTheTargetOpenKeepsItAndItsWrites) {
    for (const Operation& operation : Operations()) {
        SCOPED_TRACE(operation.name);
        const std::string target = MakeFile("target.knr", {Body("old")});
        CRecordStore station(clock_);
        ASSERT_EQ(station.Open(target), dbNoError);
        EXPECT_FALSE(operation.run(*this, target));
        ASSERT_NO_FATAL_FAILURE(ExpectWriteKept(station, target, "after"));
        ASSERT_NO_FATAL_FAILURE(ExpectFirstRecord(target, "old"));
        EXPECT_EQ(platform::Glob(dir_.Path() + "/*"),
                  (std::vector<std::string>{source_, target}));
        platform::RemoveFile(target);
    }
}

}  // namespace
