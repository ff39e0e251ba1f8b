// Backup, compaction and the user block upgrade of CRecordStore.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

#include "StoreTestSupport.h"
#include "core/services/Services.h"
#include "fakes/FakeShell.h"

using namespace storetest;

namespace {

constexpr uint32_t kUsers = FourCharCode("user");
constexpr uint32_t kMessages = FourCharCode("msgs");

// A shell whose status windows call back on every text, so that a test can act in the middle of
// a long operation.
class CallbackShell : public IShell {
public:
    // May be left empty; the windows then ignore their texts.
    std::function<void(const std::string&)> onText;

    std::unique_ptr<IStatusWindow> ShowStatusWindow(std::string_view text) override {
        // The opening text goes through SetText as well, so the callback sees it like all later
        // ones.
        auto window = std::make_unique<Window>(this);
        window->SetText(text);
        return window;
    }
    void ShowStatusText(std::string_view) override {}
    void BroadcastToRecordWindows(BroadcastCode, CRecord*) override {}
    void RepaintAllRecordWindows() override {}
    void CloseAllRecordWindows() override {}
    void CloseRecordWindowsShowing(const CRecord*) override {}
    bool IsInBackground() const override { return false; }
    void AlertNewAssignment() override {}
    void AddRecordWindow(IRecordWindow*) override {}
    void RemoveRecordWindow(IRecordWindow*) override {}
    void AddTickWindow(ITickWindow*) override {}
    void RemoveTickWindow(ITickWindow*) override {}
    CDBDoc* GetOpenProject() override { return nullptr; }
    CDBDoc* FindOpenProject(std::string_view) override { return nullptr; }

private:
    // Keeps a plain pointer to its shell, so the shell has to outlive every window it handed out.
    struct Window : IStatusWindow {
        explicit Window(CallbackShell* shell) : shell(shell) {}
        void SetText(std::string_view text) override {
            if (shell->onText) shell->onText(std::string(text));
        }
        CallbackShell* shell;
    };
};

// Installs a shell in Services() for a scope.
class ShellScope {
public:
    // The old shell is saved before the new one is put in place, and the destructor puts it back
    // even when an ASSERT leaves the scope early. The scope does not own the shell, which must
    // live at least as long.
    explicit ShellScope(IShell* shell) : saved_(Services().shell) { Services().shell = shell; }
    ~ShellScope() { Services().shell = saved_; }

private:
    IShell* saved_;
};

// Every (id, body) of a table in index order.
std::vector<std::pair<uint32_t, Bytes>> RecordsOf(CRecordStore& store, uint32_t code) {
    // Positions run from 1 to the record count. The checks are EXPECTs because an ASSERT cannot be
    // used in a function that returns a value.
    std::vector<std::pair<uint32_t, Bytes>> records;
    uint32_t count = 0;
    EXPECT_EQ(store.GetRecordCount(code, count), dbNoError);
    for (uint32_t position = 1; position <= count; ++position) {
        Bytes body;
        uint32_t id = 0;
        EXPECT_EQ(store.ReadRecordAt(code, position, body, &id), dbNoError);
        records.emplace_back(id, body);
    }
    return records;
}

std::vector<uint32_t> TableCodes(const CRecordStore& store) {
    std::vector<uint32_t> codes;
    for (const TableEntry& entry : store.Directory().entries) {
        // Free slots are skipped and the others keep their directory order, so comparing the
        // result also checks the order of the tables.
        if (!entry.IsFree()) codes.push_back(entry.code);
    }
    return codes;
}

Bytes BodyOf(uint32_t id) {
    // Each body differs in text and in length, id 3 getting 9 dots and id 4 getting 12, so a
    // mixed-up offset or length shows in a comparison.
    return Body("defect " + std::to_string(id) + std::string(id * 3, '.'));
}

class MaintenanceTest : public StoreFixture {
protected:
    // 'dfct' records 1..10, of which 8..10 deleted and 4 replaced by a longer body (so it comes
    // last in index order); an empty 'user' table; one message.
    std::string MakeProject(const std::string& name) {
        std::vector<Bytes> bodies;
        for (uint32_t id = 1; id <= 10; ++id) bodies.push_back(BodyOf(id));
        const std::string path = MakeFile(name, bodies);
        CRecordStore store(clock_);
        EXPECT_EQ(store.Open(path), dbNoError);
        // The highest ids are the ones deleted. A copy that took its next id from the records it
        // still has would give out 8 again, where 11 is right.
        for (uint32_t id = 8; id <= 10; ++id) {
            EXPECT_EQ(store.DeleteRecord(kDefects, id), dbNoError);
        }
        // 39 characters against the 20 of the first body.
        const Bytes longer = Body("defect 4, rewritten at a greater length");
        EXPECT_EQ(store.PutRecord(kDefects, longer.data(), uint32_t(longer.size()), 4,
                                  CRecordStore::kPutReplace),
                  dbNoError);
        // A table without records must still exist in a copy, which is what this one is there to
        // show.
        EXPECT_EQ(store.CreateTable(kUsers, "Users"), dbNoError);
        const Bytes message(24, 1);
        EXPECT_EQ(store.AddRecord(kMessages, message.data(), 24, nullptr), dbNoError);
        return path;
    }

