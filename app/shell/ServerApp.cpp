/*
 * Runs the program from start to exit around at most one open project. InitInstance settles which
 * instance runs, builds the fonts, the tray icon and the frame, starts the web listener and opens
 * a project; SaveAllModified, ExitInstance and ReleaseWindows take all that down again. A command
 * goes to the open project's table first and then to the application's own, and opening or
 * creating a project closes the current one beforehand. The timer tick drives the project's
 * periodic work, the tick windows and the flashing tray icon. Record windows register in a list
 * that broadcasts walk from newest to oldest.
 */
#include "app/shell/ServerApp.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <exception>
#include <iostream>
#include <utility>

#include <QApplication>
#include <QDialog>
#include <QPrinter>
#include <QThread>
#include <QTimer>

#include "app/options/OptionsSheet.h"
#include "app/shell/MainFrame.h"
#include "app/shell/MainStatusBar.h"
#include "app/shell/ShellDialogs.h"
#include "app/shell/ShellFonts.h"
#include "core/containers/Messages.h"
#include "core/containers/SharedBlock.h"
#include "core/services/Services.h"
#include "core/store/RecordStore.h"
#include "core/store/Recovery.h"
#include "platform/qt/AppChildFrame.h"
#include "platform/qt/QtPrinterService.h"
#include "platform/File.h"
#include "platform/KeyStore.h"
#include "platform/PromptService.h"
#include "platform/SingleInstance.h"
#include "platform/Sound.h"
#include "platform/StringTable.h"
#include "platform/qt/ClipboardFormats.h"
#include "platform/qt/MenuTable.h"
#include "platform/qt/QtFonts.h"
#include "platform/qt/QtPromptService.h"
#include "platform/qt/RecentFileList.h"
#include "platform/qt/Resources.h"
#include "platform/qt/TrayIcon.h"
#include "records/defects/ProjectInfo.h"
#include "records/project/AccessControl.h"
#include "records/project/UserRecord.h"

CServerApp* gServerApp = nullptr;

namespace {

namespace cmd = platform::menu_command;

constexpr uint32_t kRecoverProject = 32956;
constexpr uint32_t kReplyToSubmitters = 32946;
constexpr uint32_t kOptions = 32794;
constexpr uint32_t kPauseMapiMail = 32947;
constexpr uint32_t kPauseSmtpMail = 32948;
constexpr uint32_t kBackgroundMail = 32949;

constexpr uint32_t kLoadingProject = 22600;
constexpr uint32_t kLoadingProjectAndLoggingIn = 22606;
constexpr int kLastFileMissingList = 22900;

constexpr const char* kDefectListPosName = "DefectListPos";
constexpr int kListenBacklog = 5;
constexpr int kNewAssignmentSound = 201;
// The most bytes "MainWindowPos" is read with.
constexpr uint32_t kMainWindowPosBytes = 256;

constexpr const char* kAdministratorWithoutPassword =
    "The administrator has no password: set one before serving the project on the web.";
constexpr const char* kAlreadyExists =
    "The file %s already exists. You must delete it from the operating system before creating "
    "it within Korrin. This feature prevents users from accidently deleting existing databases.";
constexpr const char* kNewAssignmentQuestion =
    "One or more defects have been assigned to you. Do you want to activate Korrin?";
constexpr const char* kNewAssignmentTitle = "Korrin";

std::string Title() { return std::string(kApplicationTitle); }

// An id the string table does not have gives an empty string, so callers can pass the result on
// untested.
std::string StringOf(uint32_t id) {
    const std::optional<std::string_view> text = platform::LoadString(id);
    return text ? std::string(*text) : std::string();
}

// Replaces the first %s alone and inserts value as plain text, so a percent sign in a file name is
// not read as a format. A format without %s comes back unchanged.
std::string Formatted(const char* format, const std::string& value) {
    std::string text(format);
    const size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, value);
    return text;
}

// ---- The listener's messages, by Windows Sockets error code -----------------------------------

struct SocketMessage {
    int code;
    const char* text;
};

// Consulted for failures of Create alone. Listen has its own table below, because the same code is
// worded differently there, as 10050 and 10055 show.
constexpr SocketMessage kCreateMessages[] = {
    {10024, "Create error: No more file descriptors are available."},
    {10036, "Create error: A blocking Windows Sockets operation is in progress."},
    {10041, "Create error: The specified port is the wrong type for this socket."},
    {10043, "Create error: The specified port is not supported."},
    {10044, "Create error: The specified socket type is not supported in this address family. "},
    {10047, "Create error: The specified address family is not supported."},
    {10050, "Create error: The Windows Sockets implementation detected that the network "
            "subsystem failed."},
    {10055, "Create error: No buffer space is available. The socket cannot be created."},
    {10093, "Create error: A successful AfxSocketInit must occur before using this API."},
};

constexpr SocketMessage kListenMessages[] = {
    {10022, "Listen error: The socket has not been bound with Bind or is already connected."},
    {10024, "Listen error: No more file descriptors are available."},
    {10036, "Listen error: A blocking Windows Sockets operation is in progress."},
    {10038, "Listen error: The descriptor is not a socket."},
    {10045, "Listen error: The referenced socket is not of a type that supports the Listen "
            "operation."},
    {10048, "Listen error: An attempt has been made to listen on an address in use."},
    {10050, "Listen error: The Windows Sockets implementation detected that the network "
            "subsystem failed."},
    {10055, "Listen error: No buffer space is available."},
    {10056, "Listen error: The socket is already connected."},
    {10093, "Listen error: A successful AfxSocketInit must occur before using this API."},
};

// The first entry with the code wins. The number is appended directly to unknown, which must
// therefore end in its own separator: 10022 from Create is not in its table and gives "Unknown
// socket Create error: 10022".
std::string SocketErrorText(std::span<const SocketMessage> table, const char* unknown, int code) {
    for (const SocketMessage& message : table) {
        if (message.code == code) return message.text;
    }
    return std::string(unknown) + std::to_string(code);
}

