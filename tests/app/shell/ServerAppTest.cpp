// The application object: commands, projects, the listener, the tick and the window registries.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QTest>

#include <gtest/gtest.h>

#include "ServerAppFixture.h"
#include "document/DBDoc.h"
#include "core/services/IRecordWindows.h"
#include "app/shell/LoginDialogs.h"
#include "app/shell/LogonDialog.h"
#include "fakes/FakeSoundSink.h"
#include "platform/File.h"
#include "platform/HostName.h"
#include "platform/PromptService.h"
#include "platform/qt/AppChildFrame.h"
#include "platform/qt/ClipboardFormats.h"
#include "platform/qt/PropertySheet.h"
#include "platform/qt/CommandRouter.h"
#include "platform/qt/QtPromptService.h"
#include "platform/qt/RecentFileList.h"
#include "platform/qt/Resources.h"
#include "records/project/AccessControl.h"
#include "records/project/UserRecord.h"
#include "tools/demo/DemoProject.h"

namespace {

using platform::PromptAnswer;

// Drives a CServerApp from outside and reads the outcome off the fakes around it. Commands are run
// by number through the frame's router, and answers to boxes and dialogs are scripted before the
// call that raises them, because they are used up during that call. TickCounter and LoggingWindow
// take the place of windows in the application's lists, and their callbacks change those lists in
// the middle of a walk. Tests that need a new start in each round exit and reset the application,
// since the fixture reuses a live one. The application's clock moves only when a test advances it.
class ServerAppTest : public ServerAppFixture {
protected:
    platform::CCmdUI Update(uint32_t id) { return Frame().Router().Update(id); }
    bool Execute(uint32_t id) { return Frame().Router().Execute(id); }
};

// A tick window that counts its ticks and may act during one.
struct TickCounter : ITickWindow {
    int ticks = 0;
    std::function<void()> during;
    void OnTimerTick() override {
        // Counted before the callback, so a nested tick that got through would show up in the
        // count.
        ++ticks;
        if (during) during();
    }
};

// A record window that notes what it is asked into a shared log and, like a real one,
// unregisters when destroyed.
struct LoggingWindow : IRecordWindow {
    LoggingWindow(std::string name, std::vector<std::string>& log, IShell& shell)
        : name(std::move(name)), log(log), shell(shell) {}
    void OnBroadcast(BroadcastCode code, CRecord*) override {
        // The entry is the name and the code's number, such as "c 4002", and is written before the
        // callback changes anything.
        log.push_back(name + " " + std::to_string(int(code)));
        if (during) during();
    }
    void Repaint() override { log.push_back(name + " repaint"); }
    // Nothing is freed: the tests keep these windows on the stack and read the count afterwards.
    // The window is off the list before the callback runs, so a callback that destroys another
    // window finds the list up to date.
    void Destroy() override {
        log.push_back(name + " destroyed");
        ++destroyed;
        shell.RemoveRecordWindow(this);
        if (during) during();
    }
    // A window that shows nothing has a null here and therefore answers true for a null record.
    bool ShowsRecord(const CRecord* record) const override { return record == shown; }

