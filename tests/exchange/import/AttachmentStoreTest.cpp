// Storing new attachments in the project file and in the attachments folder, and the file copy
// that the folder case rests on: what is kept, what is deleted and what is never overwritten.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/FileCopy.h"
#include "core/store/RecordStore.h"
#include "document/DBDoc.h"
#include "exchange/import/AttachmentStore.h"
#include "platform/File.h"
#include "records/defects/Attachment.h"
#include "support/ScriptedPromptService.h"
#include "support/TempDir.h"

namespace {

// Passes the text on as bytes with its full size, so NULs inside it are written too.
void WriteText(const std::string& path, const std::string& text) {
    WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// A single-user project with an attachments folder "Files" beside it.
class AttachmentStoreTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(document_.CreateProject(dir_.File("Store.knr"), 0));
        ASSERT_TRUE(document_.SetAttachmentFolderName("Files"));
        // Setting the name is not relied on to make the folder, so it is created here, beside the
        // project file.
        ASSERT_EQ(::mkdir(dir_.File("Files").c_str(), 0700), 0);
    }
    // Also removes the hook when a failed ASSERT ended the test before its own call.
    void TearDown() override { platform::SetWriteHook(nullptr); }

    // A temporary source file with text, as the mail import makes them.
    CAttachment Source(const std::string& name, const std::string& text) {
        WriteText(dir_.File(name), text);
        CAttachment attachment(dir_.File(name));
        // Allows the store to delete the source once it has succeeded. The tests check that it is
        // gone then, and still there after a failure.
        attachment.SetTemporarySource(true);
        return attachment;
    }

    // Declared before the document so that it is destroyed after it: the project is closed before
    // its folder goes.
    TempDir dir_;
    CDBDoc document_;
};

TEST_F(AttachmentStoreTest, AStoredAttachmentIsLeftAlone) {
    // The storage value is either the folder mark or a record id in the project file, like 42
    // here. Both count as stored, whichever place the document now uses for new attachments.
    for (uint32_t storage : {CAttachment::kStoredInFolder, 42u}) {
        for (bool inDatabase : {false, true}) {
            document_.SetAttachmentsInDatabase(inDatabase);
            CAttachment attachment = Source("a.txt", "alpha");
            attachment.SetStorage(storage);
            StoreAttachment(document_, attachment);
            EXPECT_EQ(attachment.GetStorage(), storage);
            EXPECT_TRUE(platform::FileExists(dir_.File("a.txt")));
            EXPECT_EQ(attachment.GetFolderFileName(), "");
        }
    }
    // Checked after all four rounds, none of which may have put a file into the folder.
    EXPECT_EQ(platform::Glob(dir_.File("Files/*")).size(), 0u);
}

TEST_F(AttachmentStoreTest, ThreeStoresInTheFolderTakeConsecutiveNames) {
    document_.SetAttachmentsInDatabase(false);
    std::vector<std::string> names;
    for (const char* text : {"one", "two", "three"}) {
        CAttachment attachment = Source(std::string(text) + ".txt", text);
        StoreAttachment(document_, attachment);
        ASSERT_EQ(attachment.GetStorage(), CAttachment::kStoredInFolder);
        EXPECT_FALSE(platform::FileExists(dir_.File(std::string(text) + ".txt")));  // temporary: gone
        EXPECT_EQ(ReadWholeFile(dir_.File("Files/" + attachment.GetFolderFileName())), text);
        names.push_back(attachment.GetFolderFileName());
    }
    // stoi stops at the dot, so "00000012.dat" gives 12. The first number is not fixed by the
    // test; the next two only have to follow it.
    const int first = std::stoi(names[0]);
    for (int i = 0; i < 3; ++i) {
        char expected[16];
        std::snprintf(expected, sizeof expected, "%08d.dat", first + i);
        EXPECT_EQ(names[i], expected);
    }
}

TEST_F(AttachmentStoreTest, AnExistingNumberedFileIsNeverOverwritten) {
    document_.SetAttachmentsInDatabase(false);
    CAttachment first = Source("first.txt", "first");
    StoreAttachment(document_, first);
    ASSERT_EQ(first.GetStorage(), CAttachment::kStoredInFolder);
    // The next two names are taken already, by a file that is no attachment of ours.
    const int next = std::stoi(first.GetFolderFileName()) + 1;
    char planted[2][16];
    for (int i = 0; i < 2; ++i) {
        std::snprintf(planted[i], sizeof planted[i], "%08d.dat", next + i);
        WriteText(dir_.File(std::string("Files/") + planted[i]), "keep me");
    }
    CAttachment second = Source("second.txt", "second");
    StoreAttachment(document_, second);
    ASSERT_EQ(second.GetStorage(), CAttachment::kStoredInFolder);
    EXPECT_EQ(std::stoi(second.GetFolderFileName()), next + 2);
    for (const char* name : planted) EXPECT_EQ(ReadWholeFile(dir_.File(std::string("Files/") + name)), "keep me");
    EXPECT_EQ(ReadWholeFile(dir_.File("Files/" + second.GetFolderFileName())), "second");
}