    // What the project's records should be after a copy: 1..7 in index order with 4 last.
    static std::vector<std::pair<uint32_t, Bytes>> ExpectedDefects() {
        // The copy keeps the index order and does not sort by id, so record 4 stays behind 7,
        // where its replacement put it.
        std::vector<std::pair<uint32_t, Bytes>> expected;
        for (uint32_t id : {1u, 2u, 3u, 5u, 6u, 7u}) expected.emplace_back(id, BodyOf(id));
        expected.emplace_back(4, Body("defect 4, rewritten at a greater length"));
        return expected;
    }

    // This also adds a defect and a message to the store it is given, so the caller's table has 8
    // defects afterwards. Any comparison with ExpectedDefects has to come first.
    void ExpectCopyOfProject(CRecordStore& copy) {
        EXPECT_EQ(TableCodes(copy), (std::vector<uint32_t>{kMessages, kDefects, kUsers}));
        EXPECT_EQ(RecordsOf(copy, kDefects), ExpectedDefects());
        EXPECT_TRUE(RecordsOf(copy, kUsers).empty());
        // The project's one message is not carried over, yet its id stays used up: the next
        // message gets id 2.
        EXPECT_TRUE(RecordsOf(copy, kMessages).empty());
        // Next ids as in the project: no id is handed out twice.
        uint32_t id = 0;
        ASSERT_EQ(copy.AddRecord(kDefects, "new", 3, &id), dbNoError);
        EXPECT_EQ(id, 11u);
        ASSERT_EQ(copy.AddRecord(kMessages, Bytes(24).data(), 24, &id), dbNoError);
        EXPECT_EQ(id, 2u);
    }

    // Tests compare the whole listing, so a temporary file left in the folder makes them fail.
    std::vector<std::string> FolderContents() const { return platform::Glob(dir_.Path() + "/*"); }

    // A file of `version` with a 788-byte user block: user 7 on session byte 200 (held by
    // sessionHolder_), user 9 on byte 201 (held by nobody), and, where the version has record
    // headers, 'dfct' record 1.
    std::string MakeOldFile(uint16_t version) {
        // MakeFile writes its records behind headers, which an older version without them would
        // misread; such a file therefore gets no records.
        const bool headers = VersionHasRecordHeaders(version);
        const std::string path = MakeFile("old.knr", headers ? std::vector<Bytes>{Body("kept")}
                                                             : std::vector<Bytes>{});
        Bytes f = ReadFileBytes(path);
        Put16(f, 4, version);
        const size_t users = kNewUserBlockOffset;
        // Only the 788 bytes of the short form are cleared and written; the block stays at the
        // offset where a new file has it.
        std::fill(f.begin() + users, f.begin() + users + 788, 0);
        PutCode(f, users, "user");
        Put32(f, users + 4, 128);
        Put32(f, users + 8, 2);
        Put32(f, users + 12, 5);
        // Entries of 6 bytes start at +20: user 7 with byte 200 at +20 and +24, then user 9 with
        // byte 201 at +26 and +30.
        Put32(f, users + 20, 7);
        Put16(f, users + 24, 200);
        Put32(f, users + 26, 9);
        Put16(f, users + 30, 201);
        WriteFileBytes(path, f);
        // Opened separately from the store under test, so its lock counts as another station's.
        // That lock is what makes user 7 live, while user 9 has nobody behind it.
        sessionHolder_ = platform::File::Open(path, platform::OpenMode::ReadWrite);
        EXPECT_TRUE(sessionHolder_.TryLock(LockByteOffset(200), 1, platform::LockKind::Exclusive));
        return path;
    }

