// The attachments of a report as the defect window lists them, and the commands on them.
#include <filesystem>
#include <string>
#include <vector>

#include <QPushButton>

#include <gtest/gtest.h>

#include "core/store/RecordStore.h"
#include "fakes/FakeShellOpen.h"
#include "support/ScriptedPromptService.h"
#include "ui/records/AttachmentTestSupport.h"
#include "ui/records/Attachments.h"
#include "ui/records/DemoDocument.h"

namespace {

// Runs the attachment panel against a fake host that owns the entry, collects removed attachments
// and counts modifications. Contents can be in three places, and the tests cover each: not stored
// yet, in a record of the project's store, or as a file in the attachments folder. A test that
// changes the entry directly calls ShowEntry afterwards and then selects a row, because the
// commands work on the selected row. File dialogs and prompts are answered from a script queued
// before the command.
constexpr char kMissing[] = "Could not find the attachment in the attachments folder.";
constexpr char kDiskError[] = "Could not extract the attachment. A disk-related error occured.";

TEST(AttachmentPanelSizeTest, SizesShowInBytesKilobytesOrMegabytes) {
    // Sizes are cut, not rounded. Up to 99999 they are plain bytes, below 10000000 they are
    // divided by 1024, and from there by 1048576: 100000 / 1024 is 97.7 and shows 97K, while
    // 10000000 / 1048576 is 9.5 and shows 9MB. The largest 32-bit size is a byte short of 4096MB
    // and so shows 4095MB.
    const std::pair<uint32_t, const char*> cases[] = {
        {0, "0"},           {99999, "99999"},   {100000, "97K"},
        {9999999, "9765K"}, {10000000, "9MB"},  {0xFFFFFFFF, "4095MB"},
    };
    for (const auto& [size, text] : cases) EXPECT_EQ(FormatAttachmentSize(size), text) << size;
}

class AttachmentPanelTest : public testing::Test {
protected:
    AttachmentPanelTest() : installed_(prompts_) {
        // The panel is the last member, so by the time this body runs the document, the host and
        // the prompt service it works with already exist.
        panel_.Setup(&demo_.Doc());
        panel_.ShowEntry();
    }

    bool Enabled(int id) const { return panel_.GetDlgItem(id)->isEnabled(); }

    // An attachment of the entry whose contents are an 'atch' record holding bytes.
    CAttachment* AddStored(const std::string& name, const std::vector<uint8_t>& bytes) {
        uint32_t id = 0;
        // The contents are stored first because the attachment refers to them by the id the store
        // hands back.
        EXPECT_EQ(demo_.Doc().GetRecordStore()->AddRecord(
                      kAttachmentTable, bytes.data(), static_cast<uint32_t>(bytes.size()), &id),
                  0);
        auto attachment = std::make_unique<CAttachment>();
        attachment->SetKind(CAttachment::kPlainFile);
        attachment->SetName(name);
        attachment->SetSize(static_cast<uint32_t>(bytes.size()));
        attachment->SetStorage(id);
        // The plain pointer is taken before the move, which leaves the unique_ptr empty. The entry
        // owns the attachment from then on, and the caller must call ShowEntry to see it in the
        // list.
        CAttachment* added = attachment.get();
        host_.entry->AddAttachment(std::move(attachment));
        return added;
    }

    std::string WriteSource(const std::string& name, const std::string& text) {
        const std::string path = dir_.File(name);
        // The text is written byte for byte, so its carriage returns reach the file unchanged and
        // the size can be counted from the literal.
        WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
        return path;
    }