// ---- "MainWindowPos" -------------------------------------------------------------------------

// Five decimal integers separated by single blanks, nothing else; a width or height below 1 is
// no rectangle. Anything else is no placement at all.
std::optional<platform::FramePlacement> ParseMainWindowPos(std::string_view text) {
    // In order: the maximised flag, left, top, width and height. "0 40 30 800 600" is a window
    // that is not maximised, at (40, 30), 800 wide and 600 high. SaveAllModified writes the same
    // order, so the two must change together.
    int values[5];
    const char* at = text.data();
    const char* end = text.data() + text.size();
    for (int i = 0; i < 5; ++i) {
        if (i > 0) {
            // Consumes one blank. from_chars skips no white space, so a second blank, or one
            // before the first number, fails at the number that follows.
            if (at == end || *at != ' ') return std::nullopt;
            ++at;
        }
        const std::from_chars_result parsed = std::from_chars(at, end, values[i]);
        // A number too large for an int is an error as well, so 99999999999 in one field rejects
        // the whole text.
        if (parsed.ec != std::errc() || parsed.ptr == at) return std::nullopt;
        at = parsed.ptr;
    }
    if (at != end) return std::nullopt;
    if (values[3] < 1 || values[4] < 1) return std::nullopt;
    platform::FramePlacement placement;
    // A first number other than 1 counts as not maximised rather than as malformed.
    placement.maximized = values[0] == 1;
    placement.normal = QRect(values[1], values[2], values[3], values[4]);
    return placement;
}

// The outermost window widget belongs to, following its parents: a dialog owned by the main
// window leads to the main window.
QWidget* TopOf(QWidget* widget) {
    while (widget != nullptr && widget->parentWidget() != nullptr) widget = widget->parentWidget();
    // Null when it was called with null.
    return widget;
}

}  // namespace

// ---- Construction ------------------------------------------------------------------------------

CServerApp::CServerApp(platform::Clock& clock) : clock_(clock) {
    // The first application constructed claims the global pointer and a second leaves it alone.
    // The destructor clears it only while it still points to this object.
    if (gServerApp == nullptr) gServerApp = this;
    clipboardFormat_ = platform::ClipboardFormats::Register(platform::kKorrinClipboardFormat);
    preferences_.LoadPreferences();
    // StartListener reads the preference again and may put a port typed by the user in its place.
    port_ = preferences_.Port;
    // The handlers look at the frame, the project and the recent files when they run, so the table
    // can be built before these exist.
    BuildCommands();
}

CServerApp::~CServerApp() {
    // After ExitInstance nothing is left to release. Otherwise the destructor takes the same
    // order: the listener, the project, the instance and the windows last.
    if (!exited_) {
        listener_.reset();
        if (project_ != nullptr) {
            project_->Close();
            project_.reset();
        }
        if (instance_ != nullptr) instance_->Release();
        if (boldFont_ != nullptr) SetBoldDialogFont(nullptr);
        ReleaseWindows();
    }
    if (gServerApp == this) gServerApp = nullptr;
}

void CServerApp::SetCaptionListener(std::function<void(const std::string&)> listener) {
    // Kept here too, so that a listener set before InitInstance reaches the frame when it is
    // built.
    captionListener_ = std::move(listener);
    if (frame_ != nullptr) frame_->SetCaptionListener(captionListener_);
}

void CServerApp::SetOnMainWindowClosed(std::function<void()> callback) {
    // Kept for the same reason as the caption listener: the frame may not exist yet.
    mainWindowClosed_ = std::move(callback);
    if (frame_ != nullptr) frame_->SetClosedCallback(mainWindowClosed_);
}

// The caller keeps ownership. An icon set before InitInstance stops the application from creating
// one of its own.
void CServerApp::SetTrayIcon(platform::ITrayIcon* tray) { tray_ = tray; }

// Has to be called before InitInstance, which passes the directory to the SingleInstance it
// builds.
void CServerApp::SetInstanceDirectory(std::string directory) {
    instanceDirectory_ = std::move(directory);
}

// ---- Start-up ----------------------------------------------------------------------------------

bool CServerApp::InitInstance(const std::string& commandLineFile) {
    // Stays 1 when the command-line file does not open. Handing over to a running instance, or
    // reaching the end of the start-up, sets it to 0.
    exitCode_ = 1;

    instance_ = std::make_unique<platform::SingleInstance>([this] { ActivateForOtherInstance(); },
                                                           instanceDirectory_);
    if (instance_->Start(preferences_.MultipleInstances != 0) ==
        platform::InstanceStart::OtherActivated) {
        // No window, font or listener exists yet at this point, so there is nothing to undo when
        // another instance takes over.
        handedOver_ = true;
        exitCode_ = 0;
        return false;
    }

    normalFont_ = std::make_unique<QFont>(platform::CreateFontByKind(1, 9, 0, true));
    boldFont_ = std::make_unique<QFont>(platform::CreateFontByKind(1, 9, platform::kFontBold, true));
    // Set before any dialog can open, since dialogs take the bold font for their headings from
    // there.
    SetBoldDialogFont(boldFont_.get());
    recentFiles_ = std::make_unique<platform::RecentFileList>(platform::KeyStore::ForProcess());
    recentFiles_->Load();

    // An icon from SetTrayIcon takes precedence. ReleaseWindows later tells the two cases apart by
    // comparing tray_ with ownTray_.
    if (tray_ == nullptr) {
        ownTray_ = std::make_unique<platform::QtTrayIcon>();
        tray_ = ownTray_.get();
    }
    tray_->SetActivationCallback([this] {
        // The frame is built after this callback is installed and is destroyed while an icon from
        // outside may live on, hence the test.
        if (frame_ != nullptr) frame_->BringToFront();
        RemoveTrayIcon();
    });

    frame_ = std::make_unique<CMainFrame>(*this);
    frame_->SetCaptionListener(captionListener_);
    frame_->SetClosedCallback(mainWindowClosed_);
    // The mail sender reaches the status bar from now on; it starts with a project, after this.
    if (Services().shell == this) Services().mailIndicator = &frame_->StatusBar();
    UpdateFrameTitle();

    // A named file opens before the window is placed and the listener starts, so a file that does
    // not open ends the start-up before anything is served.
    if (!commandLineFile.empty()) {
        OpenCommandLineFile(commandLineFile);
        if (project_ == nullptr) return false;
    }

    PlaceMainWindow();
    StartListener();
    // Here the listener is started first. A cancelled or failed choice of project still counts as
    // a successful start, and the program runs on with no project open.
    if (commandLineFile.empty()) OpenFirstProject();

    exitCode_ = 0;
    return true;
}

