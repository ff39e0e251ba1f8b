// The Attachment Settings command: attachments moved from the folder into the project file and
// back, the folder renamed, and the order in which files, defects and settings change when a
// defect cannot be stored.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "StationFixture.h"
#include "core/containers/FileStream.h"
#include "document/AttachmentMoves.h"
#include "platform/File.h"
#include "records/defects/Attachment.h"
#include "records/defects/ProjectInfo.h"
#include "records/defects/ReportedByEntry.h"

namespace {

using namespace station_fixture;

constexpr uint32_t kMisc = FourCharCode("misc");
constexpr uint32_t kAtch = FourCharCode("atch");

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

class ProjectCommandsAttachmentsTest : public StationFixture {
protected:
    void TearDown() override {
        platform::SetWriteHook(nullptr);
        StationFixture::TearDown();
    }

    std::string Folder(const std::string& name) { return dir_.File(name); }

    // The project keeps its attachments in the folder name (made here), or in the file.
    void KeepAttachments(bool inFolder, const std::string& name) {
        if (inFolder) {
            ASSERT_TRUE(platform::MakeDirectory(Folder(name)));
        }
        ASSERT_TRUE(Doc().SetAttachmentFolderName(name));
        Doc().SetAttachmentsInDatabase(!inFolder);
        Doc().SaveProjectInfo();
    }

    // A defect with one attachment holding contents: a folder file of that name, or (empty
    // name) an 'atch' record. big makes the defect's stream larger than kBigWrite.
    CDefectRecord* DefectWith(const std::string& contents, const std::string& folderFile,
                              bool big = false) {
        auto attachment = std::make_unique<CAttachment>();
        attachment->SetKind(CAttachment::kPlainFile);
        attachment->SetName("log.txt");
        attachment->SetSize(uint32_t(contents.size()));
        if (!folderFile.empty()) {
            WriteFileBytes(Folder(Doc().GetAttachmentFolderName()) + "/" + folderFile,
                           Bytes(contents));
            attachment->SetStorage(CAttachment::kStoredInFolder);
            attachment->SetFolderFileName(folderFile);
        } else {
            uint32_t id = 0;
            EXPECT_EQ(Doc().GetRecordStore()->AddRecord(kAtch, contents.data(),
                                                        uint32_t(contents.size()), &id),
                      dbNoError);
            attachment->SetStorage(id);
        }
        auto entry = std::make_unique<CReportedByEntry>(document_.get());
        if (big) entry->SetDescription(std::string(kBigWrite + 500, 'x').c_str());
        entry->AddAttachment(std::move(attachment));
        CDefectRecord* defect = AddDefect(Doc(), "With a file", 0);
        if (defect == nullptr) return nullptr;
        EXPECT_TRUE(defect->AddReportedByEntry(std::move(entry)));
        EXPECT_EQ(Doc().Defects().UpdateRecord(defect), dbNoError);
        return defect;
    }

    static CAttachment& AttachmentOf(CDefectRecord* defect) {
        return *defect->GetReportedByEntry(1)->GetAttachment(1);
    }

    // Every write of the project file longer than kBigWrite fails: only a big defect's.
    void FailBigDefectWrites() {
        const std::string project = path_;
        platform::SetWriteHook([project](const platform::WriteHookCall& call) {
            platform::WriteHookDecision decision;
            if (!call.isSync && call.path == project && call.length > kBigWrite) {
                decision.action = platform::WriteHookDecision::Fail;
            }
            return decision;
        });
    }

    // The project information and a defect as the file holds them.
    std::unique_ptr<CProjectInfo> StoredInfo() {
        std::vector<uint8_t> body;
        EXPECT_EQ(Doc().GetRecordStore()->ReadRecord(kMisc, kMiscProjectInfo, body), dbNoError);
        auto info = std::make_unique<CProjectInfo>(document_.get());
        CMemoryFile file(body.data(), body.size());
        info->ReadStream(file);
        return info;
    }
    CAttachment StoredAttachment(uint32_t defectId) {
        std::vector<uint8_t> body;
        EXPECT_EQ(Doc().GetRecordStore()->ReadRecord(kDfct, defectId, body), dbNoError);
        std::unique_ptr<CRecord> record(
            Doc().Defects().CreateRecordFromBuffer(body.data(), body.size()));
        auto* defect = static_cast<CDefectRecord*>(record.get());
        if (defect == nullptr || defect->GetReportedByCount() == 0) return CAttachment();
        return *defect->GetReportedByEntry(1)->GetAttachment(1)->Clone();
    }
    std::string Record(uint32_t id) {
        std::vector<uint8_t> body;
        if (Doc().GetRecordStore()->ReadRecord(kAtch, id, body) != dbNoError) return "<gone>";
        return std::string(body.begin(), body.end());
    }

