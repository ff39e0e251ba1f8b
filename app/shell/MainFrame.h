// CMainFrame: the server program's main window. A multiple-document frame (platform::CMdiFrame)
// with the main menu, tool bar 128, the five-pane status bar (CMainStatusBar.h) and the timer
// that drives the program: once a second it hands the tick to the application object
// (CServerApp::OnTimerTick) and then brings every command's state up to date.
//
//   CMainFrame frame(app);                  // the application's commands end the chain
//   frame.OnUpdateFrameTitle();             // after a project opened or closed
//
// Caption. "Korrin Web" (string 132) while no project is open; with one, "Korrin Web - " and
// the project file's name (its full path with the preference FullPathInTitleBar), " at ", the
// machine's host name (at most 128 bytes) and, after a colon, the port the program listens
// on: "Korrin Web - Demo.knr at build7:8099". Each caption that differs from the one before is
// also handed to the caption listener, so that a server run without a display still says what
// it serves.
//
// Coming back. When the program becomes the active application, or the user clicks the
// new-assignment icon in the notification area, the icon goes (CServerApp::RemoveTrayIcon); a
// click also brings the main window to the front.
//
// Closing. Closing the window is the program's orderly end: the application saves what it keeps
// between runs and closes the project (CServerApp::SaveAllModified), then the closed callback
// runs (the program ends its event loop there).
//
// The frame's client area is the main client (platform/qt/MainClient.h) over which dialogs
// centre. GUI thread only.
#pragma once

#include <functional>
#include <string>

#include <QTimer>

#include "platform/qt/MdiFrame.h"

class CMainStatusBar;
class CServerApp;

class CMainFrame : public platform::CMdiFrame {
public:
    static constexpr int kTickMilliseconds = 1000;
    static constexpr size_t kMaxHostName = 128;

    // Builds the menu, the tool bar and the status bar and starts the timer. The frame is not
    // shown yet. app must outlive the frame.
    explicit CMainFrame(CServerApp& app);
    ~CMainFrame() override;

    CMainStatusBar& StatusBar() const { return *statusBar_; }
    QTimer& TickTimer() { return tickTimer_; }

    // Recomputes the caption from the open project, the preferences and the listening port.
    void OnUpdateFrameTitle();
    // The caption as last set.
    const std::string& Caption() const { return caption_; }

    // Called with every new caption.
    void SetCaptionListener(std::function<void(const std::string&)> listener);
    // Called once the window has closed, after the application's shutdown work.
    void SetClosedCallback(std::function<void()> callback);

    // Restores the window when it is minimised and brings it to the front, with the modal dialog
    // or box that is open over it.
    void BringToFront();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void OnTimer();

    CServerApp& app_;
    CMainStatusBar* statusBar_;
    QTimer tickTimer_;
    std::string caption_;
    std::function<void(const std::string&)> captionListener_;
    std::function<void()> closed_;
};
