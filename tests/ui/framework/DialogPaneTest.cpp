// Dialog-template panes: made by id or name, their fields loaded at the initial update through
// the data exchange, painted through OnDraw, and offered keys they do not take.
#include <string>

#include <QApplication>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>

#include <gtest/gtest.h>

#include "platform/qt/AppChildFrame.h"
#include "platform/qt/Dialog.h"
#include "platform/qt/DialogPane.h"
#include "platform/qt/MdiFrame.h"

namespace {

using platform::CAppChildFrame;
using platform::CDialogPane;

// The text window's pane with its text as a field, counting its paints.
class NotesPane : public CDialogPane {
public:
    std::string notes = "first line";
    int draws = 0;
    int initialUpdates = 0;

protected:
    void OnInitialUpdate() override {
        ++initialUpdates;
        CDialogPane::OnInitialUpdate();
    }
    void DoDataExchange(platform::DataExchange& dx) override { dx.Text(1117, notes, 20); }
    void OnDraw(QPainter& painter) override {
        ++draws;
        painter.fillRect(rect(), Qt::white);
    }
};

class DialogPaneTest : public testing::Test {
protected:
    void SetUp() override {
        main.resize(800, 600);
        main.show();
        frame = new CAppChildFrame;
        main.AddChildFrame(frame);
        frame->resize(600, 400);
    }
    void TearDown() override {
        if (frame) frame->Destroy();
    }
    platform::CMdiFrame main;
    QPointer<CAppChildFrame> frame;
};

TEST_F(DialogPaneTest, TheInitialUpdateLoadsTheFieldsOnceBeforeTheFrameShows) {
    auto* pane = new NotesPane;
    ASSERT_TRUE(pane->CreateById(195, frame, 0, 0));
    EXPECT_FALSE(pane->CreateById(195, frame, 0, 0));  // made once
    frame->AttachPane(pane);
    auto* field = pane->GetDlgItem<QPlainTextEdit>(1117);
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->toPlainText().isEmpty());  // not before the initial update

    frame->ShowFrame();
    frame->ShowFrame();
    EXPECT_EQ(pane->initialUpdates, 1);
    EXPECT_EQ(field->toPlainText(), "first line");
    EXPECT_TRUE(pane->isVisible());
    EXPECT_EQ(pane->PaneSize(), pane->size());

    field->setPlainText("a longer text than the field keeps");
    ASSERT_TRUE(pane->UpdateData(true));
    EXPECT_EQ(pane->notes, "a longer text than t");  // the field's limit of 20 bytes
}

TEST_F(DialogPaneTest, OnDrawPaintsThePaneAndRepaintPaintsAtOnce) {
    auto* pane = new NotesPane;
    ASSERT_TRUE(pane->CreateById(195, frame, 0, 0));
    frame->AttachPane(pane);
    frame->ShowFrame();
    QApplication::processEvents();
    const int before = pane->draws;
    pane->Repaint();  // inside the call
    EXPECT_EQ(pane->draws, before + 1);
    EXPECT_EQ(pane->GetPaneClientRect(), QRect(QPoint(0, 0), pane->size()));
}

TEST_F(DialogPaneTest, KeysAreNotTakenAndAMissingTemplateMakesNothing) {
    CDialogPane plain;
    EXPECT_FALSE(plain.OnKeyDown(Qt::Key_Tab, 1, 0, nullptr));
    EXPECT_FALSE(plain.CreateById(4242, frame, 2, 4));
    EXPECT_EQ(plain.ControlId(), 0);  // a failed creation carries no id
    EXPECT_FALSE(plain.IsCreated());
    EXPECT_TRUE(plain.Controls().Ids().empty());

    auto* named = new CDialogPane;
    EXPECT_FALSE(named->CreateByName("", frame));
    EXPECT_TRUE(named->TemplateName().empty());
    ASSERT_TRUE(named->CreateFromTemplate(platform::FindDialogTemplate(239), frame, 2, 4));
    EXPECT_EQ(named->HorizontalAnchor(), 2);
    EXPECT_EQ(named->VerticalAnchor(), 4);
    EXPECT_EQ(named->GetOwnerFrame(), frame);
}

}  // namespace