    // Has to stay open for as long as a test expects user 7 to be registered; closing it gives up
    // the session byte.
    platform::File sessionHolder_;
};

// ---- Backup -------------------------------------------------------------------------------------

TEST_F(MaintenanceTest, BackupKeepsEveryTableRecordIdAndNextIdAndLeavesTheProject) {
    const std::string path = MakeProject("proj.knr");
    const std::string target = PathOf("backup.knr");
    // The target already exists, so the backup has to replace it and not just create it.
    WriteFileBytes(target, Body("an older backup"));
    CRecordStore store(clock_);
    ASSERT_EQ(store.Open(path), dbNoError);
    // Read after the open, so that the comparison covers the backup alone.
    const Bytes before = ReadFileBytes(path);
    fakes::FakeShell shell;
    {
        ShellScope scope(&shell);
        ASSERT_EQ(store.Backup(target), dbNoError);
    }
    EXPECT_EQ(ReadFileBytes(path), before);
    EXPECT_EQ(FolderContents(), (std::vector<std::string>{target, path}));
    ASSERT_EQ(shell.statusWindows.size(), 1u);
    const std::vector<std::string>& texts = shell.statusWindows[0]->texts;
    EXPECT_EQ(texts.front(), "Backing up project file...");
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Adding table User..."), texts.end());
    // Counts the 7 records still alive, not the 10 that were once added.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Backing up Defect record 7 of 7. Writing..."),
              texts.end());
    EXPECT_TRUE(shell.statusWindows[0]->closed);

    CRecordStore copy(clock_);
    ASSERT_EQ(copy.Open(target), dbNoError);
    ExpectCopyOfProject(copy);
    // The project goes on as before.
    Bytes body;
    EXPECT_EQ(store.ReadRecord(kDefects, 4, body), dbNoError);
}

TEST_F(MaintenanceTest, BackupRefusesTheOwnFileAndAFileOpenElsewhere) {
    const std::string path = MakeProject("proj.knr");
    const std::string other = MakeFile("other.knr", {Body("kept")});
    // A hard link is the same file under a different name, and comparing paths cannot reveal that.
    // The "/./" spelling below is the milder form of the same case.
    ASSERT_EQ(link(path.c_str(), PathOf("link.knr").c_str()), 0);
    CRecordStore store(clock_), holder(clock_);
    ASSERT_EQ(store.Open(path), dbNoError);
    ASSERT_EQ(holder.Open(other), dbNoError);
    const Bytes project = ReadFileBytes(path), kept = ReadFileBytes(other);
    for (const std::string& target :
         {path, dir_.Path() + "/./proj.knr", PathOf("link.knr"), other}) {
        SCOPED_TRACE(target);
        // Each refusal must come before anything is written: backing up onto the own file would
        // destroy the source, and the last target is in use by another store.
        EXPECT_EQ(store.Backup(target), dbCreateFailed);
        EXPECT_EQ(ReadFileBytes(path), project);
        EXPECT_EQ(ReadFileBytes(other), kept);
    }
    EXPECT_EQ(FolderContents().size(), 3u);
    // Closed elsewhere, the same target takes the backup.
    holder.Close();
    EXPECT_EQ(store.Backup(other), dbNoError);
}

