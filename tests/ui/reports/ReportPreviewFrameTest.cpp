// The report preview offscreen: page buttons, Save As, resizing, the stored placement, the view
// it owns, and the framework pieces it is built on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QMdiArea>

#include "fakes/FakeServices.h"
#include "platform/KeyStore.h"
#include "platform/qt/MainClient.h"
#include "platform/qt/TemplateBuilder.h"
#include "reports/view/RecordReportView.h"
#include "support/Environment.h"
#include "support/ScriptedPromptService.h"
#include "support/TempDir.h"
#include "tests/reports/view/ReportViewTestSupport.h"
#include "ui/reports/PageViewWidget.h"
#include "ui/reports/ReportPreviewFrame.h"
#include "ui/framework/TextFrame.h"

namespace {

using reportview_test::FakeReportRecord;
using reportview_test::Written;

// Exercises the print preview from its frame down to the controls inside it. The fixture opens a
// list view of 150 records through CReportPreviews in an offscreen MDI area, and the tests then
// send pane commands or framework command ids to the frame and read the effect from the view, the
// fake printer, the scripted prompts or the key store. Closing a frame writes its placement, which
// the next one opened reads back. The last group needs no fixture and checks template building,
// pane lookup and size limits directly.
constexpr const char* kProgramKey = "Software\\Velmora Software\\Korrin Web";

// A list view that tells when it is deleted.
class CountedView : public CListReportView {
public:
    // deleted may be null when a test does not care how long the view lives.
    CountedView(const platform::Clock& clock, bool* deleted)
        : CListReportView(clock), deleted_(deleted) {}
    ~CountedView() override {
        if (deleted_ != nullptr) *deleted_ = true;
    }

private:
    // Borrowed from the test. The flag has to outlive the view, because the destructor writes
    // through it.
    bool* deleted_;
};

// Asks twice, first without a buffer to learn the size and then for the bytes. A missing key or
// value gives an empty vector.
std::vector<uint8_t> StoredPlacement() {
    platform::KeyStore store = platform::KeyStore::ForProcess();
    platform::KeyStore::Key key;
    if (store.OpenKey(kProgramKey, false, key) != 0) return {};
    uint32_t size = 0;
    if (store.QueryValue(key, "PrintPreview", nullptr, nullptr, &size) != 0) return {};
    std::vector<uint8_t> bytes(size);
    store.QueryValue(key, "PrintPreview", nullptr, bytes.data(), &size);
    return bytes;
}

void StorePlacement(const std::vector<uint8_t>& bytes) {
    platform::KeyStore store = platform::KeyStore::ForProcess();
    platform::KeyStore::Key key;
    // A failure ends only this helper; the test that called it runs on with the failure recorded.
    ASSERT_EQ(store.OpenKey(kProgramKey, true, key), 0);
    ASSERT_EQ(store.SetValue(key, "PrintPreview", platform::ValueType::Binary, bytes.data(),
                             static_cast<uint32_t>(bytes.size())),
              0);
}

class ReportPreviewFrameTest : public CLocaleTest {
protected:
    void SetUp() override {
        CLocaleTest::SetUp();
        // The pane's template names its pages control by class, so the class must be registered
        // before a frame is built.
        RegisterPageViewClass();
        // setenv copies the string, so the temporary path may go at the end of the statement. The
        // final 1 replaces a value left by an earlier test.
        setenv("KORRIN_REGISTRY", dir_.File("registry").c_str(), 1);
        area_.resize(1200, 900);
        area_.show();
        platform::SetMainClient(&area_);
        // Field 1 is the one shown by the column in NewView. The pointers stay valid because
        // records_ is never resized after this.
        for (size_t i = 0; i < records_.size(); ++i) {
            records_[i].fields[1].text = "Row " + std::to_string(i + 1);
            pointers_.push_back(&records_[i]);
        }
        services_.printer.screen = {96, 96};
    }
    void TearDown() override {
        // area_ is a member and dies after this, so the global pointer to it has to be cleared
        // first.
        platform::SetMainClient(nullptr);
        CLocaleTest::TearDown();
    }

    // A new list view of the records, titled title, owned by the caller.
    CListReportView* NewView(const std::string& title, bool* deleted = nullptr) {
        auto* view = new CountedView(clock_, deleted);
        view->SetRecords(nullptr, pointers_, {{1, 0, 0, "Name"}}, title);
        view->SetGridLines(true);
        return view;
    }

    // With owns true the frame deletes the view, so tests can pass NewView's result straight in
    // and need not keep it.
    CReportPreviewFrame* Open(CListReportView* view, bool owns = true) {
        previews_.ShowPreview(view, nullptr, "Print Preview [Rows]", owns);
        return previews_.LastFrame();
    }