    void Choose(const std::string& name, bool inFolder) {
        AttachmentSettingsChoice choice;
        choice.folderName = name;
        choice.inFolder = inFolder;
        services_.recordWindows.attachmentSettingsAnswers.Push(choice);
        services_.recordWindows.attachmentSettingsShown.clear();
    }
    std::vector<std::string> ShownTexts() {
        std::vector<std::string> texts;
        for (const platform::Prompt& prompt : prompts_.Shown()) texts.push_back(prompt.text);
        return texts;
    }

    static constexpr size_t kBigWrite = 4000;
};

TEST_F(ProjectCommandsAttachmentsTest, ToTheProjectFileEachFileGoesOnlyOnceItsDefectIsStored) {
    MakeProject(1);
    KeepAttachments(true, "Att");
    CDefectRecord* first = DefectWith("first", "00000001.dat");
    CDefectRecord* second = DefectWith("second", "00000002.dat", true);
    CDefectRecord* third = DefectWith("third", "00000003.dat");
    ASSERT_TRUE(first && second && third);
    FailBigDefectWrites();
    Choose("Renamed", false);
    Doc().OnAttachmentSettings();
    platform::SetWriteHook(nullptr);

    // The dialog showed the settings in force.
    ASSERT_EQ(services_.recordWindows.attachmentSettingsShown.size(), 1u);
    EXPECT_EQ(services_.recordWindows.attachmentSettingsShown[0].folderName, "Att");
    EXPECT_TRUE(services_.recordWindows.attachmentSettingsShown[0].inFolder);

    // The first and third moved: a record each, the folder file gone, stored so.
    for (auto [defect, contents, file] :
         {std::tuple{first, "first", "00000001.dat"}, std::tuple{third, "third", "00000003.dat"}}) {
        SCOPED_TRACE(contents);
        const CAttachment& attachment = AttachmentOf(defect);
        ASSERT_TRUE(attachment.IsStoredInProjectFile());
        EXPECT_EQ(attachment.GetFolderFileName(), "");
        EXPECT_EQ(Record(attachment.GetStorage()), contents);
        EXPECT_FALSE(platform::FileExists(Folder("Att") + "/" + file));
        EXPECT_EQ(StoredAttachment(defect->Id()).GetStorage(), attachment.GetStorage());
    }
    // The second could not be stored: its file, its reference in memory and in the file stay,
    // and no record holds its contents.
    const CAttachment& kept = AttachmentOf(second);
    EXPECT_TRUE(kept.IsStoredInFolder());
    EXPECT_EQ(kept.GetFolderFileName(), "00000002.dat");
    EXPECT_EQ(ReadWholeFile(Folder("Att") + "/00000002.dat"), "second");
    EXPECT_TRUE(StoredAttachment(second->Id()).IsStoredInFolder());
    EXPECT_EQ(Record(AttachmentOf(third).GetStorage() - 1), "<gone>");

    // The place is stored; the old name stays, since a folder file still needs it.
    const std::unique_ptr<CProjectInfo> info = StoredInfo();
    EXPECT_TRUE(info->AttachmentsInDatabase());
    EXPECT_EQ(info->AttachmentsFolder(), "Att");
    EXPECT_EQ(Doc().GetAttachmentFolderName(), "Att");
    const std::vector<std::string> texts = ShownTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].rfind("A disk-related error #", 0), 0u) << texts[0];
    EXPECT_NE(texts[0].find("for defect " + std::to_string(second->Id())), std::string::npos);
    EXPECT_EQ(texts[1], "Attachments are now stored in the database.");
}