TEST_F(MaintenanceTest, AFailedBackupKeepsTheTargetByteForByte) {
    const std::string path = MakeProject("proj.knr");
    const std::string target = PathOf("backup.knr");
    const Bytes old = Body("the backup of last week");
    CRecordStore store(clock_);
    ASSERT_EQ(store.Open(path), dbNoError);
    // Runs one backup with the given write failing and returns its status and the number of writes
    // counted. Calls count from 1, so a failAt of 0 never matches and the run only counts.
    const auto run = [&](int failAt) {
        WriteFileBytes(target, old);
        int calls = 0;
        HookGuard hook([&](const platform::WriteHookCall& call) {
            platform::WriteHookDecision decision;
            // Writes to the project itself are neither counted nor failed; the rest belong to the
            // backup.
            if (call.path != path && ++calls == failAt) decision.action = decision.Fail;
            return decision;
        });
        const DBStatus status = store.Backup(target);
        return std::make_pair(status, calls);
    };
    const int total = run(0).second;
    // Guards the loop below: if the hook saw few or no writes, the test would pass without testing
    // anything.
    ASSERT_GT(total, 20);
    for (int k = 1; k <= total; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NE(run(k).first, dbNoError);
        // Holds for every failing write up to the last, so the old backup may only give way once
        // the new one is complete.
        EXPECT_EQ(ReadFileBytes(target), old);
        EXPECT_EQ(FolderContents(), (std::vector<std::string>{target, path}));
    }
    Bytes body;
    EXPECT_EQ(store.ReadRecord(kDefects, 1, body), dbNoError);
}

// ---- Compaction ---------------------------------------------------------------------------------

TEST_F(MaintenanceTest, CompactionDropsWhatIsDeadAndKeepsIdsOrderAndOwnUser) {
    const std::string path = MakeProject("proj.knr");
    CRecordStore store(clock_);
    ASSERT_EQ(store.Open(path), dbNoError);
    ASSERT_EQ(store.RegisterUser(7), dbNoError);
    const size_t before = ReadFileBytes(path).size();
    // The working directory is compared too, so a temporary file left there instead of in the
    // project's folder is noticed.
    const std::vector<std::string> currentFolder = platform::Glob("*");
    fakes::FakeShell shell;
    {
        ShellScope scope(&shell);
        ASSERT_EQ(store.Compact(), dbNoError);
    }
    EXPECT_LT(ReadFileBytes(path).size(), before);
    EXPECT_EQ(FolderContents(), std::vector<std::string>{path});
    EXPECT_EQ(platform::Glob("*"), currentFolder);
    EXPECT_TRUE(store.IsOpen());

    // The own user is registered again, holding a session byte of the new file.
    EXPECT_EQ(store.OwnUser(), 7u);
    bool registered = false;
    ASSERT_EQ(store.IsUserRegistered(7, registered), dbNoError);
    EXPECT_TRUE(registered);
    // Looks at the lock from outside the store. A user entry copied without its lock would appear
    // registered to this store but stale to the others.
    EXPECT_TRUE(ByteLockedElsewhere(path, store.LockIndexOfUser(7)));

    ASSERT_EQ(shell.statusWindows.size(), 1u);
    const std::vector<std::string>& texts = shell.statusWindows[0]->texts;
    EXPECT_EQ(texts.front(), "Compacting project file...");
    EXPECT_EQ(texts.back(), "Closing original file...");
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Moving Defect record 3 of 7. Reading..."),
              texts.end());
    // The original gives way to the renamed file, so there must be no separate step that removes
    // it.
    EXPECT_EQ(std::find(texts.begin(), texts.end(), "Removing original file..."), texts.end());
    EXPECT_TRUE(shell.statusWindows[0]->closed);

    ExpectCopyOfProject(store);
    CRecordStore fresh(clock_);
    ASSERT_EQ(fresh.Open(path), dbNoError);
    // The 7 records kept and the one that ExpectCopyOfProject has just added, read through a
    // second store from the file now at the path.
    EXPECT_EQ(RecordsOf(fresh, kDefects).size(), 8u);
}

