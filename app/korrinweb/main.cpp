// korrinweb: the server program.
//
//   korrinweb [--headless] [project.knr]
//
// Opens the project named, or the one the preferences remember, shows the main window and serves
// the gateway until the window closes or the process is asked to end (SIGTERM, SIGINT). With
// --headless, or when no display can be reached, it runs on Qt's offscreen platform: nothing is
// shown, every box takes its safe answer and is reported on standard error, and dialogs are
// cancelled unshown.
//
// Each new caption of the main window is also written to standard output as a line
// ("Korrin Web - Demo.knr at build7:8099"), so that a run without a display says what it serves.
//
// Exit status: 0 after an orderly end, and when another instance took the start over; 1 when
// the project named on the command line did not open (or start-up failed otherwise); 2 for a bad
// argument, with the usage on standard error.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QApplication>

#include "app/dialogs/ActiveUsersDialog.h"
#include "app/dialogs/AppRecordWindows.h"
#include "app/shell/MainFrame.h"
#include "app/shell/QtMailUi.h"
#include "app/shell/ServerApp.h"
#include "app/shell/ShellDialogs.h"
#include "core/containers/LibraryError.h"
#include "core/containers/Messages.h"
#include "core/services/Services.h"
#include "exchange/MailExchange.h"
#include "ui/exchange/ExchangeDialogs.h"
#include "platform/ShellOpen.h"
#include "platform/FdWatcher.h"
#include "platform/KeyState.h"
#include "platform/PromptService.h"
#include "platform/ShutdownSignals.h"
#include "platform/Sound.h"
#include "platform/qt/ApplicationStyle.h"
#include "platform/qt/DisplayMode.h"
#include "platform/qt/QtFdWatcher.h"
#include "platform/qt/QtKeyState.h"
#include "platform/qt/DefaultPrinter.h"
#include "platform/MachineInfo.h"
#include "platform/qt/QtShellOpen.h"
#include "platform/qt/QtPrinterService.h"
#include "platform/qt/QtPromptService.h"
#include "platform/qt/QtSoundSink.h"
#include "ui/reports/DesktopReportService.h"
#include "ui/reports/PageViewWidget.h"
#include "ui/reports/ReportPreviewFrame.h"
#include "ui/reports/windows/ReportFrame.h"
#include "ui/reports/windows/ReportListFrame.h"
#include "ui/records/DefectFrame.h"
#include "ui/records/TaskFrame.h"
#include "ui/records/SystemFrame.h"
#include "ui/records/UserGroupFrame.h"
#include "ui/records/FilterFrame.h"
#include "ui/records/UserFrame.h"
#include "ui/records/CustomerFrame.h"
#include "ui/records/RecordWindows.h"
#include "server/WebServer.h"
#include "ui/framework/AdvListbox.h"
#include "ui/framework/FolderTabCtrl.h"
#include "ui/lists/HandleFile.h"
#include "ui/lists/ListWindows.h"
#include "ui/records/FilterPopup.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORRIN_LEAK_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KORRIN_LEAK_CHECKED 1
#endif

#ifdef KORRIN_LEAK_CHECKED
// Qt, fontconfig and the libraries below them keep caches for the life of the process and never
// free them; what they keep is theirs, not a leak of this program.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libQt6\n"
           "leak:libfontconfig\n"
           "leak:libglib-2.0\n"
           "leak:libdbus-1\n";
}
#endif

namespace {

constexpr std::string_view kHeadless = "--headless";

void Usage() { std::fputs("usage: korrinweb [--headless] [project.knr]\n", stderr); }

// The command line: --headless anywhere, at most one project file. False for anything else.
bool ParseArguments(int argc, char** argv, std::string& file) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == kHeadless) continue;
        if (argument.empty() || argument.front() == '-' || !file.empty()) return false;
        file = argument;
    }
    return true;
}

// A refused container call, told in the program's warning box.
void ShowLibraryError(const char* text) {
    platform::Alert(text, std::string(kApplicationTitle), platform::PromptIcon::Warning);
}

// Qt's offscreen platform says, each time a window is shown, that it has no window manager to
// pass size hints to; that is what offscreen means, and the line would drown what the server
// reports on standard error. Every other message goes on as Qt would print it.
QtMessageHandler gQtMessages = nullptr;