void CServerApp::OpenCommandLineFile(const std::string& path) {
    // Nobody is there to log in: the remembered user does, as for the last open file.
    if (!platform::CanPrompt() && preferences_.AutoLogin != 0) {
        char user[CPreferences::kShortTextBytes] = {};
        char password[CPreferences::kShortTextBytes] = {};
        preferences_.GetLastLogin(user, password);
        OpenProjectAs(path, user, password);
        return;
    }
    // No user is passed on this path, which leaves the log-in to the document.
    OpenDocumentFile(path);
}

void CServerApp::OpenFirstProject() {
    // Taken for a first run unless the preferences key holds a non-empty DefectListPos value. A
    // key that does not open counts as a first run too.
    bool firstRun = true;
    {
        platform::KeyStore store = platform::KeyStore::ForProcess();
        platform::KeyStore::Key key;
        uint32_t size = 0;
        // With no buffer passed, the query asks just for the value's size.
        if (store.OpenKey(kPreferencesKey, false, key) == 0 &&
            store.QueryValue(key, kDefectListPosName, nullptr, nullptr, &size) == 0 && size != 0) {
            firstRun = false;
        }
    }

    if (preferences_.OpenLastFile == 1) {
        char last[CPreferences::kPathBytes] = {};
        // 0 opens the remembered file. 2 tells the user, forgets the file and asks for another.
        // Any other result falls through to the ordinary choice between New and Open below.
        switch (preferences_.CheckLastOpenFile(last)) {
            case 0:
                if (preferences_.AutoLogin != 0) {
                    char user[CPreferences::kShortTextBytes] = {};
                    char password[CPreferences::kShortTextBytes] = {};
                    preferences_.GetLastLogin(user, password);
                    OpenProjectAs(last, user, password);
                } else {
                    OpenProject(last);
                }
                return;
            case 2:
                AlertIndexed(kLastFileMissingList, 1);
                // Cleared and saved before the dialog opens, so that the next start does not
                // repeat the message even if the user cancels now.
                preferences_.SetLastOpenFile("");
                preferences_.SavePreferences();
                OnFileOpen();
                return;
            default:
                break;
        }
    }
    // Someone who has used the program before but has no remembered file gets Open; New is offered
    // when both signs of earlier use are missing.
    if (preferences_.LastOpenFile[0] == '\0' && firstRun) {
        OnFileNew();
    } else {
        OnFileOpen();
    }
}

void CServerApp::PlaceMainWindow() {
    std::optional<platform::FramePlacement> placement;
    platform::KeyStore store = platform::KeyStore::ForProcess();
    platform::KeyStore::Key key;
    if (store.OpenKey(kPreferencesKey, false, key) == 0) {
        char text[kMainWindowPosBytes] = {};
        uint32_t size = sizeof text;
        // Starts as something other than Text, so the value is parsed only when the query itself
        // reports text.
        platform::ValueType type = platform::ValueType::Binary;
        if (store.QueryValue(key, kMainWindowPosName, &type, text, &size) == 0 &&
            type == platform::ValueType::Text && size >= 1) {
            // The stored size counts the terminating null, which the parser would reject as
            // trailing text. "1 0 0 800 600" is stored in 14 bytes and parsed as 13.
            placement = ParseMainWindowPos(std::string_view(text, size - 1));
        }
    }
    // A missing or malformed value opens the window maximised, with no normal rectangle to go back
    // to.
    if (!placement) placement = platform::FramePlacement{true, QRect()};
    frame_->SetPlacement(*placement);
    // repaint draws at once instead of waiting for the event loop. The start-up goes on with
    // dialogs and perhaps a long project load, and the window should not stand blank behind them.
    frame_->repaint();
}

void CServerApp::StartListener() {
    port_ = preferences_.Port;
    // Two instances cannot listen on the same port, so each start asks for one. Cancelling keeps
    // the preferred port, and a typed port goes into port_ without being stored in the
    // preferences.
    if (preferences_.MultipleInstances != 0) {
        uint16_t chosen = port_;
        if (RunPortNumberDialog(chosen, frame_.get())) port_ = chosen;
    }
    IWebServer* server = Services().webServer;
    // Without a web server, or when it gives no listener, the program runs on without listening
    // and shows no message.
    if (server == nullptr) return;
    listener_ = server->CreateListener();
    if (listener_ == nullptr) return;
    std::string failure;
    // Both calls return 0 for success. Listen is tried only after Create succeeded, so there is at
    // most one failure to report, worded from the table of the call that failed.
    if (const int created = listener_->Create(port_); created != 0) {
        failure = SocketErrorText(kCreateMessages, "Unknown socket Create error: ", created);
    } else if (const int listening = listener_->Listen(kListenBacklog); listening != 0) {
        failure = SocketErrorText(kListenMessages, "Unknown socket Listen error: ", listening);
    }
    if (failure.empty()) return;
    // Dropped before the alert, whose box runs a loop of its own; by then listener_ already says
    // that nothing is listening. The start-up itself continues after the alert.
    listener_->Close();
    listener_.reset();
    platform::Alert(failure, Title(), platform::PromptIcon::None);
}

