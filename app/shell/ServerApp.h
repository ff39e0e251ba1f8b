// CServerApp: the server program's application object. There is one; it is built before the
// QApplication (so its constructor makes no Qt object) and lives until the program ends, and every
// part of the program reaches it through gServerApp. It holds
//   - the preferences (CPreferences, loaded by the constructor),
//   - the open project (CDBDoc), or none: at most one project is ever open, and every open, new
//     and file-open command closes the one before it starts,
//   - the gateway's listening socket, from start-up to exit, whether or not a project is open,
//   - the main window (CMainFrame), the two shared button fonts, the recent-file list, the one
//     QPrinter of the print commands,
//   - the registries of open record windows and of windows that take the one-second tick, and
//     the new-assignment icon of the notification area.
// It is the program's IShell (core/services/Shell.h), and the last step of the command chain.
//
//   CServerApp app;                          // preferences loaded
//   QApplication application(argc, argv);
//   Services().shell = &app;
//   if (app.InitInstance(commandLineFile)) application.exec();
//   const int code = app.ExitCode();
//   app.ExitInstance();
//
// Start-up (InitInstance), in order:
//   1. One instance per desktop user (platform/SingleInstance.h): a start that finds another
//      instance brings it to the front and ends at once, showing nothing (HandedOver). With the
//      preference MultipleInstances the start never ends for that.
//   2. The fonts and the recent-file list; the main window, menu, tool bar and status bar.
//   3. The file named on the command line is opened; when it does not open, start-up fails. In a
//      run without a display, with the preference AutoLogin set, it opens as the remembered last
//      file does: logging in with the remembered user name and password.
//   4. The main window is placed as the value "MainWindowPos" says (see SaveAllModified):
//      maximised when the value is missing or is not five integers with a width and height of at
//      least 1, or when its first integer is 1 (then over the stored rectangle); a rectangle that
//      lies on no screen is moved onto the primary one.
//   5. The listener: the port is the preference Port, or, with MultipleInstances, what the port
//      dialog confirms (for this run only). The request server makes the socket; a Create or
//      Listen that fails shows its Windows Sockets text ("Unknown socket Create error: 10048"
//      for a taken port) and start-up goes on without a listener. Without a request server
//      (Services().webServer null) there is no listener.
//   6. Without a command-line file, the first project: with OpenLastFile, the last open file
//      (logging in with the remembered user when AutoLogin is set); a last file that has gone is
//      warned of (22900), forgotten, and File Open runs. Otherwise, on a first run (no defect list
//      placement stored yet) with no last file, File New; else File Open.
//
// Shutdown. Closing the main window calls SaveAllModified: "MainWindowPos" is written ("%d %d %d
// %d %d": maximised, then the normal rectangle's left, top, width and height), then the project
// closes. The program's loop then ends and ExitInstance closes the listener, whatever project is
// still open and the single-instance lock. SIGTERM and SIGINT come in through RequestShutdown,
// which ends the open boxes and dialogs with their safe answers and closes the main window once
// their nested loops have returned.
//
// The tick. Once a second (OnTimerTick), while a project is open: its periodic work when its
// flag is set, then each tick window from the first to the last (a window that left meanwhile is
// skipped), then the flash of the new-assignment icon. A tick that arrives while an earlier one
// still runs (a dialog's nested loop) does nothing.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <QFont>

#include "core/services/IWebServer.h"
#include "core/services/Shell.h"
#include "document/DBDoc.h"
#include "document/prefs/Preferences.h"
#include "platform/Clock.h"
#include "platform/qt/CommandTarget.h"

class CMainFrame;
class QPrinter;

namespace platform {
class ITrayIcon;
class RecentFileList;
class SingleInstance;
}  // namespace platform

class CServerApp : public IShell, public platform::ICommandTarget {
public:
    // The value under the preferences' key that keeps the main window's placement.
    static constexpr const char* kMainWindowPosName = "MainWindowPos";
    // The tip and icons of the new-assignment alert.
    static constexpr const char* kNewAssignmentTip = "New Bug Assignment";
    // How long each picture of the flashing icon stays, in ticks of 1/60 second.
    static constexpr uint64_t kFlashTicks = 30;

