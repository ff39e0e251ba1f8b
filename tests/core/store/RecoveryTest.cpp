// Recovery of a damaged project file from its record headers, and the byte scanner under it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>

#include "StoreTestSupport.h"
#include "core/services/Services.h"
#include "core/store/Recovery.h"
#include "fakes/FakeShell.h"

using namespace storetest;

namespace {

constexpr uint32_t kAttachments = FourCharCode("atch");

// The tables every recovered file ends with, in their order.
const std::vector<uint32_t>& ProjectTables() {
    // Built once, on the first call. The first character goes into the top byte, so "msgs" becomes
    // 0x6D736773, and the uint8_t casts keep a character with its high bit set from smearing ones
    // over the bytes above it.
    static const std::vector<uint32_t> codes = [] {
        std::vector<uint32_t> list;
        for (const char* code : {"msgs", "misc", "dfct", "scfg", "user", "ugrp", "dflt", "rprt",
                                 "type", "reso", "prio", "prod", "stat", "comp", "rpro", "atch",
                                 "task", "sevr", "etmp", "usta"}) {
            list.push_back((uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
                           (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3])));
        }
        return list;
    }();
    return codes;
}

// A record as it stands in a file with record headers, written here byte by byte.
struct RawRecord {
    // Tests fill this struct by position, e.g. {"dfct", 5, Body("bad sum"), 0, 1} for reserved 0
    // and checksumDelta 1, so reordering or inserting fields silently changes what those
    // initializers mean.
    const char* code = "dfct";
    uint32_t id = 1;
    Bytes body;
    uint16_t reserved = 0;
    uint16_t checksumDelta = 0;  // added to the true checksum
    uint32_t claimedLength = 0;  // 0: the body's length
};

// Lays out a 20-byte header at the end of file: marker at 0, table code at 4, id at 8, body length
// at 12, checksum at 16, reserved at 18. The body is appended last, so the header writes must
// already have grown the buffer to its full 20 bytes.
void AppendRecord(Bytes& file, const RawRecord& r) {
    const size_t at = file.size();
    PutCode(file, at, "RcRd");
    PutCode(file, at + 4, r.code);
    Put32(file, at + 8, r.id);
    // Zero stands for "use the real length", so a header that claims length 0 can only be made
    // with an empty body.
    Put32(file, at + 12, r.claimedLength != 0 ? r.claimedLength : uint32_t(r.body.size()));
    // The sum is cut back to 16 bits, so a delta of 1 gives a wrong checksum even when the true
    // one is 0xFFFF.
    Put16(file, at + 16, uint16_t(RecordChecksum(r.body.data(), r.body.size()) + r.checksumDelta));
    Put16(file, at + 18, r.reserved);
    file.insert(file.end(), r.body.begin(), r.body.end());
}

// 128 bytes of a header that is none: recovery does not need one.
Bytes DamagedStart() { return Bytes(128, 0xEE); }

// Keeps directory order, which the tests compare as well as the codes themselves. Free entries are
// dropped here, so a test that cares about them has to look at the directory's inUse count.
std::vector<uint32_t> TableCodes(const CRecordStore& store) {
    std::vector<uint32_t> codes;
    for (const TableEntry& entry : store.Directory().entries) {
        if (!entry.IsFree()) codes.push_back(entry.code);
    }
    return codes;
}

class RecoveryTest : public StoreFixture {
protected:
    // Recovers damaged into "fixed.knr" and opens the result in recovered_.
    void Recover(const std::string& damaged) {
        target_ = PathOf("fixed.knr");
        // A fatal failure in here ends only this helper, not the test that called it; the test
        // then goes on with recovered_ in whatever state it was left.
        ASSERT_EQ(RecoverProjectFile(damaged, target_), 0);
        ASSERT_EQ(recovered_.Open(target_), dbNoError);
    }

    // The alert texts shown so far.
    std::vector<std::string> Alerts() const {
        std::vector<std::string> texts;
        for (const platform::Prompt& prompt : prompts_.Shown()) texts.push_back(prompt.text);
        return texts;
    }

    std::string target_;
    // clock_ comes from the fixture base, which is constructed before this member, so it is ready
    // to be passed on.
    CRecordStore recovered_{clock_};
};

