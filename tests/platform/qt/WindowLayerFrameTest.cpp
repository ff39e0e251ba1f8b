// The main window's frame and its child frames.
#include <cstdint>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>

#include <QTest>

#include <gtest/gtest.h>

#include "QStringPrinter.h"
#include "platform/qt/AppChildFrame.h"
#include "platform/qt/CommandTarget.h"
#include "platform/qt/MdiFrame.h"
#include "platform/qt/MenuTable.h"
#include "platform/qt/Resources.h"

namespace {

using platform::CAppChildFrame;
using platform::CCmdUI;
using platform::CMdiFrame;
using platform::CommandMap;
using platform::FramePlacement;

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    // The widget holds this object as a filter. Qt removes the filter when the counter is
    // destroyed, so a counter on the stack may go before the widget it watches.
    explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
    int paints = 0;

protected:
    // Answering false passes the event on, so the widget still paints itself and counting changes
    // nothing in what is measured.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// A child frame that carries commands of its own.
class CommandFrame : public CAppChildFrame {
public:
    explicit CommandFrame(uint32_t kind = 0) : CAppChildFrame(kind) {}
    // Answers from this child's own map, so a test decides per child which commands it carries.
    // With an empty map the router moves on to the next target.
    bool OnCmdMsg(uint32_t id, CCmdUI* update) override { return commands.OnCmdMsg(id, update); }

    CommandMap commands;
};

class WindowLayerFrameTest : public testing::Test {
protected:
    WindowLayerFrameTest() { frame.SetApplicationTarget(&application); }