    // Loads the preferences and registers the clipboard format "CF_KORRIN"; becomes gServerApp
    // when there is none. clock runs the projects' waits and the icon's flashing.
    explicit CServerApp(platform::Clock& clock = platform::SystemClock());
    // Lets go of everything ExitInstance would, for an object that never got there.
    ~CServerApp() override;
    CServerApp(const CServerApp&) = delete;
    CServerApp& operator=(const CServerApp&) = delete;

    // ---- Start-up and shutdown -------------------------------------------------------------

    // The start-up above. True to run the program's loop; false to end it.
    bool InitInstance(const std::string& commandLineFile = std::string());
    // Whether start-up ended because another instance came to the front in its place.
    bool HandedOver() const { return handedOver_; }
    // The program's exit status: 0 for an orderly end and a hand-over, 1 when start-up failed.
    int ExitCode() const { return exitCode_; }

    // Writes "MainWindowPos" and closes the project; always true.
    bool SaveAllModified();
    // Closes the listener, a project still open and the main window, and lets go of the
    // single-instance lock; answers ExitCode(). Runs once; the object may then only be destroyed.
    int ExitInstance();
    // The orderly end asked for from outside (a signal): ends the open boxes and dialogs with
    // their safe answers, then closes the main window once their loops have returned.
    void RequestShutdown();

    // Called with each new caption of the main window (the program prints it). Set before
    // InitInstance.
    void SetCaptionListener(std::function<void(const std::string&)> listener);
    // Called when the main window has closed (the program ends its loop there). Set before
    // InitInstance.
    void SetOnMainWindowClosed(std::function<void()> callback);
    // The notification-area icon to use instead of the desktop's own (a test's double); set
    // before InitInstance. Not owned.
    void SetTrayIcon(platform::ITrayIcon* tray);
    // Where the single-instance lock and socket go instead of their default folder; set before
    // InitInstance.
    void SetInstanceDirectory(std::string directory);

    // ---- Projects ------------------------------------------------------------------------------

    // Closes the open project, then opens the file at path, asking for the log-in where the
    // project needs one. A failure has been told by the project and leaves none open. Always 1.
    int OpenProject(const std::string& path);
    // The same, logging in as user with password.
    int OpenProjectAs(const std::string& path, std::string_view user, std::string_view password);
    // Closes the open project, when there is one, and retitles the main window.
    void CloseProject();
    // OpenProject, then the open project (null when it did not open).
    CDBDoc* OpenDocumentFile(const std::string& path);

    CDBDoc* GetOpenProject() override { return project_.get(); }
    CDBDoc* FindOpenProject(std::string_view path) override;

    // ---- Commands ------------------------------------------------------------------------------

    // The open project's commands first, then the application's own.
    bool OnCmdMsg(uint32_t id, platform::CCmdUI* update) override;

    void OnFileOpen();
    void OnFileNew();
    void OnFileClose();
    void OnRecoverProject();
    void OnAppAbout();
    // The Options sheet: built from the preferences and the open project, stored back on OK.
    void ShowOptions();
    // The page set-up dialog on Printer(); nothing where nobody can answer it.
    void ShowPrintSetup();
    void OnPauseMapiMail();
    void OnPauseSmtpMail();
    void OnBackgroundMail();

    // ---- The tick and the notification icon ------------------------------------------------

    void OnTimerTick();
    void RemoveTrayIcon();
    bool IsTrayIconShown() const { return trayShown_; }
    int TrayIconId() const { return trayIconId_; }

    // ---- IShell --------------------------------------------------------------------------------

    std::unique_ptr<IStatusWindow> ShowStatusWindow(std::string_view text) override;
    void ShowStatusText(std::string_view text) override;
    void AddRecordWindow(IRecordWindow* window) override;
    void RemoveRecordWindow(IRecordWindow* window) override;
    void AddTickWindow(ITickWindow* window) override;
    void RemoveTickWindow(ITickWindow* window) override;
    void BroadcastToRecordWindows(BroadcastCode code, CRecord* record) override;
    void RepaintAllRecordWindows() override;
    void CloseAllRecordWindows() override;
    void CloseRecordWindowsShowing(const CRecord* record) override;
    bool IsInBackground() const override;
    void AlertNewAssignment() override;

