/*
 * Makes measuring contexts for screen and printer alike; the printer only decides whether one is
 * made and takes the orientation.
 */
#include "platform/qt/QtDesktopDC.h"

#include <QPageLayout>
#include <QPrinter>

#include "platform/qt/QtDeviceContext.h"

namespace platform {

std::unique_ptr<CDeviceContext> CreateScreenDC() { return std::make_unique<QtDeviceContext>(); }

bool HasUsablePrinter(const QPrinter& printer) {
    if (printer.outputFormat() == QPrinter::PdfFormat) return !printer.outputFileName().isEmpty();
    return !printer.printerName().isEmpty() && printer.isValid();
}

bool GetPrinterDC(std::unique_ptr<CDeviceContext>& dc, QPrinter& printer, int orientation) {
    dc.reset();
    if (!HasUsablePrinter(printer)) return false;
    if (orientation == 0) {
        printer.setPageOrientation(QPageLayout::Portrait);
    } else if (orientation != -1) {
        printer.setPageOrientation(QPageLayout::Landscape);
    }
    // The context keeps no link to printer, so later changes to the printer's page do not reach
    // it.
    dc = std::make_unique<QtDeviceContext>();
    return true;
}

}  // namespace platform