void CServerApp::ActivateForOtherInstance() {
    // Another instance may call while this one is still starting, before the frame exists.
    if (frame_ != nullptr) frame_->BringToFront();
}

// ---- Shutdown ----------------------------------------------------------------------------------

bool CServerApp::SaveAllModified() {
    if (frame_ != nullptr) {
        // The placement is saved first, while the frame is still there to report it, and whether
        // or not a project is open.
        platform::KeyStore store = platform::KeyStore::ForProcess();
        platform::KeyStore::Key key;
        if (store.OpenKey(kPreferencesKey, false, key) == 0) {
            // A maximised window also stores its normal rectangle, as in "1 40 30 800 600", so the
            // next run knows the size to restore it to.
            const platform::FramePlacement placement = frame_->Placement();
            // Room enough: one character for the flag, at most 11 for each of the four integers,
            // four blanks and the terminating null make 50.
            char text[80];
            const int length = std::snprintf(
                text, sizeof text, "%d %d %d %d %d", placement.maximized ? 1 : 0,
                placement.normal.left(), placement.normal.top(), placement.normal.width(),
                placement.normal.height());
            store.SetValue(key, kMainWindowPosName, platform::ValueType::Text, text,
                           uint32_t(length + 1));
        }
    }
    if (project_ != nullptr) CloseProject();
    return true;
}

int CServerApp::ExitInstance() {
    // A second call does nothing and returns the same code. exited_ also tells the destructor that
    // the work has been done.
    if (exited_) return exitCode_;
    exited_ = true;
    // The listener goes before the project it serves, so that no new request arrives for a project
    // already closed.
    if (listener_ != nullptr) {
        listener_->Close();
        listener_.reset();
    }
    // The dialogs were given this font's address; it is withdrawn while the font still exists.
    if (boldFont_ != nullptr) SetBoldDialogFont(nullptr);
    normalFont_.reset();
    boldFont_.reset();
    // An ordinary closing of the window has already closed the project in SaveAllModified. This
    // covers an exit that did not come that way.
    if (project_ != nullptr) {
        project_->Close();
        project_.reset();
    }
    if (instance_ != nullptr) instance_->Release();
    ReleaseWindows();
    return exitCode_;
}

void CServerApp::ReleaseWindows() {
    // The service pointer leads into the frame's status bar, so it has to be cleared before the
    // frame is destroyed. A pointer that someone else has set since is left alone.
    if (frame_ != nullptr && Services().mailIndicator == &frame_->StatusBar()) {
        Services().mailIndicator = nullptr;
    }
    // Has to come before ownTray_ is reset, as tray_ may point to that very object.
    if (tray_ != nullptr && trayShown_) tray_->Remove();
    trayShown_ = false;
    // Keeps tray_ from pointing at the icon destroyed on the next line. An icon from SetTrayIcon
    // belongs to the caller, and its pointer stays.
    if (tray_ == ownTray_.get()) tray_ = nullptr;
    ownTray_.reset();
    frame_.reset();
    printer_.reset();
}

void CServerApp::RequestShutdown() {
    // One chain of rounds is enough; a repeated request would start a second one beside it.
    if (shutdownRequested_) return;
    shutdownRequested_ = true;
    // The boxes and dialogs open now end with their safe answers; the window closes only once
    // their loops have returned, so that nothing runs on with the project closed under it. A
    // prompt that opens meanwhile is ended on the next round.
    struct Closer {
        // A named function rather than a lambda, because the queued call below has to call it
        // again.
        static void Round(CServerApp* app) {
            auto* prompts =
                dynamic_cast<platform::QtPromptService*>(&platform::CurrentPromptService());
            if (prompts != nullptr) prompts->EndOpenPrompts();
            // A dialog run without the prompt service (the page set-up) is cancelled as well.
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                dialog->reject();
            }
            // A frame run modally closes as its user would, its questions answered safely.
            platform::CloseModalFrames();
            // A zero timer fires from the event loop, which gives the dialogs just ended the
            // chance to return first. Round itself returns at once, so repeated rounds do not pile
            // up on the stack. With qApp as context, the call is dropped if the application object
            // goes first.
            QTimer::singleShot(0, qApp, [app] {
                auto* prompts =
                    dynamic_cast<platform::QtPromptService*>(&platform::CurrentPromptService());
                // Still inside a box's or dialog's loop: the program's own loop is level 1.
                const bool nested = (prompts != nullptr && prompts->OpenPromptCount() > 0) ||
                                    QApplication::activeModalWidget() != nullptr ||
                                    QThread::currentThread()->loopLevel() > 1;
                // With one box open over another the loop level is 3, and it falls by one as each
                // box returns. The rounds repeat until it is back at 1.
                if (nested) {
                    Round(app);
                } else if (app->frame_ != nullptr) {
                    // Closing the frame takes the same path as a user's closing it, with the
                    // placement saved and the project closed.
                    app->frame_->close();
                }
            });
        }
    };
    Closer::Round(this);
}

// ---- Projects ----------------------------------------------------------------------------------

int CServerApp::OpenProject(const std::string& path) {
    return OpenProjectWith(path, std::nullopt, std::nullopt);
}

int CServerApp::OpenProjectAs(const std::string& path, std::string_view user,
                              std::string_view password) {
    return OpenProjectWith(path, user, password);
}

