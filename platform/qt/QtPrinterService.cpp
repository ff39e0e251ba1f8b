/*
 * Runs the print and page-setup dialogs on the application's printer and turns an accepted print
 * dialog into a job. The job settles its page range first, through SetPageCount, and then paints:
 * BeginDocument opens the painter, each BeginPage gives a fresh context scaled to twips, and
 * EndDocument closes the painter. Service and job share one QPrinter by reference, so settings
 * made in either dialog apply to the next printing.
 */
#include "platform/qt/QtPrinterService.h"

#include <algorithm>

#include <QApplication>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>

#include "platform/PromptService.h"
#include "platform/qt/QtDesktopDC.h"
#include "platform/qt/QtText.h"

namespace platform {

// ---- QtPrintJob -----------------------------------------------------------------------------

QtPrintJob::QtPrintJob(QPrinter& printer, int32_t first, int32_t last, bool allPages)
    : printer_(printer),
      first_(std::max<int32_t>(1, first)),
      last_(std::max(std::max<int32_t>(1, first), last)),
      allPages_(allPages) {}

// Ends a document that was left open. The page context is built on the painter, so it goes first.
QtPrintJob::~QtPrintJob() {
    page_.reset();
    if (painter_ && painter_->isActive()) painter_->end();
}

// Fits the range to the real page count, taken as at least 1. Pages 5 to 8 of a 6-page document
// become 5 to 6; of a 3-page document, 3 to 3.
void QtPrintJob::SetPageCount(int32_t pageCount) {
    const int32_t count = std::max<int32_t>(1, pageCount);
    if (allPages_) {
        first_ = 1;
        last_ = count;
        return;
    }
    last_ = std::min(last_, count);
    first_ = std::min(first_, last_);
}

bool QtPrintJob::BeginDocument(std::string_view name) {
    printer_.setDocName(ToQString(name));
    painter_ = std::make_unique<QPainter>();
    if (!painter_->begin(&printer_)) {
        painter_.reset();
        return false;
    }
    return true;
}

CDeviceContext& QtPrintJob::BeginPage() {
    if (!painter_) {
        // No document: the page is measured on but goes nowhere.
        return layout_;
    }
    // The printer already stands on its first page after begin, so only later pages ask for a new
    // one.
    if (pagesBegun_ > 0) printer_.newPage();
    ++pagesBegun_;
    // scale multiplies into the current transform; without the reset the second page would be
    // scaled twice.
    painter_->resetTransform();
    // At 600 dpi the factor is 600 / 1440, so 1440 units cover 600 dots, one inch.
    const double scaleX = printer_.logicalDpiX() / double(QtDeviceContext::kTwipsPerInch);
    const double scaleY = printer_.logicalDpiY() / double(QtDeviceContext::kTwipsPerInch);
    painter_->scale(scaleX, scaleY);
    page_ = std::make_unique<QtDeviceContext>(*painter_);
    return *page_;
}

void QtPrintJob::EndDocument() {
    page_.reset();
    if (painter_ && painter_->isActive()) painter_->end();
    painter_.reset();
}

// ---- QtPrinterService -----------------------------------------------------------------------

DeviceResolution QtPrinterService::ScreenResolution() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return {};
    const int x = qRound(screen->logicalDotsPerInchX());
    const int y = qRound(screen->logicalDotsPerInchY());
    return {x > 0 ? x : 96, y > 0 ? y : 96};
}

PrinterPage QtPrinterService::PageOf(QPrinter& printer) {
    const int resolution = printer.resolution();
    const QRect paint = printer.pageLayout().paintRectPixels(resolution);
    return {paint.width(), paint.height(), {resolution, resolution}};
}

std::optional<PrinterPage> QtPrinterService::PrinterPageSize() {
    if (!HasUsablePrinter(printer_)) return std::nullopt;
    return PageOf(printer_);
}

std::unique_ptr<IPrintJob> QtPrinterService::RunPrintDialog(int32_t pageCount) {
    if (!CanPrompt()) return nullptr;
    const int32_t count = std::max<int32_t>(1, pageCount);
    QPrintDialog dialog(&printer_, QApplication::activeWindow());
    dialog.setMinMax(1, count);
    dialog.setFromTo(1, count);
    dialog.setPrintRange(QAbstractPrintDialog::AllPages);
    if (dialog.exec() != QDialog::Accepted) return nullptr;
    // Only an explicit range reads the dialog's from and to pages. Other choices print the whole
    // document, and SetPageCount may then still move the last page.
    if (dialog.printRange() == QAbstractPrintDialog::PageRange) {
        return std::make_unique<QtPrintJob>(printer_, printer_.fromPage(), printer_.toPage(),
                                            false);
    }
    return std::make_unique<QtPrintJob>(printer_, 1, count, true);
}

void QtPrinterService::RunPrintSetup() {
    if (!CanPrompt()) return;
    QPageSetupDialog dialog(&printer_, QApplication::activeWindow());
    dialog.exec();
}

}  // namespace platform
