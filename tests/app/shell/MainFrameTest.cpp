// The main window: its caption, its placement between runs, its status bar and its look.
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QThread>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ServerAppFixture.h"
#include "app/shell/MainStatusBar.h"
#include "platform/File.h"
#include "platform/HostName.h"
#include "platform/qt/QtText.h"

namespace {

// Starts the main window offscreen and checks the captions it reports, the placement it takes up
// and stores, and its status bar panes. Tests that depend on a preference or a stored
// MainWindowPos text write it between MakeApp and the start, because the start is where the window
// is placed. That text holds five numbers: a maximised flag, left, top, width and height. The mail
// pane test changes the state from a second thread and then runs the event loop, since painting
// belongs to the GUI thread.
class MainFrameTest : public ServerAppFixture {};

TEST_F(MainFrameTest, TheCaptionNamesTheProjectTheHostAndThePort) {
    MakeApp();
    Prefs().Port = 40000;
    std::vector<std::string> captions;
    // Set before the start so that the first plain caption is recorded too; the list compared at
    // the end begins with it.
    App().SetCaptionListener([&](const std::string& caption) { captions.push_back(caption); });
    StartWithoutProject();
    EXPECT_EQ(Frame().Caption(), "Korrin Web");
    EXPECT_EQ(platform::FromQString(Frame().windowTitle()), "Korrin Web");

    const std::string path = OpenNewProject("Demo.knr");
    const std::string expected = "Korrin Web - Demo.knr at " + platform::HostName() + ":40000";
    EXPECT_EQ(Frame().Caption(), expected);
    EXPECT_EQ(platform::FromQString(Frame().windowTitle()), expected);

    Prefs().FullPathInTitleBar = 1;
    // The preference is written straight into the object, so the test asks for the new title
    // itself.
    Frame().OnUpdateFrameTitle();
    const std::string full =
        "Korrin Web - " + platform::RealPath(path) + " at " + platform::HostName() + ":40000";
    EXPECT_EQ(Frame().Caption(), full);

    App().CloseProject();
    EXPECT_EQ(Frame().Caption(), "Korrin Web");
    // Each new caption once, in order.
    EXPECT_EQ(captions, (std::vector<std::string>{"Korrin Web", expected, full, "Korrin Web"}));
}

TEST_F(MainFrameTest, MainWindowPosPlacesTheWindowOrMaximisesIt) {
    struct Case {
        const char* stored;  // null: no value
        bool maximized;
        QRect normal;  // empty: not checked
    };
    // Only five numbers with a real size are accepted. A word, three numbers, six numbers or a
    // width of 0 end up maximised, just like a missing value. In the last two rows the first
    // number alone decides the state, and 10 20 600 400 is kept as the normal rectangle both
    // times.
    const Case cases[] = {
        {nullptr, true, QRect()},
        {"garbage", true, QRect()},
        {"1 2 3", true, QRect()},
        {"0 10 20 0 400", true, QRect()},
        {"0 10 20 600 400 7", true, QRect()},
        {"0 10 20 600 400", false, QRect(10, 20, 600, 400)},
        {"1 10 20 600 400", true, QRect(10, 20, 600, 400)},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored != nullptr ? c.stored : "(missing)");
        // It must come before MakeApp, which loads the preferences, and it outlives the
        // ExitInstance below, so what one round stores cannot reach the next.
        ScopedRegistry fresh(dir_.File("registry" + std::to_string(++run)));
        MakeApp();
        if (c.stored != nullptr) WritePreferenceText("MainWindowPos", c.stored);
        StartWithoutProject();
        const platform::FramePlacement placement = Frame().Placement();
        EXPECT_TRUE(Frame().isVisible());
        EXPECT_EQ(placement.maximized, c.maximized);
        if (!c.normal.isEmpty()) {
            EXPECT_EQ(placement.normal, c.normal);
        }
        App().ExitInstance();
        // MakeApp builds only when app_ is null; without the reset the next round would go on with
        // this application.
        app_.reset();
    }
}

TEST_F(MainFrameTest, ARectangleOnNoScreenComesOntoThePrimaryOne) {
    MakeApp();
    // The position lies far off the screen while the size is ordinary: the window has to be moved,
    // and its 300 by 200 must survive the move.
    WritePreferenceText("MainWindowPos", "0 20000 20000 300 200");
    StartWithoutProject();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.intersects(Frame().Placement().normal));
    EXPECT_EQ(Frame().Placement().normal.size(), QSize(300, 200));
}

// A tray whose removal, which closing the project does first, notes the stored placement.
class NotingTray : public fakes::FakeTrayIcon {
public:
    bool Remove() override {
        seenAtClose = ReadPreferenceText("MainWindowPos");
        return FakeTrayIcon::Remove();
    }
    // Empty when the icon was never removed and also when the value was missing, so comparing it
    // with a text fails in both cases.
    std::optional<std::string> seenAtClose;
};

