// Viewing attachments inside the program: the text read with its line ends made whole, the text
// window and the bitmap window, and what is left of temporary files.
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <QApplication>
#include <QMdiArea>
#include <QScrollBar>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include "core/store/RecordStore.h"
#include "platform/qt/MainClient.h"
#include "support/ScriptedPromptService.h"
#include "ui/records/AttachmentTestSupport.h"
#include "ui/records/AttachmentViewers.h"
#include "ui/records/DemoDocument.h"
#include "ui/framework/TextFrame.h"

namespace {

// Compared with the whole text of the prompt, so a change of wording in the viewer has to be made
// here as well.
constexpr char kNotABitmap[] = "The file could not be shown as a bitmap.";

// Builds the string from pointer and length, so zero bytes would survive. Whatever ReadTextFile
// reports is dropped: a file that can't be read shows up as an empty string.
std::string ReadBack(const std::string& path) {
    CMemoryFile file;
    ReadTextFile(path, file);
    return std::string(reinterpret_cast<const char*>(file.GetData()), file.GetLength());
}

TEST(AttachmentViewersTextTest, LoneCarriageReturnsBecomeCrLfAndCrLfStays) {
    TempDir dir;
    // Each pair is the file's bytes and the text expected from them. In the last one the CR LF
    // begins at offset 600, so 602 stored bytes come back as 603: the CR gains a LF and the
    // original LF follows it.
    const std::pair<std::string, std::string> cases[] = {
        {"one\rtwo\r", "one\r\ntwo\r\n"},
        {"one\r\ntwo\r", "one\r\ntwo\r"},  // CR LF in the first piece: taken as it is
        {"lf\nonly", "lf\nonly"},
        // A CR LF past the first piece is not looked for: its CR gets a LF of its own.
        {std::string(600, 'a') + "\r\n", std::string(600, 'a') + "\r\n\n"},
    };
    for (const auto& [stored, shown] : cases) {
        const std::string path = dir.File("t.txt");
        WriteFileBytes(path, std::vector<uint8_t>(stored.begin(), stored.end()));
        EXPECT_EQ(ReadBack(path), shown);
    }
    EXPECT_EQ(ReadBack(dir.File("missing.txt")), "");
}

// Points TMPDIR at a directory of the test's own, so that any file a viewer leaves behind can be
// seen by looking there.
class AttachmentViewersTest : public testing::Test {
protected:
    AttachmentViewersTest() : installed_(prompts_) {
        area_.resize(1000, 700);
        platform::SetMainClient(&area_);
        // Copied before setenv replaces the value. An unset and an empty TMPDIR both become an
        // empty string here, and the destructor unsets the variable for either.
        previousTmp_ = std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "";
        setenv("TMPDIR", temporary_.Path().c_str(), 1);
        panel_.Setup(&demo_.Doc());
    }
    ~AttachmentViewersTest() override {
        if (previousTmp_.empty()) {
            unsetenv("TMPDIR");
        } else {
            setenv("TMPDIR", previousTmp_.c_str(), 1);
        }
        // The main client is a plain pointer to area_, which is destroyed right after this body;
        // it must not outlive the area.
        platform::SetMainClient(nullptr);
    }

    // Leaves the new attachment selected, since viewing works on the selection. Taking the last
    // row relies on ShowEntry listing attachments in the order they were added.
    void AddAttachment(const std::string& name, uint32_t storage, const std::string& path) {
        auto attachment = std::make_unique<CAttachment>();
        attachment->SetName(name);
        attachment->SetStorage(storage);
        attachment->SetPath(path);
        host_.entry->AddAttachment(std::move(attachment));
        panel_.ShowEntry();
        panel_.List().SelectItem(panel_.List().GetItemCount() - 1);
    }

    // Uses EXPECT because ASSERT can't be used in a function that returns a value; after a failed
    // store the test goes on with whatever id it has.
    uint32_t StoreRecord(const std::vector<uint8_t>& bytes) {
        uint32_t id = 0;
        EXPECT_EQ(demo_.Doc().GetRecordStore()->AddRecord(
                      kAttachmentTable, bytes.data(), static_cast<uint32_t>(bytes.size()), &id),
                  0);
        return id;
    }

    bool TemporaryFilesLeft() const {
        return !std::filesystem::is_empty(temporary_.Path());
    }

