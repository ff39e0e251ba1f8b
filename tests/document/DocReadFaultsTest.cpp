// What this station takes in from the file, and what its deletions judge on that, when a read of
// the file fails: once, at every read an operation makes in turn, or for good. Each operation
// runs on a project another station has just changed; a fresh reader of the file then finds what
// answered success there, every attachment a defect names, no record lock left, and the other
// station's change as it was; after the next look this station shows what the file holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "StationFixture.h"
#include "core/containers/FileStream.h"
#include "document/ProjectMerge.h"
#include "records/defects/Attachment.h"
#include "records/defects/ReportedByEntry.h"
#include "support/ReadFaults.h"

namespace {

using namespace station_fixture;

constexpr uint32_t kAtch = FourCharCode("atch");

// Every record of the file by table and id, as a fresh reader finds it.
using FileRecords = std::map<std::pair<uint32_t, uint32_t>, std::vector<uint8_t>>;

class DocReadFaultsTest : public StationFixture {
protected:
    void TearDown() override {
        platform::SetReadHook(nullptr);
        StationFixture::TearDown();
    }

    // Both stations gone and the file with them: the next case starts afresh.
    void Restart() {
        StationFixture::TearDown();
        frames_.clear();
        std::filesystem::remove(path_);
    }

    // A fresh reader's view of the file; no record lock may be left in it, as no operation runs.
    FileRecords ReadFile() {
        FileRecords records;
        CRecordStore reader;
        EXPECT_EQ(reader.Open(path_), dbNoError);
        EXPECT_EQ(reader.ReadTableDirectory(), dbNoError);
        const TableDirectory directory = reader.Directory();
        for (const TableEntry& entry : directory.entries) {
            if (entry.IsFree()) continue;
            EXPECT_EQ(reader.ReadEveryRecord(entry.code,
                                             [&](uint32_t id, const std::vector<uint8_t>& body) {
                                                 records[{entry.code, id}] = body;
                                                 return true;
                                             }),
                      dbNoError);
        }
        EXPECT_EQ(reader.ReadRecordLockTable(), dbNoError);
        for (const RecordLockEntry& lock : reader.RecordLocks().entries) {
            EXPECT_TRUE(lock.IsFree()) << "a lock of " << TableCodeText(lock.code) << " "
                                       << lock.recordId << " is left";
        }
        return records;
    }

    std::unique_ptr<CDefectRecord> DefectOf(const FileRecords& file, uint32_t id) {
        const auto found = file.find({kDfct, id});
        if (found == file.end()) return nullptr;
        std::unique_ptr<CRecord> record(
            Doc().Defects().CreateRecordFromBuffer(found->second.data(), found->second.size()));
        return std::unique_ptr<CDefectRecord>(static_cast<CDefectRecord*>(record.release()));
    }

    // Every attachment record a defect of the file names is in the file.
    void ExpectEveryNamedAttachment(const FileRecords& file) {
        for (const auto& [key, body] : file) {
            if (key.first != kDfct) continue;
            std::unique_ptr<CDefectRecord> defect = DefectOf(file, key.second);
            ASSERT_NE(defect, nullptr);
            for (uint32_t n = 1; n <= defect->GetReportedByCount(); ++n) {
                CReportedByEntry* entry = defect->GetReportedByEntry(n);
                for (uint32_t a = 1; a <= entry->GetAttachmentCount(); ++a) {
                    const CAttachment* attachment = entry->GetAttachment(a);
                    if (!attachment->IsStoredInProjectFile()) continue;
                    EXPECT_TRUE(file.contains({kAtch, attachment->GetStorage()}))
                        << "defect " << key.second << " names attachment record "
                        << attachment->GetStorage() << ", which is gone";
                }
            }
        }
    }

    // This station shows the records of the file, each as the file holds it.
    void ExpectViewOf(const FileRecords& file) {
        for (const uint32_t code : {kDfct, kDflt, kUser}) {
            CRecordTable* table = Doc().GetTable(code);
            ASSERT_NE(table, nullptr);
            std::set<uint32_t> inFile;
            for (const auto& [key, body] : file) {
                if (key.first == code) inFile.insert(key.second);
            }
            std::set<uint32_t> shown;
            for (uint32_t n = 1; n <= table->Count(); ++n) {
                CRecord* record = table->RecordAt(n);
                shown.insert(record->Id());
                const std::vector<uint8_t>& body = file.count({code, record->Id()}) != 0
                                                       ? file.at({code, record->Id()})
                                                       : std::vector<uint8_t>();
                if (body.empty()) continue;
                std::unique_ptr<CRecord> stored(table->CreateRecordFromBuffer(body.data(), body.size()));
                ASSERT_NE(stored, nullptr);
                std::string held;
                std::string there;
                record->GetName(held);
                stored->GetName(there);
                EXPECT_EQ(held, there) << TableCodeText(code) << " " << record->Id();
                EXPECT_EQ(record->IsDeleted(), stored->IsDeleted()) << TableCodeText(code) << " " << record->Id();
            }
            EXPECT_EQ(shown, inFile) << TableCodeText(code);
        }
    }