    std::string name;
    // Held by reference, so a test declares the log before the windows that write to it.
    std::vector<std::string>& log;
    IShell& shell;
    int destroyed = 0;
    const CRecord* shown = nullptr;
    std::function<void()> during;
};

// ---- Commands ------------------------------------------------------------------------------------

TEST_F(ServerAppTest, CloseFollowsTheProjectAndADisabledCommandNeverRuns) {
    StartWithoutProject();
    EXPECT_FALSE(Update(57602).IsEnabled());
    // Execute refuses a disabled command by itself, so a caller that did not ask Update first
    // cannot run it either.
    EXPECT_FALSE(Execute(57602));
    EXPECT_TRUE(Update(57601).IsEnabled());
    EXPECT_TRUE(Update(57600).IsEnabled());
    EXPECT_TRUE(Update(32956).IsEnabled());
    // Reply to Submitters never runs; Options is there with or without a project.
    EXPECT_FALSE(Update(32946).IsEnabled());
    EXPECT_FALSE(Execute(32946));
    EXPECT_TRUE(Update(32794).IsEnabled());

    OpenNewProject("Close.knr");
    ASSERT_NE(App().GetOpenProject(), nullptr);
    EXPECT_TRUE(Update(57602).IsEnabled());
    EXPECT_TRUE(Execute(57602));
    EXPECT_EQ(App().GetOpenProject(), nullptr);
    EXPECT_FALSE(Update(57602).IsEnabled());
}

TEST_F(ServerAppTest, TheSevenHelpCommandsAreDisabled) {
    StartWithoutProject();
    // Being greyed and refusing to run are checked separately, because a shortcut may reach
    // Execute without the menu having been drawn.
    for (uint32_t id : {57666u, 57668u, 32938u, 32939u, 57670u, 57669u, 57671u}) {
        EXPECT_FALSE(Update(id).IsEnabled()) << id;
        EXPECT_FALSE(Execute(id)) << id;
    }
}

TEST_F(ServerAppTest, MailCommandsReadTheQueuesAndZeroWithoutMail) {
    MakeApp();
    // Only MAPI is switched on. SMTP stays as it was, which is why its command is still disabled
    // once a project is open.
    Prefs().EnableMAPI = 1;
    StartWithoutProject();

    // With no mail service the count has to read as 0; the text is built whether or not the
    // command is enabled.
    Services().mail = nullptr;
    platform::CCmdUI mapi = Update(32947);
    EXPECT_EQ(mapi.Text(), "Pause MA&PI Mail - 0 msgs");
    EXPECT_FALSE(mapi.IsEnabled());  // no project
    EXPECT_EQ(Update(32948).Text(), "Pause SM&TP Mail - 0 msgs");

    OpenNewProject("Mail.knr");
    EXPECT_TRUE(Update(32947).IsEnabled());
    EXPECT_FALSE(Update(32948).IsEnabled());  // SMTP is not enabled
    EXPECT_TRUE(Update(32949).IsEnabled());

    // The fake comes back with three messages and sending off, so the same command now shows a
    // count and a check mark.
    Services().mail = &services_.mail;
    services_.mail.mapi.messageCount = 3;
    services_.mail.mapi.sendingEnabled = false;
    mapi = Update(32947);
    EXPECT_EQ(mapi.Text(), "Pause MA&PI Mail - 3 msgs");
    EXPECT_TRUE(mapi.IsChecked());  // paused

    // Resuming with background mail on wakes the thread; pausing again only wakes it too.
    const int wakes = services_.mail.wakeThreadCalls;
    EXPECT_TRUE(Execute(32947));
    EXPECT_TRUE(services_.mail.mapi.sendingEnabled);
    EXPECT_EQ(services_.mail.wakeThreadCalls, wakes + 1);
    services_.mail.mapi.messageCount = 0;  // nothing to ask about when the project closes
}

// The document's own command table, with one entry the application also carries.
class DocumentFirstApp : public CServerApp {
public:
    using CServerApp::CServerApp;

protected:
    // The span refers to a static table, so it stays valid after the call has returned.
    std::span<const CDBDoc::Command> DocumentCommands() const override {
        static constexpr CDBDoc::Command kCommands[] = {
            {57602, &CDBDoc::CheckForUpdates, &CDBDoc::AlwaysEnabled},
        };
        return kCommands;
    }
};

TEST_F(ServerAppTest, TheOpenProjectSeesEveryCommandFirst) {
    // MakeApp would build a plain CServerApp. Setting app_ first makes the fixture's later MakeApp
    // call keep this one.
    app_ = std::make_unique<DocumentFirstApp>(clock_);
    app_->SetTrayIcon(&tray_);
    Services().shell = app_.get();
    StartWithoutProject();
    OpenNewProject("First.knr");
    ASSERT_NE(App().GetOpenProject(), nullptr);

    // Close is the document's now: it runs the document's handler, and the project stays.
    EXPECT_TRUE(Execute(57602));
    EXPECT_NE(App().GetOpenProject(), nullptr);

    // Without a project the application carries it again, disabled.
    App().CloseProject();
    // The document's entry is always enabled, so a greyed command shows that the application's own
    // entry answered.
    EXPECT_FALSE(Update(57602).IsEnabled());
}

TEST_F(ServerAppTest, TheKorrinClipboardFormatCarriesEveryByte) {
    MakeApp();
    EXPECT_EQ(platform::ClipboardFormats::NameOf(App().ClipboardFormat()), "CF_KORRIN");
    // The length is given because the first byte is zero: built from the pointer alone, the string
    // would be empty. The zero in the middle would likewise cut short any copy that stops at a
    // terminator.
    const std::string bytes("\x00\xFF\x00\x7F\xFF", 5);
    ASSERT_TRUE(platform::ClipboardFormats::Put(App().ClipboardFormat(), bytes));
    EXPECT_EQ(platform::ClipboardFormats::Take(App().ClipboardFormat()), bytes);
}

// ---- Projects ------------------------------------------------------------------------------------

TEST_F(ServerAppTest, FileNewOnAnExistingFileWarnsAndLeavesItAlone) {
    StartWithoutProject();
    const std::string path = dir_.File("Existing.knr");
    const std::vector<uint8_t> bytes = {0x00, 0xFF, 'd', 'b'};
    WriteFileBytes(path, bytes);

    // The file dialog takes the path and the warning box takes the Ok. Only the box counts as
    // shown, hence the single entry below.
    prompts_.ExpectFile(path).Expect(PromptAnswer::Ok);
    App().OnFileNew();

    ASSERT_EQ(prompts_.Shown().size(), 1u);
    EXPECT_EQ(prompts_.Shown()[0].text,
              "The file " + path +
                  " already exists. You must delete it from the operating system before "
                  "creating it within Korrin. This feature prevents users from accidently "
                  "deleting existing databases.");
    EXPECT_EQ(prompts_.Shown()[0].icon, platform::PromptIcon::Warning);
    EXPECT_EQ(ReadFileBytes(path), bytes);
    EXPECT_EQ(App().GetOpenProject(), nullptr);

    // The start-up dialog is on record as well, so the last entry is the one from this File New.
    const platform::FileDialog dialog = prompts_.FileDialogs().back();
    EXPECT_EQ(dialog.title, "Save new project file as:");
    EXPECT_EQ(dialog.suggestedName, "Untitled");
    EXPECT_EQ(dialog.defaultExtension, ".knr");
    // The dialog's own overwrite question is off, which leaves the application's warning as the
    // one the person gets.
    EXPECT_FALSE(dialog.warnOverwrite);
}

TEST_F(ServerAppTest, FileNewMakesASecuredProjectNamedAfterItsFile) {
    StartWithoutProject();
    const std::string path = OpenNewProject("Payroll.knr");
    CDBDoc* project = App().GetOpenProject();
    ASSERT_NE(project, nullptr);
    std::string name;
    ASSERT_TRUE(project->GetProjectName(name));
    // The name keeps its extension.
    EXPECT_EQ(name, "Payroll.knr");
    EXPECT_EQ(project->GetAccessControl()->GetMode(), 1);
    // The fake notes the request for the project information dialog, which is made once for the
    // new project.
    EXPECT_EQ(services_.recordWindows.projectInfoDocuments.size(), 1u);
    // The path is stored in its resolved form, so it can differ from the text typed into the
    // dialog.
    EXPECT_EQ(std::string(Prefs().LastOpenFile), platform::RealPath(path));
}

TEST_F(ServerAppTest, FileOpenCancelledClosesTheProjectAllTheSame) {
    StartWithoutProject();
    OpenNewProject("Open.knr");
    ASSERT_NE(App().GetOpenProject(), nullptr);

    prompts_.ExpectFile("");
    // The project is closed whatever the dialog answers, and cancelling does not bring it back.
    App().OnFileOpen();
    EXPECT_EQ(App().GetOpenProject(), nullptr);
    const platform::FileDialog dialog = prompts_.FileDialogs().back();
    EXPECT_EQ(dialog.title, "Open");
    ASSERT_EQ(dialog.filters.size(), 2u);
    EXPECT_EQ(dialog.filters[0].pattern, "*.knr");
    EXPECT_EQ(dialog.filters[1].pattern, "*.*");
}

TEST_F(ServerAppTest, RecoverKeepsTheOpenProject) {
    StartWithoutProject();
    OpenNewProject("Kept.knr");
    CDBDoc* project = App().GetOpenProject();
    ASSERT_NE(project, nullptr);
    const std::string damaged = dir_.File("Damaged.knr");
    WriteFileBytes(damaged, std::vector<uint8_t>(64, 0xEE));

    // The recovered file's own dialog is cancelled: nothing is read or written, nothing said.
    prompts_.ExpectFile(damaged).ExpectFile("");
    App().OnRecoverProject();
    // Comparing the pointer shows that the same document stayed open and was not closed and loaded
    // again.
    EXPECT_EQ(App().GetOpenProject(), project);
    EXPECT_TRUE(prompts_.Shown().empty());
    // Two dialogs ran, one for the damaged file and one for the recovered file, so the first of
    // them is the last but one on record.
    EXPECT_EQ(prompts_.FileDialogs()[prompts_.FileDialogs().size() - 2].title,
              "Recover Project File");
    EXPECT_EQ(Frame().StatusText(), "Recovering the project file...");
}

TEST_F(ServerAppTest, TheLogonDialogTakesDemoInAnyCaseAndTheProjectIsRetitled) {
    const std::string project = dir_.File("Demo.knr");
    ASSERT_TRUE(MakeDemoProject(project));
    // The real logon dialog replaces the fixture's fake, so the script below has actual fields to
    // fill in.
    CLoginDialogs login;
    Services().loginDialogs = &login;
    StartWithoutProject();

    prompts_.OnModal([](platform::ModalDialog& dialog) {
        EXPECT_EQ(dialog.Title(), "Logon");
        dialog.SetFieldText(CLogonDialog::kUserNameEdit, "demo");
        dialog.SetFieldText(CLogonDialog::kPasswordEdit, "DEMO");
        dialog.PressButton(platform::kIdOk);
    });
    prompts_.AllowUnscripted();  // whatever the opening says besides
    // OpenProject answers 1 on success; the modal script above runs inside this call.
    EXPECT_EQ(App().OpenProject(project), 1);
    CDBDoc* open = App().GetOpenProject();
    ASSERT_NE(open, nullptr);
    CUserRecord* user = open->GetAccessControl()->GetCurrentUser();
    ASSERT_NE(user, nullptr);
    std::string name;
    user->GetLoginName(name);
    EXPECT_EQ(name, "demo");
    // No port was set in this test, so the caption carries the default, 99.
    EXPECT_EQ(Frame().Caption(), "Korrin Web - Demo.knr at " + platform::HostName() + ":99");
    EXPECT_EQ(std::string(Prefs().LastOpenFile), platform::RealPath(project));
    ASSERT_FALSE(App().RecentFiles()->Entries().empty());
    EXPECT_EQ(App().RecentFiles()->Entries().front(), platform::RealPath(project));
}

TEST_F(ServerAppTest, FindOpenProjectComparesCanonicalPathsExactly) {
    StartWithoutProject();
    EXPECT_EQ(App().FindOpenProject(dir_.File("Find.knr")), nullptr);  // nothing open
    const std::string path = OpenNewProject("Find.knr");
    CDBDoc* project = App().GetOpenProject();
    ASSERT_NE(project, nullptr);
    const std::string link = dir_.File("Link.knr");
    // The link and the path with "/./" in it both resolve to the open file and must find it. A
    // name in other letters, a file that does not exist and an empty path must find nothing.
    ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);