    const std::vector<IRecordWindow*>& RecordWindows() const { return recordWindows_; }
    const std::vector<ITickWindow*>& TickWindows() const { return tickWindows_; }

    // ---- What the application holds ----------------------------------------------------------

    CPreferences& Preferences() { return preferences_; }
    platform::Clock& Clock() const { return clock_; }
    // The main window; null before InitInstance made it and after ExitInstance.
    CMainFrame* MainFrame() const { return frame_.get(); }
    // The port of this run: the preference Port, or the one the port dialog gave.
    uint16_t ListeningPort() const { return port_; }
    // The gateway's listening socket; null when there is none.
    IGatewayListener* Listener() const { return listener_.get(); }
    // The list windows' View and Edit buttons: "Helv" 9 points on the screen, normal and bold.
    // The application's default font before InitInstance made them.
    QFont NormalButtonFont() const;
    QFont BoldButtonFont() const;
    // The number of the clipboard format "CF_KORRIN".
    uint32_t ClipboardFormat() const { return clipboardFormat_; }
    // The printer of the print commands and the page set-up; made on first use.
    QPrinter& Printer();
    // The recent-file list; null before InitInstance.
    platform::RecentFileList* RecentFiles() const { return recentFiles_.get(); }

protected:
    // The open project's commands (CDBDoc::Commands).
    virtual std::span<const CDBDoc::Command> DocumentCommands() const;

private:
    int OpenProjectWith(const std::string& path, std::optional<std::string_view> user,
                        std::optional<std::string_view> password);
    // The command-line file, as InitInstance opens it.
    void OpenCommandLineFile(const std::string& path);
    // The last open file or a file command, as start-up chooses.
    void OpenFirstProject();
    // Keeps the logged-in user's name and password for the next automatic log-in.
    void RememberLogin();
    // Reads "MainWindowPos" and shows the main window there.
    void PlaceMainWindow();
    // A new secured project's administrator is asked for a password (the Set Password dialog);
    // left without one, the project is told to need one before the web serves it.
    void AskAdministratorPassword(CDBDoc& document);
    // Makes the listener on the port of this run, when there is a request server.
    void StartListener();
    // The recent-file command id: opens its file, dropping it from the list when it fails.
    void OpenRecentFile(uint32_t id);
    // Brings the main window to the front for a later start of the program.
    void ActivateForOtherInstance();
    void UpdateFrameTitle();
    void BuildCommands();
    // Lets go of the Qt objects; they must go before the QApplication.
    void ReleaseWindows();

    platform::Clock& clock_;
    // Before the project, which reads the preferences until it is gone.
    CPreferences preferences_;
    std::unique_ptr<CDBDoc> project_;
    std::vector<ITickWindow*> tickWindows_;
    std::vector<IRecordWindow*> recordWindows_;
    bool trayShown_ = false;
    uint64_t nextFlash_ = 0;
    int trayIconId_ = 0;
    std::unique_ptr<IGatewayListener> listener_;
    std::unique_ptr<QFont> normalFont_;
    std::unique_ptr<QFont> boldFont_;

    uint32_t clipboardFormat_ = 0;
    uint16_t port_ = 0;
    std::unique_ptr<platform::SingleInstance> instance_;
    std::string instanceDirectory_;
    std::unique_ptr<CMainFrame> frame_;
    std::unique_ptr<platform::RecentFileList> recentFiles_;
    std::unique_ptr<QPrinter> printer_;
    std::unique_ptr<platform::ITrayIcon> ownTray_;
    platform::ITrayIcon* tray_ = nullptr;

    platform::CommandMap documentCommands_;
    platform::CommandMap commands_;
    bool documentCommandsBuilt_ = false;

    std::function<void(const std::string&)> captionListener_;
    std::function<void()> mainWindowClosed_;
    bool inTick_ = false;
    bool shutdownRequested_ = false;
    bool handedOver_ = false;
    bool exited_ = false;
    int exitCode_ = 0;
};

// The application object, or null before it is built.
extern CServerApp* gServerApp;