TEST_F(RecoveryTest, SuggestedNamesCarryFixedBeforeTheExtension) {
    // Only the last dot of the last path component starts an extension: the dot in "/p.d/Proj"
    // belongs to the directory, and "Proj.old.knr" keeps ".old" in front of the suffix.
    const std::pair<const char*, const char*> cases[] = {
        {"/p/Proj.knr", "/p/Proj (fixed).knr"},
        {"/p/Proj", "/p/Proj (fixed)"},
        {"/p.d/Proj", "/p.d/Proj (fixed)"},
        {"Proj.old.knr", "Proj.old (fixed).knr"},
    };
    for (const auto& [damaged, suggested] : cases) {
        EXPECT_EQ(SuggestRecoveredName(damaged), suggested);
    }
}

TEST_F(RecoveryTest, TheUserChoosesTheTargetInASaveDialog) {
    const std::string damaged = MakeFile("proj.knr", {Body("one"), Body("two")});
    // Zeroes the first four bytes, so the records have to be found without an intact file header.
    Poke32(damaged, 0, 0);
    const std::string chosen = PathOf("chosen.knr");
    prompts_.ExpectFile(chosen);
    // Without a target argument the function asks for one through the save dialog, which the
    // queued answer above satisfies.
    ASSERT_EQ(RecoverProjectFile(damaged), 0);

    const auto dialogs = prompts_.FileDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    const platform::FileDialog& dialog = dialogs[0];
    EXPECT_EQ(dialog.kind, platform::FileDialogKind::Save);
    EXPECT_EQ(dialog.title, "Save Recovered Database As");
    EXPECT_EQ(dialog.defaultExtension, ".knr");
    ASSERT_EQ(dialog.filters.size(), 2u);
    EXPECT_EQ(dialog.filters[0].name, "Project Files (*.knr)");
    EXPECT_EQ(dialog.filters[0].pattern, "*.knr");
    EXPECT_EQ(dialog.filters[1].name, "All Files (*.*)");
    EXPECT_EQ(dialog.filters[1].pattern, "*.*");
    EXPECT_TRUE(dialog.warnOverwrite);
    EXPECT_EQ(dialog.suggestedName, PathOf("proj (fixed).knr"));

    // The answer differs from the suggested name on purpose: opening it shows that the user's
    // choice decides where the result goes.
    ASSERT_EQ(recovered_.Open(chosen), dbNoError);
    Bytes body;
    ASSERT_EQ(recovered_.ReadRecord(kDefects, 2, body), dbNoError);
    EXPECT_EQ(body, Body("two"));
    EXPECT_TRUE(prompts_.Shown().empty());
}

TEST_F(RecoveryTest, CancellingTheDialogReadsAndWritesNothing) {
    const std::string damaged = MakeFile("proj.knr", {Body("one")});
    const Bytes before = ReadFileBytes(damaged);
    // The user cancels; and where nobody sits at the desktop, the dialog cancels itself.
    for (const bool atDesktop : {true, false}) {
        SCOPED_TRACE(atDesktop);
        std::optional<platform::NonInteractiveScope> scope;
        if (atDesktop) {
            // An empty path is how the scripted dialog reports a cancel.
            prompts_.ExpectFile("");
        } else {
            // The optional lives in the loop body, so the non-interactive state ends with this
            // pass.
            scope.emplace();
        }
        // A status window would be the first sign of work.
        fakes::FakeShell shell;
        fakes::Journal journal;
        shell.journal = &journal;
        IShell* const saved = Services().shell;
        Services().shell = &shell;
        const int result = RecoverProjectFile(damaged);
        // The shell and journal are locals of this pass, so the global pointer is put back before
        // they go out of scope.
        Services().shell = saved;
        EXPECT_EQ(result, -2);
        EXPECT_TRUE(journal.empty());
        EXPECT_TRUE(prompts_.Shown().empty());
        EXPECT_EQ(ReadFileBytes(damaged), before);
        // The damaged file must be the only one in the directory: neither a target nor a temporary
        // file may appear.
        EXPECT_EQ(platform::Glob(dir_.Path() + "/*"), std::vector<std::string>{damaged});
    }
    // Of the two passes, only the one with a scripted answer counts here; the dialog that
    // cancelled itself does not.
    EXPECT_EQ(prompts_.FileDialogs().size(), 1u);
    EXPECT_EQ(prompts_.ObservedFileDialogs().size(), 1u);
}