    ScopedTimeZone utc_{"UTC"};
    // A clock that stands still, together with the fixed time zone, keeps any date in the report
    // the same on every run.
    platform::ManualClock clock_{reportview_test::kFixedUnixTime};
    TempDir dir_;
    fakes::FakeServices services_;
    ScriptedPromptService prompts_;
    ScopedPromptService installed_{prompts_};
    QMdiArea area_;
    // Enough rows for three pages, which gives the paging test a middle page as well as two ends.
    std::vector<FakeReportRecord> records_ = std::vector<FakeReportRecord>(150);
    std::vector<CRecord*> pointers_;
    // Declared last and so destroyed first, while the records, the area and the services that its
    // frames use still exist.
    CReportPreviews previews_;
};

TEST_F(ReportPreviewFrameTest, PageButtonsStopAtTheEnds) {
    CReportPreviewFrame* frame = Open(NewView("Rows"));
    CReportPageView* view = frame->View();
    ASSERT_EQ(view->GetPageCount(), 3);
    // The furthest scroll position: the whole height of the report less one page step of 14400.
    const int32_t last = view->GetExtent().height - 14400;
    // Two steps lead from the first page to the third, so the other two presses must have no
    // effect. The same holds on the way back.
    for (int i = 0; i < 4; ++i) frame->OnPaneCommand(CReportPreviewFrame::kNextPage);
    EXPECT_EQ(view->GetScrollPosition().y, last);
    for (int i = 0; i < 4; ++i) frame->OnPaneCommand(CReportPreviewFrame::kPreviousPage);
    EXPECT_EQ(view->GetScrollPosition().y, 0);
    // The buttons reach the frame.
    frame->Pane().GetDlgItem<QAbstractButton>(CPreviewToolWindow::kIdNext)->click();
    // The scroll position was 0, so one click on the real button moves the view by exactly one
    // page step.
    EXPECT_EQ(view->GetScrollPosition().y, 14400);
    std::filesystem::create_directories(KORRIN_SCREENSHOTS);
    EXPECT_TRUE(frame->grab().save(
        QString::fromStdString(std::string(KORRIN_SCREENSHOTS) + "/report-preview.png")));
    frame->close();
}

TEST_F(ReportPreviewFrameTest, PrintAndPrintSetupReachThePrinter) {
    CReportPreviewFrame* frame = Open(NewView("Rows"));
    // Queued before the command is sent, as the fake dialog takes its answer from here. The range
    // 1 to 1 makes one page of the three reach the printer.
    services_.printer.dialogAnswers.Push(fakes::FakePrinterService::DialogAnswer{1, 1, {}});
    EXPECT_TRUE(frame->OnCmdMsg(57607, nullptr));
    ASSERT_EQ(services_.printer.documents.size(), 1u);
    // The document's name in the print queue is made from the program's name and the report's
    // title.
    EXPECT_EQ(services_.printer.documents[0].name, "Korrin - Rows");
    EXPECT_EQ(services_.printer.documents[0].pages.size(), 1u);
    // Setup goes through the same command route as printing but adds no document; only the fake's
    // counter shows it.
    EXPECT_TRUE(frame->OnCmdMsg(57606, nullptr));
    EXPECT_EQ(services_.printer.printSetups, 1);
    frame->close();
}

TEST_F(ReportPreviewFrameTest, SaveAsWritesTheReportsText) {
    CReportPreviewFrame* frame = Open(NewView("Rows"));
    const std::string path = dir_.File("rows.txt");
    prompts_.ExpectFile(path);
    frame->OnPaneCommand(CReportPreviewFrame::kSaveAsText);
    ASSERT_EQ(prompts_.FileDialogs().size(), 1u);
    // The suggestion is the report's title "Rows" with the extension added.
    EXPECT_EQ(prompts_.FileDialogs()[0].suggestedName, "Rows.txt");
    EXPECT_TRUE(prompts_.FileDialogs()[0].warnOverwrite);
    CMemoryFile expected;
    // Writes the same view into memory, so the file is compared with the view's own output and not
    // with a literal that would have to follow each change of layout.
    frame->View()->WriteText(expected);
    EXPECT_EQ(ReadWholeFile(path), Written(expected));
    ASSERT_EQ(services_.shell.statusWindows.size(), 2u);  // preparing, then saving
    EXPECT_EQ(services_.shell.statusWindows[0]->texts.front(), "Preparing report ...");
    EXPECT_EQ(services_.shell.statusWindows[1]->texts.front(), "Saving report ...");
    frame->close();
}

TEST_F(ReportPreviewFrameTest, ASaveIntoAMissingFolderToldOnceAndWritesNothing) {
    CReportPreviewFrame* frame = Open(NewView("Rows"));
    const std::string path = dir_.File("missing/rows.txt");
    // Two answers in the order they are needed: the path first, then OK for the message about the
    // failed save.
    prompts_.ExpectFile(path).Expect(platform::PromptAnswer::Ok);
    frame->OnPaneCommand(CReportPreviewFrame::kSaveAsText);
    EXPECT_EQ(prompts_.Shown().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(path));
    // A failed save must not close the preview, so the user can try again elsewhere.
    EXPECT_TRUE(frame->isVisible());
    frame->close();
}

TEST_F(ReportPreviewFrameTest, WideningMovesThePageButtonsAndWidensThePages) {
    CReportPreviewFrame* frame = Open(NewView("Rows"));
    CPreviewToolWindow& pane = frame->Pane();
    // Positions are taken before the resize, since only the differences are checked and not the
    // layout's absolute numbers.
    const QPoint previous = pane.GetDlgItem(CPreviewToolWindow::kIdPrevious)->pos();
    const QPoint next = pane.GetDlgItem(CPreviewToolWindow::kIdNext)->pos();
    const int pagesWidth = pane.GetDlgItem(CPreviewToolWindow::kIdPages)->width();
    frame->resize(frame->width() + 100, frame->height());
    // The buttons keep their distance from the right edge and move by the 100 added pixels, while
    // the pages control keeps its left side and grows by them.
    EXPECT_EQ(pane.GetDlgItem(CPreviewToolWindow::kIdPrevious)->pos(), previous + QPoint(100, 0));
    EXPECT_EQ(pane.GetDlgItem(CPreviewToolWindow::kIdNext)->pos(), next + QPoint(100, 0));
    EXPECT_EQ(pane.GetDlgItem(CPreviewToolWindow::kIdPages)->width(), pagesWidth + 100);
    frame->close();
}

TEST_F(ReportPreviewFrameTest, ClosingStoresThePlacementAndReopeningRestoresIt) {
    CReportPreviewFrame* frame = Open(NewView("Rows"));
    // Set just before closing, as the placement is stored by the close.
    frame->setGeometry(10, 20, 620, 430);
    frame->close();
    EXPECT_EQ(StoredPlacement(),
              (std::vector<uint8_t>{0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x14,
                                    0x00, 0x00, 0x00, 0x76, 0x02, 0x00, 0x00, 0xC2, 0x01, 0x00, 0x00}));
    // A new frame with a new view, so the geometry can only have come from the store.
    CReportPreviewFrame* again = Open(NewView("Rows"));
    EXPECT_EQ(again->geometry(), QRect(10, 20, 620, 430));
    again->close();
}

TEST_F(ReportPreviewFrameTest, AnyStoredValueStillShowsTheFrame) {
    std::vector<uint8_t> hidden = {0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 5, 0, 0, 0,
                                   0x93, 1, 0, 0, 0x93, 1, 0, 0};
    // One value of the full 22 bytes, one cut short by a byte and an empty one. None of them may
    // keep the frame from showing.
    const std::vector<std::vector<uint8_t>> values = {
        hidden, std::vector<uint8_t>(hidden.begin(), hidden.begin() + 21), {}};
    for (const auto& value : values) {
        SCOPED_TRACE(value.size());
        // The empty value is not written, so the last pass starts from what the frame before it
        // stored on closing.
        if (!value.empty()) StorePlacement(value);
        CReportPreviewFrame* frame = Open(NewView("Rows"));
        EXPECT_TRUE(frame->isVisible());
        // The minimum of 400 by 200 is checked only for the passes without a full value, where no
        // stored geometry was supplied by the test.
        if (value.size() < 22) {
            EXPECT_GE(frame->width(), 400);
            EXPECT_GE(frame->height(), 200);
        }
        frame->close();
    }
}

TEST_F(ReportPreviewFrameTest, AnOwnedViewGoesWithTheFrame) {
    bool deleted = false;
    {
        auto* frame = new CReportPreviewFrame;
        frame->SetView(nullptr, NewView("Rows", &deleted), true);
        // The frame and the pages control inside its pane must show the same view object.
        EXPECT_EQ(frame->Pane().Pages()->View(), frame->View());
        // Deleted by hand so that the flag can be read after the destructor has run.
        delete frame;
    }
    EXPECT_TRUE(deleted);
    // Declared before own, because the view writes to this flag when own deletes it at the end of
    // the test.
    bool kept = false;
    std::unique_ptr<CListReportView> own(NewView("Rows", &kept));
    {
        CReportPreviewFrame frame;
        frame.SetView(nullptr, own.get(), false);
    }
    EXPECT_FALSE(kept);
    // The view outlives its frame here, so the frame must have detached it; otherwise the view
    // would still point to a destroyed window.
    EXPECT_EQ(own->Window(), nullptr);
}

TEST(ReportFramePiecesTest, APagesControlComesFromItsRegisteredClassUnlessAnIdFactoryIsSet) {
    RegisterPageViewClass();
    const platform::DialogTemplate* pane = platform::FindDialogTemplate(239);
    ASSERT_NE(pane, nullptr);
    const platform::DialogControl* pages = platform::FindControl(*pane, 1308);
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->kind, platform::ControlKind::Custom);
    EXPECT_EQ(pages->className, "KNPageView");
    {
        QWidget host;
        platform::TemplateBuilder builder(*pane);
        const platform::ControlMap controls = builder.Build(host);
        // No factory was set for the id, so the builder went by the control's class name and made
        // the registered widget.
        EXPECT_NE(dynamic_cast<PageViewWidget*>(controls.Find(1308)), nullptr);
    }
    {
        QWidget host;
        platform::TemplateBuilder builder(*pane);
        QWidget* own = nullptr;
        // A factory for one id takes precedence over the class. It remembers the widget it made,
        // which lets the test check identity and not just type.
        builder.SetFactory(1308, [&own](const platform::DialogControl&, QWidget* parent) {
            return own = new QWidget(parent);
        });
        const platform::ControlMap controls = builder.Build(host);
        EXPECT_EQ(controls.Find(1308), own);
        EXPECT_EQ(dynamic_cast<PageViewWidget*>(controls.Find(1308)), nullptr);
    }
}

