// knreport: writes reports of a project without windows.
//
//   knreport PROJECT LOGIN PASSWORD --defects (list|detail) (--text|--html|--pdf) OUT
//   knreport PROJECT LOGIN PASSWORD --list
//   knreport PROJECT LOGIN PASSWORD --report NAME (--text|--html|--pdf) OUT
//
// It opens the project as any station does (OpenProject, logged in as LOGIN) and then:
//   --defects  collects the defects that user may see, in table order, and writes them into OUT:
//              list   a list report of No., Summary, Status, Assigned To, Type and Priority, grid
//                     lines on;
//              detail a detail report, each defect on a page of its own;
//   --list     prints the report definitions the report list shows that user (every live one
//              but other people's private ones), one line each in the list's order: name, title,
//              type, owner and access, separated by tabs;
//   --report   runs the definition of that name that the list shows, for that user, into OUT;
// as plain text, as the HTML the gateway shows, or printed to a PDF file (Letter, portrait).
//
// Exit status 0 when done; 1 with one line on standard error when the project does not open, the
// user cannot log in, no definition of the list has that name, the definition gives no report
// or OUT cannot be written (then no file is left); 2 for a wrong command line. Runs on Qt's
// offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QApplication>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QString>
#include <QtGlobal>

#include "core/Record.h"
#include "core/containers/FileStream.h"
#include "core/containers/ObjectList.h"
#include "core/services/Services.h"
#include "document/DBDoc.h"
#include "platform/PromptService.h"
#include "platform/qt/QtPrinterService.h"
#include "records/defects/DefectTable.h"
#include "reports/model/ReportRecord.h"
#include "reports/model/ReportService.h"
#include "reports/view/RecordReportView.h"

namespace {

enum class Output { kText, kHtml, kPdf };

int Usage() {
    std::fputs("usage: knreport PROJECT LOGIN PASSWORD --defects (list|detail) "
               "(--text|--html|--pdf) OUT\n"
               "       knreport PROJECT LOGIN PASSWORD --list\n"
               "       knreport PROJECT LOGIN PASSWORD --report NAME (--text|--html|--pdf) OUT\n",
               stderr);
    return 2;
}

int Fail(const std::string& line) {
    std::fprintf(stderr, "knreport: %s\n", line.c_str());
    return 1;
}

// Answers every prompt as nobody there would and keeps the last text, so that a failure is told
// in knreport's one line rather than in message lines of its own.
class QuietPrompts : public platform::PromptService {
public:
    platform::PromptAnswer Show(const platform::Prompt& prompt) override {
        last = prompt.text;
        return platform::HeadlessAnswer(prompt.buttons);
    }
    void Observe(const platform::Prompt& prompt) override { last = prompt.text; }
    std::string ChooseFile(const platform::FileDialog&) override { return {}; }
    bool IsInteractive() const override { return false; }

    std::string last;
};

// Qt's own warnings (a printer that cannot open its file, the runtime folder) would add lines of
// their own to the one line a failure prints.
void DropQtMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

bool NotDeleted(CRecord* record, void*, void*) { return !record->IsDeleted(); }

// The list report's columns: defect field ids and their names.
std::vector<ReportColumn> ListColumns() {
    return {{1, 0, 0x81, "No."},         {2, 0, 0x81, "Summary"}, {6, 0, 0x81, "Status"},
            {15, 0, 0x81, "Assigned To"}, {4, 0, 0x81, "Type"},   {5, 0, 0x81, "Priority"}};
}

bool WriteFile(CReportPageView& view, Output output, const std::string& path,
               std::string& error) {
    try {
        CDiskFile file(path, CDiskFile::kCreate);
        if (output == Output::kText) {
            view.WriteText(file);
        } else {
            view.WriteHtml(file);
        }
        file.Flush();
        return true;
    } catch (const std::exception& failure) {
        error = "cannot write " + path + ": " + failure.what();
    }
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return false;
}

bool WritePdf(CReportPageView& view, const std::string& path, std::string& error) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(path));
    printer.setResolution(1200);
    printer.setFullPage(true);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
                                      QMarginsF(0, 0, 0, 0)));
    platform::QtPrinterService service(printer);
    Services().printer = &service;
    platform::QtPrintJob job(printer, 1, 1, true);
    const bool printed = view.PrintTo(job);
    Services().printer = nullptr;
    if (!printed) error = "cannot write " + path;
    return printed;
}

// What the report list shows the user: every live definition but other people's private ones.
bool ListedFor(CReportRecord& report, uint32_t userId) {
    return !report.IsDeleted() &&
           (report.GetSharing() != CSharedRecord::kSharingPrivate || report.GetOwnerId() == userId);
}