    EXPECT_EQ(App().FindOpenProject(path), project);
    EXPECT_EQ(App().FindOpenProject(link), project);
    EXPECT_EQ(App().FindOpenProject(dir_.Path() + "/./Find.knr"), project);
    EXPECT_EQ(App().FindOpenProject(dir_.File("find.knr")), nullptr);  // case counts
    EXPECT_EQ(App().FindOpenProject(dir_.File("Gone.knr")), nullptr);
    EXPECT_EQ(App().FindOpenProject(""), nullptr);
}

// ---- The first project ---------------------------------------------------------------------------

TEST_F(ServerAppTest, StartUpOffersFileNewOnlyOnAFirstRunWithoutALastFile) {
    struct Case {
        int32_t openLastFile;
        bool storedListPlacement;  // an earlier run showed the defect list
        const char* dialog;
    };
    // OpenLastFile makes no difference here because no last file is stored. The stored list
    // placement alone turns the first dialog from File New into File Open.
    const Case cases[] = {
        {1, false, "Save new project file as:"},
        {0, false, "Save new project file as:"},
        {1, true, "Open"},
        {0, true, "Open"},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.openLastFile) + (c.storedListPlacement ? " stored" : ""));
        ScopedRegistry fresh(dir_.File("registry" + std::to_string(++run)));
        // Written before MakeApp, which loads the preferences. The text is no rectangle: its
        // presence is enough to mark an earlier run.
        if (c.storedListPlacement) WritePreferenceText("DefectListPos", "placement");
        MakeApp();
        Prefs().OpenLastFile = c.openLastFile;
        prompts_.ExpectFile("");
        ASSERT_TRUE(App().InitInstance());
        EXPECT_EQ(prompts_.FileDialogs().back().title, c.dialog);
        EXPECT_TRUE(prompts_.Shown().empty());
        App().ExitInstance();
        app_.reset();
    }
}