TEST_F(MaintenanceTest, CompactionFollowsTheIndexWhateverTheDirectoryCountSays) {
    // 'dfct' is the second directory entry; its record count claims three records more, then
    // two fewer, than its index holds.
    for (const uint32_t claimed : {10u, 5u}) {
        SCOPED_TRACE(claimed);
        const std::string path = MakeProject("proj.knr");
        // Skips the directory's 12-byte head, the first entry of 20 bytes and the 4-byte table
        // code, which leads to the record count of the second entry.
        Poke32(path, kNewDirectoryOffset + 12 + 20 + 4, claimed);
        CRecordStore store(clock_);
        ASSERT_EQ(store.Open(path), dbNoError);
        ASSERT_EQ(store.Compact(), dbNoError);
        // The index holds 7 records. Trusting a count of 10 would read past them, and trusting 5
        // would lose two.
        EXPECT_EQ(RecordsOf(store, kDefects), ExpectedDefects());
    }
}

TEST_F(MaintenanceTest, CompactionWithAnotherStationOpenChangesNothing) {
    const std::string path = MakeProject("proj.knr");
    CRecordStore store(clock_), other(clock_);
    ASSERT_EQ(store.Open(path), dbNoError);
    ASSERT_EQ(other.Open(path), dbNoError);
    const Bytes before = ReadFileBytes(path);
    // Compaction puts a new file in the project's place, and another station would go on writing
    // to the old one, so it is refused while anyone else has the project open.
    EXPECT_EQ(store.Compact(), dbBusy);
    EXPECT_EQ(ReadFileBytes(path), before);
    EXPECT_EQ(FolderContents(), std::vector<std::string>{path});
    // Both go on, and the write lock is free.
    EXPECT_EQ(other.AddRecord(kDefects, "x", 1, nullptr), dbNoError);
    // Each add needs the write lock, so two adds from two stores show that the refused compaction
    // did not keep it.
    EXPECT_EQ(store.AddRecord(kDefects, "y", 1, nullptr), dbNoError);
}

TEST_F(MaintenanceTest, AFailureBeforeTheRenameLeavesTheProjectOpenAndAsItWas) {
    const std::string path = MakeProject("proj.knr");
    CRecordStore store(clock_);
    ASSERT_EQ(store.Open(path), dbNoError);
    const Bytes before = ReadFileBytes(path);
    // The same store goes through every failing run, so each failure must leave it in a state from
    // which the next attempt can start.
    const auto run = [&](int failAt, bool part) {
        int calls = 0;
        HookGuard hook([&](const platform::WriteHookCall& call) {
            platform::WriteHookDecision decision;
            if (call.path != path && ++calls == failAt) {
                // The second kind of failure first lets half of the bytes through, as when a disk
                // fills up in the middle of a write.
                decision.action = part ? decision.FailAfterPart : decision.Fail;
                decision.partBytes = call.length / 2;
            }
            return decision;
        });
        return std::make_pair(store.Compact(), calls);
    };
    // A dry run on a copy counts the writes the compaction makes to its new file.
    int total = 0;
    {
        CRecordStore copy(clock_);
        const std::string copyPath = PathOf("copy.knr");
        WriteFileBytes(copyPath, before);
        // A copy is needed because a successful compaction changes its file, and the project must
        // still be as it was when the failing runs begin.
        ASSERT_EQ(copy.Open(copyPath), dbNoError);
        HookGuard hook([&](const platform::WriteHookCall& call) {
            if (call.path != copyPath) ++total;
            return platform::WriteHookDecision{};
        });
        ASSERT_EQ(copy.Compact(), dbNoError);
    }
    // Removed so that the listings below can expect the project alone.
    platform::RemoveFile(PathOf("copy.knr"));
    ASSERT_GT(total, 20);
    for (int k = 1; k <= total; ++k) {
        for (const bool part : {false, true}) {
            SCOPED_TRACE(testing::Message() << "write " << k << (part ? ", half" : ""));
            EXPECT_NE(run(k, part).first, dbNoError);
            EXPECT_EQ(ReadFileBytes(path), before);
            EXPECT_EQ(FolderContents(), std::vector<std::string>{path});
            ASSERT_TRUE(store.IsOpen());
            // The write lock must be given up after a failure, or the other stations would stay
            // shut out.
            EXPECT_FALSE(ByteLockedElsewhere(path, kWriteLockIndex));
        }
    }
    ASSERT_EQ(store.Compact(), dbNoError);
    EXPECT_EQ(RecordsOf(store, kDefects), ExpectedDefects());
}