TEST_F(MainFrameTest, ShutdownWritesThePlacementBeforeTheProjectCloses) {
    NotingTray tray;
    // Built by hand because MakeApp would install the fixture's own tray. StartWithoutProject
    // calls MakeApp again, which leaves an existing application alone.
    app_ = std::make_unique<CServerApp>(clock_);
    app_->SetTrayIcon(&tray);
    Services().shell = app_.get();
    WritePreferenceText("MainWindowPos", "0 10 20 600 400");
    StartWithoutProject();
    OpenNewProject("Closing.knr");
    // The note is taken in Remove, so there has to be an icon to remove when the project closes.
    App().AlertNewAssignment();
    ASSERT_TRUE(tray.IsShown());
    // Blanked so that the text found later can only have been written during the close.
    WritePreferenceText("MainWindowPos", "");

    Frame().close();
    EXPECT_EQ(App().GetOpenProject(), nullptr);
    EXPECT_EQ(tray.seenAtClose, "0 10 20 600 400");
    EXPECT_EQ(ReadPreferenceText("MainWindowPos"), "0 10 20 600 400");
    App().ExitInstance();
    // Ended here because the tray is a local of this test and would be gone before the fixture's
    // destructor exits the application.
    app_.reset();
}

TEST_F(MainFrameTest, AMaximisedWindowKeepsItsNormalRectangle) {
    MakeApp();
    WritePreferenceText("MainWindowPos", "1 10 20 600 400");
    StartWithoutProject();
    ASSERT_TRUE(App().SaveAllModified());
    EXPECT_EQ(ReadPreferenceText("MainWindowPos"), "1 10 20 600 400");
}

TEST_F(MainFrameTest, TheStatusBarHasFivePanesWithTheKeyIndicatorsBlank) {
    StartWithoutProject();
    CMainStatusBar& bar = Frame().StatusBar();
    // The three indicators are blank but still take up width.
    for (int pane = 1; pane <= 3; ++pane) {
        auto* label = qobject_cast<QLabel*>(bar.Pane(pane));
        ASSERT_NE(label, nullptr) << pane;
        EXPECT_TRUE(label->text().isEmpty()) << pane;
        EXPECT_GT(label->width(), 0) << pane;
    }
    ASSERT_NE(bar.Pane(4), nullptr);
    EXPECT_EQ(bar.Pane(4)->width(), CMainStatusBar::kMailPaneWidth);
    EXPECT_EQ(bar.Pane(5), nullptr);
    // The fixture has stopped the timer, but a stopped QTimer still answers its interval.
    EXPECT_EQ(Frame().TickTimer().interval(), 1000);

    App().ShowStatusText("Loading Project...");
    EXPECT_EQ(Frame().StatusText(), "Loading Project...");
    App().ShowStatusText("");
    EXPECT_EQ(Frame().StatusText(), "");
}

TEST_F(MainFrameTest, AMailStateSetOnAnotherThreadRepaintsOnTheGuiThreadAlternating) {
    StartWithoutProject();
    CMainStatusBar& bar = Frame().StatusBar();
    ASSERT_EQ(Services().mailIndicator, &bar);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
    // Qt paints only a visible widget, hence the wait above; this direct repaint gives a settled
    // idle icon, 253, before the counting starts.
    bar.Pane(4)->repaint();
    EXPECT_EQ(bar.CurrentMailIcon(), 253);

    std::vector<int> icons;
    for (int round = 0; round < 3; ++round) {
        const int paints = bar.MailPanePaints();
        std::thread sender([&] { bar.SetMailIndicator(1); });
        // Joining does not run the event loop, so a higher paint count right after it would mean
        // that the sender had painted.
        sender.join();
        // The sender drew nothing itself: the repaint waits for the GUI thread.
        EXPECT_EQ(bar.MailPanePaints(), paints);
        EXPECT_EQ(bar.MailIndicatorState(), 1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return bar.MailPanePaints() > paints; }, 5000));
        icons.push_back(bar.CurrentMailIcon());
    }
    // Either icon may come first, 254 255 254 or 255 254 255; only a repeat is an error.
    for (size_t i = 0; i < icons.size(); ++i) {
        EXPECT_TRUE(icons[i] == 254 || icons[i] == 255) << icons[i];
        if (i > 0) {
            EXPECT_NE(icons[i], icons[i - 1]);
        }
    }

    std::thread done([&] { bar.SetMailIndicator(0); });
    done.join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar.CurrentMailIcon() == 253; }, 5000));
}

TEST_F(MainFrameTest, AScreenshotOfTheMainWindowWithAProjectOpen) {
    MakeApp();
    WritePreferenceText("MainWindowPos", "0 0 0 800 560");
    StartWithoutProject();
    OpenNewProject("Demo.knr");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
    const QPixmap picture = Frame().grab();
    ASSERT_FALSE(picture.isNull());
    // Pixmap sizes are in device pixels and widget sizes in logical ones, so this equality holds
    // at a scale of 1.
    EXPECT_EQ(picture.size(), Frame().size());
    QDir().mkpath(KORRIN_SCREENSHOTS);
    const QString file = QStringLiteral(KORRIN_SCREENSHOTS "/server-main-window.png");
    ASSERT_TRUE(picture.save(file));
    // Read back from the disk, so the file itself is checked and not just the answer of save.
    const QImage back(file);
    EXPECT_EQ(back.size(), Frame().size());
}

}  // namespace