TEST_F(ServerAppTest, ALastFileThatIsGoneIsWarnedOfForgottenAndFileOpenRuns) {
    MakeApp();
    Prefs().SetLastOpenFile(dir_.File("Gone.knr").c_str());
    // Saved so that the name is in the store as well as in memory; the forgetting is checked in
    // both places below.
    Prefs().SavePreferences();
    prompts_.Expect(PromptAnswer::Ok).ExpectFile("");
    ASSERT_TRUE(App().InitInstance());

    const std::vector<platform::Prompt> shown = prompts_.Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text,
              "Warning!  Cannot find the file that was open when you last ran the program. "
              "Please choose another.");
    EXPECT_EQ(std::string(Prefs().LastOpenFile), "");
    // A second preferences object reads the store afresh, so an empty name here means the removal
    // was written out.
    CPreferences stored;
    stored.LoadPreferences();
    EXPECT_EQ(std::string(stored.LastOpenFile), "");
    EXPECT_EQ(prompts_.FileDialogs().back().title, "Open");
    EXPECT_EQ(App().GetOpenProject(), nullptr);
}

// The automatic log-in at start-up, as the user who is working at another station: the right
// password is not called wrong, and a wrong one still is.
TEST_F(ServerAppTest, TheAutomaticLogInOfAUserLoggedInElsewhereSaysSo) {
    const std::string project = dir_.File("Demo.knr");
    ASSERT_TRUE(MakeDemoProject(project));
    // This second document keeps the user demo logged in for both rounds and is closed only after
    // the loop.
    CDBDoc station(clock_);
    ASSERT_TRUE(station.OpenProject(project, "demo", "demo"));
    const std::string elsewhere =
        "That user is already logged in somewhere, please login under a different user name.";
    const std::string notValid =
        "The user name or password you last used for this project file is not valid.";
    int run = 0;
    for (const auto& [password, told] :
         {std::pair{"demo", elsewhere}, std::pair{"wrong", notValid}}) {
        SCOPED_TRACE(password);
        ScopedRegistry fresh(dir_.File("registry" + std::to_string(++run)));
        // A service of its own for each round, so the texts collected below come from this start
        // alone.
        ScriptedPromptService prompts;
        prompts.AllowUnscripted();  // File Open after the refusal, cancelled
        ScopedPromptService installed(prompts);
        MakeApp();
        Prefs().OpenLastFile = 1;
        Prefs().SetLastOpenFile(project.c_str());
        Prefs().AutoLogin = 1;
        Prefs().SetLastLogin("demo", password);
        Prefs().SavePreferences();
        ASSERT_TRUE(App().InitInstance());
        std::vector<std::string> texts;
        for (const platform::Prompt& prompt : prompts.Shown()) texts.push_back(prompt.text);
        // Other boxes may appear because unscripted ones are allowed. The expected text must
        // therefore occur exactly once and the other refusal not at all.
        EXPECT_EQ(std::count(texts.begin(), texts.end(), told), 1);
        const std::string other = told == elsewhere ? notValid : elsewhere;
        EXPECT_EQ(std::count(texts.begin(), texts.end(), other), 0);
        EXPECT_EQ(App().GetOpenProject(), nullptr);
        App().ExitInstance();
        app_.reset();
        // No application exists between the rounds while station is still open, so the fake shell
        // stands in until MakeApp installs the next one.
        Services().shell = &services_.shell;
    }
    station.Close();
}

TEST_F(ServerAppTest, ARecentFileThatNoLongerOpensLeavesTheList) {
    StartWithoutProject();
    ASSERT_NE(App().RecentFiles(), nullptr);
    const std::string gone = dir_.File("Gone.knr");
    // The file was never created, so the entry is valid as a menu item but bound to fail when
    // opened.
    App().RecentFiles()->Add(gone);
    EXPECT_TRUE(Update(57616).IsEnabled());
    prompts_.AllowUnscripted();  // whatever the failed open says
    // True says that the command ran, not that the project opened; the failure shows in the
    // missing project and in the emptied list.
    EXPECT_TRUE(Execute(57616));
    EXPECT_EQ(App().GetOpenProject(), nullptr);
    EXPECT_TRUE(App().RecentFiles()->Entries().empty());
    EXPECT_FALSE(Update(57616).IsEnabled());  // "Recent File", greyed
}

// ---- The listener --------------------------------------------------------------------------------

TEST_F(ServerAppTest, TheListenerIsMadeOnThePortWithOrWithoutAProject) {
    MakeApp();
    Prefs().Port = 40000;
    StartWithoutProject();
    ASSERT_EQ(services_.webServer.listeners.size(), 1u);
    // The log is kept by the fake server and not by the listener, so it can still be read after
    // the exit has destroyed the listener.
    const fakes::ListenerLog& log = *services_.webServer.listeners[0];
    // Comparing the whole vector also shows that there was one create call and, below, one listen
    // call.
    EXPECT_EQ(log.createdPorts, std::vector<uint16_t>{40000});
    EXPECT_EQ(log.backlogs, std::vector<int>{5});
    EXPECT_NE(App().Listener(), nullptr);
    EXPECT_TRUE(prompts_.Shown().empty());

    // Exit closes and destroys it.
    App().ExitInstance();
    EXPECT_EQ(log.closeCalls, 1);
    EXPECT_TRUE(log.destroyed);
}

TEST_F(ServerAppTest, TheListenerIsMadeOnceWhenStartUpOpensAProject) {
    MakeApp();
    // The first-run dialog is answered with a name this time, so a project is made during the
    // start itself.
    prompts_.ExpectFile(dir_.File("Started.knr"));
    ExpectInstructions();
    ASSERT_TRUE(App().InitInstance());
    EXPECT_NE(App().GetOpenProject(), nullptr);
    // Opening a project and finishing the start must not each make a listener.
    ASSERT_EQ(services_.webServer.listeners.size(), 1u);
    EXPECT_EQ(services_.webServer.listeners[0]->createdPorts, std::vector<uint16_t>{99});
    EXPECT_EQ(services_.webServer.listeners[0]->backlogs, std::vector<int>{5});
}