TEST_F(MaintenanceTest, AStationOpeningDuringCompactionEndsOnTheNewFile) {
    const std::string path = MakeProject("proj.knr");
    // On the system clock: the reopen may really wait for the child's open.
    CRecordStore store;
    ASSERT_EQ(store.Open(path), dbNoError);
    const platform::FileIdentity old = platform::IdentityOf(path);
    pid_t child = -1;
    bool childWaiting = false;
    CallbackShell shell;
    shell.onText = [&](const std::string& text) {
        // By this text the new file is written and only the swap remains, the moment when a
        // station can still open the old file. The check on child keeps a second such text from
        // forking again.
        if (text != "Renaming temporary file..." || child >= 0) return;
        child = fork();
        // The child leaves through _exit on every path, so it never returns into the test or runs
        // the parent's cleanup. Each exit code names the check that failed.
        if (child == 0) {
            // The inherited descriptor shares the parent's locks (its write lock included):
            // it goes, and the child opens a store of its own.
            close(store.GetFile()->Descriptor());
            CRecordStore station;
            // This open waits while the parent holds the write lock, so it comes back only after
            // the swap.
            if (station.Open(path) != dbNoError) _exit(1);
            // An open file stays valid after its name has passed to another file. The station must
            // therefore notice the swap and open the path again, or its records would go into a
            // file nobody else can see.
            if (!(station.GetFile()->Identity() == platform::IdentityOf(path))) _exit(2);
            if (station.GetFile()->Identity() == old) _exit(3);
            uint32_t count = 0;
            if (station.GetRecordCount(kDefects, count) != dbNoError || count != 7) _exit(4);
            _exit(0);
        }
        // The rename waits until the child has the old file open and waits for the write lock.
        for (int i = 0; i < 100000 && !childWaiting; ++i) {
            // The presence lock shows that the child has the old file open. The wait is bounded at
            // 100000 rounds of at least 100 microseconds, about ten seconds, so a child that
            // failed cannot hang the test.
            childWaiting = store.GetFile()->IsLockedByOther(LockByteOffset(kPresenceLockIndex), 1);
            if (!childWaiting) usleep(100);
        }
    };
    {
        ShellScope scope(&shell);
        EXPECT_EQ(store.Compact(), dbNoError);
    }
    ASSERT_GT(child, 0);
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(childWaiting);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Confirms that the path really names a different file now; without a swap the child's checks
    // would prove little.
    EXPECT_FALSE(platform::IdentityOf(path) == old);
}

TEST_F(MaintenanceTest, ASingleUserProjectStaysHeldAfterCompaction) {
    const std::string path = MakeProject("proj.knr");
    CRecordStore store(clock_), other(clock_);
    ASSERT_EQ(store.Open(path), dbNoError);
    ASSERT_EQ(store.SetMultiUser(0), dbNoError);
    ASSERT_EQ(store.Compact(), dbNoError);
    EXPECT_EQ(store.MultiUser(), 0);
    // The exclusive hold belongs to the old file and does not follow the rename, so the store must
    // take it again on the new one.
    EXPECT_EQ(other.Open(path), dbBusy);
    EXPECT_EQ(RecordsOf(store, kDefects), ExpectedDefects());
}

// ---- User block upgrade -------------------------------------------------------------------------

