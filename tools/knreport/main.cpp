// knreport: writes the defects a user may see as a report, without windows.
//
//   knreport PROJECT LOGIN PASSWORD --defects (list|detail) (--text|--html|--pdf) OUT
//
// It opens the project as any station does (OpenProject, logged in as LOGIN), collects the
// defects that user may see, in table order, and writes them into OUT:
//   list     a list report of No., Summary, Status, Assigned To, Type and Priority, grid lines on;
//   detail   a detail report, each defect on a page of its own;
// as plain text, as the HTML the gateway shows, or printed to a PDF file (Letter, portrait).
//
// Exit status 0 when OUT was written; 1 with one line on standard error when the project does
// not open, the user cannot log in or OUT cannot be written (then no file is left); 2 for a wrong
// command line. Runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.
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

#include "app/document/DBDoc.h"
#include "core/Record.h"
#include "core/containers/FileStream.h"
#include "core/containers/ObjectList.h"
#include "core/services/Services.h"
#include "platform/PromptService.h"
#include "platform/qt/QtPrinterService.h"
#include "records/defects/DefectTable.h"
#include "reports/view/RecordReportView.h"

namespace {

enum class Output { kText, kHtml, kPdf };

int Usage() {
    std::fputs("usage: knreport PROJECT LOGIN PASSWORD --defects (list|detail) "
               "(--text|--html|--pdf) OUT\n",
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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 8 || std::string_view(argv[4]) != "--defects") return Usage();
    const std::string project = argv[1];
    const std::string login = argv[2];
    const std::string password = argv[3];
    const std::string_view kind = argv[5];
    const std::string_view format = argv[6];
    const std::string out = argv[7];
    if (kind != "list" && kind != "detail") return Usage();
    Output output;
    if (format == "--text") {
        output = Output::kText;
    } else if (format == "--html") {
        output = Output::kHtml;
    } else if (format == "--pdf") {
        output = Output::kPdf;
    } else {
        return Usage();
    }

    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    qInstallMessageHandler(&DropQtMessages);
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    QuietPrompts prompts;
    platform::SetPromptService(&prompts);
    platform::NonInteractiveScope headless;  // nobody to answer a prompt

    CDBDoc document;
    if (!document.OpenProject(project, std::string_view(login), std::string_view(password))) {
        platform::SetPromptService(nullptr);
        std::string line = "cannot open " + project + " as " + login;
        if (!prompts.last.empty()) line += ": " + prompts.last;
        return Fail(line);
    }
    std::unique_ptr<CObjectList> visible = document.Defects().CollectMatching(
        &NotDeleted, nullptr, document.GetCurrentUserId());
    std::vector<CRecord*> defects;
    if (visible) {
        for (uint32_t i = 1; i <= visible->Count(); ++i) {
            defects.push_back(static_cast<CRecord*>(visible->GetValueAt(i)));
        }
    }

    std::unique_ptr<CReportPageView> view;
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

    std::string error;
    const bool written = output == Output::kPdf ? WritePdf(*view, out, error)
                                                : WriteFile(*view, output, out, error);
    view.reset();
    document.Close();
    platform::SetPromptService(nullptr);
    if (!written) return Fail(error);
    return 0;
}