    // Declared before the frame that gets its address, so it is constructed first and still exists
    // while the frame is being destroyed.
    CommandMap application;
    CMdiFrame frame;
};

TEST_F(WindowLayerFrameTest, StatusTextIsPaintedBeforeTheCallReturns) {
    frame.SetPlacement({false, QRect(10, 20, 600, 400)});
    QApplication::processEvents();  // the first paint, out of the way
    // Installed after the first paints have been handled, so those are not counted.
    PaintCounter counter(frame.MessagePane());

    frame.SetStatusText("Loading Project...");  // no event is processed after this
    // A queued update would wait for the event loop and leave the count at 0. The count can rise
    // here only if the pane is repainted inside SetStatusText.
    EXPECT_GE(counter.paints, 1);
    EXPECT_EQ(frame.MessagePane().text(), "Loading Project...");
    EXPECT_EQ(frame.StatusText(), "Loading Project...");

    // A temporary message covers the ordinary widgets of a QStatusBar. Setting the status text,
    // even to an empty one, therefore has to clear it too, or the tip would go on hiding the pane.
    frame.statusBar()->showMessage("Open an existing project file");  // a menu's status tip
    frame.SetStatusText("");
    EXPECT_TRUE(frame.statusBar()->currentMessage().isEmpty());
    EXPECT_EQ(frame.StatusText(), "");
}

TEST_F(WindowLayerFrameTest, AStatusBarOfItsOwnKeepsTheMessagePaneFirst) {
    auto* bar = new QStatusBar;
    auto* pane = new QLabel("mail");
    bar->addPermanentWidget(pane);
    frame.InstallStatusBar(bar);
    EXPECT_EQ(frame.statusBar(), bar);
    // The message pane must have moved to the new bar. Left on the old one, it would take status
    // texts that nobody sees.
    EXPECT_EQ(frame.MessagePane().parentWidget(), bar);
    frame.SetStatusText("Ready");
    EXPECT_EQ(frame.StatusText(), "Ready");
}

TEST_F(WindowLayerFrameTest, PlacementKeepsTheNormalRectangleWhileMaximised) {
    frame.SetPlacement({false, QRect(10, 20, 600, 400)});
    FramePlacement placement = frame.Placement();
    EXPECT_FALSE(placement.maximized);
    EXPECT_EQ(placement.normal, QRect(10, 20, 600, 400));

    // The rectangle given along with the maximised state is the one to return to later. Placement
    // must report it, and not the geometry the window has while it fills the screen.
    frame.SetPlacement({true, QRect(30, 40, 500, 300)});
    placement = frame.Placement();
    EXPECT_TRUE(placement.maximized);
    EXPECT_TRUE(frame.isMaximized());
    EXPECT_EQ(placement.normal, QRect(30, 40, 500, 300));

    frame.SetPlacement({false, QRect()});  // no rectangle: back to the normal one
    EXPECT_FALSE(frame.isMaximized());
    // The rectangle kept is the one that came with the maximised placement, not the earlier 10,
    // 20, 600, 400.
    EXPECT_EQ(frame.Placement().normal, QRect(30, 40, 500, 300));
}

TEST_F(WindowLayerFrameTest, ARectangleOnNoScreenMovesOntoThePrimaryScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(CMdiFrame::OntoScreen(QRect(10, 20, 300, 200)), QRect(10, 20, 300, 200));
    // QRect::right() is left + width - 1. On a screen of 800 by 600 at the origin this rectangle
    // starts at 5799, 5599. It is moved to the screen's top left corner and keeps its size, as
    // that fits.
    const QRect far(screen.right() + 5000, screen.bottom() + 5000, 300, 200);
    EXPECT_EQ(CMdiFrame::OntoScreen(far), QRect(screen.topLeft(), QSize(300, 200)));
    // Three times the screen's size and still wholly off it: with a width of 800 it runs from
    // -90000 to -87601. Moving alone would leave it too large, so the size is cut to the screen as
    // well.
    const QRect huge(-90000, -90000, screen.width() * 3, screen.height() * 3);
    EXPECT_EQ(CMdiFrame::OntoScreen(huge), screen);
    // Partly on a screen is on it.
    const QRect overlapping(screen.right() - 10, screen.top(), 300, 200);
    // Columns right() - 10 to right() are on the screen, 11 pixels of 300. That is enough for the
    // rectangle to be left exactly as it was.
    EXPECT_EQ(CMdiFrame::OntoScreen(overlapping), overlapping);
}

TEST_F(WindowLayerFrameTest, ChildFramesComeTopmostFirstAndTheActiveOneRoutesFirst) {
    frame.SetPlacement({false, QRect(0, 0, 700, 500)});
    auto* first = new CommandFrame(141);
    auto* second = new CommandFrame;
    frame.AddChildFrame(first);
    frame.AddChildFrame(second);
    first->ShowFrame();
    second->ShowFrame();
    // The frame shown last lies on top and so comes first, whatever the order of AddChildFrame.
    EXPECT_EQ(frame.ChildFrames(), (std::vector<CAppChildFrame*>{second, first}));
    EXPECT_EQ(frame.ActiveChildFrame(), second);

    // Showing a frame that is visible already raises and activates it. The list changes its order
    // but still holds two frames.
    first->ShowFrame();
    EXPECT_EQ(frame.ChildFrames(), (std::vector<CAppChildFrame*>{first, second}));
    EXPECT_EQ(frame.ActiveChildFrame(), first);
    EXPECT_EQ(first->Kind(), 141u);

    // Commands go to the active child before the frame and the application.
    int byChild = 0;
    int byApplication = 0;
    first->commands.Add(57602, [&] { ++byChild; });
    application.Add(57602, [&] { ++byApplication; });
    // Both maps carry 57602, and the first target that carries it ends the search. The
    // application's count is 1 after two executions, so this one did not reach it.
    EXPECT_TRUE(frame.Router().Execute(57602));
    EXPECT_EQ(byChild, 1);
    // The second child's map is empty, so with it active the same command passes through to the
    // application.
    second->ShowFrame();
    EXPECT_TRUE(frame.Router().Execute(57602));
    EXPECT_EQ(byApplication, 1);
}

TEST_F(WindowLayerFrameTest, TheFrameCarriesExitCascadeAndTile) {
    frame.SetPlacement({false, QRect(0, 0, 700, 500)});
    EXPECT_TRUE(frame.Router().Update(platform::menu_command::kAppExit).IsEnabled());
    // With no child frame there is nothing to arrange. One child is enough to enable the arranging
    // commands, as the check after ShowFrame shows.
    EXPECT_FALSE(frame.Router().Update(platform::menu_command::kWindowCascade).IsEnabled());
    auto* child = new CommandFrame;
    frame.AddChildFrame(child);
    child->ShowFrame();
    EXPECT_TRUE(frame.Router().Update(platform::menu_command::kWindowTile).IsEnabled());
    EXPECT_TRUE(frame.Router().Execute(platform::menu_command::kWindowTile));

    EXPECT_TRUE(frame.Router().Execute(platform::menu_command::kAppExit));
    // Exit has hidden the frame by the time Execute returns. The frame object itself is a fixture
    // member and lives on until the test ends.
    EXPECT_FALSE(frame.isVisible());
}

TEST_F(WindowLayerFrameTest, MenuAndToolBarShareTheCommandsActions) {
    // An entry without a handler still counts as carried, which is enough to enable the action for
    // Open.
    application.Add(57601, nullptr);
    frame.LoadMenu(platform::MenuTable::Main());
    ASSERT_TRUE(frame.LoadToolBar(platform::Resources::kMainToolBar));
    // An unknown tool bar id is reported by the answer. The tool bar loaded just before is still
    // there afterwards, as the next check requires.
    EXPECT_FALSE(frame.LoadToolBar(999));
    ASSERT_NE(frame.ToolBar(), nullptr);

    const QList<QAction*> buttons = frame.ToolBar()->actions();
    ASSERT_FALSE(buttons.isEmpty());
    QAction* open = frame.Actions().Find(57601);
    // The button is the very QAction that the command's id finds, not a copy. Text, icon and
    // enabled state set on it therefore show in the menu and on the tool bar alike.
    EXPECT_TRUE(buttons.contains(open));
    EXPECT_FALSE(open->icon().isNull());
    EXPECT_EQ(open->toolTip(), "Open");
    EXPECT_TRUE(open->isEnabled());
    EXPECT_FALSE(frame.Actions().Find(57600)->isEnabled());  // nobody carries New here

    // After a tick the owner updates every command.
    application.Add(57600, nullptr);
    // Asks the targets again for the commands' states. The action for 57600, disabled when nobody
    // carried it, becomes enabled now that the application does.
    frame.UpdateCommands();
    EXPECT_TRUE(frame.Actions().Find(57600)->isEnabled());
}

TEST_F(WindowLayerFrameTest, MenusAreFoundByIdOnceRegistered) {
    ASSERT_TRUE(platform::MenuTable::Find(132).has_value());
    // Compares addresses, not contents: looking up 132 has to lead to the same array that Main()
    // uses.
    EXPECT_EQ(platform::MenuTable::Find(132)->Entries().data(),
              platform::MenuTable::Main().Entries().data());
    EXPECT_FALSE(platform::MenuTable::Find(9224).has_value());
    // Static, so that the entries outlive this test. Register belongs to no object here, so a
    // registration does not end with the test body.
    static constexpr platform::MenuEntry kRowMenu[] = {
        {platform::MenuEntryKind::kPopup, 0, "Rows"},
        {platform::MenuEntryKind::kItem, 32789, "&View Item"},
        {platform::MenuEntryKind::kEnd, 0, nullptr},
    };
    platform::MenuTable::Register(9224, kRowMenu);
    platform::MenuTable::Register(132, kRowMenu);  // the main menu stays
    ASSERT_TRUE(platform::MenuTable::Find(9224).has_value());
    // Only item entries count as commands. The pop-up and end entries have id 0, which must not
    // appear in the list.
    EXPECT_EQ(platform::MenuTable::Find(9224)->CommandIds(), std::vector<uint32_t>{32789});
    EXPECT_NE(platform::MenuTable::Find(132)->Entries().data(), kRowMenu);
}

TEST_F(WindowLayerFrameTest, AcceleratorsRunTheirCommandsBeforeMenuMnemonicsAndControls) {
    std::vector<uint32_t> ran;
    for (uint32_t id : {32787u, 32788u, 32789u, 32790u, 32791u}) {
        // The id is captured by value because the loop variable changes, while ran is shared, so
        // one vector records which commands ran and in what order.
        application.Add(id, [&ran, id] { ran.push_back(id); });
    }
    // Menu and accelerators are both loaded so that they compete: Alt+E is an accelerator and also
    // the mnemonic that would open the Edit menu.
    frame.LoadMenu(platform::MenuTable::Main());
    frame.LoadAccelerators(platform::MenuTable::MainAccelerators());
    frame.resize(600, 400);
    frame.show();
    auto* child = new CommandFrame;
    frame.AddChildFrame(child);
    auto* field = new QLineEdit;
    child->setWidget(field);
    child->ShowFrame();
    // The keys must arrive at a focused field in an active window, as they do when a user types.
    // Processing events lets the showing and activation take effect before the first key is sent.
    QApplication::setActiveWindow(&frame);
    field->setFocus();
    QApplication::processEvents();

    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        uint32_t command;
    };
    // Return and the keypad's Enter are different keys in Qt, and the latter also carries
    // KeypadModifier. Both have to lead to 32789.
    const Key keys[] = {
        {Qt::Key_E, Qt::AltModifier, 32790},
        {Qt::Key_Return, Qt::AltModifier, 32789},
        {Qt::Key_Enter, Qt::AltModifier | Qt::KeypadModifier, 32789},
        {Qt::Key_Delete, Qt::AltModifier, 32791},
        {Qt::Key_D, Qt::ControlModifier, 32787},
        {Qt::Key_M, Qt::ControlModifier, 32788},
    };
    for (const Key& k : keys) {
        SCOPED_TRACE(k.command);
        ran.clear();
        QTest::keyClick(field, k.key, k.modifiers);
        // Comparing the whole vector shows that the command ran exactly once and that no other
        // command ran with it.
        EXPECT_EQ(ran, std::vector<uint32_t>{k.command});
    }
    EXPECT_TRUE(field->text().isEmpty());  // no key reached the field
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);  // nor opened the Edit menu
    EXPECT_EQ(frame.Actions().Find(32790)->shortcut(), QKeySequence("Alt+E"));

    // A disabled command stays refused, by key as by menu.
    application.Remove(32787);
    // Taking the entry out of the map is what disables the command: no target carries 32787 any
    // more, though its accelerator is still loaded.
    ran.clear();
    QTest::keyClick(field, Qt::Key_D, Qt::ControlModifier);
    EXPECT_TRUE(ran.empty());
    child->Destroy();
}

