// QtPrinterService is the application's printer as the report views reach it (IPrinterService):
// the QPrinter the application keeps, its print and page-setup dialogs, and print jobs that draw
// on it through QtDeviceContext.
//
//   platform::QtPrinterService printer(app.Printer());
//   Services().printer = &printer;
//   view.Print();                  // QPrintDialog, then QtPrintJob on app.Printer()
//
// "A printer" is what HasUsablePrinter says: a printer the system knows, or a PDF file already
// chosen. Without one the views lay out for their own default page; the print dialog still
// opens, and a PDF file chosen there becomes the application's printer.
//
// Dialogs open only where platform::CanPrompt() says a user can answer; elsewhere every dialog
// answers Cancel and nothing prints.
//
// Only the GUI thread uses it; a QGuiApplication must exist.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/Printing.h"
#include "platform/qt/QtDeviceContext.h"

class QPainter;
class QPrinter;

namespace platform {

// One printing on a QPrinter: a QPainter scaled so that one unit is one twip, with the printer's
// paintable area at (0, 0).
class QtPrintJob : public IPrintJob {
public:
    // Pages first to last; allPages: the whole document, whatever its page count turns out to be.
    QtPrintJob(QPrinter& printer, int32_t first, int32_t last, bool allPages);
    ~QtPrintJob() override;

    int32_t FirstPage() const override { return first_; }
    int32_t LastPage() const override { return last_; }
    void SetPageCount(int32_t pageCount) override;
    CDeviceContext& LayoutContext() override { return layout_; }
    // Begins painting on the printer (which opens the file or the spooler's job).
    bool BeginDocument(std::string_view name) override;
    CDeviceContext& BeginPage() override;
    void EndPage() override {}
    void EndDocument() override;

private:
    QPrinter& printer_;
    int32_t first_;
    int32_t last_;
    bool allPages_;
    QtDeviceContext layout_;
    std::unique_ptr<QPainter> painter_;
    std::unique_ptr<QtDeviceContext> page_;
    int32_t pagesBegun_ = 0;
};

class QtPrinterService : public IPrinterService {
public:
    // printer stays the application's and must outlive the service.
    explicit QtPrinterService(QPrinter& printer) : printer_(printer) {}

    // The primary screen's logical dots per inch; 96 without a screen.
    DeviceResolution ScreenResolution() override;
    // The paintable area of the printer's page in its dots, when HasUsablePrinter.
    std::optional<PrinterPage> PrinterPageSize() override;
    // QPrintDialog for pages 1 to pageCount; null when cancelled or when nobody can answer.
    std::unique_ptr<IPrintJob> RunPrintDialog(int32_t pageCount) override;
    // QPageSetupDialog on the printer; nothing when nobody can answer.
    void RunPrintSetup() override;

    // The paintable area of any QPrinter, as PrinterPageSize gives it.
    static PrinterPage PageOf(QPrinter& printer);

private:
    QPrinter& printer_;
};

}  // namespace platform