    // Order matters: demo_ needs dir_, host_ needs the document and panel_ needs host_.
    // Destruction runs backwards, so the document is closed while its directory object still
    // exists.
    TempDir dir_;
    TempDir temporary_;
    std::string previousTmp_;
    QMdiArea area_;
    DemoDocument demo_{dir_};
    ScriptedPromptService prompts_;
    ScopedPromptService installed_;
    FakeAttachmentHost host_{&demo_.Doc()};
    CAttachmentPanel panel_{host_};
};

TEST_F(AttachmentViewersTest, AnUnstoredTextIsViewedFromItsSource) {
    const std::string source = dir_.File("notes-source.txt");
    WriteFileBytes(source, {'a', '\r', 'b'});
    AddAttachment("NOTES.TXT", CAttachment::kNotStored, source);
    // A client smaller than the default size: the window takes the default, 620 x 430.
    area_.resize(600, 400);
    ASSERT_TRUE(panel_.CanView());
    ASSERT_TRUE(panel_.ViewAttachment());

    const auto frames = area_.subWindowList();
    ASSERT_EQ(frames.size(), 1);
    auto* frame = dynamic_cast<CTextFrame*>(frames[0]);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->windowTitle().toStdString(), "View Text - NOTES.TXT");
    // The lone CR became CR LF on reading, and the pane gives that back as a single line feed.
    EXPECT_EQ(frame->Pane().Text(), "a\nb");
    EXPECT_EQ(frame->size(), QSize(620, 430));
    EXPECT_EQ(frame->pos(), QPoint(0, 0));
    EXPECT_TRUE(std::filesystem::exists(source)) << "the source stays";
}

TEST_F(AttachmentViewersTest, AStoredBitmapGetsAFrameFittedToItAndNoTemporaryFileStays) {
    // The path is empty, so the picture can only come from the record. Its 3 x 2 pixels take 78
    // bytes: a 54-byte header and two rows of 9 bytes, each padded to 12.
    AddAttachment("shot.BMP", StoreRecord(BitmapBytes(3, 2)), "");
    ASSERT_TRUE(panel_.ViewAttachment());
    const auto frames = area_.subWindowList();
    ASSERT_EQ(frames.size(), 1);
    auto* frame = dynamic_cast<CBitmapFrame*>(frames[0]);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->windowTitle().toStdString(), "View Bitmap - shot.BMP");
    EXPECT_EQ(frame->Pane().BitmapSize(), QSize(3, 2));
    EXPECT_EQ(frame->size(), QSize(400, 200)) << "shrunk to the bitmap, held at the least size";
    EXPECT_FALSE(TemporaryFilesLeft());
}

TEST_F(AttachmentViewersTest, AFileThatIsNoBitmapShowsTheMessageAndLeavesNothing) {
    std::vector<uint8_t> noise(4096);
    // The fixed seed gives the same noise on every run.
    std::mt19937 random(38);
    for (uint8_t& byte : noise) byte = static_cast<uint8_t>(random());
    const std::vector<std::vector<uint8_t>> files = {
        BitmapBytes(2, 2, 31623, 31623),  // headers claiming about 10^9 pixels
        noise,
        {},
    };
    for (const auto& bytes : files) {
        SCOPED_TRACE(bytes.size());
        host_.ClearEntry();
        // The empty case is stored as the single byte 'B', so what it tries is a file cut off
        // within its signature.
        AddAttachment("x.bmp", StoreRecord(bytes.empty() ? std::vector<uint8_t>{'B'} : bytes), "");
        // Queued before viewing, because the prompt is answered while ViewAttachment runs.
        prompts_.Expect(platform::PromptAnswer::Ok);
        EXPECT_FALSE(panel_.ViewAttachment());
        ASSERT_FALSE(prompts_.Shown().empty());
        EXPECT_EQ(prompts_.Shown().back().text, kNotABitmap);
        EXPECT_TRUE(area_.subWindowList().empty());
        EXPECT_FALSE(TemporaryFilesLeft());
    }
}

TEST_F(AttachmentViewersTest, ViewingIsOfferedForBitmapsAndTextsOnly) {
    // The extension decides, whatever its case, and a bare "txt" has none. The attachments have
    // neither record nor path, so being viewable says nothing about whether the content can be
    // read.
    const std::pair<const char*, bool> cases[] = {
        {"a.txt", true}, {"A.TXT", true}, {"b.Bmp", true}, {"c.png", false}, {"txt", false},
    };
    for (const auto& [name, viewable] : cases) {
        host_.ClearEntry();
        AddAttachment(name, CAttachment::kNotStored, "");
        EXPECT_EQ(panel_.CanView(), viewable) << name;
    }
}

TEST_F(AttachmentViewersTest, TheBitmapViewScrollsByLinesAndHalfPagesWithinItsRange) {
    CBitmapView view;
    view.resize(200, 100);
    view.show();
    QImage bitmap(1000, 500, QImage::Format_RGB32);
    bitmap.fill(Qt::gray);
    view.SetBitmap(bitmap);
    QScrollBar* across = view.horizontalScrollBar();
    EXPECT_EQ(across->maximum(), 1000 - view.viewport()->width());
    EXPECT_EQ(across->singleStep(), 96);
    // Half of the view's width of 200, whereas the range above is taken from the viewport.
    EXPECT_EQ(across->pageStep(), 100);
    EXPECT_FALSE(across->hasTracking()) << "a dragged thumb moves nothing until let go";
    across->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(view.ScrollPosition().x(), 96);
    across->triggerAction(QAbstractSlider::SliderToMaximum);
    // At the 200-wide maximum the position is at least 800. Widening to 900 leaves a range of
    // little more than 100, so the old position has to be pulled back.
    view.resize(900, 100);
    QApplication::processEvents();
    EXPECT_EQ(view.ScrollPosition().x(), 1000 - view.viewport()->width()) << "clamped to the range";
}

}  // namespace