void FilterOffscreenNotices(QtMsgType type, const QMessageLogContext& context,
                            const QString& message) {
    if (message == QLatin1String("This plugin does not support propagateSizeHints()")) return;
    if (gQtMessages != nullptr) {
        gQtMessages(type, context, message);
        return;
    }
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

void PrintCaption(const std::string& caption) {
    std::fprintf(stdout, "%s\n", caption.c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    std::string file;
    if (!ParseArguments(argc, argv, file)) {
        Usage();
        return 2;
    }
    const platform::DisplayMode mode = platform::ChooseDisplayMode(argc, argv);
    platform::ApplyDisplayMode(mode);
    const bool screen = mode == platform::DisplayMode::Screen;

    if (!screen) gQtMessages = qInstallMessageHandler(&FilterOffscreenNotices);
    CServerApp app;
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    platform::InstallApplicationStyle();

    platform::QtFdWatcherFactory watchers;
    platform::SetFdWatcherFactory(&watchers);
    platform::QtPromptService prompts;
    platform::QtKeyState keys;
    platform::QtSoundSink sounds;
    platform::QtShellOpen shellOpen;
    if (screen) {
        platform::SetPromptService(&prompts);
        platform::SetKeyState(&keys);
        platform::SetSoundSink(&sounds);
        platform::SetShellOpen(&shellOpen);
    }
    SetLibraryErrorHook(&ShowLibraryError);

    const std::unique_ptr<ILoginDialogs> loginDialogs = MakeLoginDialogs();
    CWebServer webServer;
    webServer.SetActiveUsersRunner(RunActiveUsersDialog);
    // Mail errors are put to the person at the desktop; headless they go to standard error and
    // pause their queue until the next start.
    QtMailUi mailUi;
    // The exchange and mail commands' dialogs; they outlive the exchange that runs them.
    CExchangeDialogs exchangeDialogs;
    CMailExchange mail(mailUi);
    mail.SetDialogs(&exchangeDialogs);
    CServices& services = Services();
    services.shell = &app;
    services.loginDialogs = loginDialogs.get();
    services.webServer = &webServer;
    services.mail = &mail;
    // Before any document: its report table comes from here.
    CDesktopReportService reports;
    services.reports = &reports;
    platform::QtPrinterService printer(app.Printer());
    services.printer = &printer;
    // "Capture Config" names the default printer of Qt's printer system.
    platform::InstallQtDefaultPrinter();
    RegisterPageViewClass();
    RegisterFrameworkControlClasses();
    RegisterRecordControlClasses();
    CAdvListbox::RegisterControlClasses();
    static_cast<void>(RegisterTabControlClass());
    CReportPreviews previews;
    services.reportPreview = &previews;
    // The record windows and dialogs: the event dialogs, the small dialogs of the commands and the
    // project commands' dialogs.
    CAppRecordWindows recordWindows;
    recordWindows.SetOpener(RecordWindowKind::kDefect, OpenDefectWindow);
    recordWindows.SetOpener(RecordWindowKind::kTask, OpenTaskWindow);
    recordWindows.SetOpener(RecordWindowKind::kTestConfig, OpenSystemWindow);
    recordWindows.SetOpener(RecordWindowKind::kUserGroup, OpenUserGroupWindow);
    recordWindows.SetOpener(RecordWindowKind::kFilter, OpenFilterWindow);
    recordWindows.SetOpener(RecordWindowKind::kReport, OpenReportWindow);
    recordWindows.SetOpener(RecordWindowKind::kUser, OpenUserWindow);
    recordWindows.SetOpener(RecordWindowKind::kCustomer, OpenCustomerWindow);
    services.recordWindows = &recordWindows;
    CListWindows listWindows;
    listWindows.SetProgramMakers();
    listWindows.SetMaker(ListWindowKind::kReports, [] { return new CReportListFrame; });
    // The defect list's Copy writes the program's own clipboard form.
    SetDefectClipboardWriter([](CDBDoc&, std::span<CRecord* const> defects, CFileStream& file) {
        CDBDoc::WriteDefectsForClipboard(file, defects);
    });
    services.listWindows = &listWindows;

    // SIGTERM and SIGINT close the main window as the user would; the lines after exec run then.
    platform::ShutdownSignals shutdownSignals([&app] { app.RequestShutdown(); });
    app.SetCaptionListener(&PrintCaption);
    app.SetOnMainWindowClosed([] { QCoreApplication::quit(); });

    if (app.InitInstance(file)) QApplication::exec();
    const int code = app.ExitInstance();
    UnregisterTabControlClass();

    services = CServices();
    SetLibraryErrorHook(nullptr);
    platform::SetShellOpen(nullptr);
    platform::SetSoundSink(nullptr);
    platform::SetKeyState(nullptr);
    platform::SetDefaultPrinterSource({});
    platform::SetPromptService(nullptr);
    platform::SetFdWatcherFactory(nullptr);
    return code;
}