TEST(ReportFramePiecesTest, PanesAreFoundByTheirIdThroughTheirFrame) {
    RegisterPageViewClass();
    CTextFrame text;
    text.CreateFrame();
    CReportPreviewFrame preview;
    // A null view is accepted, so the pane can be checked without a report.
    preview.SetView(nullptr, nullptr, false);
    preview.SetView(nullptr, nullptr, false);  // a second view attaches no second pane

    // Frames and panes are held by reference, so each row works on the live objects above.
    const struct {
        const char* name;
        platform::CAppChildFrame& frame;
        platform::CDialogPane& pane;
        int id;
        int otherId;
        int help;
    } frames[] = {
        {"text window", text, text.Pane(), 195, 239, 187},
        {"preview", preview, preview.Pane(), 239, 195, 234},
    };
    for (const auto& f : frames) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(f.frame.FindPane(f.id), &f.pane);
        EXPECT_EQ(f.pane.ControlId(), f.id);
        EXPECT_EQ(f.pane.OwnerFrame(), &f.frame);
        EXPECT_EQ(f.frame.FindPane(0), nullptr);
        // Each row asks for the other window's pane id, which shows that a frame answers for its
        // own pane only.
        EXPECT_EQ(f.frame.FindPane(f.otherId), nullptr);
        EXPECT_EQ(f.frame.GetHelpContext(), f.help);
    }

    platform::CAppChildFrame bare;
    // Attaching null leaves the frame without a pane, so the lookup finds nothing and the help
    // context is 0.
    bare.AttachPane(nullptr);
    EXPECT_EQ(bare.FindPane(195), nullptr);
    EXPECT_EQ(bare.GetHelpContext(), 0);
}

TEST(ReportFramePiecesTest, SetFrameSizeKeepsWithinTheLimitsAndAMaximumWins) {
    struct Case {
        QSize minimum;
        QSize maximum;
        QSize asked;
        QSize given;
    };
    // -1 means no limit in that direction. In the third row 900 by 900 is cut to 500 by 300. In
    // the last, the minimum width 400 exceeds the maximum 300 and the result is 300, while the
    // height of 50 is raised to 200 because it has no maximum.
    const Case cases[] = {
        {{-1, -1}, {-1, -1}, {620, 430}, {620, 430}},
        {{400, 200}, {-1, -1}, {100, 50}, {400, 200}},
        {{400, 200}, {500, 300}, {900, 900}, {500, 300}},
        {{400, 200}, {300, -1}, {100, 50}, {300, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked.width());
        // A new frame for each case, so that limits from the previous row cannot carry over.
        platform::CAppChildFrame frame;
        frame.SetSizeLimits(c.minimum, c.maximum);
        frame.SetFrameSize(c.asked.width(), c.asked.height());
        EXPECT_EQ(frame.size(), c.given);
    }
}

}  // namespace