TEST_F(ProjectCommandsAttachmentsTest, ToTheFolderNumbersFromTheCounterAndStoresThePlaceLast) {
    MakeProject(1);
    KeepAttachments(false, "Att");
    CDefectRecord* moving = DefectWith("moving", "");
    CDefectRecord* big = DefectWith("big", "", true);
    ASSERT_TRUE(moving && big);
    const uint32_t movingRecord = AttachmentOf(moving).GetStorage();
    const uint32_t bigRecord = AttachmentOf(big).GetStorage();
    ASSERT_EQ(Doc().WriteCounter(kMisc, kMiscAttachmentCounter, 41), dbNoError);
    // The dialog makes the folder before it answers OK.
    ASSERT_TRUE(platform::MakeDirectory(Folder("Att2")));
    FailBigDefectWrites();
    Choose("Att2", true);
    Doc().OnAttachmentSettings();
    platform::SetWriteHook(nullptr);

    EXPECT_TRUE(AttachmentOf(moving).IsStoredInFolder());
    EXPECT_EQ(AttachmentOf(moving).GetFolderFileName(), "00000042.dat");
    EXPECT_EQ(ReadWholeFile(Folder("Att2") + "/00000042.dat"), "moving");
    EXPECT_EQ(Record(movingRecord), "<gone>");
    EXPECT_EQ(StoredAttachment(moving->Id()).GetFolderFileName(), "00000042.dat");
    // The big defect could not be stored: its new file went, its record stays.
    EXPECT_EQ(AttachmentOf(big).GetStorage(), bigRecord);
    EXPECT_EQ(AttachmentOf(big).GetFolderFileName(), "");
    EXPECT_EQ(Record(bigRecord), "big");
    EXPECT_FALSE(platform::FileExists(Folder("Att2") + "/00000043.dat"));
    uint32_t counter = 0;
    ASSERT_EQ(Doc().ReadCounter(kMisc, kMiscAttachmentCounter, counter), dbNoError);
    EXPECT_EQ(counter, 43u);  // a number taken is never given again

    const std::unique_ptr<CProjectInfo> info = StoredInfo();
    EXPECT_FALSE(info->AttachmentsInDatabase());
    EXPECT_EQ(info->AttachmentsFolder(), "Att2");
    ASSERT_FALSE(prompts_.Shown().empty());
    EXPECT_EQ(prompts_.Shown().back().text,
              "Attachments are now in the attachment folder. Compact the project file to "
              "reclaim space?");
}