int CServerApp::OpenProjectWith(const std::string& path, std::optional<std::string_view> user,
                                std::optional<std::string_view> password) {
    const std::string file = path;  // path may belong to what closing frees
    const std::string name = user ? std::string(*user) : std::string();
    const std::string word = password ? std::string(*password) : std::string();
    // The current project closes before the new one is tried, so a failed open leaves no project
    // at all.
    CloseProject();

    ShowStatusText(StringOf(user ? kLoadingProjectAndLoggingIn : kLoadingProject));
    // project_ is set before the document is open, so whoever asks the shell during the load or
    // the log-in finds a document that may not be ready. FindOpenProject checks the record store
    // for that reason.
    project_ = std::make_unique<CDBDoc>(clock_);
    bool opened = false;
    if (user) {
        opened = project_->OpenProject(file, std::string_view(name), std::string_view(word));
    } else {
        opened = project_->OpenProject(file, std::nullopt, std::nullopt);
    }
    if (!opened) {
        project_->Close();
        project_.reset();
        ShowStatusText("");
        // Callers learn of a failure from project_ being null, not from the return value, which is
        // 1 on both paths.
        return 1;
    }

    // The document's own spelling of the path goes into the preferences and the recent files; the
    // caller's serves when the document has none.
    const std::string& canonical = project_->GetPathName().empty() ? file : project_->GetPathName();
    preferences_.SetLastOpenFile(canonical.c_str());
    preferences_.SavePreferences();
    // Kept for the next start, where OpenFirstProject and OpenCommandLineFile pass it to
    // OpenProjectAs.
    if (preferences_.AutoLogin != 0) RememberLogin();
    UpdateFrameTitle();
    if (recentFiles_ != nullptr) recentFiles_->Add(canonical);
    return 1;
}

void CServerApp::RememberLogin() {
    CAccessControl* access = project_ != nullptr ? project_->GetAccessControl() : nullptr;
    CUserRecord* user = access != nullptr ? access->GetCurrentUser() : nullptr;
    // With no project, no access control or nobody logged in, the remembered log-in stays as it
    // was.
    if (user == nullptr) return;
    std::string name;
    std::string password;
    user->GetLoginName(name);
    user->GetPassword(password);
    preferences_.SetLastLogin(name.c_str(), password.c_str());
    preferences_.SavePreferences();
}

void CServerApp::CloseProject() {
    if (project_ != nullptr) {
        // The icon announces an assignment in this project, so it goes when the project does.
        RemoveTrayIcon();
        project_->Close();
        project_.reset();
    }
    // Comes after the reset, so that the caption is built with no project open.
    UpdateFrameTitle();
}

CDBDoc* CServerApp::OpenDocumentFile(const std::string& path) {
    OpenProject(path);
    // The new document, or null when the open failed. The application keeps ownership, and the
    // pointer is good until the project closes.
    return project_.get();
}

CDBDoc* CServerApp::FindOpenProject(std::string_view path) {
    if (project_ == nullptr) return nullptr;
    CRecordStore* store = project_->GetRecordStore();
    // A document still loading, or one whose store has closed, does not count as open.
    if (store == nullptr || !store->IsOpen() || path.empty()) return nullptr;
    try {
        // Both paths are resolved before the comparison, so that two spellings of one file match.
        const std::string wanted = platform::RealPath(std::string(path));
        const std::string open = platform::RealPath(project_->GetPathName());
        return wanted == open ? project_.get() : nullptr;
    } catch (const std::exception&) {
        // A path that cannot be resolved is treated as some other file, not as an error.
        return nullptr;
    }
}

void CServerApp::UpdateFrameTitle() {
    if (frame_ != nullptr) frame_->OnUpdateFrameTitle();
}

// ---- Commands ----------------------------------------------------------------------------------

std::span<const CDBDoc::Command> CServerApp::DocumentCommands() const { return CDBDoc::Commands(); }

void CServerApp::BuildCommands() {
    using platform::CCmdUI;
    auto whileOpen = [this](CCmdUI& ui) { ui.Enable(project_ != nullptr); };

    commands_.Add(cmd::kFileOpen, [this] { OnFileOpen(); });
    commands_.Add(cmd::kFileNew, [this] { OnFileNew(); });
    commands_.Add(cmd::kFileClose, [this] { OnFileClose(); }, whileOpen);
    commands_.Add(kRecoverProject, [this] { OnRecoverProject(); });
    commands_.Add(cmd::kAppAbout, [this] { OnAppAbout(); });
    commands_.Add(cmd::kPrintSetup, [this] { ShowPrintSetup(); });
    commands_.Add(kOptions, [this] { ShowOptions(); });
    // Has no handler, and its update keeps the item disabled.
    commands_.Add(kReplyToSubmitters, nullptr, [](CCmdUI& ui) { ui.Enable(false); });

    // Makes the menu update for one mail queue. The queue, the label and the pointer to the
    // preference are captured by value, because the parameters are gone when the menu asks.
    auto mailQueue = [this](MailQueueKind queue, const char* label, int32_t CPreferences::*flag) {
        return [this, queue, label, flag](CCmdUI& ui) {
            IMailExchange* mail = Services().mail;
            // Without a mail service the item shows 0 messages and no check mark.
            const uint32_t count = mail != nullptr ? mail->GetMessageCount(queue) : 0;
            char text[64];
            std::snprintf(text, sizeof text, label, int(count));
            ui.SetText(text);
            // The check mark means paused, the reverse of sending enabled. With sending off and
            // three messages waiting, the SMTP item is checked and ends in "3 msgs".
            ui.SetCheck(mail != nullptr && !mail->IsSendingEnabled(queue));
            ui.Enable(preferences_.*flag != 0 && project_ != nullptr);
        };
    };
    commands_.Add(kPauseMapiMail, [this] { OnPauseMapiMail(); },
                  mailQueue(MailQueueKind::kMapi, "Pause MA&PI Mail - %d msgs",
                            &CPreferences::EnableMAPI));
    commands_.Add(kPauseSmtpMail, [this] { OnPauseSmtpMail(); },
                  mailQueue(MailQueueKind::kSmtp, "Pause SM&TP Mail - %d msgs",
                            &CPreferences::EnableSMTP));
    commands_.Add(kBackgroundMail, [this] { OnBackgroundMail(); }, [this](CCmdUI& ui) {
        const MailSettings mail = preferences_.GetMailSettings();
        ui.SetCheck(mail.BackgroundMail != 0);
        ui.Enable((mail.EnableMAPI != 0 || mail.EnableSMTP != 0) && project_ != nullptr);
    });

    for (uint32_t id = platform::RecentFileList::kFirstCommand;
         id < platform::RecentFileList::kFirstCommand + platform::RecentFileList::kDefaultSize;
         ++id) {
        // id is captured by value, so each item opens its own entry after the loop has moved on.
        commands_.Add(id, [this, id] { OpenRecentFile(id); }, [this](CCmdUI& ui) {
            if (recentFiles_ != nullptr) {
                recentFiles_->UpdateMenuItem(ui);
            } else {
                // The list is loaded in InitInstance; until then the items are disabled.
                ui.Enable(false);
            }
        });
    }
}