TEST_F(AttachmentStoreTest, AStoreInTheProjectFileKeepsTheContentsAndDeletesTheSource) {
    document_.SetAttachmentsInDatabase(true);
    // The length is given because the contents begin with a NUL, which shows that they are stored
    // as bytes and not as text.
    CAttachment attachment = Source("p.bin", std::string("\0\1\2zz", 5));
    StoreAttachment(document_, attachment);
    ASSERT_TRUE(attachment.IsStoredInProjectFile());
    EXPECT_FALSE(platform::FileExists(dir_.File("p.bin")));
    std::vector<uint8_t> body;
    // For an attachment in the project file the storage value is the id of its record in the
    // attachment table.
    ASSERT_EQ(document_.GetRecordStore()->ReadRecord(kAttachmentTable, attachment.GetStorage(), body), dbNoError);
    EXPECT_EQ(std::string(body.begin(), body.end()), std::string("\0\1\2zz", 5));
}

TEST_F(AttachmentStoreTest, AFailedAddToTheProjectFileKeepsTheSource) {
    document_.SetAttachmentsInDatabase(true);
    CAttachment attachment = Source("kept.txt", "kept");
    const std::string project = document_.GetPathName();
    platform::SetWriteHook([project](const platform::WriteHookCall& call) {
        platform::WriteHookDecision decision;
        // Only writes to the project file fail; the default decision lets the others pass.
        if (call.path == project) decision.action = platform::WriteHookDecision::Fail;
        return decision;
    });
    StoreAttachment(document_, attachment);
    platform::SetWriteHook(nullptr);
    // Still marked as not stored, and the source is kept although it is temporary, since it holds
    // the only copy of the contents.
    EXPECT_EQ(attachment.GetStorage(), CAttachment::kNotStored);
    EXPECT_EQ(ReadWholeFile(dir_.File("kept.txt")), "kept");
}

TEST_F(AttachmentStoreTest, AFailedCopyToTheFolderAlertsAndKeepsTheSource) {
    document_.SetAttachmentsInDatabase(false);
    ScriptedPromptService prompts;
    ScopedPromptService installed(prompts);
    // Scripts the answer to the one alert that the failed copy shows.
    prompts.Expect(platform::PromptAnswer::Ok);
    CAttachment attachment = Source("src.txt", "contents");
    const std::string folder = document_.GetAttachmentFolder();
    platform::SetWriteHook([folder](const platform::WriteHookCall& call) {
        platform::WriteHookDecision decision;
        // True when the path begins with the folder. The number of the new file is not known here,
        // so the hook cannot compare a full path.
        if (call.path.rfind(folder, 0) == 0) decision.action = platform::WriteHookDecision::Fail;
        return decision;
    });
    StoreAttachment(document_, attachment);
    platform::SetWriteHook(nullptr);
    EXPECT_EQ(attachment.GetStorage(), CAttachment::kNotStored);
    EXPECT_EQ(ReadWholeFile(dir_.File("src.txt")), "contents");
    EXPECT_EQ(platform::Glob(dir_.File("Files/*")).size(), 0u);  // no empty numbered file left
    ASSERT_EQ(prompts.Shown().size(), 1u);
    EXPECT_EQ(prompts.Shown()[0].text,
              "Could not create the attachment file. Do you have permission to write to the attachments folder?");
}

// ---- CopyFileContents ---------------------------------------------------------------------------

TEST(FileCopyTest, CopiesEveryByteAndReplacesTheTarget) {
    TempDir dir;
    std::string text(200000, 'x');
    // Changes every seventh byte, so the contents vary along the file and include NULs. A block
    // that is lost or out of place would show.
    for (size_t i = 0; i < text.size(); i += 7) text[i] = char(i);
    WriteText(dir.File("s"), text);
    // Longer than the source, so a target that was not cut to the new length would keep 100000 old
    // bytes at its end.
    WriteText(dir.File("t"), std::string(300000, 'o'));
    EXPECT_EQ(CopyFileContents(dir.File("s"), dir.File("t")), dbNoError);
    EXPECT_EQ(ReadWholeFile(dir.File("t")), text);
}

TEST(FileCopyTest, StatusesOfTheFailures) {
    TempDir dir;
    WriteText(dir.File("s"), "source");
    EXPECT_EQ(CopyFileContents(dir.File("missing"), dir.File("t")), dbFileNotFound);
    // A missing source is found out before the target is created, so no empty file is left.
    EXPECT_FALSE(platform::FileExists(dir.File("t")));
    EXPECT_EQ(CopyFileContents(dir.File("s"), dir.File("no/such/folder/t")), dbCreateFailed);
}

TEST(FileCopyTest, AFailedWriteLeavesNoTarget) {
    TempDir dir;
    WriteText(dir.File("s"), std::string(150000, 'a'));
    const std::string target = dir.File("t");
    platform::SetWriteHook([target](const platform::WriteHookCall& call) {
        platform::WriteHookDecision decision;
        // The first write, at offset 0, succeeds and a later one stops after 10 bytes, so the
        // target exists and is incomplete when the copy fails. The 150000 bytes have to be written
        // in more than one piece for this to happen.
        if (call.path == target && call.offset > 0) {
            decision.action = platform::WriteHookDecision::FailAfterPart;
            decision.partBytes = 10;
        }
        return decision;
    });
    EXPECT_EQ(CopyFileContents(dir.File("s"), target), dbCreateFailed);
    platform::SetWriteHook(nullptr);
    // The part already written is deleted, so nobody can take it for a full copy.
    EXPECT_FALSE(platform::FileExists(target));
}

}  // namespace