TEST_F(WindowLayerFrameTest, AChildFrameShownIsPaintedOnceThoughPaintedBeforeTheQueueIsRead) {
    frame.SetPlacement({false, QRect(0, 0, 700, 500)});
    // Handling one event can post further ones, such as layout and update requests. Several turns
    // let the main frame settle before the child is added.
    for (int turn = 0; turn < 3; ++turn) QApplication::processEvents();
    auto* child = new CommandFrame;
    auto* client = new QWidget;
    auto* field = new QLineEdit(client);
    field->setGeometry(10, 10, 200, 20);
    child->setWidget(client);
    child->resize(300, 200);
    frame.AddChildFrame(child);
    // The counters are in place before ShowFrame, so the very first paint is counted.
    PaintCounter childPaints(*child);
    PaintCounter fieldPaints(*field);

    child->ShowFrame();
    // The window system has the client area painted before the queue is read (an expose).
    frame.MdiArea().viewport()->repaint();
    // Gives a paint that is still queued from the showing its chance to run. If the immediate
    // repaint did not settle it, the counts would reach 2; a child that was not painted at all
    // would leave 0.
    for (int turn = 0; turn < 5; ++turn) QApplication::processEvents();
    EXPECT_EQ(childPaints.paints, 1);
    EXPECT_EQ(fieldPaints.paints, 1);
    EXPECT_TRUE(field->isVisible());
}