std::vector<CReportRecord*> ListedReports(CDBDoc& document) {
    std::vector<CReportRecord*> reports;
    CRecordTable* table = document.GetTable(CReportRecord::kTableCode);
    const uint32_t user = document.GetCurrentUserId();
    for (uint32_t i = 1; table != nullptr && i <= table->Count(); ++i) {
        auto* report = dynamic_cast<CReportRecord*>(table->RecordAt(i));
        if (report != nullptr && ListedFor(*report, user)) reports.push_back(report);
    }
    return reports;
}

void PrintList(CDBDoc& document) {
    for (CReportRecord* report : ListedReports(document)) {
        std::string line;
        for (uint16_t column = 1; column <= 5; ++column) {
            std::string text;
            report->GetFieldText(column, text, nullptr);
            if (column > 1) line += '\t';
            line += text;
        }
        std::printf("%s\n", line.c_str());
    }
}

bool ParseOutput(std::string_view format, Output& output) {
    if (format == "--text") {
        output = Output::kText;
    } else if (format == "--html") {
        output = Output::kHtml;
    } else if (format == "--pdf") {
        output = Output::kPdf;
    } else {
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) return Usage();
    const std::string project = argv[1];
    const std::string login = argv[2];
    const std::string password = argv[3];
    const std::string_view command = argv[4];
    std::string_view kind;
    std::string reportName;
    Output output = Output::kText;
    std::string out;
    if (command == "--defects") {
        if (argc != 8) return Usage();
        kind = argv[5];
        if (kind != "list" && kind != "detail") return Usage();
        if (!ParseOutput(argv[6], output)) return Usage();
        out = argv[7];
    } else if (command == "--report") {
        if (argc != 8) return Usage();
        reportName = argv[5];
        if (!ParseOutput(argv[6], output)) return Usage();
        out = argv[7];
    } else if (command != "--list" || argc != 5) {
        return Usage();
    }

    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    qInstallMessageHandler(&DropQtMessages);
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    QuietPrompts prompts;
    platform::SetPromptService(&prompts);
    platform::NonInteractiveScope headless;  // nobody to answer a prompt
    // Before the document: its report table holds the definitions.
    CReportService reportService;
    Services().reports = &reportService;

    CDBDoc document;
    if (!document.OpenProject(project, std::string_view(login), std::string_view(password))) {
        platform::SetPromptService(nullptr);
        std::string line = "cannot open " + project + " as " + login;
        if (!prompts.last.empty()) line += ": " + prompts.last;
        return Fail(line);
    }

    if (command == "--list") {
        PrintList(document);
        document.Close();
        platform::SetPromptService(nullptr);
        return 0;
    }

    std::unique_ptr<CReportPageView> view;
    if (command == "--report") {
        CReportRecord* chosen = nullptr;
        std::string name;
        for (CReportRecord* report : ListedReports(document)) {
            report->GetName(name);
            if (name == reportName) {
                chosen = report;
                break;
            }
        }
        std::string failure;
        if (chosen == nullptr) {
            failure = "no report definition named \"" + reportName + "\"";
        } else {
            view = chosen->CreateReportView(document.GetCurrentUserId());
            if (view == nullptr) failure = "the report \"" + reportName + "\" gives no report";
        }
        if (!failure.empty()) {
            document.Close();
            platform::SetPromptService(nullptr);
            return Fail(failure);
        }
    } else {
        std::unique_ptr<CObjectList> visible = document.Defects().CollectMatching(
            &NotDeleted, nullptr, document.GetCurrentUserId());
        std::vector<CRecord*> defects;
        if (visible) {
            for (uint32_t i = 1; i <= visible->Count(); ++i) {
                defects.push_back(static_cast<CRecord*>(visible->GetValueAt(i)));
            }
        }
        if (kind == "list") {
            auto list = std::make_unique<CListReportView>();
            list->SetRecords(&document, defects, ListColumns(), "Defects");
            list->SetGridLines(true);
            view = std::move(list);
        } else {
            auto detail = std::make_unique<CDetailReportView>();
            detail->SetRecords(&document, defects, "Defects");
            detail->SetPageBreak(true);
            view = std::move(detail);
        }
    }

    std::string error;
    const bool written = output == Output::kPdf ? WritePdf(*view, out, error)
                                                : WriteFile(*view, output, out, error);
    view.reset();
    document.Close();
    platform::SetPromptService(nullptr);
    if (!written) return Fail(error);
    return 0;
}
