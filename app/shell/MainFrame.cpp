/*
 * Ties the main window to the application object: menu commands go to it, a repeating timer drives
 * it, and the caption reflects its open project. The constructor wires up menus, bars, the shared
 * main client and the timer; closing saves, stops the timer and then notifies the owner. The
 * application object is held by reference and must outlive the frame.
 */
#include "app/shell/MainFrame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMdiArea>
#include <QToolBar>

#include "app/shell/MainStatusBar.h"
#include "app/shell/ServerApp.h"
#include "core/store/RecordStore.h"
#include "document/DBDoc.h"
#include "document/prefs/Preferences.h"
#include "platform/File.h"
#include "platform/HostName.h"
#include "platform/StringTable.h"
#include "platform/Utf8.h"
#include "platform/qt/MainClient.h"
#include "platform/qt/MenuTable.h"
#include "platform/qt/QtText.h"
#include "platform/qt/Resources.h"

namespace {

constexpr uint32_t kTitleString = 132;

std::string ProgramTitle() {
    const std::optional<std::string_view> title = platform::LoadString(kTitleString);
    // The built-in name is used only when the string table has no entry.
    return title ? std::string(*title) : std::string("Korrin Web");
}

// The host name cut to 128 bytes (host names are ASCII; a cut never splits a character).
std::string ShortHostName() {
    return std::string(platform::CutAtCharBoundary(platform::HostName(), CMainFrame::kMaxHostName));
}

}  // namespace

CMainFrame::CMainFrame(CServerApp& app)
    : app_(app), statusBar_(new CMainStatusBar) {
    setObjectName(QStringLiteral("mainFrame"));
    setWindowIcon(platform::Resources::Icon(platform::Resources::kProgramIcon));
    SetApplicationTarget(&app_);
    LoadMenu(platform::MenuTable::Main());
    LoadAccelerators(platform::MenuTable::MainAccelerators());
    if (LoadToolBar(platform::Resources::kMainToolBar)) {
        QToolBar* bar = ToolBar();
        bar->setMovable(true);
        bar->setAllowedAreas(Qt::AllToolBarAreas);
        bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    InstallStatusBar(statusBar_);
    // Publishes the MDI area for dialogs that centre over the main window or take it as their
    // parent; the destructor withdraws it.
    platform::SetMainClient(&MdiArea());

    // Coming back to the program takes the new-assignment icon away.
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive) app_.RemoveTrayIcon();
            });

    tickTimer_.setInterval(kTickMilliseconds);
    connect(&tickTimer_, &QTimer::timeout, this, [this] { OnTimer(); });
    tickTimer_.start();
}

CMainFrame::~CMainFrame() {
    tickTimer_.stop();
    // Cleared only while it still points at this frame's area, so another area registered in the
    // meantime is left in place.
    if (platform::MainClient() == &MdiArea()) platform::SetMainClient(nullptr);
}

void CMainFrame::OnTimer() {
    app_.OnTimerTick();
    // Runs after the application's tick, so command states reflect whatever that tick changed.
    UpdateCommands();
}

void CMainFrame::OnUpdateFrameTitle() {
    std::string text;
    CDBDoc* project = app_.GetOpenProject();
    CRecordStore* store = project != nullptr ? project->GetRecordStore() : nullptr;
    if (store != nullptr && store->IsOpen()) {
        const std::string& path = project->GetPathName();
        text = app_.Preferences().FullPathInTitleBar != 0 ? path : platform::FileTitle(path);
        text += " at " + ShortHostName() + ":" + std::to_string(unsigned(app_.ListeningPort()));
    }
    std::string caption = ProgramTitle();
    // With the fallback name, file title Plan, host studio and port 8080, the caption reads
    // "Korrin Web - Plan at studio:8080". Without an open store it is just "Korrin Web".
    if (!text.empty()) caption += " - " + text;
    setWindowTitle(platform::ToQString(caption));
    // The listener hears only real changes, however often the title is recomputed.
    if (caption == caption_) return;
    caption_ = std::move(caption);
    // The local caption was moved from above, so the listener must be given the member.
    if (captionListener_) captionListener_(caption_);
}

void CMainFrame::SetCaptionListener(std::function<void(const std::string&)> listener) {
    // The current caption is not reported on installation; the listener first hears the next
    // change.
    captionListener_ = std::move(listener);
}

void CMainFrame::SetClosedCallback(std::function<void()> callback) {
    closed_ = std::move(callback);
}

void CMainFrame::BringToFront() {
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
    // While a modal dialog runs the frame takes no input, so the dialog is raised last to end up
    // on top with the focus.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // Saving comes before the closed callback, which may tear down what the save needs.
    app_.SaveAllModified();
    event->accept();
    // Stopped here as well as in the destructor, so no tick reaches the application between
    // closing and destruction.
    tickTimer_.stop();
    if (closed_) {
        // A copy: the callback may end what holds it.
        const std::function<void()> closed = closed_;
        // Must stay the last step: the callback may end the frame, after which no member may be
        // touched.
        closed();
    }
}