bool CServerApp::OnCmdMsg(uint32_t id, platform::CCmdUI* update) {
    // The project is asked first, so one of its commands takes precedence over an application
    // command with the same id. What it does not handle falls through to commands_.
    if (project_ != nullptr) {
        // Built at the first command that meets an open project and then reused for later
        // projects. That works because the lambdas read project_ when they run instead of keeping
        // a pointer to the document.
        if (!documentCommandsBuilt_) {
            documentCommandsBuilt_ = true;
            for (const CDBDoc::Command& command : DocumentCommands()) {
                const auto handler = command.handler;
                const auto enabled = command.enabled;
                const auto text = command.text;
                documentCommands_.Add(
                    command.id,
                    [this, handler] {
                        if (project_ != nullptr) (project_.get()->*handler)();
                    },
                    [this, enabled, text](platform::CCmdUI& ui) {
                        ui.Enable(project_ != nullptr && (project_.get()->*enabled)());
                        // A command whose item names what it will do says it now.
                        if (project_ != nullptr && text != nullptr) {
                            ui.SetText((project_.get()->*text)());
                        }
                    });
            }
        }
        if (documentCommands_.OnCmdMsg(id, update)) return true;
    }
    return commands_.OnCmdMsg(id, update);
}

void CServerApp::OnFileOpen() {
    // The project closes before the dialog appears, so cancelling leaves no project open.
    CloseProject();
    platform::FileDialog dialog;
    dialog.kind = platform::FileDialogKind::Open;
    dialog.title = "Open";
    dialog.filters = {{"Project Files (*.knr)", "*.knr"}, {"All Files (*.*)", "*.*"}};
    const std::string path = platform::ChooseFile(dialog);
    if (!path.empty()) OpenProject(path);
}

void CServerApp::OnFileNew() {
    // As in OnFileOpen, a cancel from here on leaves no project open.
    CloseProject();
    platform::FileDialog dialog;
    dialog.kind = platform::FileDialogKind::Save;
    dialog.title = "Save new project file as:";
    dialog.defaultExtension = ".knr";
    dialog.filters = {{"Project Files (*.knr)", "*.knr"}};
    dialog.suggestedName = "Untitled";
    const std::string path = platform::ChooseFile(dialog);
    if (path.empty()) return;

    // A project file is never overwritten from here. The creation refuses a file that appears
    // after this look as well.
    if (platform::FileExists(path)) {
        platform::Alert(Formatted(kAlreadyExists, path), Title(), platform::PromptIcon::Warning);
        return;
    }
    auto document = std::make_unique<CDBDoc>(clock_);
    // The document is still local here, so a creation that fails discards it and project_ stays
    // null.
    if (!document->CreateProject(path, 1)) return;
    // Asked before the project becomes the served one, so no browser meets it without a key.
    AskAdministratorPassword(*document);
    project_ = std::move(document);

    try {
        project_->ProjectInfo().SetName(platform::FileTitle(path));
        project_->SaveProjectInfo();
    } catch (DBStatus) {
        // The name stays in memory; the project information dialog below stores it again.
    }
    CAccessControl* access = project_->GetAccessControl();
    if (access != nullptr && access->GetMode() == 1) RunNewProjectInstructionsDialog(frame_.get());
    // Tested again because the instructions dialog ran a loop of its own, in which the project may
    // have been closed. The path below is chosen with the same care after the next dialog.
    if (project_ != nullptr) project_->EditProjectInfo();

    const std::string& canonical =
        project_ != nullptr && !project_->GetPathName().empty() ? project_->GetPathName() : path;
    preferences_.SetLastOpenFile(canonical.c_str());
    preferences_.SavePreferences();
    UpdateFrameTitle();
}

void CServerApp::AskAdministratorPassword(CDBDoc& document) {
    CAccessControl* access = document.GetAccessControl();
    // Applies to multi-user projects; in other modes there is no administrator to ask.
    if (access == nullptr || access->GetMode() != CAccessControl::kMultiUser) return;
    CUserRecord* administrator = access->GetCurrentUser();
    if (administrator == nullptr) return;
    // A headless run has nobody to type it: the dialog would be cancelled unshown.
    if (platform::CanPrompt()) access->ChangePassword();
    // The password is read back instead of relying on how the dialog ended, so a cancelled dialog
    // and an empty entry lead to the same warning.
    std::string password;
    administrator->GetPassword(password);
    if (!password.empty()) return;
    if (platform::CanPrompt()) {
        ShowStatusText(kAdministratorWithoutPassword);
    } else {
        std::cerr << kAdministratorWithoutPassword << std::endl;
    }
}

void CServerApp::OnFileClose() {
    if (project_ != nullptr) CloseProject();
}

void CServerApp::OnRecoverProject() {
    platform::FileDialog dialog;
    dialog.kind = platform::FileDialogKind::Open;
    dialog.title = "Recover Project File";
    dialog.filters = {{"All Files (*.*)", "*.*"}};
    const std::string path = platform::ChooseFile(dialog);
    if (path.empty()) return;
    ShowStatusText("Recovering the project file...");
    const int result = RecoverProjectFile(path);
    // 0 is success and -2 ends without a message. Other results are shown by number, so 5 gives
    // "Recovery failed with error code #5".
    if (result == 0) {
        AlertBox("Project file recovered.");
    } else if (result != -2) {
        AlertBox("Recovery failed with error code #" + std::to_string(result));
    }
}