    // The order of these members matters. The document needs the folder, the installed service
    // needs the prompts, and the panel needs the host, which needs the document. They are
    // destroyed in reverse, so the panel goes first.
    TempDir dir_;
    DemoDocument demo_{dir_};
    ScriptedPromptService prompts_;
    ScopedPromptService installed_;
    FakeAttachmentHost host_{&demo_.Doc()};
    CAttachmentPanel panel_{host_};
};

TEST_F(AttachmentPanelTest, AttachAddsTheFileUnstoredAndOnlyViewIsOffered) {
    const std::string source = WriteSource("NOTES.TXT", "first\rsecond\r");
    prompts_.ExpectFile(source);
    panel_.Attach();

    ASSERT_EQ(prompts_.FileDialogs().size(), 1u);
    const platform::FileDialog asked = prompts_.FileDialogs()[0];
    EXPECT_EQ(asked.title, "Attach File");
    ASSERT_EQ(asked.filters.size(), 1u);
    EXPECT_EQ(asked.filters[0].name, "All Files (*.*)");
    ASSERT_EQ(host_.entry->GetAttachmentCount(), 1u);
    const CAttachment* added = host_.entry->GetAttachment(1);
    EXPECT_EQ(added->GetStorage(), CAttachment::kNotStored);
    EXPECT_EQ(added->GetName(), "NOTES.TXT");
    // Five letters, a carriage return, six letters and another carriage return make 13 bytes, the
    // figure the list shows as well.
    EXPECT_EQ(added->GetSize(), 13u);
    EXPECT_EQ(host_.modified, 1);
    ASSERT_EQ(panel_.List().GetItemCount(), 1);
    EXPECT_EQ(panel_.List().CellText(0, 4), "13");

    // Removing and viewing work without stored contents. Extracting and opening need them, and
    // here the attachment is still marked as not stored.
    panel_.List().SelectItem(0);
    EXPECT_TRUE(Enabled(CAttachmentPanel::kIdRemove));
    EXPECT_FALSE(Enabled(CAttachmentPanel::kIdExtract));
    EXPECT_FALSE(Enabled(CAttachmentPanel::kIdOpen));
    EXPECT_TRUE(panel_.CanView());
    EXPECT_FALSE(panel_.ExtractAttachment(nullptr, nullptr)) << "nothing stored to extract";
    // The count is still the one from Attach: the refusal came before any file name was asked for.
    EXPECT_EQ(prompts_.FileDialogs().size(), 1u);
}

TEST_F(AttachmentPanelTest, RemoveMovesToTheFrontOfTheRemovedListAndSelectsTheNextRow) {
    CAttachment* a = AddStored("a.txt", {1});
    CAttachment* b = AddStored("b.txt", {2});
    CAttachment* c = AddStored("c.txt", {3});
    panel_.ShowEntry();
    EXPECT_FALSE(Enabled(CAttachmentPanel::kIdRemove)) << "nothing selected";

    panel_.List().SelectItem(0);
    // The first call removes a, and the selection moves to b, which is now in row 0. The second
    // call therefore removes b without another SelectItem.
    panel_.RemoveSelectedAttachment();
    panel_.RemoveSelectedAttachment();
    ASSERT_EQ(host_.removed.size(), 2u);
    // The newest removal goes to the front, so b comes before a although a was removed first.
    EXPECT_EQ(host_.removed[0].get(), b);
    EXPECT_EQ(host_.removed[1].get(), a);
    EXPECT_EQ(host_.entry->GetAttachmentCount(), 1u);
    // GetFirstSelected counts from 1 and returns 0 for no selection, whereas SelectItem counts
    // from 0. The 1 here means row 0, where c now stands.
    ASSERT_EQ(panel_.List().GetFirstSelected(), 1);
    EXPECT_EQ(panel_.List().GetAttachment(0), c);
    EXPECT_EQ(host_.modified, 2);

    panel_.RemoveSelectedAttachment();
    EXPECT_EQ(panel_.List().GetFirstSelected(), 0);
    EXPECT_FALSE(Enabled(CAttachmentPanel::kIdRemove));
    EXPECT_FALSE(Enabled(CAttachmentPanel::kIdExtract));
    EXPECT_FALSE(Enabled(CAttachmentPanel::kIdOpen));

    // Set before ShowEntry and the selection, so the buttons are worked out again with the new
    // value. Extract stays available because it does not change the report.
    host_.viewOnly = true;
    AddStored("d.txt", {4});
    panel_.ShowEntry();
    panel_.List().SelectItem(0);
    EXPECT_FALSE(Enabled(CAttachmentPanel::kIdRemove)) << "never in a view-only window";
    EXPECT_TRUE(Enabled(CAttachmentPanel::kIdExtract));
}

TEST_F(AttachmentPanelTest, ExtractWritesTheStoredBytesUnderTheChosenName) {
    // A zero byte, 0xFF and a CR LF pair would expose a copy that stops at the first zero or
    // translates line ends.
    const std::vector<uint8_t> bytes = {0, 1, 2, 0xFF, '\r', '\n', 'z'};
    AddStored("C:\\logs\\crash.log", bytes);
    panel_.ShowEntry();
    panel_.List().SelectItem(0);

    const std::string target = dir_.File("out.log");
    prompts_.ExpectFile(target);
    // Starts with a value that must not survive, which shows that the call sets the result both on
    // success and on refusal.
    std::string written = "stale";
    ASSERT_TRUE(panel_.ExtractAttachment(nullptr, &written));
    EXPECT_EQ(written, target);
    EXPECT_EQ(ReadFileBytes(target), bytes);
    const platform::FileDialog asked = prompts_.FileDialogs().at(0);
    EXPECT_EQ(asked.kind, platform::FileDialogKind::Save);
    EXPECT_EQ(asked.title, "Save extracted file as:");
    EXPECT_EQ(asked.suggestedName, "crash.log") << "no folder of the sender's machine";
    EXPECT_TRUE(asked.warnOverwrite);

    // An empty path is how the script plays a cancelled dialog. The call reports false and clears
    // the name, so a caller cannot go on with the previous file.
    prompts_.ExpectFile("");
    EXPECT_FALSE(panel_.ExtractAttachment(nullptr, &written));
    EXPECT_EQ(written, "");
}

TEST_F(AttachmentPanelTest, OpenHandsTheExtractedFileToTheDesktop) {
    // Records the path instead of starting a program, so it has to exist before OpenAttachment
    // runs.
    fakes::FakeShellOpen shell;
    AddStored("shot.png", {9, 9, 9});
    panel_.ShowEntry();
    panel_.List().SelectItem(0);
    const std::string target = dir_.File("shot.png");
    prompts_.ExpectFile(target);
    ASSERT_TRUE(panel_.OpenAttachment());
    EXPECT_EQ(prompts_.FileDialogs().at(0).title, "Save and open extracted file as:");
    ASSERT_EQ(shell.opened.size(), 1u);
    EXPECT_EQ(shell.opened[0], target);
}

TEST_F(AttachmentPanelTest, UnreachableContentsShowTheirMessageAndWriteNothing) {
    struct Case {
        const char* what;
        uint32_t storage;
        const char* folderName;
        const char* message;
    };
    // The storage value is either the folder marker, in which case the file name counts, or the id
    // of a record. A name that climbs out of the folder gets the same message as a missing file,
    // and an unreadable record gets the disk error.
    const Case cases[] = {
        {"a folder name leading out of the folder", CAttachment::kStoredInFolder,
         "../00000001.dat", kMissing},
        {"a folder file that is not there", CAttachment::kStoredInFolder, "00000077.dat", kMissing},
        {"an 'atch' record that cannot be read", 424242, "", kDiskError},
    };
    // The folder is named and created, so the failures come from the attachment itself and not
    // from a missing folder.
    ASSERT_TRUE(demo_.Doc().SetAttachmentFolderName("Attachments"));
    std::filesystem::create_directories(dir_.File("Attachments"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Leaves a single attachment per round, so row 0 is the case under test.
        host_.ClearEntry();
        auto attachment = std::make_unique<CAttachment>();
        attachment->SetName("x.txt");
        attachment->SetStorage(c.storage);
        attachment->SetFolderFileName(c.folderName);
        host_.entry->AddAttachment(std::move(attachment));
        panel_.ShowEntry();
        panel_.List().SelectItem(0);

        const std::string target = dir_.File("extracted.txt");
        prompts_.ExpectFile(target);
        prompts_.Expect(platform::PromptAnswer::Ok);
        EXPECT_FALSE(panel_.ExtractAttachment(nullptr, nullptr));
        ASSERT_FALSE(prompts_.Shown().empty());
        EXPECT_EQ(prompts_.Shown().back().text, c.message);
        // The target name is the same in each round, and no empty or partial file may stay behind
        // under it.
        EXPECT_FALSE(std::filesystem::exists(target));
    }
}

TEST_F(AttachmentPanelTest, FolderAttachmentsAreCopiedFromTheAttachmentsFolder) {
    ASSERT_TRUE(demo_.Doc().SetAttachmentFolderName("Attachments"));
    std::filesystem::create_directories(dir_.File("Attachments"));
    // The file in the folder has a name of its own. The attachment joins the two: "00000003.dat"
    // is where the bytes are, "hi.txt" is what the user sees.
    WriteFileBytes(dir_.File("Attachments/00000003.dat"), {'h', 'i'});
    auto attachment = std::make_unique<CAttachment>();
    attachment->SetName("hi.txt");
    attachment->SetStorage(CAttachment::kStoredInFolder);
    attachment->SetFolderFileName("00000003.dat");
    host_.entry->AddAttachment(std::move(attachment));
    panel_.ShowEntry();
    panel_.List().SelectItem(0);
    const std::string target = dir_.File("hi.txt");
    prompts_.ExpectFile(target);
    ASSERT_TRUE(panel_.ExtractAttachment(nullptr, nullptr));
    EXPECT_EQ(ReadFileBytes(target), (std::vector<uint8_t>{'h', 'i'}));
}

}  // namespace
