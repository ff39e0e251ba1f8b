/*
 * Drives child frames inside a shown MDI main window and checks where they land, how commands and
 * sizes reach their panes, and how they close. Small subclasses of frame and pane record what
 * reaches them, and the tests read the route from those vectors and counters. Frames are made with
 * new and handed to the main window. A frame closed through CloseFrame is deleted later, so the
 * tests watch it with a QPointer and deliver the deferred delete themselves. The modal tests that
 * need a running application loop start one with a watchdog, so that a stuck loop fails instead of
 * hanging.
 */
#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMdiArea>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QTimer>

#include <gtest/gtest.h>

#include "support/ScriptedPromptService.h"
#include "fakes/FakeServices.h"
#include "platform/qt/AppChildFrame.h"
#include "platform/qt/CommandTarget.h"
#include "platform/qt/DialogPane.h"
#include "platform/qt/MdiFrame.h"
#include "ui/framework/RecordWindowFrame.h"

namespace {

using platform::CAppChildFrame;
using platform::CCmdUI;
using platform::CDialogPane;
using platform::CMdiFrame;

class ChildFrameTest : public ::testing::Test {
protected:
    // The main window is sized and shown first, so the MDI area has a real client size when frames
    // are placed in it.
    void SetUp() override {
        main.resize(900, 700);
        main.show();
    }
    CMdiFrame main;
};

TEST_F(ChildFrameTest, CascadeOffsetsByTwentyFourAFrameAndWrapsInTheClient) {
    struct Case {
        QPoint from;
        QSize client;
        int64_t count;
        QPoint to;
    };
    // Each side is its start plus 24 x count, reduced to the remainder by the client's size where
    // that is above zero. For {0, 600} and 30, x is 10 + 720 = 730 and stays, while y is 740 % 600
    // = 140. In the last row 24 x 2^40 is 26388279066624, whose remainder by 1000 is 624, so the
    // sum needs 64 bits until the remainder is taken.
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

TEST_F(ChildFrameTest, ACascadingFrameMovesAtItsFirstShowOnlyAndOthersNever) {
    auto* plain = new CAppChildFrame;
    main.AddChildFrame(plain);
    plain->setGeometry(5, 6, 200, 100);
    // The count is shared by the frames of the whole process, so the test compares with this
    // starting value and not with a fixed number.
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
    // The frame is placed with the count as it stood before its own show. The count goes up by one
    // for the next frame.
    const QPoint expected = CAppChildFrame::CascadePosition(QPoint(10, 20), client, before);
    EXPECT_EQ(cascading->pos(), expected);
    EXPECT_EQ(CAppChildFrame::CascadeCount(), before + 1);

    // Hidden first, so that the next call really shows it again.
    cascading->hide();
    cascading->ShowFrame();  // a second show leaves it where it stands
    EXPECT_EQ(cascading->pos(), expected);
    EXPECT_EQ(CAppChildFrame::CascadeCount(), before + 1);
}

// A pane that carries one command and counts what reaches it.
class CountingPane : public CDialogPane {
public:
    CountingPane(int templateId, uint32_t carried) : CDialogPane(templateId), carried_(carried) {}
    // The id is noted before the answer, so refused commands are recorded as well. True means the
    // command was taken and ends the route.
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
    // Overrides the frame's own step and not OnCmdMsg, so the base class's route through the panes
    // stays in play.
    bool OnFrameCommand(uint32_t id, CCmdUI*) override {
        asked.push_back(id);
        return id == 3;
    }
};

TEST_F(ChildFrameTest, PanesAreFoundByTheirTemplateIdAndAskedForCommandsBeforeTheFrame) {
    auto* frame = new CountingFrame;
    main.AddChildFrame(frame);
    // Both panes carry command 1, so only the order of attachment decides which one gets it.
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
    // The 3 is the only id here, which also confirms that command 1 never came this far.
    EXPECT_EQ(second.asked, std::vector<uint32_t>{3});
    EXPECT_EQ(frame->asked, std::vector<uint32_t>{3});
    EXPECT_FALSE(frame->OnCmdMsg(4, nullptr));

    // The panes are locals, so the frame goes first and is not left holding pointers to panes that
    // have ended.
    frame->Destroy();
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        // False lets the event go on to the widget, which still paints as usual.
        return false;
    }
};

// A record window that keeps what reaches its one entry.
class HearingFrame : public CRecordWindowFrame {
public:
    HearingFrame() { Register(); }
    void OnBroadcast(int32_t code, void* data) override {
        codes.push_back(code);
        last = data;
    }
    std::vector<int32_t> codes;
    void* last = nullptr;
};

TEST_F(ChildFrameTest, ARecordWindowFrameIsRegisteredOnceAndLeavesTheRegistryWhenDestroyed) {
    // Stands before the frame, because the frame registers itself in its constructor and needs the
    // fake shell by then.
    fakes::FakeServices services;
    auto* child = new HearingFrame;
    child->Register();  // a second call adds nothing
    main.AddChildFrame(child);
    auto* label = new QLabel("defect 17");
    child->setWidget(label);
    child->resize(300, 200);
    child->ShowFrame();
    QApplication::processEvents();
    ASSERT_EQ(services.shell.recordWindows.size(), 1u);

    IRecordWindow* window = services.shell.recordWindows.front();
    int record = 0;
    // The address of an int serves as the record. HearingFrame only stores the pointer and never
    // reads through it, and the test compares addresses.
    window->OnBroadcast(BroadcastCode::kUserChanged, reinterpret_cast<CRecord*>(&record));
    EXPECT_EQ(child->codes, std::vector<int32_t>{4002});
    EXPECT_EQ(child->last, &record);
    EXPECT_FALSE(window->ShowsRecord(reinterpret_cast<CRecord*>(&record)));

    // An empty widget gets no paint event, so without this check a label that was never laid out
    // would look like a failed repaint.
    ASSERT_FALSE(label->size().isEmpty());
    // Installed after the events of the first show were processed, so those paints aren't counted.
    // No events are processed between Repaint and the check either, so the paint has to happen
    // inside the call.
    PaintCounter counter(*label);
    window->Repaint();  // the whole window, inside the call
    EXPECT_GE(counter.paints, 1);

    QPointer<CRecordWindowFrame> guard(child);
    // Unlike CloseFrame, Destroy deletes the frame within the call, so no deferred delete is
    // delivered before the pointer is checked.
    window->Destroy();  // gone at once, and out of the registry on the way
    EXPECT_TRUE(guard.isNull());
    EXPECT_TRUE(services.shell.recordWindows.empty());
    EXPECT_TRUE(main.ChildFrames().empty());
}

// A pane that keeps its activations.
class ActivatedPane : public CDialogPane {
public:
    void OnFrameActivate(bool active) override { activations.push_back(active); }
    std::vector<bool> activations;
};

TEST_F(ChildFrameTest, PanesFollowTheFramesSizeByTheirAnchors) {
    auto* frame = new CAppChildFrame;
    main.AddChildFrame(frame);
    frame->resize(500, 400);
    // The panes belong to the frame's client area, as a frame's member panes go with it.
    struct Pane {
        int horizontal;
        int vertical;
        ActivatedPane& pane;
    };
    // The two numbers are the horizontal and vertical anchors. As the checks below show, 0 and 0
    // stretch the pane with the client area, 2 and 4 move it with the right and bottom edges, and
    // 1 and 1 leave it alone.
    Pane panes[] = {{0, 0, *new ActivatedPane}, {2, 4, *new ActivatedPane},
                    {1, 1, *new ActivatedPane}};
    for (Pane& p : panes) {
        ASSERT_TRUE(p.pane.CreateById(195, frame, p.horizontal, p.vertical));
        // Set after creation, so the three panes start from the same rectangle whatever size their
        // template gave them.
        p.pane.setGeometry(10, 20, 100, 50);
        frame->AttachPane(&p.pane);
    }
    frame->ShowFrame();
    QApplication::processEvents();
    const QRect start(10, 20, 100, 50);
    for (Pane& p : panes) EXPECT_EQ(p.pane.geometry(), start);  // the first size only records

    QWidget* client = frame->ClientArea();
    const QSize before = client->size();
    frame->resize(frame->size() + QSize(40, 30));
    QApplication::processEvents();
    // The change is measured on the client area and not assumed to be the 40 by 30 asked of the
    // frame. If it is 40 by 30, the first pane grows to 140 by 80 and the second moves to (50,
    // 50).
    const QSize change = client->size() - before;
    ASSERT_FALSE(change.isNull());
    EXPECT_EQ(panes[0].pane.geometry(), QRect(10, 20, 100 + change.width(), 50 + change.height()));
    EXPECT_EQ(panes[1].pane.geometry(), start.translated(change.width(), change.height()));
    EXPECT_EQ(panes[2].pane.geometry(), start);

    // Down to an icon and back moves nothing, whatever sizes the client passes through.
    const QRect stretched = panes[0].pane.geometry();
    // The first argument tells the icon state, 1, from the normal one, 0. The size that follows an
    // icon is 100 larger each way than the client area, and the pane must ignore that difference
    // too.
    frame->OnSize(1, QSize(0, 0));
    frame->OnSize(0, client->size() + QSize(100, 100));
    EXPECT_EQ(panes[0].pane.geometry(), stretched);
    frame->showMinimized();
    QApplication::processEvents();
    frame->showNormal();
    QApplication::processEvents();
    EXPECT_EQ(panes[0].pane.geometry().topLeft(), stretched.topLeft());

    // Activation reaches every pane.
    auto* other = new CAppChildFrame;
    main.AddChildFrame(other);
    // Showing the second frame takes the activation away, and showing the first one again gives it
    // back. Each pane must therefore have seen a false at some point and a true last.
    other->ShowFrame();
    frame->ShowFrame();
    QApplication::processEvents();
    for (Pane& p : panes) {
        ASSERT_FALSE(p.pane.activations.empty());
        EXPECT_TRUE(p.pane.activations.back());
        EXPECT_NE(std::find(p.pane.activations.begin(), p.pane.activations.end(), false),
                  p.pane.activations.end());
    }
    EXPECT_TRUE(frame->IsActive());
    frame->Destroy();
    other->Destroy();
}

TEST_F(ChildFrameTest, PanesMadeByIdAreFoundAndThoseWithoutAnIdAreNot) {
    auto* frame = new CAppChildFrame;
    main.AddChildFrame(frame);
    // Made inside the frame's client area, which owns them from then on.
    CDialogPane& byId = *new CDialogPane;
    CDialogPane& unnamed = *new CDialogPane;
    // A local, because its creation fails and no client area ever takes ownership of it.
    CDialogPane missing;
    ASSERT_TRUE(byId.CreateById(239, frame));
    // Built from template 195 but given no id, so a search for 195 must not find it: the control
    // id counts, not the template it came from.
    ASSERT_TRUE(unnamed.CreateFromTemplate(platform::FindDialogTemplate(195), frame, 0, 0));
    EXPECT_FALSE(missing.CreateByName("NO SUCH PANE", frame));
    EXPECT_TRUE(missing.TemplateName().empty());
    EXPECT_EQ(missing.ControlId(), 0);
    for (CDialogPane* pane : {&unnamed, &byId}) frame->AttachPane(pane);

    EXPECT_EQ(byId.ControlId(), 239);
    EXPECT_TRUE(byId.TemplateName().empty());
    EXPECT_EQ(byId.parentWidget(), frame->ClientArea());
    EXPECT_EQ(unnamed.ControlId(), 0);
    EXPECT_EQ(frame->FindPane(0), nullptr);  // a pane without an id is never found
    EXPECT_EQ(frame->FindPane(195), nullptr);
    EXPECT_EQ(frame->FindPane(239), &byId);
    frame->Destroy();
}

// A frame that asks before it closes, as a record window with changes does.
class AskingFrame : public CAppChildFrame {
public:
    // The question is counted whether or not the frame then closes. With mayClose false, OnClose
    // returns without calling CloseFrame, which is how a frame says no.
    void OnClose() override {
        ++asked;
        if (askedOut != nullptr) ++*askedOut;
        if (mayClose) CloseFrame();
    }
    int asked = 0;
    // Lets a test read the count after the frame itself has been deleted.
    int* askedOut = nullptr;  // outlives the frame
    bool mayClose = false;
};

TEST_F(ChildFrameTest, TheCloseButtonAndCloseWindowReachOnCloseAndCloseFrameClearsTheFlag) {
    auto* frame = new AskingFrame;
    main.AddChildFrame(frame);
    // Starts at 7, a value the frame never writes, so both the 1 at the show and the 0 at the
    // close are visible as changes.
    int32_t open = 7;
    frame->SetOpenFlagPtr(&open);
    frame->ShowFrame();
    EXPECT_EQ(open, 1);

    // With a CCmdUI the frame only reports whether the command is enabled. With null it carries
    // the command out, so the second call and close() account for the two questions.
    CCmdUI update(32776);
    EXPECT_TRUE(frame->OnCmdMsg(32776, &update));
    EXPECT_TRUE(update.IsEnabled());
    EXPECT_TRUE(frame->OnCmdMsg(32776, nullptr));
    EXPECT_FALSE(frame->close());  // kept open: the answer was no
    EXPECT_EQ(frame->asked, 2);
    EXPECT_EQ(open, 1);

    CCmdUI help(57670);
    EXPECT_TRUE(frame->OnCmdMsg(57670, &help));
    EXPECT_FALSE(help.IsEnabled());  // no help file to open at the frame's topic

    frame->mayClose = true;
    QPointer<AskingFrame> guard(frame);
    EXPECT_TRUE(frame->close());
    EXPECT_EQ(open, 0);
    // The frame may still be read here, since its deletion is only queued. It has also let go of
    // the flag's address, so it cannot write there later.
    EXPECT_EQ(frame->GetOpenFlagPtr(), nullptr);
    EXPECT_FALSE(guard.isNull());  // deleted once control is back in the loop
    // No event loop runs in the test, so the queued deletion is delivered by hand.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}

TEST_F(ChildFrameTest, SizeLimitsHoldForTheUsersDraggingToo) {
    auto* frame = new CAppChildFrame;
    main.AddChildFrame(frame);
    // A side of -1 sets no limit. The minimum width of 400 meets a maximum of 300 and is lowered
    // to it, while the height keeps its minimum of 200.
    frame->SetSizeLimits(QSize(400, 200), QSize(300, -1));
    EXPECT_EQ(frame->minimumSize(), QSize(300, 200));  // the maximum wins where they cross
    EXPECT_EQ(frame->maximumWidth(), 300);
    // Clearing the limits must also lift the earlier minimum of 300 by 200, or the resize to 50 by
    // 40 would be held back.
    frame->SetSizeLimits(QSize(-1, -1), QSize(-1, -1));
    frame->resize(50, 40);
    EXPECT_EQ(frame->size(), QSize(50, 40));
    frame->Destroy();
}

}  // namespace

namespace {

// Runs body inside QApplication::exec, as the program runs, with an interactive prompt service;
// answers exec's result. A fault that leaves a loop running ends the application loop with 1
// instead of hanging.
int InApplicationLoop(std::function<void()> body) {
    ScriptedPromptService prompts;
    ScopedPromptService installed(prompts);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    // A minute is far longer than a working case needs, so an answer of 1 points to a loop that
    // did not end.
    watchdog.start(60000);
    // Queued with no delay, so the body starts only once exec is running and may itself open a
    // modal loop.
    QTimer::singleShot(0, qApp, std::move(body));
    return QApplication::exec();
}

TEST_F(ChildFrameTest, RunModalReturnsOnceTheFrameIsClosed) {
    auto* frame = new AskingFrame;
    frame->mayClose = true;
    main.AddChildFrame(frame);
    QPointer<AskingFrame> guard(frame);
    int asked = 0;
    frame->askedOut = &asked;
    bool returned = false;
    int32_t modalInside = 0;
    const int result = InApplicationLoop([&] {
        // Queued before RunModal, which doesn't return while the frame is open, so the modal loop
        // is what runs it.
        QTimer::singleShot(0, frame, [&] {
            modalInside = frame->GetModal();
            // The test gave the frame no flag, so the pointer read here is the one RunModal
            // supplied.
            EXPECT_EQ(*frame->GetOpenFlagPtr(), 1);
            frame->close();
        });
        platform::RunModal(*frame);
        returned = true;
        // Reached only after RunModal has returned. It ends the outer loop with 0, where the
        // watchdog would give 1.
        QCoreApplication::exit(0);
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(returned);
    EXPECT_EQ(modalInside, 1);
    EXPECT_EQ(asked, 1);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}

TEST_F(ChildFrameTest, RunModalEndsAtAQuitOrTheShutdownClosingTheFrameUnasked) {
    struct Case {
        const char* name;
        std::function<void()> end;
    };
    // The quit case never ends the outer loop itself, so a result of 0 shows that a quit taken
    // inside the modal loop also ends the outer one. The shutdown case closes the frames first and
    // then exits.
    const Case cases[] = {
        {"quit", [] { QCoreApplication::quit(); }},
        {"shutdown", [] {
             platform::CloseModalFrames();
             QCoreApplication::exit(0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* frame = new AskingFrame;  // says no to its user
        main.AddChildFrame(frame);
        QPointer<AskingFrame> guard(frame);
        int asked = 0;
        frame->askedOut = &asked;
        bool returned = false;
        bool closed = false;
        const int result = InApplicationLoop([&] {
            // Tied to the application and not to the frame, since it is meant to end the loop
            // whatever becomes of the frame.
            QTimer::singleShot(0, qApp, c.end);
            platform::RunModal(*frame);
            returned = true;
            // The frame may or may not have been deleted by the time RunModal returns, so either
            // state counts as closed.
            closed = guard.isNull() || guard->IsClosed();
        });
        EXPECT_EQ(result, 0);  // the outer loop ended too, not by the watchdog
        EXPECT_TRUE(returned);
        EXPECT_TRUE(closed);
        // OnClose did run, once, but its refusal did not keep the frame open.
        EXPECT_EQ(asked, 1);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(guard.isNull());
        // A quit can close the main window as well, so it is shown again for the next case.
        main.show();
    }
}

TEST_F(ChildFrameTest, RunModalWithNobodyToAnswerClosesAtOnce) {
    ScriptedPromptService prompts;
    ScopedPromptService installed(prompts);
    prompts.SetInteractive(false);
    auto* frame = new AskingFrame;
    main.AddChildFrame(frame);
    QPointer<AskingFrame> guard(frame);
    platform::RunModal(*frame);  // no loop at all
    // Checked before the frame is read: closing queues the deletion, and no loop has run that
    // could carry it out.
    ASSERT_FALSE(guard.isNull());
    // mayClose is false here, so the frame was asked once and closed despite its refusal.
    EXPECT_EQ(frame->asked, 1);
    EXPECT_TRUE(frame->IsClosed());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}

}  // namespace