void CServerApp::OnAppAbout() { RunAboutDialog(frame_.get()); }

void CServerApp::ShowOptions() {
    // The callback lets the sheet refresh the caption, which depends on preferences such as
    // FullPathInTitleBar.
    options::RunOptions(preferences_, project_.get(), frame_.get(), [this] { UpdateFrameTitle(); });
}

QPrinter& CServerApp::Printer() {
    // Created at first use and kept until ReleaseWindows, so what the user picks in the print
    // set-up applies to whoever prints through this object later.
    if (printer_ == nullptr) printer_ = std::make_unique<QPrinter>();
    return *printer_;
}

void CServerApp::ShowPrintSetup() {
    platform::QtPrinterService(Printer()).RunPrintSetup();
}

void CServerApp::OnPauseMapiMail() {
    IMailExchange* mail = Services().mail;
    if (mail == nullptr) return;
    // The state to change to, the opposite of the present one.
    const bool enabled = !mail->IsSendingEnabled(MailQueueKind::kMapi);
    mail->SetSendingEnabled(MailQueueKind::kMapi, enabled);
    // With background mail off, OnBackgroundMail has stopped the mail thread, so resuming sends
    // the waiting messages from here. In the other cases, pausing included, the mail thread is
    // woken to notice the change.
    if (enabled && preferences_.GetMailSettings().BackgroundMail == 0) {
        mail->SendQueuedMail(true);
    } else {
        mail->WakeMailThread();
    }
}

void CServerApp::OnPauseSmtpMail() {
    IMailExchange* mail = Services().mail;
    if (mail == nullptr) return;
    const bool enabled = !mail->IsSendingEnabled(MailQueueKind::kSmtp);
    mail->SetSendingEnabled(MailQueueKind::kSmtp, enabled);
    // The same rule as for MAPI: resuming without background mail sends now, anything else wakes
    // the mail thread.
    if (enabled && preferences_.GetMailSettings().BackgroundMail == 0) {
        mail->SendQueuedMail(true);
    } else {
        mail->WakeMailThread();
    }
}

void CServerApp::OnBackgroundMail() {
    const bool on = preferences_.GetMailSettings().BackgroundMail == 0;
    preferences_.SetBackgroundMail(on ? 1 : 0);
    preferences_.SavePreferences();
    IMailExchange* mail = Services().mail;
    // The preference is saved in any case, but the thread is started or stopped only while a
    // project is open.
    if (project_ == nullptr || mail == nullptr) return;
    if (on) {
        mail->StartMailThread();
    } else {
        mail->StopMailThread();
    }
}

void CServerApp::OpenRecentFile(uint32_t id) {
    if (recentFiles_ == nullptr) return;
    // A copy of the path, which stays valid when opening the project changes the list.
    const std::optional<std::string> path = recentFiles_->PathOfCommand(id);
    if (!path) return;
    if (OpenDocumentFile(*path) != nullptr) return;
    // A file that no longer opens leaves the list.
    const std::vector<std::string>& entries = recentFiles_->Entries();
    // Looked up again by path, because the list may have changed during the open and the command's
    // position need not fit any more.
    const auto at = std::find(entries.begin(), entries.end(), *path);
    if (at != entries.end()) recentFiles_->Remove(int(at - entries.begin()));
}

// ---- The tick and the notification icon --------------------------------------------------------

void CServerApp::OnTimerTick() {
    // A tick that comes while an earlier one still runs (a dialog's nested loop) is dropped.
    if (inTick_) return;
    inTick_ = true;
    // Clears the flag on each way out, an exception included; a flag left set would drop all later
    // ticks.
    struct Leave {
        bool& flag;
        ~Leave() { flag = false; }
    } leave{inTick_};

    // Memory a closed project's records left for the next open goes back after a while.
    CSharedBlock::CoolKeptRuns();
    // Without a project, neither the tick windows nor the icon get this tick.
    if (project_ == nullptr) return;
    if (project_->Periodic().periodicWork) project_->DoPeriodicWork();

    // Over the list as it stood: a window may close itself or others from its tick.
    const std::vector<ITickWindow*> windows = tickWindows_;
    for (ITickWindow* window : windows) {
        // Compares addresses only, so a window destroyed earlier in this tick is skipped without
        // being touched.
        if (std::find(tickWindows_.begin(), tickWindows_.end(), window) == tickWindows_.end()) {
            continue;
        }
        window->OnTimerTick();
    }

    const uint64_t now = clock_.Ticks();
    // The time must have passed, not merely been reached: with nextFlash_ at 1000 the picture
    // changes on the first tick that reads 1001 or more.
    if (trayShown_ && tray_ != nullptr && nextFlash_ < now) {
        trayIconId_ = trayIconId_ == platform::Resources::kNewAssignmentIconFlash
                          ? platform::Resources::kNewAssignmentIcon
                          : platform::Resources::kNewAssignmentIconFlash;
        // If the change fails, the icon counts as gone, and the next assignment can add it again.
        trayShown_ = tray_->Modify(trayIconId_);
        nextFlash_ = now + kFlashTicks;
    }
}

void CServerApp::RemoveTrayIcon() {
    if (!trayShown_ || tray_ == nullptr) return;
    // A removal that fails leaves trayShown_ set, so that a later call tries again.
    if (tray_->Remove()) trayShown_ = false;
}

bool CServerApp::IsInBackground() const {
    QWidget* active = QApplication::activeWindow();
    // With no active window of this program the user is working elsewhere. Before the frame exists
    // the answer is the same.
    if (active == nullptr || frame_ == nullptr) return true;
    // A dialog owned by the main window leads to the frame and counts as foreground. A top-level
    // window without that parent counts as background.
    return TopOf(active) != frame_.get();
}