TEST_F(MaintenanceTest, UpgradeOldUserBlocksMoveToTheEndInTheLongForm) {
    struct Case {
        uint16_t from, to;
    };
    // The new version depends on whether the file has record headers. 352 has them and becomes
    // 358; 340 has none and becomes 357, because 358 would make readers expect headers that are
    // not there.
    for (const Case c : {Case{352, 358}, Case{340, 357}}) {
        SCOPED_TRACE(c.from);
        const std::string path = MakeOldFile(c.from);
        CRecordStore store(clock_);
        ASSERT_EQ(store.Open(path), dbNoError);
        const Bytes before = ReadFileBytes(path);
        ASSERT_EQ(store.UpgradeUserBlock(), dbNoError);
        const Bytes after = ReadFileBytes(path);
        // The long block does not fit in the old one's place, so it is appended and the file grows
        // by exactly its 2836 bytes.
        ASSERT_EQ(after.size(), before.size() + 2836);
        EXPECT_EQ(Get16(after, 4), c.to);
        // The header now points to the old end of the file, where the new block starts.
        EXPECT_EQ(Get32(after, 20), before.size());
        // The head and live user 7 in the 22-byte form; user 9 was stale.
        const size_t block = before.size();
        EXPECT_EQ(Get32(after, block), FourCharCode("user"));
        EXPECT_EQ(Get32(after, block + 8), 1u);
        EXPECT_EQ(Get32(after, block + 20), 7u);
        EXPECT_EQ(Get16(after, block + 24), 200u);
        // The long entry has 22 bytes: the user id at +20, the session index at +24 and 16 more
        // that the short form never had, which start as zeros. The next entry, at +42, is empty
        // because user 9 was dropped.
        EXPECT_EQ(Bytes(after.begin() + block + 26, after.begin() + block + 42), Bytes(16, 0));
        EXPECT_EQ(Get32(after, block + 42), 0u);
        // Everything before the new block is as it was, the old block included.
        EXPECT_EQ(Bytes(after.begin() + 32, after.begin() + block),
                  Bytes(before.begin() + 32, before.end()));

        CRecordStore fresh(clock_);
        ASSERT_EQ(fresh.Open(path), dbNoError);
        EXPECT_EQ(fresh.Header().version, c.to);
        bool registered = false;
        ASSERT_EQ(fresh.IsUserRegistered(7, registered), dbNoError);
        // The session byte did not change in the move, so the lock still held by sessionHolder_
        // keeps user 7 live for other stations.
        EXPECT_TRUE(registered);
        if (VersionHasRecordHeaders(c.from)) {
            Bytes body;
            ASSERT_EQ(fresh.ReadRecord(kDefects, 1, body), dbNoError);
            EXPECT_EQ(body, Body("kept"));
        }
        sessionHolder_.Close();
    }
}

TEST_F(MaintenanceTest, UpgradeFailingAtTheHeaderLeavesTheOldForm) {
    const std::string path = MakeOldFile(352);
    CRecordStore store(clock_);
    ASSERT_EQ(store.Open(path), dbNoError);
    {
        HookGuard hook([&](const platform::WriteHookCall& call) {
            platform::WriteHookDecision decision;
            // Only the header is written at offset 0, so this lets the new block go out and fails
            // the step that would put it in force.
            if (!call.isSync && call.offset == 0) decision.action = decision.Fail;
            return decision;
        });
        EXPECT_EQ(store.UpgradeUserBlock(), dbFileError);
    }
    // Until the header changes, the file still names the old block, so whatever was appended has
    // no effect and user 7 is found as before.
    EXPECT_EQ(Get16(ReadFileBytes(path), 4), 352u);
    CRecordStore fresh(clock_);
    ASSERT_EQ(fresh.Open(path), dbNoError);
    EXPECT_EQ(fresh.Header().version, 352u);
    bool registered = false;
    ASSERT_EQ(fresh.IsUserRegistered(7, registered), dbNoError);
    EXPECT_TRUE(registered);
    // The store reads the header again and can try once more.
    EXPECT_EQ(store.UpgradeUserBlock(), dbNoError);
    EXPECT_EQ(Get16(ReadFileBytes(path), 4), 358u);
}

TEST_F(MaintenanceTest, UpgradeALongUserBlockIsLeftAlone) {
    const std::string path = MakeFile("new.knr");
    // 357 already has the long user block, so there is nothing to convert, and the version is not
    // raised to 358 either.
    Poke16(path, 4, 357);
    CRecordStore store(clock_);
    ASSERT_EQ(store.Open(path), dbNoError);
    const Bytes before = ReadFileBytes(path);
    EXPECT_EQ(store.UpgradeUserBlock(), dbNoError);
    EXPECT_EQ(ReadFileBytes(path), before);
    // A store that was never opened reports this and does not count as already upgraded.
    EXPECT_EQ(CRecordStore(clock_).UpgradeUserBlock(), dbNotOpen);
}

}  // namespace