TEST_F(WindowLayerFrameTest, TheBaseChildFrameCarriesNothingAndIgnoresBroadcasts) {
    CAppChildFrame base;
    CCmdUI update(57602);
    // False tells the router to look further. The update object must come back as it was, since a
    // later target may still set it.
    EXPECT_FALSE(base.OnCmdMsg(57602, &update));
    EXPECT_TRUE(update.IsEnabled());  // untouched
    base.OnBroadcast(4003, nullptr);
    EXPECT_EQ(base.Kind(), 0u);
}

TEST_F(WindowLayerFrameTest, AChildFramesPlacementKeepsItsNormalRectangle) {
    frame.SetPlacement({false, QRect(0, 0, 800, 600)});
    auto* child = new CommandFrame;
    frame.AddChildFrame(child);
    child->ShowFrame();
    // The flags after the rectangle begin with visible and then maximised, as the checks below
    // read them.
    child->SetPlacement({QRect(10, 10, 300, 200), true, false, false});
    EXPECT_EQ(child->Placement().normal, QRect(10, 10, 300, 200));

    // An empty rectangle means no new one, so the normal rectangle from the call before has to
    // survive the maximising.
    child->SetPlacement({QRect(), true, true, false});
    const platform::ChildFramePlacement maximised = child->Placement();
    EXPECT_TRUE(maximised.maximized);
    EXPECT_EQ(maximised.normal, QRect(10, 10, 300, 200));

    // The new rectangle is taken over although the frame is hidden by the same call and leaves its
    // maximised state.
    child->SetPlacement({QRect(20, 30, 320, 220), false, false, false});
    EXPECT_FALSE(child->Placement().visible);
    EXPECT_EQ(child->Placement().normal, QRect(20, 30, 320, 220));
}