TEST_F(ServerAppTest, AFailedCreateOrListenIsToldAndStartUpGoesOn) {
    struct Case {
        int create;
        int listen;
        const char* text;
        size_t backlogs;
    };
    // A failed create ends before listening, so no backlog is recorded, while a failed listen has
    // recorded one. Known codes get a sentence and others the bare number, separately for each
    // step: 10048 is unknown to Create but has its own text for Listen.
    const Case cases[] = {
        {10048, 0, "Unknown socket Create error: 10048", 0},
        {10024, 0, "Create error: No more file descriptors are available.", 0},
        {0, 10048, "Listen error: An attempt has been made to listen on an address in use.", 1},
        {0, 12345, "Unknown socket Listen error: 12345", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The fake keeps its logs from round to round; without this the second round would find
        // two listeners.
        services_.webServer.listeners.clear();
        services_.webServer.createAnswer = c.create;
        services_.webServer.listenAnswer = c.listen;
        MakeApp();
        prompts_.ExpectFile("").Expect(PromptAnswer::Ok);
        // The script's record grows over the rounds. In the second round it already holds one box,
        // so the count has to go from 1 to 2.
        const size_t shownBefore = prompts_.Shown().size();
        ASSERT_TRUE(App().InitInstance());

        ASSERT_EQ(prompts_.Shown().size(), shownBefore + 1);
        const platform::Prompt box = prompts_.Shown().back();
        EXPECT_EQ(box.text, c.text);
        EXPECT_EQ(box.icon, platform::PromptIcon::None);
        EXPECT_EQ(box.buttons, platform::PromptButtons::Ok);
        ASSERT_EQ(services_.webServer.listeners.size(), 1u);
        EXPECT_EQ(services_.webServer.listeners[0]->backlogs.size(), c.backlogs);
        // A listener that failed is destroyed and not kept, yet the main window is there and the
        // start has succeeded.
        EXPECT_TRUE(services_.webServer.listeners[0]->destroyed);
        EXPECT_EQ(App().Listener(), nullptr);
        EXPECT_NE(App().MainFrame(), nullptr);

        App().ExitInstance();
        app_.reset();
    }
}

TEST_F(ServerAppTest, WithMultipleInstancesThePortDialogChoosesThePortOfThisRun) {
    struct Case {
        const char* typed;  // null: Cancel
        uint16_t port;
    };
    for (const Case& c : {Case{"2048", 2048}, Case{nullptr, 99}}) {
        SCOPED_TRACE(c.typed != nullptr ? c.typed : "Cancel");
        services_.webServer.listeners.clear();
        MakeApp();
        Prefs().MultipleInstances = 1;
        // Queued before the start because the port dialog runs inside InitInstance. It opens with
        // the preferred port, 99, already in the field.
        prompts_.OnModal([&](platform::ModalDialog& dialog) {
            EXPECT_EQ(dialog.GetFieldText(1405), "99");
            if (c.typed == nullptr) {
                dialog.PressButton(platform::kIdCancel);
                return;
            }
            dialog.SetFieldText(1405, c.typed);
            dialog.PressButton(platform::kIdOk);
        });
        prompts_.ExpectFile("");
        ASSERT_TRUE(App().InitInstance());
        // The port in use and the preferred port are separate values: typing 2048 changes the
        // first and leaves the second at 99.
        EXPECT_EQ(App().ListeningPort(), c.port);
        ASSERT_EQ(services_.webServer.listeners.size(), 1u);
        EXPECT_EQ(services_.webServer.listeners[0]->createdPorts, std::vector<uint16_t>{c.port});
        EXPECT_EQ(Prefs().Port, 99);  // for this run only
        App().ExitInstance();
        app_.reset();
    }
}

TEST_F(ServerAppTest, AboutShowsTheVersion) {
    StartWithoutProject();
    std::string version;
    prompts_.OnModal([&](platform::ModalDialog& dialog) {
        // Copied out inside the callback, since the dialog is there only while it runs.
        version = dialog.GetFieldText(1314);
        dialog.PressButton(platform::kIdOk);
    });
    EXPECT_TRUE(Execute(57664));
    EXPECT_EQ(version, "1.6");
}

TEST_F(ServerAppTest, OptionsRunsTheSheetAndStoresWhatItsOkTakes) {
    StartWithoutProject();
    struct Case {
        int button;
        uint16_t port;  // the preference afterwards
    };
    // Cancel goes first on the same application: had it stored the typed 4321, the preference
    // would no longer read 99. The OK round then shows that the same typing does get stored.
    for (const Case c : {Case{platform::kIdCancel, 99}, Case{platform::kIdOk, 4321}}) {
        SCOPED_TRACE(c.button);
        std::string title;
        prompts_.OnModal([&](platform::ModalDialog& dialog) {
            title = dialog.Title();
            // A cast to a reference throws when the dialog is no property sheet, so a wrong dialog
            // fails here at once.
            auto& sheet = dynamic_cast<platform::CPropertySheet&>(dialog);
            ASSERT_TRUE(sheet.SetActivePage(1));
            EXPECT_TRUE(dialog.SetFieldText(1388, "4321"));
            dialog.PressButton(c.button);
        });
        EXPECT_TRUE(Execute(32794));
        EXPECT_EQ(title, "Options");
        EXPECT_EQ(App().Preferences().Port, c.port);
    }
}

TEST_F(ServerAppTest, WithoutARequestServerThereIsNoListener) {
    // Only the service pointer is cleared. The fake itself is still there to show that nobody
    // asked it for a listener.
    Services().webServer = nullptr;
    StartWithoutProject();
    EXPECT_EQ(App().Listener(), nullptr);
    EXPECT_TRUE(services_.webServer.listeners.empty());
}

TEST_F(ServerAppTest, HeadlessTheListenerFailureIsOneLineOnStandardError) {
    services_.webServer.createAnswer = 10048;
    platform::HeadlessPromptService headless;
    // Replaces the scripted service for this test. InitInstance is called directly because
    // StartWithoutProject would queue an answer in the script that nobody takes.
    ScopedPromptService quiet(headless);
    MakeApp();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(App().InitInstance());
    const std::string said = testing::internal::GetCapturedStderr();
    // The box, then the cancelled File New of a first run; whatever Qt itself says aside.
    std::vector<std::string> ours;
    size_t at = 0;
    // Splits the captured text into lines. A last line without a line break is kept too: for
    // "a\nb" the second find gives npos, substr takes the rest, and at moves to the end of the
    // text.
    while (at < said.size()) {
        const size_t end = said.find('\n', at);
        const std::string line = said.substr(at, end - at);
        if (line.rfind("Korrin Web: ", 0) == 0 || line.rfind("Save new", 0) == 0) {
            ours.push_back(line);
        }
        at = end == std::string::npos ? said.size() : end + 1;
    }
    // The second line has two colons because the dialog's title ends in one and the headless
    // service puts its own after the title.
    EXPECT_EQ(ours, (std::vector<std::string>{"Korrin Web: Unknown socket Create error: 10048",
                                              "Save new project file as:: Untitled"}));
}

TEST(ServerAppHeadlessTest, EveryBoxKindTakesItsSafeAnswerWithOneLine) {
    platform::HeadlessPromptService headless;
    ScopedPromptService installed(headless);
    struct Case {
        platform::PromptButtons buttons;
        PromptAnswer answer;
    };
    // Each box is asked with Yes as its default, and no row answers Yes. Where there is a Cancel
    // it is taken; otherwise the answer is No, Abort or the lone Ok.
    const Case cases[] = {
        {platform::PromptButtons::Ok, PromptAnswer::Ok},
        {platform::PromptButtons::OkCancel, PromptAnswer::Cancel},
        {platform::PromptButtons::YesNo, PromptAnswer::No},
        {platform::PromptButtons::YesNoCancel, PromptAnswer::Cancel},
        {platform::PromptButtons::RetryCancel, PromptAnswer::Cancel},
        {platform::PromptButtons::AbortRetryIgnore, PromptAnswer::Abort},
    };
    for (const Case& c : cases) {
        // Reading the captured text ends the capture, so each box needs a new one.
        testing::internal::CaptureStderr();
        const PromptAnswer answer = platform::Ask("Go on?", "Korrin Web",
                                                  platform::PromptIcon::Question, c.buttons,
                                                  PromptAnswer::Yes);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Korrin Web: Go on?\n");
        EXPECT_EQ(answer, c.answer);
    }
}

// ---- The tick and the registries -----------------------------------------------------------------

TEST_F(ServerAppTest, WithNoProjectTheTickDoesNothing) {
    StartWithoutProject();
    TickCounter window;
    App().AddTickWindow(&window);
    // Time does pass, so the count of 0 comes from the missing project and not from a clock
    // standing still.
    clock_.AdvanceTicks(60);
    App().OnTimerTick();
    EXPECT_EQ(window.ticks, 0);
    // The window is a local and goes before the fixture's application does, so it has to leave the
    // list first.
    App().RemoveTickWindow(&window);
}

TEST_F(ServerAppTest, ATickWindowAddedTwiceIsTickedOnceAndNewOnesComeFirst) {
    StartWithoutProject();
    OpenNewProject("Tick.knr");
    std::vector<int> order;
    TickCounter first, second;
    first.during = [&] { order.push_back(1); };
    second.during = [&] { order.push_back(2); };
    // The second add of first changes nothing, and second goes in front of it. One tick therefore
    // calls second and then first, giving 2, 1.
    App().AddTickWindow(&first);
    App().AddTickWindow(&first);
    App().AddTickWindow(&second);
    App().OnTimerTick();
    EXPECT_EQ(first.ticks, 1);
    EXPECT_EQ(order, (std::vector<int>{2, 1}));
    App().RemoveTickWindow(&first);
    App().RemoveTickWindow(&second);
    EXPECT_TRUE(App().TickWindows().empty());
}

TEST_F(ServerAppTest, ATickWindowThatRemovesAnotherMidWalkIsSafe) {
    StartWithoutProject();
    OpenNewProject("Walk.knr");
    TickCounter later;
    auto* earlier = new TickCounter;
    App().AddTickWindow(earlier);
    App().AddTickWindow(&later);  // ticked first
    // The newer window is called first and frees the older one before its turn. The walk has to
    // notice the removal and must not call a pointer it picked up earlier.
    later.during = [&] {
        App().RemoveTickWindow(earlier);
        delete earlier;
        earlier = nullptr;
    };
    App().OnTimerTick();  // the sanitizer sees a call of the deleted window
    EXPECT_EQ(later.ticks, 1);
    EXPECT_EQ(earlier, nullptr);
    App().RemoveTickWindow(&later);
}

TEST_F(ServerAppTest, ATickDuringATickDoesNothing) {
    StartWithoutProject();
    OpenNewProject("Nested.knr");
    TickCounter window;
    // Without a check for a tick already running, this callback would call itself without end.
    window.during = [&] { App().OnTimerTick(); };
    App().AddTickWindow(&window);
    App().OnTimerTick();
    EXPECT_EQ(window.ticks, 1);
    App().RemoveTickWindow(&window);
}

TEST_F(ServerAppTest, TheTickRunsThePeriodicWorkWhileItsFlagIsSet) {
    StartWithoutProject();
    OpenNewProject("Sessions.knr");
    CDBDoc& project = *App().GetOpenProject();
    ASSERT_TRUE(project.Periodic().periodicWork);
    bool ended = false;
    // The session dates from the current tick and sets ended when it is destroyed. The project
    // takes ownership below, so that flag is how the test learns of its end.
    auto session = std::make_unique<fakes::FakeWebSession>(1, clock_.Ticks());
    session->destroyed = &ended;
    project.AddWebSession(std::move(session));
    // Goes 60 ticks past the limit: a timeout of 10 would give 10 * 60 + 60 = 660 ticks without
    // activity.
    clock_.AdvanceTicks(uint64_t(project.SessionTimeout()) * 60 + 60);

    // Switched off (a check is showing a dialog): the tick leaves the idle session alone.
    project.Periodic().periodicWork = false;
    App().OnTimerTick();
    EXPECT_FALSE(ended);

    project.Periodic().periodicWork = true;
    App().OnTimerTick();
    EXPECT_TRUE(ended);
    EXPECT_TRUE(project.WebSessions().empty());
}

TEST_F(ServerAppTest, RecordWindowsAddedTwiceAreListedTwice) {
    StartWithoutProject();
    std::vector<std::string> log;
    LoggingWindow window("a", log, App());
    // Unlike the tick list, this one keeps duplicates, and it ignores a null. Each removal takes
    // out one entry, so the size goes 2, 1, 0, and a removal with nothing left does no harm.
    App().AddRecordWindow(&window);
    App().AddRecordWindow(&window);
    App().AddRecordWindow(nullptr);
    EXPECT_EQ(App().RecordWindows().size(), 2u);
    App().RemoveRecordWindow(&window);
    EXPECT_EQ(App().RecordWindows().size(), 1u);
    App().RemoveRecordWindow(&window);
    App().RemoveRecordWindow(&window);
    EXPECT_TRUE(App().RecordWindows().empty());
}

TEST_F(ServerAppTest, BroadcastsAndRepaintsRunFromTheLastWindowToTheFirst) {
    StartWithoutProject();
    std::vector<std::string> log;
    LoggingWindow a("a", log, App()), b("b", log, App()), c("c", log, App());
    // Added as a, b, c, so the walk goes c, b, a.
    for (LoggingWindow* w : {&a, &b, &c}) App().AddRecordWindow(w);

    // b takes a out mid-walk: a is not called.
    b.during = [&] { App().RemoveRecordWindow(&a); };
    App().BroadcastToRecordWindows(BroadcastCode::kUserChanged, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"c 4002", "b 4002"}));

    log.clear();
    // Repaint does not run the callback. Window a is missing here because the broadcast before has
    // already taken it off the list.
    App().RepaintAllRecordWindows();
    EXPECT_EQ(log, (std::vector<std::string>{"c repaint", "b repaint"}));
    App().RemoveRecordWindow(&b);
    App().RemoveRecordWindow(&c);
}

