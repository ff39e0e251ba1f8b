// How the report views reach a printer. The application has one printer (a real one or a PDF
// file) with a page size the user picks in the print or page-setup dialog; the report pages take
// their size from it. A view prints by asking the printer service for a job through the print
// dialog, laying itself out on the job's context and drawing each page of the chosen range.
//
//   std::unique_ptr<IPrintJob> job = printer->RunPrintDialog(view.GetPageCount());
//   if (!job) return;                          // cancelled
//   view.Layout(job->LayoutContext());
//   job->SetPageCount(view.GetPageCount());
//   job->BeginDocument("Korrin - Defects");
//   for (int32_t page = job->FirstPage(); page <= job->LastPage(); ++page) {
//       platform::CDeviceContext& dc = job->BeginPage();
//       ... draw the page at the sheet's origin, in twips ...
//       job->EndPage();
//   }
//   job->EndDocument();
//
// The Qt printer service (platform/qt/QtPrinterService.h) implements it, so it sits in the
// platform layer, below everything that prints.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/DeviceContext.h"

// Dots (or pixels) to the inch, across and down.
struct DeviceResolution {
    int32_t x = 96;
    int32_t y = 96;

    bool operator==(const DeviceResolution&) const = default;
};

// The printable part of the printer's page, in its own dots, and its resolution.
struct PrinterPage {
    int32_t width = 0;
    int32_t height = 0;
    DeviceResolution resolution;

    bool operator==(const PrinterPage&) const = default;
};

// One printing of a document, from the print dialog's choice: the pages first to last (1-based,
// first <= last). Every unit of its contexts is one twip, with the sheet's printable area at
// (0, 0).
class IPrintJob {
public:
    virtual ~IPrintJob() = default;

    virtual int32_t FirstPage() const = 0;
    virtual int32_t LastPage() const = 0;
    // The document's page count once it is laid out for the job: a job for all pages prints 1 to
    // pageCount, a range is cut to it (a range wholly beyond it keeps only the last page).
    virtual void SetPageCount(int32_t pageCount) = 0;

    // Measures as the printed pages will: for laying the document out before it prints.
    virtual platform::CDeviceContext& LayoutContext() = 0;
    // Starts the document under name; false when the printer or the file refuses (then nothing
    // is printed).
    virtual bool BeginDocument(std::string_view name) = 0;
    // A fresh sheet to draw one page on; valid until EndPage.
    virtual platform::CDeviceContext& BeginPage() = 0;
    virtual void EndPage() = 0;
    virtual void EndDocument() = 0;
};

// The application's printer.
class IPrinterService {
public:
    virtual ~IPrinterService() = default;

    // Pixels to the inch of the display.
    virtual DeviceResolution ScreenResolution() = 0;
    // The application printer's printable page; none when there is no usable printer.
    virtual std::optional<PrinterPage> PrinterPageSize() = 0;
    // Shows the print dialog for pages 1 to pageCount, preset to all of them. A printer or paper
    // chosen there becomes the application's. Null when the user cancels (or nobody can be
    // asked).
    virtual std::unique_ptr<IPrintJob> RunPrintDialog(int32_t pageCount) = 0;
    // Shows the page setup dialog on the application's printer settings.
    virtual void RunPrintSetup() = 0;
};