TEST_F(WindowLayerFrameTest, ClosingTheActiveChildReturnsToTheOneBeforeItAndTheOrderStaysCreation) {
    frame.SetPlacement({false, QRect(0, 0, 800, 600)});
    frame.activateWindow();
    // Focus and activation are checked below, and they need a window that is really active.
    // Without that the remaining checks would mean nothing, so the test stops here.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    // a, b, c and d, created in that order, each with two fields.
    std::vector<CAppChildFrame*> children;
    std::vector<QLineEdit*> seconds;
    for (int i = 0; i < 4; ++i) {
        auto* child = new CAppChildFrame;
        auto* client = new QWidget;
        (new QLineEdit(client))->setGeometry(10, 10, 200, 20);
        // The second field is the one clicked later. Were it the first, focus restored to the
        // user's field could not be told from focus simply given to the first field.
        seconds.push_back(new QLineEdit(client));
        seconds.back()->setGeometry(10, 40, 200, 20);
        child->setWidget(client);
        child->resize(300, 200);
        frame.AddChildFrame(child);
        child->ShowFrame();
        children.push_back(child);
    }
    CAppChildFrame* a = children[0];
    CAppChildFrame* c = children[2];
    CAppChildFrame* d = children[3];
    // The user goes to c, to a's second field, then to b.
    QTest::mouseClick(seconds[2], Qt::LeftButton);
    QTest::mouseClick(seconds[0], Qt::LeftButton);
    QTest::mouseClick(seconds[1], Qt::LeftButton);
    // The order of use is now d (shown last), c, a, b, while the order of creation is a, b, c, d.
    // The two differ, so the checks below can tell which one is followed.
    ASSERT_EQ(frame.ActiveChildFrame(), children[1]);

    // Close Window on b: back to a, in the field the user left, not on to c, the next created.
    EXPECT_TRUE(frame.Router().Execute(32776));
    // An object passed to deleteLater goes when its DeferredDelete event is delivered. Sending
    // that event here makes sure b is gone before the frames are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(frame.ChildFrames().size(), 3u);
    EXPECT_EQ(frame.ActiveChildFrame(), a);
    EXPECT_EQ(QApplication::focusWidget(), seconds[0]);

    // Previous and next go round in the order the windows were created, whatever the user did.
    QMdiArea& area = frame.MdiArea();
    // The ring is a, c, d now that b is gone. Previous from a wraps round to d, next from d wraps
    // to a, and next again gives c.
    area.activatePreviousSubWindow();
    EXPECT_EQ(frame.ActiveChildFrame(), d);
    area.activateNextSubWindow();
    EXPECT_EQ(frame.ActiveChildFrame(), a);
    area.activateNextSubWindow();
    EXPECT_EQ(frame.ActiveChildFrame(), c);
    // So does Cascade, the first created at the top.
    EXPECT_TRUE(frame.Router().Execute(platform::menu_command::kWindowCascade));
    // By latest use the windows would stand as c, a, d. Both comparisons hold only if the order of
    // creation decides.
    EXPECT_LT(a->y(), c->y());
    EXPECT_LT(c->y(), d->y());

    // A window deleted outright (its record deleted by another station) returns there too.
    c->Destroy();
    // c was active and a was active just before it, so a takes over. No DeferredDelete is sent
    // this time: the change must be complete when Destroy returns.
    EXPECT_EQ(frame.ActiveChildFrame(), a);
    EXPECT_EQ(QApplication::focusWidget(), seconds[0]);
}

}  // namespace