TEST_F(RecoveryTest, TheScannerHandsOutEveryByteAcrossBufferEdges) {
    // Three full buffers and a partial one, so both repeated refills and a short last read are
    // exercised.
    Bytes content(3 * CByteScanner::kBufferSize + 77);
    // i * 31 alone would repeat every 256 bytes. Adding i >> 8 shifts each block: byte 0 is 0,
    // while byte 256 is 7936 + 1, which is 1 after truncation.
    for (size_t i = 0; i < content.size(); ++i) content[i] = uint8_t(i * 31 + (i >> 8));
    const std::string path = PathOf("bytes.bin");
    WriteFileBytes(path, content);
    CByteScanner scanner;
    ASSERT_EQ(scanner.Start(path, 128), dbNoError);
    Bytes seen;
    while (!scanner.AtEnd()) {
        // Position is an offset in the file, not in the scanned part, and names the byte that
        // NextByte will return next: 128 before the first read, 129 after it.
        ASSERT_EQ(scanner.Position(), 128 + seen.size());
        seen.push_back(scanner.NextByte());
    }
    EXPECT_EQ(seen, Bytes(content.begin() + 128, content.end()));
    // Starting past the end is no error, just a scan that is over at once; only a file that cannot
    // be opened fails. The same scanner object is started again without any reset.
    ASSERT_EQ(scanner.Start(path, content.size() + 5), dbNoError);
    EXPECT_TRUE(scanner.AtEnd());
    EXPECT_EQ(scanner.Start(PathOf("missing.bin"), 0), dbFileError);
}

TEST_F(RecoveryTest, ARecordWrittenThreeTimesComesBackWithItsLastContents) {
    const std::string damaged = MakeFile("proj.knr", {Body("one"), Body("two")});
    {
        // The inner scope closes the store before the file is damaged from outside.
        CRecordStore store(clock_);
        ASSERT_EQ(store.Open(damaged), dbNoError);
        for (const char* text : {"first rewrite of one", "one, last"}) {
            const Bytes body = Body(text);
            ASSERT_EQ(store.PutRecord(kDefects, body.data(), uint32_t(body.size()), 1,
                                      CRecordStore::kPutReplace),
                      dbNoError);
        }
        // This code is not among the project's tables, so its return shows that tables are rebuilt
        // from the records and not from a fixed list.
        ASSERT_EQ(store.CreateTable(FourCharCode("zzzz"), ""), dbNoError);
        ASSERT_EQ(store.AddRecord(FourCharCode("zzzz"), "own", 3, nullptr), dbNoError);
    }
    // The index and directory are gone; the records are still there.
    Poke32(damaged, 0, 0);
    Poke32(damaged, kNewDirectoryOffset, 0);
    const Bytes before = ReadFileBytes(damaged);
    Recover(damaged);
    EXPECT_EQ(ReadFileBytes(damaged), before);
    Bytes body;
    ASSERT_EQ(recovered_.ReadRecord(kDefects, 1, body), dbNoError);
    EXPECT_EQ(body, Body("one, last"));
    ASSERT_EQ(recovered_.ReadRecord(kDefects, 2, body), dbNoError);
    EXPECT_EQ(body, Body("two"));
    // Two, not four: the superseded versions of record 1 must not come back as records of their
    // own.
    uint32_t count = 0;
    ASSERT_EQ(recovered_.GetRecordCount(kDefects, count), dbNoError);
    EXPECT_EQ(count, 2u);
    // 'msgs' from the new file, the tables in the order their records were found, then the
    // project's tables that were not found, in their order.
    std::vector<uint32_t> expected = {FourCharCode("msgs"), kDefects, FourCharCode("zzzz")};
    // Skips the two codes already listed. Of the 20 project tables 18 are added, which makes 21
    // entries with the three above.
    for (const uint32_t code : ProjectTables()) {
        if (code != FourCharCode("msgs") && code != kDefects) expected.push_back(code);
    }
    EXPECT_EQ(TableCodes(recovered_), expected);
}

