// A printer service whose printer is a PDF file (Letter, portrait, the full page, 1200 dpi:
// 12240 x 15840 twips) and whose print dialog answers from a script, with real QtPrintJobs: what
// a report prints can be read back from the file with poppler's tools.
//
//   PdfPrinterService printer(dir.File("out.pdf"));
//   Services().printer = &printer;
//   printer.Answer({3, 5});                         // the dialog picks pages 3 to 5
//   view.Print();
//
// Made with no path it stands for a desktop with no printer set up: no printer page until a
// dialog answer chooses a file, as the real dialog's "Print to File (PDF)" does.
//
// A dialog run with no answer scripted is cancelled. Needs a QGuiApplication.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QString>

#include "core/services/IReports.h"
#include "platform/qt/QtPrinterService.h"

class PdfPrinterService : public IPrinterService {
public:
    static constexpr int kResolution = 1200;

    struct DialogAnswer {
        // Pages to print; none: all of them, as many as the document has.
        std::optional<int32_t> first;
        std::optional<int32_t> last;
        // A paper chosen in the dialog, which becomes the printer's.
        std::optional<QPageSize::PageSizeId> paper;
        // A PDF file chosen in the dialog, which the printer then writes.
        std::string file;
    };

    explicit PdfPrinterService(const std::string& path) : printer_(QPrinter::HighResolution) {
        printer_.setOutputFormat(QPrinter::PdfFormat);
        printer_.setOutputFileName(QString::fromStdString(path));
        printer_.setResolution(kResolution);
        printer_.setFullPage(true);
        printer_.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
                                           QMarginsF(0, 0, 0, 0)));
    }

    void Answer(DialogAnswer answer) { answers_.push_back(answer); }

    DeviceResolution ScreenResolution() override { return {96, 96}; }
    std::optional<PrinterPage> PrinterPageSize() override {
        if (printer_.outputFileName().isEmpty()) return std::nullopt;
        return platform::QtPrinterService::PageOf(printer_);
    }
    std::unique_ptr<IPrintJob> RunPrintDialog(int32_t pageCount) override {
        ++dialogs;
        if (answers_.empty()) return nullptr;
        const DialogAnswer answer = answers_.front();
        answers_.pop_front();
        if (!answer.file.empty()) printer_.setOutputFileName(QString::fromStdString(answer.file));
        if (printer_.outputFileName().isEmpty()) return nullptr;
        if (answer.paper) {
            printer_.setPageLayout(QPageLayout(QPageSize(*answer.paper), QPageLayout::Portrait,
                                               QMarginsF(0, 0, 0, 0)));
        }
        const int32_t count = pageCount < 1 ? 1 : pageCount;
        const bool all = !answer.first && !answer.last;
        return std::make_unique<platform::QtPrintJob>(printer_, answer.first.value_or(1),
                                                      answer.last.value_or(count), all);
    }
    void RunPrintSetup() override { ++setups; }

    QPrinter& Printer() { return printer_; }

    int dialogs = 0;
    int setups = 0;

private:
    QPrinter printer_;
    std::deque<DialogAnswer> answers_;
};
