// The report list's Print, the list re-opened with the project, a single-user file's new report
// and its report list, and the looks of the list and the definition window.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <QImage>
#include <QMdiArea>

#include <gtest/gtest.h>

#include "document/prefs/Preferences.h"
#include "platform/Clock.h"
#include "support/qt/PdfPrinterService.h"
#include "ui/reports/windows/ReportWindowsFixture.h"

namespace {

// Reads a PDF back as text through pdftotext. The path is put in single quotes, so it must not
// contain one itself. If the command cannot be started or fails, the text is empty and the
// caller's search finds nothing.
std::string PdfText(const std::string& pdf) {
    std::string text;
    FILE* pipe = popen(("pdftotext -layout '" + pdf + "' - 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return text;
    char buffer[4096];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
    pclose(pipe);
    return text;
}

// A PDF printer that writes each print job into a file of its own: "<base>-1.pdf", ...
class PdfPerJob : public PdfPrinterService {
public:
    // The "-0.pdf" name is only a starting value; RunPrintDialog sets another one before each job.
    explicit PdfPerJob(std::string base) : PdfPrinterService(base + "-0.pdf"), base_(base) {}
    // The number comes from the count of dialogs so far, so the first job goes to "-1.pdf" and the
    // second to "-2.pdf". The name has to be set before the base class runs the dialog, because
    // that call hands back the print job.
    std::unique_ptr<IPrintJob> RunPrintDialog(int32_t pageCount) override {
        const std::string path = base_ + "-" + std::to_string(dialogs + 1) + ".pdf";
        Printer().setOutputFileName(QString::fromStdString(path));
        files.push_back(path);
        return PdfPrinterService::RunPrintDialog(pageCount);
    }
    // The paths in the order the dialogs were run, so files[0] belongs to the first report
    // printed.
    std::vector<std::string> files;

private:
    std::string base_;
};

// Saves a picture of the widget when a screenshot folder is configured at build time and does
// nothing otherwise. The result of the save is not checked, so a picture that cannot be written
// does not fail a test.
void Grab(QWidget* widget, const char* name) {
#ifdef KORRIN_SCREENSHOTS
    std::filesystem::create_directories(KORRIN_SCREENSHOTS);
    widget->grab().save(QString::fromStdString(std::string(KORRIN_SCREENSHOTS) + "/" + name));
#else
    (void)widget;
    (void)name;
#endif
}

using ReportListWindowPrintTest = ReportWindowsFixture;

// Two rows are selected and two answers queued, because each selected report runs a print dialog
// of its own. File i is compared with selected record i, so this also checks that the reports are
// printed in the order of the selection.
TEST_F(ReportListWindowPrintTest, PrintWritesEachSelectedReportWithItsTitle) {
    PdfPerJob printer(folder_.File("printed"));
    Services().printer = &printer;
    printer.Answer({});
    printer.Answer({});
    CReportListFrame* list = ReportList();
    ASSERT_NE(list, nullptr);
    list->ListView()->SetRowSelected(1, true);
    list->ListView()->SetRowSelected(2, true);
    // Brings the buttons in line with the selection just made in code; the click below needs Print
    // to be enabled.
    list->UpdateButtons();
    ASSERT_TRUE(list->PrintButton()->isEnabled());
    list->PrintButton()->click();
    ASSERT_EQ(printer.files.size(), 2u);
    const std::vector<CRecord*> selected = list->GetSelectedRecords();
    for (size_t i = 0; i < 2; ++i) {
        std::string title;
        static_cast<CReportRecord*>(selected[i])->GetTitle(title);
        EXPECT_NE(PdfText(printer.files[i]).find(title), std::string::npos) << title;
    }
    // The printer is local to this test, so the pointer to it is cleared before it goes.
    Services().printer = nullptr;
}

TEST_F(ReportListWindowPrintTest, AProjectClosedWithTheReportListOpenShowsItAgainInItsPlace) {
    // The program's preferences, where the open list windows are remembered.
    CPreferences preferences;
    // Constructing the object makes it the program's current preferences; the rest of the test
    // relies on that.
    ASSERT_EQ(gPreferences, &preferences);
    CReportListFrame* list = ReportList();
    ASSERT_NE(list, nullptr);
    list->move(40, 30);
    list->resize(520, 320);
    Grab(list, "report-list-window.png");
    document->Close();
    // The old document is destroyed and its windows flushed before the new one is made, so the
    // list frame found below can only come from opening the project again.
    document.reset();
    FlushDeletes();
    document = std::make_unique<CDBDoc>();
    ASSERT_TRUE(document->OpenProject(Path(), "demo", "demo"));
    auto* again = dynamic_cast<CReportListFrame*>(document->GetListFrame(ListWindowKind::kReports));
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->IsVisible());
    // Where it stood is where the list windows' first show cascades from: the size tells.
    EXPECT_EQ(again->size(), QSize(520, 320));
    EXPECT_EQ(again->GetRecords().size(), 3u);
    // The list is closed while the preferences still exist: they are local to this test, whereas
    // the document belongs to the fixture and lives longer.
    again->Close();
    FlushDeletes();
}

TEST_F(ReportListWindowPrintTest, TheEditDistributionReportWindowIsPhotographed) {
    CReportRecord* report = FindReport("Defects by type");
    ASSERT_NE(report, nullptr);
    CReportForm* form = Open(report, RecordWindowMode::kEdit);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(LastWindow()->windowTitle().toStdString(), "Edit Distribution Report");
    Grab(LastWindow(), "report-definition-window.png");
}

// Builds its services by hand instead of using the fixture, because it needs a file without users.
// The Share box is hidden there, and the new report is stored as Public with owner 0.
TEST(ReportDefinitionWindowSingleUserTest, ANewReportOfASingleUserFileIsPublicWithoutOwnerAndTakesTheDocumentsTime) {
    ScriptedPromptService prompts;
    ScopedPromptService installed(prompts);
    CReportService reports;
    ReportClosingShell shell;
    CRecordWindows windows;
    // Connects the request for a report window to the function that makes it; document.NewReport
    // below opens its window this way.
    windows.SetOpener(RecordWindowKind::kReport, OpenReportWindow);
    Services().reports = &reports;
    Services().shell = &shell;
    Services().recordWindows = &windows;
    QMdiArea area;
    area.resize(900, 700);
    // The report window opens as a subwindow of this area, which is where the test looks for it.
    platform::SetMainClient(&area);
    TempDir dir;
    platform::ManualClock clock;
    {
        // The document and the check at the end use the same manual clock, so the time the report
        // was added can be compared for equality. The enclosing block destroys the document before
        // the services and the area it uses are taken away.
        CDBDoc document(clock);
        ASSERT_TRUE(document.CreateProject(dir.File("Single.knr"), 0));
        document.NewReport(ReportKind::kTrend);
        ASSERT_EQ(area.subWindowList().size(), 1);
        auto* frame = dynamic_cast<CReportFrame*>(area.subWindowList().front());
        ASSERT_NE(frame, nullptr);
        CReportForm& form = frame->ReportForm();
        EXPECT_TRUE(form.ShareBox()->isHidden());
        form.NameEdit()->setText("Trend");
        form.TitleEdit()->setText("The trend");
        form.OnReportOK();
        ASSERT_EQ(document.Reports().Count(), 1u);
        // Records are counted from 1 here: with one report in the document, RecordAt(1) is that
        // report.
        auto* added = static_cast<CReportRecord*>(document.Reports().RecordAt(1));
        EXPECT_EQ(added->GetSharing(), CSharedRecord::kSharingPublic);
        EXPECT_EQ(added->GetOwnerId(), 0u);
        uint32_t now = 0;
        GetNowSeconds(&now, clock);
        EXPECT_EQ(added->AddedTime(), now);
        frame->Destroy();
        // No event loop runs in this test, so the deferred delete of the frame is carried out by
        // hand, before the document it shows is closed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        document.Close();
    }
    platform::SetMainClient(nullptr);
    // Every service set above points to a local object, so all the pointers are reset before those
    // objects are destroyed.
    Services() = CServices();
}

// A single-user file has no access control and nobody logged in: a Private report is nobody's
// to see, whatever owner it carries (0 is no one, not everyone), so the list leaves every one
// out, when it is filled and when one is added while it is open.
TEST(ReportListWindowSingleUserTest, WithNoAccessControlPrivateReportsAreLeftOutAndTheOthersListed) {
    ScriptedPromptService prompts;
    ScopedPromptService installed(prompts);
    CReportService reports;
    ReportClosingShell shell;
    CListWindows lists;
    // Tells the list windows how to make a report list; ShowListWindow below gets its frame from
    // this.
    lists.SetMaker(ListWindowKind::kReports, [] { return new CReportListFrame; });
    Services().reports = &reports;
    Services().shell = &shell;
    Services().listWindows = &lists;
    QMdiArea area;
    area.resize(900, 700);
    platform::SetMainClient(&area);
    TempDir dir;
    {
        CDBDoc document;
        ASSERT_TRUE(document.CreateProject(dir.File("Single.knr"), 0));
        ASSERT_EQ(document.GetCurrentUserId(), 0u);
        // Stores a report and then announces it, in that order, as the document does for a new
        // one. If the store fails, the assertion leaves only this lambda and the unique_ptr frees
        // the report; otherwise release() hands it over with the announcement.
        auto add = [&](const std::string& name, uint32_t owner, int16_t sharing) {
            auto report = std::make_unique<CTrendReportRecord>(&document);
            report->SetName(name);
            report->SetTitle(name);
            report->SetOwnerId(owner);
            report->SetSharing(sharing);
            ASSERT_EQ(document.Reports().AddRecord(report.get()), dbNoError);
            document.NotifyReportAdded(report.release());
        };
        struct Case {
            const char* name;
            uint32_t owner;
            int16_t sharing;
        };
        // Owners 0 and 7 appear with both Private and Public, which shows that the sharing alone
        // decides: "Public of 7" is listed, "Private of 7" is not.
        const std::vector<Case> before = {{"Private of no one", 0, CSharedRecord::kSharingPrivate},
                                          {"Private of 7", 7, CSharedRecord::kSharingPrivate},
                                          {"Shared", 0, CSharedRecord::kSharingShared},
                                          {"Public", 0, CSharedRecord::kSharingPublic},
                                          {"Public of 7", 7, CSharedRecord::kSharingPublic}};
        for (const Case& c : before) add(c.name, c.owner, c.sharing);
        document.ShowListWindow(ListWindowKind::kReports);
        auto* list = dynamic_cast<CReportListFrame*>(
            document.GetListFrame(ListWindowKind::kReports));
        ASSERT_NE(list, nullptr);
        // Reads the names from the list's records afresh on each call and sorts them, so the
        // comparisons do not depend on the order of the rows.
        auto listed = [&] {
            std::vector<std::string> names;
            for (CRecord* record : list->GetRecords()) {
                std::string name;
                static_cast<CReportRecord*>(record)->GetName(name);
                names.push_back(name);
            }
            std::sort(names.begin(), names.end());
            return names;
        };
        EXPECT_EQ(listed(), (std::vector<std::string>{"Public", "Public of 7", "Shared"}));
        // Added while the list is open: the same rule.
        add("Late private", 0, CSharedRecord::kSharingPrivate);
        // Added after a Private one that must stay out. Three names become four, with only "Late
        // shared" new.
        add("Late shared", 7, CSharedRecord::kSharingShared);
        EXPECT_EQ(listed(),
                  (std::vector<std::string>{"Late shared", "Public", "Public of 7", "Shared"}));
        // Built again from the document's reports: still the same rows.
        list->Refresh(true);
        EXPECT_EQ(listed(),
                  (std::vector<std::string>{"Late shared", "Public", "Public of 7", "Shared"}));
        document.Close();
        // The closed windows are deleted here, while the document and the area still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    platform::SetMainClient(nullptr);
    Services() = CServices();
}

}  // namespace
