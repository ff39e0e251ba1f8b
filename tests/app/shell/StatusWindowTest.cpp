// The status window: painted inside the calls that show it and change its text, without the event
// loop running; placed over the main window or its parent; owned by the operation that showed it.
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "app/shell/StatusWindow.h"
#include "core/services/Services.h"
#include "platform/qt/MainClient.h"

namespace {

constexpr char kStatusTextName[] = "1294";

// Records the text of the status line each time it is painted, and whether a posted event was
// delivered, which would show that the event loop ran.
class PaintRecorder : public QObject {
public:
    PaintRecorder() { qApp->installEventFilter(this); }
    ~PaintRecorder() override { qApp->removeEventFilter(this); }

    std::vector<QString> painted;
    bool loopRan = false;

    // Posts an event to this object: delivered only when the event loop runs.
    void PostProbe() { QCoreApplication::postEvent(this, new QEvent(kProbe)); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->objectName() == kStatusTextName) {
            if (auto* label = qobject_cast<QLabel*>(watched)) painted.push_back(label->text());
        }
        return false;
    }
    bool event(QEvent* event) override {
        if (event->type() == kProbe) {
            loopRan = true;
            return true;
        }
        return QObject::event(event);
    }

private:
    static constexpr QEvent::Type kProbe = static_cast<QEvent::Type>(QEvent::User + 14);
};

class StatusWindowTest : public testing::Test {
protected:
    void SetUp() override {
        main.setGeometry(100, 80, 900, 700);
        main.show();
        // Long operations run once the main window is on the screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
        platform::SetMainClient(&main);
    }
    void TearDown() override {
        platform::SetMainClient(nullptr);
        // Whatever a test posted goes before the next one.
        QCoreApplication::removePostedEvents(nullptr);
    }

    QWidget main;
};

// The centre of a widget in screen coordinates.
QPoint Centre(const QWidget& widget) {
    return QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size()).center();
}

TEST_F(StatusWindowTest, ShownAndPaintedBeforeShowStatusWindowReturns) {
    PaintRecorder recorder;
    recorder.PostProbe();
    std::unique_ptr<CStatusWindow> status = ShowStatusWindow("Saving Defect records...", nullptr);
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->isVisible());
    EXPECT_FALSE(status->isModal());
    // Drawn inside the main window, which is on the screen already.
    EXPECT_EQ(status->window(), &main);
    EXPECT_EQ(status->GetDlgItemText(CStatusWindow::kStatusText), "Saving Defect records...");
    EXPECT_FALSE(recorder.painted.empty());
    EXPECT_EQ(recorder.painted.back(), "Saving Defect records...");
    EXPECT_FALSE(recorder.loopRan);
}

TEST_F(StatusWindowTest, NewTextIsPaintedBeforeSetStatusWindowTextReturns) {
    std::unique_ptr<CStatusWindow> status = ShowStatusWindow("Step 1", nullptr);
    PaintRecorder recorder;
    recorder.PostProbe();
    for (const char* text : {"Step 2", "Step 3"}) {
        SetStatusWindowText(status.get(), text);
        ASSERT_FALSE(recorder.painted.empty()) << text;
        EXPECT_EQ(recorder.painted.back(), text);
        EXPECT_EQ(status->GetText(), text);
    }
    EXPECT_FALSE(recorder.loopRan);
}

TEST_F(StatusWindowTest, NoWindowNoText) {
    PaintRecorder recorder;
    SetStatusWindowText(nullptr, "nobody sees this");
    EXPECT_TRUE(recorder.painted.empty());
}

TEST_F(StatusWindowTest, CentredOverTheMainWindowOrItsParent) {
    std::unique_ptr<CStatusWindow> overMain = ShowStatusWindow("over the main window", nullptr);
    EXPECT_LE((Centre(*overMain) - Centre(main)).manhattanLength(), 2);

    QWidget parent;
    parent.setGeometry(300, 400, 500, 300);
    parent.show();
    std::unique_ptr<CStatusWindow> overParent = ShowStatusWindow("over its parent", &parent);
    EXPECT_LE((Centre(*overParent) - Centre(parent)).manhattanLength(), 2);

    // A parent inside another window: centred over the parent, drawn in its window.
    auto* inner = new QWidget(&main);
    inner->setGeometry(500, 50, 300, 200);
    inner->show();
    std::unique_ptr<CStatusWindow> overInner = ShowStatusWindow("over a child window", inner);
    EXPECT_EQ(overInner->window(), &main);
    EXPECT_LE((Centre(*overInner) - Centre(*inner)).manhattanLength(), 2);

    // Without a main window the screen stands in.
    platform::SetMainClient(nullptr);
    std::unique_ptr<CStatusWindow> overScreen = ShowStatusWindow("over the screen", nullptr);
    EXPECT_TRUE(overScreen->isWindow());
    EXPECT_TRUE(overScreen->windowFlags() & Qt::FramelessWindowHint);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE((Centre(*overScreen) - screen.center()).manhattanLength(), 2);
}

TEST_F(StatusWindowTest, OutlivesAParentDestroyedFirst) {
    auto* parent = new QWidget;
    parent->setGeometry(200, 200, 400, 300);
    parent->show();
    std::unique_ptr<CStatusWindow> status = ShowStatusWindow("working", parent);
    EXPECT_EQ(status->parentWidget(), parent);
    delete parent;
    EXPECT_EQ(status->parentWidget(), nullptr);
    EXPECT_FALSE(status->isVisible());
    SetStatusWindowText(status.get(), "still working");
    EXPECT_EQ(status->GetDlgItemText(CStatusWindow::kStatusText), "still working");
    status.reset();
}

TEST_F(StatusWindowTest, KeysDoNotCloseIt) {
    std::unique_ptr<CStatusWindow> status = ShowStatusWindow("working", nullptr);
    status->close();
    QTest::keyClick(status.get(), Qt::Key_Escape);
    EXPECT_TRUE(status->isVisible());
    EXPECT_FALSE(status->IsEnded());
}

TEST_F(StatusWindowTest, IndexedTextAndTheShellsInterface) {
    std::unique_ptr<CStatusWindow> status = ShowStatusWindowIndexed(20100, 3, nullptr);
    EXPECT_EQ(status->GetText(), "Retype the new password to verify.");
    EXPECT_EQ(status->GetDlgItemText(CStatusWindow::kStatusText),
              "Retype the new password to verify.");
    // What the shell hands to long operations.
    std::unique_ptr<IStatusWindow> shared = std::move(status);
    shared->SetText("done");
}

}  // namespace