TEST_F(ProjectCommandsAttachmentsTest, ARenameCopiesStoresThenRemovesAndRefusesWhatItMust) {
    MakeProject(1);
    KeepAttachments(true, "Att");
    CDefectRecord* defect = DefectWith("kept", "00000007.dat");
    ASSERT_TRUE(defect);

    struct Case {
        const char* name;
        const char* message;  // null: renamed
    };
    const Case cases[] = {
        {"../x", "The directory name must be a plain name inside the project file's folder."},
        {"", "The directory name must be a plain name inside the project file's folder."},
        {"Att3", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t shown = prompts_.Shown().size();
        Choose(c.name, true);
        Doc().OnAttachmentSettings();
        const std::string expectedName = c.message != nullptr ? "Att" : c.name;
        EXPECT_EQ(StoredInfo()->AttachmentsFolder(), expectedName);
        EXPECT_EQ(ReadWholeFile(Folder(expectedName) + "/00000007.dat"), "kept");
        ASSERT_EQ(prompts_.Shown().size(), shown + (c.message != nullptr ? 1 : 0));
        if (c.message != nullptr) {
            EXPECT_EQ(prompts_.Shown().back().text, c.message);
        }
    }
    EXPECT_FALSE(platform::FileExists(Folder("Att") + "/00000007.dat"));
    EXPECT_EQ(AttachmentOf(defect).GetFolderFileName(), "00000007.dat");
    EXPECT_FALSE(StoredInfo()->AttachmentsInDatabase());

    // Nothing is asked while another station is registered.
    OtherStation("bob");
    Choose("Att4", true);
    Doc().OnAttachmentSettings();
    EXPECT_TRUE(services_.recordWindows.attachmentSettingsShown.empty());
    EXPECT_EQ(prompts_.Shown().back().text,
              "Cannot change attachment settings until all other users log out.");
    EXPECT_EQ(StoredInfo()->AttachmentsFolder(), "Att3");
}

TEST_F(ProjectCommandsAttachmentsTest, ANameThatCannotBeStoredLeavesTheFilesWhereTheOldNameLeads) {
    MakeProject(1);
    KeepAttachments(true, "Att");
    CDefectRecord* defect = DefectWith("kept", "00000005.dat");
    ASSERT_TRUE(defect);
    const std::string project = path_;
    platform::SetWriteHook([project](const platform::WriteHookCall& call) {
        platform::WriteHookDecision decision;
        if (!call.isSync && call.path == project) {
            decision.action = platform::WriteHookDecision::Fail;
        }
        return decision;
    });
    Choose("Att5", true);
    Doc().OnAttachmentSettings();
    platform::SetWriteHook(nullptr);

    EXPECT_EQ(prompts_.Shown().back().text.rfind("Error ", 0), 0u);
    EXPECT_NE(prompts_.Shown().back().text.find(" occured while saving the project settings."),
              std::string::npos);
    EXPECT_EQ(Doc().GetAttachmentFolderName(), "Att");
    EXPECT_EQ(StoredInfo()->AttachmentsFolder(), "Att");
    EXPECT_EQ(ReadWholeFile(Folder("Att") + "/00000005.dat"), "kept");
    EXPECT_FALSE(platform::FileExists(Folder("Att5") + "/00000005.dat"));
}

TEST_F(ProjectCommandsAttachmentsTest, ACopyTwoDefectsShareGoesOnlyWhenNeitherNamesIt) {
    MakeProject(1);
    KeepAttachments(true, "Att");
    CDefectRecord* first = DefectWith("shared", "00000009.dat");
    CDefectRecord* second = DefectWith("shared", "00000009.dat", true);
    ASSERT_TRUE(first && second);
    const std::string folder = Doc().GetAttachmentFolder();
    FailBigDefectWrites();
    AttachmentMoveResult moved = MoveAttachmentsToDatabase(Doc(), folder);
    platform::SetWriteHook(nullptr);
    EXPECT_EQ(moved.leftBehind, 1u);
    EXPECT_TRUE(AttachmentOf(first).IsStoredInProjectFile());
    EXPECT_TRUE(AttachmentOf(second).IsStoredInFolder());
    EXPECT_EQ(ReadWholeFile(folder + "00000009.dat"), "shared");

    moved = MoveAttachmentsToDatabase(Doc(), folder);
    EXPECT_EQ(moved.leftBehind, 0u);
    EXPECT_EQ(Record(AttachmentOf(second).GetStorage()), "shared");
    EXPECT_FALSE(platform::FileExists(folder + "00000009.dat"));
}

TEST_F(ProjectCommandsAttachmentsTest, AMissingFolderStopsTheMoveBeforeAnythingChanges) {
    MakeProject(1);
    KeepAttachments(true, "Att");
    CDefectRecord* defect = DefectWith("here", "00000001.dat");
    ASSERT_TRUE(defect);
    ASSERT_TRUE(platform::MakeDirectory(Folder("Elsewhere")));
    const AttachmentMoveResult moved =
        MoveAttachmentsToDatabase(Doc(), Doc().AttachmentFolderOf("Missing"));
    EXPECT_FALSE(moved.ran);
    EXPECT_TRUE(AttachmentOf(defect).IsStoredInFolder());
    EXPECT_EQ(prompts_.Shown().back().text,
              "Attachments directory " + Folder("Missing") + " does not exist. Cannot continue.");

    // With nothing kept in the folder, a missing one is no reason to stop: the project can still
    // change its setting.
    ASSERT_EQ(Doc().Defects().DeleteRecord(defect, false), dbNoError);
    ASSERT_TRUE(DefectWith("in the file", ""));
    const size_t shown = prompts_.Shown().size();
    EXPECT_TRUE(MoveAttachmentsToDatabase(Doc(), Doc().AttachmentFolderOf("Missing")).ran);
    EXPECT_EQ(prompts_.Shown().size(), shown);
}

}  // namespace