TEST_F(ServerAppTest, CloseAllRecordWindowsDestroysEachOnceAndEmptiesTheList) {
    StartWithoutProject();
    std::vector<std::string> log;
    LoggingWindow a("a", log, App()), b("b", log, App()), c("c", log, App());
    App().AddRecordWindow(&a);
    App().AddRecordWindow(&b);
    App().AddRecordWindow(&b);  // listed twice
    App().AddRecordWindow(&c);
    // c's destruction closes a as well.
    c.during = [&] {
        // Destroy does not protect itself against a second call, so the count is checked first.
        if (a.destroyed == 0) a.Destroy();
    };
    // The last window, c, goes first and takes a with it, then b follows. Destroying b removes one
    // of its two entries, and the entry left over must not lead to a second Destroy.
    App().CloseAllRecordWindows();
    EXPECT_TRUE(App().RecordWindows().empty());
    EXPECT_EQ(a.destroyed, 1);
    EXPECT_EQ(b.destroyed, 1);
    EXPECT_EQ(c.destroyed, 1);
    EXPECT_EQ(log.front(), "c destroyed");
}

TEST_F(ServerAppTest, OnlyTheWindowsShowingARecordAreClosedForIt) {
    StartWithoutProject();
    std::vector<std::string> log;
    LoggingWindow a("a", log, App()), b("b", log, App());
    const int record = 0;
    // The address of a local int serves as a record. It is only compared, so nothing may read a
    // record through it.
    b.shown = reinterpret_cast<const CRecord*>(&record);
    App().AddRecordWindow(&a);
    App().AddRecordWindow(&b);
    // Both windows must stay. Window a shows nothing and would answer true for a null record, so a
    // null request has to be turned away before the windows are asked.
    App().CloseRecordWindowsShowing(nullptr);
    EXPECT_EQ(App().RecordWindows().size(), 2u);
    App().CloseRecordWindowsShowing(b.shown);
    EXPECT_EQ(App().RecordWindows(), (std::vector<IRecordWindow*>{&a}));
    EXPECT_EQ(b.destroyed, 1);
    App().RemoveRecordWindow(&a);
}