    size_t TimesShown(const std::string& text, size_t from = 0) {
        const std::vector<platform::Prompt> shown = prompts_.Shown();
        return size_t(std::count_if(shown.begin() + std::ptrdiff_t(std::min(from, shown.size())),
                                    shown.end(),
                                    [&](const platform::Prompt& p) { return p.text == text; }));
    }
    size_t BusyQuestions(size_t from = 0) {
        return TimesShown("The database is currently busy. Click Retry to continue waiting, "
                          "Cancel to abort.",
                          from);
    }

    // This station's project keeps attachments in the file; defect "Original" names one
    // attachment record holding contents.
    CDefectRecord* OriginalWithAttachment(const std::string& contents) {
        Doc().SetAttachmentsInDatabase(true);
        Doc().SaveProjectInfo();
        uint32_t record = 0;
        EXPECT_EQ(Doc().GetRecordStore()->AddRecord(kAtch, contents.data(),
                                                    uint32_t(contents.size()), &record),
                  dbNoError);
        CDefectRecord* defect = AddDefect(Doc(), "Original", 0);
        if (defect == nullptr) return nullptr;
        defect->AddReportedByEntry(EntryNaming(record, Doc()));
        EXPECT_EQ(Doc().Defects().UpdateRecord(defect), dbNoError);
        return defect;
    }
    static std::unique_ptr<CReportedByEntry> EntryNaming(uint32_t record, CDBDoc& document) {
        auto attachment = std::make_unique<CAttachment>();
        attachment->SetKind(CAttachment::kPlainFile);
        attachment->SetName("log.txt");
        attachment->SetStorage(record);
        auto entry = std::make_unique<CReportedByEntry>(&document);
        entry->AddAttachment(std::move(attachment));
        return entry;
    }
    // Bob duplicates a defect as the defect list's Duplicate does: a copy naming the same
    // contents, under a new id.
    uint32_t Duplicate(CDBDoc& bob, uint32_t id) {
        auto* source = static_cast<CDefectRecord*>(bob.Defects().FindById(id));
        EXPECT_NE(source, nullptr);
        if (source == nullptr) return 0;
        std::unique_ptr<CDefectRecord> copy = source->Clone();
        copy->SetId(0);
        EXPECT_EQ(bob.Defects().AddRecord(copy.get()), dbNoError);
        return copy.release()->Id();
    }