TEST_F(RecoveryTest, OnlySoundHeadersAreTaken) {
    struct Case {
        const char* name;
        RawRecord record;
        bool taken;
    };
    // Ids are tried on both sides of the limit, 131071 (0x1FFFF) and 131072. Each rejected case
    // breaks one header field while the rest stays plausible; the last claims 65536 body bytes in
    // a file of under 200.
    const Case cases[] = {
        {"sound", {"dfct", 1, Body("sound")}, true},
        {"highest id", {"dfct", 131071, Body("high")}, true},
        {"id 131072", {"dfct", 131072, Body("too high")}, false},
        {"id 0", {"dfct", 0, Body("zero")}, false},
        {"table 0", {"\0\0\0\0", 2, Body("no table")}, false},
        {"length 0", {"dfct", 3, Bytes{}}, false},
        {"reserved", {"dfct", 4, Body("reserved"), 1}, false},
        {"checksum", {"dfct", 5, Body("bad sum"), 0, 1}, false},
        {"past the end", {"dfct", 6, Body("short"), 0, 0, 0x10000}, false},
    };
    // Each case is found as the only candidate of its file, so none hides another.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = DamagedStart();
        AppendRecord(file, c.record);
        const std::string damaged = PathOf("damaged.bin");
        WriteFileBytes(damaged, file);
        const std::string target = PathOf("fixed.knr");
        // Success is expected even when the only header is rejected. The "no records" refusal is
        // tested further down with a file that holds no "RcRd" marker at all.
        ASSERT_EQ(RecoverProjectFile(damaged, target), 0);
        // A local store, so that target is closed again before the next case writes to the same
        // path; a target that is still open is refused.
        CRecordStore store(clock_);
        ASSERT_EQ(store.Open(target), dbNoError);
        Bytes body;
        EXPECT_EQ(store.ReadRecord(kDefects, c.record.id, body) == dbNoError, c.taken);
        if (c.taken) {
            EXPECT_EQ(body, c.record.body);
        }
    }
}

TEST_F(RecoveryTest, HeadersAfterAnRAndAcrossTheBufferEdgeAreFound) {
    Bytes file = DamagedStart();
    AppendRecord(file, {"dfct", 1, Body("ends in R")});
    AppendRecord(file, {"dfct", 2, Body("follows an R")});
    // Record 3's "RcRd" starts two bytes before the end of the scanner's first buffer.
    file.resize(128 + CByteScanner::kBufferSize - 2, 'R');
    AppendRecord(file, {"dfct", 3, Body("across the edge")});
    const std::string damaged = PathOf("damaged.bin");
    WriteFileBytes(damaged, file);
    Recover(damaged);
    Bytes body;
    for (const auto& [id, text] : {std::pair<uint32_t, const char*>{1, "ends in R"},
                                  {2, "follows an R"}, {3, "across the edge"}}) {
        ASSERT_EQ(recovered_.ReadRecord(kDefects, id, body), dbNoError) << id;
        EXPECT_EQ(body, Body(text));
    }
}

TEST_F(RecoveryTest, AHeaderWithTheFreeTableCodeIsPassedOver) {
    // "????" marks a free directory entry: a table of that code would read as no table at all,
    // and its record could not be stored.
    Bytes file = DamagedStart();
    AppendRecord(file, {"dfct", 1, Body("before")});
    AppendRecord(file, {"????", 2, Body("free code")});
    AppendRecord(file, {"dfct", 3, Body("after")});
    const std::string damaged = PathOf("damaged.bin");
    WriteFileBytes(damaged, file);
    Recover(damaged);
    Bytes body;
    for (const auto& [id, text] :
         {std::pair<uint32_t, const char*>{1, "before"}, {3, "after"}}) {
        ASSERT_EQ(recovered_.ReadRecord(kDefects, id, body), dbNoError) << id;
        EXPECT_EQ(body, Body(text));
    }
    std::vector<uint32_t> expected = {FourCharCode("msgs"), kDefects};
    for (const uint32_t code : ProjectTables()) {
        if (code != FourCharCode("msgs") && code != kDefects) expected.push_back(code);
    }
    EXPECT_EQ(TableCodes(recovered_), expected);
    EXPECT_EQ(recovered_.Directory().inUse, expected.size());
}

TEST_F(RecoveryTest, AnAttachmentHoldingAProjectFileInjectsNothing) {
    const std::string inner = MakeFile("inner.knr", {Body("an inner defect")});
    Bytes file = DamagedStart();
    // The body is a complete project file with a "RcRd" header of its own for a defect. Once the
    // outer header proves sound, its whole body has to be stepped over and not searched.
    AppendRecord(file, {"atch", 1, ReadFileBytes(inner)});
    AppendRecord(file, {"dfct", 7, Body("outer")});
    const std::string damaged = PathOf("damaged.bin");
    WriteFileBytes(damaged, file);
    Recover(damaged);
    Bytes body;
    ASSERT_EQ(recovered_.ReadRecord(kAttachments, 1, body), dbNoError);
    EXPECT_EQ(body, ReadFileBytes(inner));
    ASSERT_EQ(recovered_.ReadRecord(kDefects, 7, body), dbNoError);
    uint32_t count = 0;
    ASSERT_EQ(recovered_.GetRecordCount(kDefects, count), dbNoError);
    // Only defect 7 may be there; a second one would have come from inside the attachment.
    EXPECT_EQ(count, 1u);
}