// ---- The new-assignment icon ---------------------------------------------------------------------

TEST_F(ServerAppTest, TheIconAlternatesOncePerTickAndASecondAlertAsksNothing) {
    fakes::FakeSoundSink sounds;
    StartWithoutProject();
    OpenNewProject("Alert.knr");
    CUserRecord* admin = App().GetOpenProject()->GetAccessControl()->GetCurrentUser();
    ASSERT_NE(admin, nullptr);
    // Switches on the question box for this user; the tests below that leave it alone script no
    // answer to one.
    ASSERT_EQ(admin->SetDialogAlert(1), dbNoError);

    // The No matters later on: the icon stays in the tray and the ticks have something to
    // alternate.
    prompts_.Expect(PromptAnswer::No);
    App().AlertNewAssignment();
    EXPECT_TRUE(App().IsTrayIconShown());
    EXPECT_EQ(tray_.tooltip, "New Bug Assignment");
    EXPECT_EQ(sounds.played, std::vector<int>{201});
    ASSERT_EQ(prompts_.Shown().size(), 1u);
    EXPECT_EQ(prompts_.Shown()[0].text,
              "One or more defects have been assigned to you. Do you want to activate Korrin?");
    EXPECT_EQ(prompts_.Shown()[0].title, "Korrin");
    EXPECT_EQ(prompts_.Shown()[0].buttons, platform::PromptButtons::YesNo);

    // The icon is still showing, so this alert adds no icon, plays no sound and raises no box; all
    // three counts stay at 1.
    App().AlertNewAssignment();
    EXPECT_EQ(tray_.addCalls, 1);
    EXPECT_EQ(sounds.played.size(), 1u);
    EXPECT_EQ(prompts_.Shown().size(), 1u);

    for (int tick = 0; tick < 3; ++tick) {
        clock_.AdvanceTicks(60);
        App().OnTimerTick();
    }
    // The first 243 comes from adding the icon, and the three ticks then give 244, 243, 244.
    EXPECT_EQ(tray_.iconIds, (std::vector<int>{243, 244, 243, 244}));

    // Closing the project takes the icon away.
    App().CloseProject();
    EXPECT_FALSE(App().IsTrayIconShown());
    EXPECT_FALSE(tray_.IsShown());
}