    // How many reads run makes of the project file on a scene set by scene, when none fails.
    size_t ControlReads(const std::function<void()>& scene, const std::function<void()>& run,
                        const std::string& pathPart = ".knr") {
        Restart();
        scene();
        const size_t reads = CountReads(run, pathPart);
        EXPECT_GT(reads, 0u);
        return reads;
    }
};

// ---- The look ------------------------------------------------------------------------------------

// Bob adds a defect assigned to this station's user and a filter, changes this station's defect,
// deletes a filter this station shows, and leaves a text. The look that fails at any one read
// writes nothing; the next one shows every change of bob's, the text once.
TEST_F(DocReadFaultsTest, ALookThatCannotReadOnceLosesNothingOfTheOtherStationsChanges) {
    uint32_t mineId = 0;
    const auto scene = [&] {
        MakeProject(1);
        CDefectRecord* mine = AddDefect(Doc(), "Mine", 0);
        CFilterRecord* goes = AddFilter(Doc(), "Goes");
        ASSERT_TRUE(mine && goes);
        mineId = mine->Id();
        const uint32_t goesId = goes->Id();
        CDBDoc& bob = OtherStation("bob");
        ASSERT_NE(AddDefect(bob, "Bob's, for admin", Doc().GetCurrentUserId()), nullptr);
        ASSERT_NE(AddFilter(bob, "Bob's filter"), nullptr);
        CRecord* changed = bob.Defects().FindById(mineId);
        ASSERT_NE(changed, nullptr);
        static_cast<CDefectRecord*>(changed)->SetSummary("Changed by bob");
        ASSERT_EQ(bob.Defects().UpdateRecord(changed), dbNoError);
        ASSERT_EQ(bob.PostRecordChange(kRecordChangedMessage, kDfct, mineId), dbNoError);
        ASSERT_EQ(bob.Filters().DeleteRecord(bob.Filters().FindById(goesId), false), dbNoError);
        ASSERT_EQ(bob.PostRecordChange(kRecordDeletedMessage, kDflt, goesId), dbNoError);
        ASSERT_EQ(bob.PostChangeMessage(1001, "hello", 5), dbNoError);
    };
    const size_t reads = ControlReads(scene, [&] { Doc().CheckForUpdates(); });
    ASSERT_FALSE(HasFailure());
    for (size_t k = 0; k <= reads; ++k) {
        SCOPED_TRACE(k < reads ? "read " + std::to_string(k) + " of the look fails"
                               : std::string("control: no read fails"));
        Restart();
        scene();
        ASSERT_FALSE(HasFatalFailure());
        const FileRecords before = ReadFile();
        const size_t shown = prompts_.Shown().size();
        {
            ReadFaults fault = ReadFaults::Once(k);
            Doc().CheckForUpdates();
        }
        EXPECT_EQ(ReadFile(), before) << "the look wrote";
        Doc().CheckForUpdates();
        ExpectViewOf(ReadFile());
        CRecord* changed = Doc().Defects().FindById(mineId);
        ASSERT_NE(changed, nullptr);
        EXPECT_EQ(static_cast<CDefectRecord*>(changed)->GetSummary(), "Changed by bob");
        EXPECT_EQ(TimesShown("hello", shown), 1u);
        if (HasFailure()) return;
    }
}

// ---- Deletions -----------------------------------------------------------------------------------

// Bob duplicates this station's defect with its attachment stored in the project file; this
// station, not having looked since, deletes the original for good. Whatever read fails once,
// the duplicate keeps the contents it names, and the answer says what the file holds.
TEST_F(DocReadFaultsTest, AFullDeleteAfterAnotherStationsDuplicateKeepsWhatTheDuplicateNames) {
    uint32_t originalId = 0;
    uint32_t copyId = 0;
    const auto scene = [&] {
        MakeProject(1);
        CDefectRecord* original = OriginalWithAttachment("contents");
        ASSERT_NE(original, nullptr);
        originalId = original->Id();
        CDBDoc& bob = OtherStation("bob");
        copyId = Duplicate(bob, originalId);
    };
    const auto run = [&] {
        return Doc().Defects().DeleteRecord(Doc().Defects().FindById(originalId), false);
    };
    const size_t reads = ControlReads(scene, [&] { EXPECT_EQ(run(), dbNoError); });
    ASSERT_FALSE(HasFailure());
    for (size_t k = 0; k <= reads; ++k) {
        SCOPED_TRACE(k < reads ? "read " + std::to_string(k) + " of the deletion fails"
                               : std::string("control: no read fails"));
        Restart();
        scene();
        ASSERT_FALSE(HasFatalFailure());
        const FileRecords before = ReadFile();
        DBStatus status = dbNoError;
        {
            ReadFaults fault = ReadFaults::Once(k);
            status = run();
        }
        const FileRecords after = ReadFile();
        EXPECT_EQ(after.contains({kDfct, originalId}), status != dbNoError) << status;
        EXPECT_EQ(after.at({kDfct, copyId}), before.at({kDfct, copyId}));
        ExpectEveryNamedAttachment(after);
        if (k == reads) EXPECT_EQ(status, dbNoError);
        Doc().CheckForUpdates();
        ExpectViewOf(ReadFile());
        if (HasFailure()) return;
    }
}

// The same duplicate, with this station's original marked deleted before it looked; bob closes
// the project and this station compacts it.
TEST_F(DocReadFaultsTest, ACompactionAfterAnotherStationsDuplicateKeepsWhatTheDuplicateNames) {
    uint32_t originalId = 0;
    uint32_t copyId = 0;
    const std::string compacted = "The project file has been compacted.";
    const auto scene = [&] {
        MakeProject(1);
        CDefectRecord* original = OriginalWithAttachment("contents");
        ASSERT_NE(original, nullptr);
        originalId = original->Id();
        copyId = Duplicate(OtherStation("bob"), originalId);
        other_.reset();
        ASSERT_EQ(Doc().Defects().DeleteRecord(original, true), dbNoError);
    };
    const size_t reads = ControlReads(scene, [&] { Doc().OnCompactProject(); });
    ASSERT_FALSE(HasFailure());
    for (size_t k = 0; k <= reads; ++k) {
        SCOPED_TRACE(k < reads ? "read " + std::to_string(k) + " of the compaction fails"
                               : std::string("control: no read fails"));
        Restart();
        scene();
        ASSERT_FALSE(HasFatalFailure());
        const FileRecords before = ReadFile();
        const size_t shown = prompts_.Shown().size();
        {
            ReadFaults fault = ReadFaults::Once(k);
            Doc().OnCompactProject();
        }
        const FileRecords after = ReadFile();
        if (TimesShown(compacted, shown) == 1) EXPECT_FALSE(after.contains({kDfct, originalId}));
        if (k == reads) EXPECT_EQ(TimesShown(compacted, shown), 1u);
        ASSERT_TRUE(after.contains({kDfct, copyId}));
        EXPECT_EQ(after.at({kDfct, copyId}), before.at({kDfct, copyId}));
        ExpectEveryNamedAttachment(after);
        Doc().CheckForUpdates();
        ExpectViewOf(ReadFile());
        if (HasFailure()) return;
    }
}

// ---- A merge -------------------------------------------------------------------------------------

// Merge Records brings a new filter and one that replaces a filter this station shows. A read
// that fails on the way is made again at the next look, so this station then shows both as the
// file holds them; what the merge answered stored is in the file.
TEST_F(DocReadFaultsTest, AMergeThatCannotReadOnceShowsWhatItStoredAfterTheNextLook) {
    uint32_t existingId = 0;
    std::string source;
    const auto scene = [&] {
        MakeProject(1);
        CFilterRecord* existing = AddFilter(Doc(), "Mine");
        ASSERT_NE(existing, nullptr);
        existingId = existing->Id();
        source = dir_.File("Source.knr");
        std::filesystem::remove(source);
        CRecordStore file(clock_);
        ASSERT_EQ(file.Create(source, 0), dbNoError);
        ASSERT_EQ(file.CreateTable(kDflt, "Filters"), dbNoError);
        for (const auto& [id, name] : {std::pair{existingId + 50, "Merged"},
                                       std::pair{existingId, "Replaced by the merge"}}) {
            CFilterRecord filter(document_.get());
            filter.SetName(name);
            std::vector<uint8_t> body;
            ASSERT_TRUE(filter.SerializeToMemory(body));
            ASSERT_EQ(file.PutRecord(kDflt, body.data(), uint32_t(body.size()), id,
                                     CRecordStore::kPutReplace),
                      dbNoError);
        }
    };
    std::vector<bool> stored;
    const auto run = [&] {
        stored.clear();
        CProjectMerge merge(Doc());
        if (!merge.Data().SetFile(source).Ok()) return;
        for (const uint32_t id : {existingId + 50, existingId}) {
            stored.push_back(merge.AddRecord("dflt", std::to_string(id)).Ok());
        }
    };
    // The merge reads the source too; only the project file's reads count and fail.
    const std::string project = "Stations.knr";
    const size_t reads = ControlReads(scene, run, project);
    ASSERT_FALSE(HasFailure());
    for (size_t k = 0; k <= reads; ++k) {
        SCOPED_TRACE(k < reads ? "read " + std::to_string(k) + " of the merge fails"
                               : std::string("control: no read fails"));
        Restart();
        scene();
        ASSERT_FALSE(HasFatalFailure());
        {
            ReadFaults fault = ReadFaults::Once(k, project);
            run();
        }
        const FileRecords after = ReadFile();
        const char* names[] = {"Merged", "Replaced by the merge"};
        for (size_t i = 0; i < stored.size(); ++i) {
            if (!stored[i]) continue;
            const uint32_t id = i == 0 ? existingId + 50 : existingId;
            ASSERT_TRUE(after.contains({kDflt, id}));
            std::unique_ptr<CRecord> filter(Doc().Filters().CreateRecordFromBuffer(
                after.at({kDflt, id}).data(), after.at({kDflt, id}).size()));
            std::string name;
            filter->GetName(name);
            EXPECT_EQ(name, names[i]);
        }
        if (k == reads) EXPECT_EQ(stored, (std::vector<bool>{true, true}));
        Doc().CheckForUpdates();
        ExpectViewOf(ReadFile());
        if (HasFailure()) return;
    }
}

// ---- Reads that keep failing ---------------------------------------------------------------------

// A read hook that fails every read bringing the start of the record (code, id): its header,
// wherever in the read it lies.
ReadFaults RecordUnreadable(uint32_t code, uint32_t id) {
    RecordHeader header;
    header.tableCode = code;
    header.recordId = id;
    uint8_t encoded[RecordHeader::kSize];
    header.Encode(encoded);
    const std::string start(reinterpret_cast<const char*>(encoded), 12);
    return ReadFaults::When([start](size_t, const platform::ReadHookCall& call) {
        const std::string_view bytes(static_cast<const char*>(call.bytes), call.length);
        return bytes.find(start) != std::string_view::npos;
    });
}

// Bob duplicates this station's defect; the duplicate's record cannot be read here from then on.
// The look tells the user once which defect and why; the full delete of the original and the
// compaction go on, keeping the contents the duplicate may name, and no busy question stands.
TEST_F(DocReadFaultsTest, ADefectThatStaysUnreadableIsToldOnceAndHoldsNoDeletionBack) {
    MakeProject(1);
    CDefectRecord* original = OriginalWithAttachment("contents");
    ASSERT_NE(original, nullptr);
    CDefectRecord* other = AddDefect(Doc(), "Marked", 0);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(Doc().Defects().DeleteRecord(other, true), dbNoError);
    const uint32_t originalId = original->Id();
    const uint32_t otherId = other->Id();
    const uint32_t copyId = Duplicate(OtherStation("bob"), originalId);
    const std::string told = "Defect record #" + std::to_string(copyId) +
                             " could not be read (error 1011). It will be read again at the next "
                             "check of the file.";
    {
        ReadFaults unreadable = RecordUnreadable(kDfct, copyId);
        Doc().CheckForUpdates();
        EXPECT_EQ(TimesShown(told), 1u);
        EXPECT_EQ(Doc().Defects().FindById(copyId), nullptr);

        EXPECT_EQ(Doc().Defects().DeleteRecord(original, false), dbNoError);
        other_.reset();
        // The compaction's deletion goes on too; the store's copy then meets the record.
        Doc().OnCompactProject();
        Doc().CheckForUpdates();
        EXPECT_EQ(TimesShown(told), 1u);
        EXPECT_EQ(BusyQuestions(), 0u);
    }
    FileRecords file = ReadFile();
    EXPECT_FALSE(file.contains({kDfct, originalId}));
    EXPECT_FALSE(file.contains({kDfct, otherId}));
    ExpectEveryNamedAttachment(file);

    // Once it reads again, the next look shows it.
    Doc().CheckForUpdates();
    ExpectViewOf(ReadFile());
}

// Bob gives a defect of this station the contents of the original, and tells so by a message that
// cannot be read here from then on. This station's full delete of the original does not wait for
// it with a busy question that Retry cannot end: it goes on and keeps the contents.
TEST_F(DocReadFaultsTest, AMessageThatStaysUnreadableHoldsNoDeletionBackAndLosesNoContents) {
    MakeProject(1);
    CDefectRecord* original = OriginalWithAttachment("contents");
    CDefectRecord* later = AddDefect(Doc(), "Later", 0);
    ASSERT_TRUE(original && later);
    const uint32_t record = original->GetReportedByEntry(1)->GetAttachment(1)->GetStorage();
    CDBDoc& bob = OtherStation("bob");
    auto* theirs = static_cast<CDefectRecord*>(bob.Defects().FindById(later->Id()));
    ASSERT_NE(theirs, nullptr);
    theirs->AddReportedByEntry(EntryNaming(record, bob));
    ASSERT_EQ(bob.Defects().UpdateRecord(theirs), dbNoError);
    const uint32_t message = NextMessageId();
    ASSERT_EQ(bob.PostRecordChange(kRecordChangedMessage, kDfct, later->Id()), dbNoError);
    const uint32_t originalId = original->Id();
    {
        ReadFaults unreadable = RecordUnreadable(kMsgs, message);
        Doc().CheckForUpdates();
        EXPECT_EQ(Doc().Defects().DeleteRecord(original, false), dbNoError);
        EXPECT_EQ(BusyQuestions(), 0u);
    }
    FileRecords file = ReadFile();
    EXPECT_FALSE(file.contains({kDfct, originalId}));
    ExpectEveryNamedAttachment(file);
    // The message reads again: the next look takes bob's change in.
    Doc().CheckForUpdates();
    ExpectViewOf(ReadFile());
    EXPECT_EQ(static_cast<CDefectRecord*>(Doc().Defects().FindById(later->Id()))
                  ->GetReportedByCount(),
              1u);
}

}  // namespace