TEST_F(RecoveryTest, RefusalsNameTheirReasonAndTouchNothing) {
    const std::string damaged = MakeFile("proj.knr", {Body("one")});
    const std::string busy = MakeFile("busy.knr", {Body("busy")});
    // A hard link is the same file under another name, so comparing the two paths as text would
    // not show that target and source are one.
    ASSERT_EQ(link(damaged.c_str(), PathOf("link.knr").c_str()), 0);
    // Stays open through the whole loop, which makes busy.knr refusable both as a target and as a
    // source, with a different alert for each.
    CRecordStore holder(clock_);
    ASSERT_EQ(holder.Open(busy), dbNoError);
    const Bytes damagedBytes = ReadFileBytes(damaged), busyBytes = ReadFileBytes(busy);
    WriteFileBytes(PathOf("empty.bin"), Bytes(4000, 'x'));
    const std::string out = PathOf("out.knr");
    const std::string cannotCreate = "Could not create the new database file.";
    const std::string inUse =
        "Could not open the file. Please verify it is not in use by someone else.";
    const std::string noRecords = "There were no records in the file you specified.";
    struct Case {
        std::string damaged, target, alert;
    };
    const Case cases[] = {
        {damaged, damaged, cannotCreate},
        {damaged, PathOf("link.knr"), cannotCreate},
        {damaged, busy, cannotCreate},
        {busy, out, inUse},
        {PathOf("empty.bin"), out, noRecords},
        {PathOf("missing.knr"), out, noRecords},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const size_t shown = Alerts().size();
        EXPECT_EQ(RecoverProjectFile(c.damaged, c.target), -2);
        // Exactly one new alert per refusal; the list keeps growing over the cases, hence the
        // count taken beforehand.
        ASSERT_EQ(Alerts().size(), shown + 1);
        EXPECT_EQ(Alerts().back(), c.alert);
        EXPECT_EQ(ReadFileBytes(damaged), damagedBytes);
        EXPECT_EQ(ReadFileBytes(busy), busyBytes);
        EXPECT_FALSE(platform::FileExists(out));
        // The four are proj.knr, busy.knr, link.knr and empty.bin, so a leftover temporary file
        // would show up as a fifth.
        EXPECT_EQ(platform::Glob(dir_.Path() + "/*").size(), 4u);
    }
}

TEST_F(RecoveryTest, AFailedBuildKeepsAnExistingTarget) {
    const std::string damaged = MakeFile("proj.knr", {Body("one"), Body("two")});
    const std::string target = PathOf("fixed.knr");
    const Bytes old = Body("whatever was there");
    // Runs one recovery in which the failAt-th counted write call fails, and returns its result
    // with the number of calls counted. Calls on the target's own path are neither counted nor
    // failed. Counting starts at 1, so failAt 0 fails nothing.
    const auto run = [&](int failAt) {
        // Restored for each run, since the run without a failure replaces the target.
        WriteFileBytes(target, old);
        int calls = 0;
        HookGuard hook([&](const platform::WriteHookCall& call) {
            platform::WriteHookDecision decision;
            if (call.path != target && ++calls == failAt) decision.action = decision.Fail;
            return decision;
        });
        // make_pair takes calls by reference and copies it only once both arguments are evaluated,
        // so the pair holds the count after the recovery, whatever the evaluation order.
        return std::make_pair(RecoverProjectFile(damaged, target), calls);
    };
    const int total = run(0).second;
    // Makes sure the hook really saw the build; with a total of 0 the loop below would pass
    // without testing anything.
    ASSERT_GT(total, 20);
    // Fails each counted call of the build once, from the first to the last, so every stage has to
    // clean up after itself and leave the old target's bytes alone.
    for (int k = 1; k <= total; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(run(k).first, -2);
        EXPECT_EQ(prompts_.Shown().back().text, "Could not create the new database file.");
        EXPECT_EQ(ReadFileBytes(target), old);
        EXPECT_EQ(platform::Glob(dir_.Path() + "/*"), (std::vector<std::string>{target, damaged}));
    }
}

}  // namespace