// Compaction deletes the defects marked deleted (the desktop's and the web's Delete mark them)
// with the attachment records they name. Cut short at any write of that deletion, once or for
// good (a full disk), a defect still in the file, marked and so still to be recovered, names only
// contents that are there whole, in the file and in the document; the next compaction then
// removes it.
TEST_F(ProjectCommandsAttachmentsTest, ACompactionCutShortLeavesAMarkedDefectEveryAttachmentItNames) {
    const std::vector<std::string> contents{"first", "second"};
    // A single-user project keeping its attachments in the file, with a defect of two attached
    // files marked deleted; its id and its attachment records.
    auto makeMarked = [&](uint32_t& defectId, std::vector<uint32_t>& records) {
        document_.reset();
        std::filesystem::remove(path_);
        MakeProject(0);
        KeepAttachments(false, "Att");
        CDefectRecord* defect = DefectWith(contents[0], "");
        ASSERT_NE(defect, nullptr);
        auto second = std::make_unique<CAttachment>();
        second->SetKind(CAttachment::kPlainFile);
        second->SetName("more.txt");
        second->SetSize(uint32_t(contents[1].size()));
        uint32_t id = 0;
        ASSERT_EQ(Doc().GetRecordStore()->AddRecord(kAtch, contents[1].data(), uint32_t(contents[1].size()), &id),
                  dbNoError);
        second->SetStorage(id);
        defect->GetReportedByEntry(1)->AddAttachment(std::move(second));
        ASSERT_EQ(Doc().Defects().UpdateRecord(defect), dbNoError);
        ASSERT_EQ(Doc().Defects().DeleteRecord(defect, true), dbNoError);
        defectId = defect->Id();
        records = {AttachmentOf(defect).GetStorage(), id};
    };
    uint32_t defectId = 0;
    std::vector<uint32_t> records;
    // How many writes the deletion of that defect makes.
    size_t writes = 0;
    {
        makeMarked(defectId, records);
        platform::SetWriteHook([&](const platform::WriteHookCall&) {
            ++writes;
            return platform::WriteHookDecision{};
        });
        EXPECT_EQ(Doc().Defects().DeleteRecord(Doc().Defects().FindById(defectId), false), dbNoError);
        platform::SetWriteHook(nullptr);
        ASSERT_GT(writes, 2u);
    }
    for (size_t failing = 0; failing <= writes; ++failing) {
        for (const bool lasting : {false, true}) {
            SCOPED_TRACE(testing::Message() << "write " << failing << (lasting ? " and every later one" : " once")
                                            << " fails");
            makeMarked(defectId, records);
            size_t count = 0;
            platform::SetWriteHook([&](const platform::WriteHookCall&) {
                platform::WriteHookDecision decision;
                if (count == failing || (lasting && count > failing)) {
                    decision.action = platform::WriteHookDecision::Fail;
                    decision.error = 28;  // ENOSPC
                }
                ++count;
                return decision;
            });
            Doc().OnCompactProject();
            platform::SetWriteHook(nullptr);

            // What a station opening the file now finds of the defect.
            CRecordStore reader;
            ASSERT_EQ(reader.Open(path_), dbNoError);
            std::vector<uint8_t> body;
            const bool inFile = reader.ReadRecord(kDfct, defectId, body) == dbNoError;
            if (inFile) {
                std::unique_ptr<CRecord> record(Doc().Defects().CreateRecordFromBuffer(body.data(), body.size()));
                auto* stored = dynamic_cast<CDefectRecord*>(record.get());
                ASSERT_NE(stored, nullptr);
                CReportedByEntry* entry = stored->GetReportedByEntry(1);
                ASSERT_EQ(entry->GetAttachmentCount(), 2u);
                for (uint32_t a = 1; a <= 2; ++a) {
                    std::vector<uint8_t> held;
                    EXPECT_EQ(reader.ReadRecord(kAtch, entry->GetAttachment(a)->GetStorage(), held), dbNoError);
                    EXPECT_EQ(std::string(held.begin(), held.end()), contents[a - 1]);
                }
            }
            reader.Close();
            // While the file holds it, so does the document, naming the same records.
            auto* held = static_cast<CDefectRecord*>(Doc().Defects().FindById(defectId));
            EXPECT_TRUE(held != nullptr || !inFile);
            if (held != nullptr) {
                EXPECT_TRUE(held->IsDeleted());
                CReportedByEntry* entry = held->GetReportedByEntry(1);
                for (uint32_t a = 1; a <= 2; ++a) EXPECT_EQ(entry->GetAttachment(a)->GetStorage(), records[a - 1]);
            }

            // The disk has room again: the next compaction removes the defect, from the file and
            // from the document, even one whose deletion stood though it answered a failure.
            Doc().OnCompactProject();
            EXPECT_EQ(prompts_.Shown().back().text, "The project file has been compacted.");
            ASSERT_EQ(reader.Open(path_), dbNoError);
            EXPECT_EQ(reader.ReadRecord(kDfct, defectId, body), dbNoSuchRecord);
            reader.Close();
            EXPECT_EQ(Doc().Defects().FindById(defectId), nullptr);
            if (testing::Test::HasFailure()) return;
        }
    }
}