void CServerApp::AlertNewAssignment() {
    // An icon still showing means the last alert has not been answered, so a further assignment
    // brings no second sound or question.
    if (trayShown_) return;
    if (tray_ != nullptr) trayShown_ = tray_->Add(platform::Resources::kNewAssignmentIcon,
                                                  kNewAssignmentTip);
    // Puts the first change of picture more than kFlashTicks from now.
    nextFlash_ = clock_.Ticks() + kFlashTicks;
    trayIconId_ = platform::Resources::kNewAssignmentIcon;

    CAccessControl* access = project_ != nullptr ? project_->GetAccessControl() : nullptr;
    CUserRecord* user = access != nullptr ? access->GetCurrentUser() : nullptr;
    // The sound and the question are settings of the user logged in; with nobody logged in, the
    // icon is the whole alert.
    if (user == nullptr) return;
    UserListSettings settings;
    user->GetListSettings(settings);
    if (settings.soundAlert != 0) platform::PlaySoundResource(kNewAssignmentSound);
    if (settings.dialogAlert != 0) {
        // Remembered so that any answer but Yes puts the user back in the window the question
        // interrupted.
        QWidget* before = QApplication::activeWindow();
        const platform::PromptAnswer answer = platform::Ask(
            kNewAssignmentQuestion, kNewAssignmentTitle, platform::PromptIcon::Warning,
            platform::PromptButtons::YesNo, platform::PromptAnswer::Yes);
        if (answer == platform::PromptAnswer::Yes) {
            if (frame_ != nullptr) frame_->BringToFront();
        } else if (before != nullptr) {
            before->activateWindow();
        }
    }
}

// ---- IShell ------------------------------------------------------------------------------------

std::unique_ptr<IStatusWindow> CServerApp::ShowStatusWindow(std::string_view text) {
    return MakeStatusWindow(text, nullptr);
}

void CServerApp::ShowStatusText(std::string_view text) {
    // Text that arrives before the frame is built is dropped.
    if (frame_ != nullptr) frame_->SetStatusText(text);
}

void CServerApp::AddRecordWindow(IRecordWindow* window) {
    // Duplicates are kept, unlike in the tick list. A window added twice gets each broadcast twice
    // and needs two calls of RemoveRecordWindow, which takes out one entry at a time.
    if (window != nullptr) recordWindows_.push_back(window);
}

void CServerApp::RemoveRecordWindow(IRecordWindow* window) {
    if (window == nullptr) return;
    const auto at = std::find(recordWindows_.begin(), recordWindows_.end(), window);
    if (at != recordWindows_.end()) recordWindows_.erase(at);
}

void CServerApp::AddTickWindow(ITickWindow* window) {
    if (window == nullptr) return;
    if (std::find(tickWindows_.begin(), tickWindows_.end(), window) != tickWindows_.end()) return;
    // The newest window goes to the front and so gets its tick first.
    tickWindows_.insert(tickWindows_.begin(), window);
}

// A window that is not listed is ignored.
void CServerApp::RemoveTickWindow(ITickWindow* window) { std::erase(tickWindows_, window); }

namespace {

// Walks windows from the last to the first over a copy, calling visit for each one still
// listed; a window listed twice is visited twice.
template <class Visit>
void WalkBackwards(const std::vector<IRecordWindow*>& windows, Visit visit) {
    const std::vector<IRecordWindow*> copy = windows;
    for (auto it = copy.rbegin(); it != copy.rend(); ++it) {
        // Looks in the live list, not the copy. With A, B and C listed and C's visit closing B,
        // the visits are C and then A; B is recognised by its address and not touched.
        if (std::find(windows.begin(), windows.end(), *it) == windows.end()) continue;
        visit(*it);
    }
}

}  // namespace

void CServerApp::BroadcastToRecordWindows(BroadcastCode code, CRecord* record) {
    WalkBackwards(recordWindows_, [&](IRecordWindow* window) { window->OnBroadcast(code, record); });
}

void CServerApp::RepaintAllRecordWindows() {
    WalkBackwards(recordWindows_, [](IRecordWindow* window) { window->Repaint(); });
}

void CServerApp::CloseAllRecordWindows() {
    // Each window unregisters as it is destroyed, and may close others; one listed twice is
    // destroyed once.
    std::vector<IRecordWindow*> destroyed;
    WalkBackwards(recordWindows_, [&](IRecordWindow* window) {
        // A window listed twice may leave its second entry in the live list after it is destroyed,
        // so the walk would otherwise come back to it.
        if (std::find(destroyed.begin(), destroyed.end(), window) != destroyed.end()) return;
        destroyed.push_back(window);
        window->Destroy();
    });
    // Takes out such second entries, which would point to destroyed windows.
    recordWindows_.clear();
}

void CServerApp::CloseRecordWindowsShowing(const CRecord* record) {
    if (record == nullptr) return;
    std::vector<IRecordWindow*> destroyed;
    WalkBackwards(recordWindows_, [&](IRecordWindow* window) {
        // Has to come before ShowsRecord, which must not be called on a window already destroyed.
        if (std::find(destroyed.begin(), destroyed.end(), window) != destroyed.end()) return;
        if (!window->ShowsRecord(record)) return;
        destroyed.push_back(window);
        window->Destroy();
    });
    // A window listed twice leaves both entries.
    for (IRecordWindow* window : destroyed) std::erase(recordWindows_, window);
}

// ---- What the application holds ------------------------------------------------------------------

QFont CServerApp::NormalButtonFont() const {
    // Before InitInstance and after ExitInstance there is no font of the application's own, and
    // Qt's default is returned.
    return normalFont_ != nullptr ? *normalFont_ : QFont();
}

QFont CServerApp::BoldButtonFont() const { return boldFont_ != nullptr ? *boldFont_ : QFont(); }
