// CHandleFile's growth, reads and seeks, and the copy of defects to the clipboard.
#include "ui/lists/HandleFile.h"

#include <new>
#include <string>

#include <gtest/gtest.h>

#include "document/DBDoc.h"
#include "platform/qt/ClipboardFormats.h"

namespace {

TEST(HandleFileTest, GrowsInStepsAndReadsBackWhatWasWritten) {
    CHandleFile file(1024);
    const std::string bytes(1500, 'x');
    file.Write(bytes.data(), bytes.size());
    EXPECT_EQ(file.GetCapacity(), 2048u);
    EXPECT_EQ(file.GetLength(), 1500u);
    EXPECT_EQ(file.GetPosition(), 1500u);

    char buffer[4] = {};
    EXPECT_EQ(file.SeekToEnd(), 1500u);
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 0u);
    // Seeking past the end grows nothing, and a read there answers nothing.
    EXPECT_EQ(file.Seek(100, CFileStream::kEnd), 1600u);
    EXPECT_EQ(file.GetCapacity(), 2048u);
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 0u);

    file.Seek(1498, CFileStream::kBegin);
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 2u);
    EXPECT_EQ(file.GetPosition(), 1500u);

    // A shorter length pulls the position back to it.
    file.SetLength(10);
    EXPECT_EQ(file.GetPosition(), 10u);
    EXPECT_EQ(file.GetLength(), 10u);
    EXPECT_EQ(file.GetCapacity(), 2048u);
}

TEST(HandleFileTest, SeekBeforeTheStartThrowsAndLeavesThePosition) {
    CHandleFile file(16);
    file.Write("abc", 3);
    EXPECT_THROW(file.Seek(-4, CFileStream::kCurrent), CFileException);
    EXPECT_THROW(file.Seek(-1, CFileStream::kBegin), CFileException);
    EXPECT_EQ(file.GetPosition(), 3u);
    EXPECT_EQ(file.Seek(-3, CFileStream::kEnd), 0u);
}

TEST(HandleFileTest, StepZeroThrowsOnTheFirstWriteThatNeedsRoom) {
    CHandleFile file(0);
    file.Write("", 0);  // nothing to write, nothing to grow
    EXPECT_THROW(file.Write("a", 1), std::bad_alloc);
    EXPECT_EQ(file.GetLength(), 0u);
    EXPECT_EQ(file.Detach(), nullptr);
}

TEST(HandleFileTest, DetachHandsTheBlockOverAndEmptiesTheFile) {
    CHandleFile unwritten(1024);
    EXPECT_EQ(unwritten.Detach(), nullptr);

    CHandleFile file(8);
    file.Write("hello world", 11);
    std::unique_ptr<CHandleFile::Block> block = file.Detach();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->Bytes(), "hello world");
    EXPECT_EQ(block->memory.size(), 16u);
    EXPECT_EQ(file.GetLength(), 0u);
    EXPECT_EQ(file.GetPosition(), 0u);
    EXPECT_EQ(file.GetCapacity(), 0u);
    // Closing after a detach lets go of nothing the taker holds.
    file.Close();
    EXPECT_EQ(block->Bytes(), "hello world");
    // The file starts again from nothing.
    file.Write("x", 1);
    EXPECT_EQ(file.GetCapacity(), 8u);
}

TEST(HandleFileTest, CopyPutsTheWrittenBytesOnTheClipboardExactly) {
    SetDefectClipboardWriter({});
    CRecord* none[1] = {nullptr};
    // Without a writer nothing is copied.
    EXPECT_FALSE(HasDefectClipboardWriter());

    const std::string bytes("\x00\xff\x00\xffKorrin", 10);
    std::string seenGrowth;
    SetDefectClipboardWriter([&](CDBDoc&, std::span<CRecord* const>, CFileStream& file) {
        // Enough to pass one step of growth.
        for (int i = 0; i < 200; ++i) file.Write(bytes.data(), bytes.size());
        seenGrowth = std::to_string(static_cast<CHandleFile&>(file).GetGrowBytes());
    });
    EXPECT_TRUE(HasDefectClipboardWriter());
    CDBDoc document;
    EXPECT_TRUE(CopyDefectsToClipboard(document, none));
    EXPECT_EQ(seenGrowth, "1024");

    std::string expected;
    for (int i = 0; i < 200; ++i) expected += bytes;
    const uint32_t format = platform::ClipboardFormats::Register("CF_KORRIN");
    const std::optional<std::string> back = platform::ClipboardFormats::Take(format);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, expected);
    SetDefectClipboardWriter({});
}

}  // namespace
