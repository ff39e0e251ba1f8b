#include <cstdint>
#include <vector>

#include <QApplication>
#include <QMdiArea>
#include <QPoint>
#include <QSize>

#include <gtest/gtest.h>

#include "platform/qt/AppChildFrame.h"
#include "platform/qt/DialogPane.h"
#include "platform/qt/MdiFrame.h"

namespace {

using platform::CAppChildFrame;
using platform::CCmdUI;
using platform::CDialogPane;
using platform::CMdiFrame;

TEST(ChildFrameTest, CascadeOffsetsByTwentyFourAFrameAndWrapsInTheClient) {
    struct Case {
        QPoint from;
        QSize client;
        int64_t count;
        QPoint to;
    };
    const Case cases[] = {
        {{10, 20}, {800, 600}, 0, {10, 20}},        // the first keeps its place
        {{10, 20}, {800, 600}, 1, {34, 44}},
        {{10, 20}, {800, 600}, 3, {82, 92}},        // the fourth: 24 x 3
        {{10, 20}, {100, 50}, 5, {30, 40}},         // 130 % 100, 140 % 50
        {{10, 20}, {0, 0}, 2, {58, 68}},            // a minimised main window: no wrapping
        {{10, 20}, {0, 600}, 30, {730, 140}},       // only the side that has a size wraps
        {{0, 0}, {1000, 1000}, int64_t{1} << 40, {624, 624}},  // 24 x 2^40 overflows no int
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CAppChildFrame::CascadePosition(c.from, c.client, c.count), c.to)
            << "count " << c.count;
    }
}

class ChildFrameShowTest : public ::testing::Test {
protected:
    void SetUp() override {
        main.resize(900, 700);
        main.show();
    }
    CMdiFrame main;
};

TEST_F(ChildFrameShowTest, ACascadingFrameMovesAtItsFirstShowOnlyAndOthersNever) {
    auto* plain = new CAppChildFrame;
    main.AddChildFrame(plain);
    plain->setGeometry(5, 6, 200, 100);
    const int64_t before = CAppChildFrame::CascadeCount();
    plain->ShowFrame();
    EXPECT_EQ(plain->pos(), QPoint(5, 6));
    EXPECT_EQ(CAppChildFrame::CascadeCount(), before);

    auto* cascading = new CAppChildFrame;
    main.AddChildFrame(cascading);
    cascading->SetCascadeOnShow(true);
    cascading->setGeometry(10, 20, 200, 100);
    const QSize client = main.MdiArea().viewport()->size();
    cascading->ShowFrame();
    const QPoint expected = CAppChildFrame::CascadePosition(QPoint(10, 20), client, before);
    EXPECT_EQ(cascading->pos(), expected);
    EXPECT_EQ(CAppChildFrame::CascadeCount(), before + 1);

    cascading->hide();
    cascading->ShowFrame();  // a second show leaves it where it stands
    EXPECT_EQ(cascading->pos(), expected);
    EXPECT_EQ(CAppChildFrame::CascadeCount(), before + 1);
}

// A pane that carries one command and counts what reaches it.
class CountingPane : public CDialogPane {
public:
    CountingPane(int templateId, uint32_t carried) : CDialogPane(templateId), carried_(carried) {}
    bool OnCmdMsg(uint32_t id, CCmdUI*) override {
        asked.push_back(id);
        return id == carried_;
    }
    std::vector<uint32_t> asked;

private:
    uint32_t carried_;
};

class CountingFrame : public CAppChildFrame {
public:
    std::vector<uint32_t> asked;

protected:
    bool OnFrameCommand(uint32_t id, CCmdUI*) override {
        asked.push_back(id);
        return id == 3;
    }
};

TEST_F(ChildFrameShowTest, PanesAreFoundByTheirTemplateIdAndAskedForCommandsBeforeTheFrame) {
    auto* frame = new CountingFrame;
    main.AddChildFrame(frame);
    CountingPane first(195, 1);
    CountingPane second(239, 1);
    frame->AttachPane(&first);
    frame->AttachPane(&second);

    EXPECT_EQ(frame->FindPane(0), nullptr);
    EXPECT_EQ(frame->FindPane(238), nullptr);
    EXPECT_EQ(frame->FindPane(239), &second);
    EXPECT_EQ(second.OwnerFrame(), frame);

    EXPECT_TRUE(frame->OnCmdMsg(1, nullptr));  // the first pane carrying it ends the route
    EXPECT_EQ(first.asked, std::vector<uint32_t>{1});
    EXPECT_TRUE(second.asked.empty());
    EXPECT_TRUE(frame->asked.empty());

    EXPECT_TRUE(frame->OnCmdMsg(3, nullptr));  // no pane carries it: the frame's own
    EXPECT_EQ(second.asked, std::vector<uint32_t>{3});
    EXPECT_EQ(frame->asked, std::vector<uint32_t>{3});
    EXPECT_FALSE(frame->OnCmdMsg(4, nullptr));

    frame->Destroy();
}

}  // namespace