TEST_F(ServerAppTest, WithoutATrayTheAlertShowsNothingAndTheIconNeverFlashes) {
    // With no tray the icon cannot be added, and the tick must not try to change an icon that is
    // not there.
    tray_.available = false;
    StartWithoutProject();
    OpenNewProject("NoTray.knr");
    App().AlertNewAssignment();
    EXPECT_FALSE(App().IsTrayIconShown());
    clock_.AdvanceTicks(60);
    App().OnTimerTick();
    EXPECT_EQ(tray_.modifyCalls, 0);
}

TEST_F(ServerAppTest, AClickOnTheIconRemovesIt) {
    StartWithoutProject();
    OpenNewProject("Click.knr");
    App().AlertNewAssignment();
    ASSERT_TRUE(tray_.IsShown());
    // Activate plays the person's click on the icon.
    EXPECT_TRUE(tray_.Activate());
    EXPECT_FALSE(App().IsTrayIconShown());
    EXPECT_EQ(tray_.removeCalls, 1);
}

TEST_F(ServerAppTest, InTheBackgroundUnlessTheMainWindowOrOneOfItsDialogsIsActive) {
    StartWithoutProject();
    Frame().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
    EXPECT_FALSE(App().IsInBackground());

    // The dialog has the main window as its parent, and that link is what keeps the application in
    // the foreground.
    QDialog owned(&Frame());
    owned.show();
    owned.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&owned));
    EXPECT_FALSE(App().IsInBackground());
    owned.hide();

    // This widget has no parent, so it counts as elsewhere although it belongs to the same
    // process.
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    EXPECT_TRUE(App().IsInBackground());
}

// ---- Shutdown ------------------------------------------------------------------------------------

TEST_F(ServerAppTest, AShutdownRequestEndsAnOpenBoxThenClosesTheMainWindow) {
    platform::QtPromptService qtPrompts;
    StartWithoutProject();
    OpenNewProject("Shutdown.knr");
    // Installed only now, because the start and File New above still need the scripted answers.
    // The Qt service opens a real box with its own event loop, which the shutdown has to end.
    ScopedPromptService real(qtPrompts);
    bool closed = false;
    App().SetOnMainWindowClosed([&] { closed = true; });

    // Ask blocks, so the request is queued beforehand; the timer fires once the box's event loop
    // is running.
    QTimer::singleShot(0, [&] { App().RequestShutdown(); });
    const PromptAnswer answer =
        platform::Ask("Waiting", "Korrin Web", platform::PromptIcon::Question,
                      platform::PromptButtons::YesNo, PromptAnswer::Yes);
    EXPECT_EQ(answer, PromptAnswer::No);  // its safe answer, not the default
    EXPECT_FALSE(closed);                 // not while the box's loop ran
    // The main window closes from the event loop after Ask has returned, so the test has to keep
    // that loop running.
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed; }, 5000));
    EXPECT_FALSE(Frame().isVisible());
    EXPECT_EQ(App().GetOpenProject(), nullptr);
    // Closing this way stores the window's placement as well.
    EXPECT_TRUE(ReadPreferenceText("MainWindowPos").has_value());
}

}  // namespace

namespace {

// A child frame whose user would keep it open.
class StubbornFrame : public platform::CAppChildFrame {
public:
    // The base handler is not called, so a request to close is counted and otherwise ignored; the
    // shutdown must end the modal run all the same.
    void OnClose() override {
        if (askedOut != nullptr) ++*askedOut;
    }
    // The count lives in the test, so it can be read even after the frame is gone.
    int* askedOut = nullptr;
};

TEST_F(ServerAppTest, AShutdownRequestClosesAFrameRunModallyThenTheMainWindow) {
    platform::QtPromptService qtPrompts;
    StartWithoutProject();
    ScopedPromptService real(qtPrompts);
    bool closed = false;
    App().SetOnMainWindowClosed([&] { closed = true; });

    auto* frame = new StubbornFrame;
    int asked = 0;
    frame->askedOut = &asked;
    Frame().AddChildFrame(frame);
    // Queued before RunModal for the same reason as with the box: the call does not return until
    // the frame's loop ends.
    QTimer::singleShot(0, [&] { App().RequestShutdown(); });
    platform::RunModal(*frame);  // returns once the shutdown closed it
    // The frame is asked once, and its refusal neither stops the shutdown nor makes it ask again.
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(closed);  // not while the frame's loop ran
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed; }, 5000));
}

}  // namespace
