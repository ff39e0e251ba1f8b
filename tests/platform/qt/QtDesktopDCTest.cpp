// The printer the application keeps: usable once a printer or a PDF file is chosen, and turned as
// the caller asks only then.
#include <memory>

#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>

#include <gtest/gtest.h>

#include "platform/DeviceContext.h"
#include "platform/qt/QtDesktopDC.h"
#include "support/TempDir.h"

namespace {

using platform::CDeviceContext;
using platform::GetPrinterDC;

TEST(DesktopQtPrinterTest, ThereIsNoPrinterUntilAPdfFileIsChosen) {
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageOrientation(QPageLayout::Portrait);
    // Starts out holding a context, so the null check after the refused call proves that the call
    // cleared it.
    std::unique_ptr<CDeviceContext> dc = platform::CreateScreenDC();

    // Asks for landscape on a PDF printer with no file name yet. The page must still be portrait
    // afterwards, so a refusal may not turn it first.
    EXPECT_FALSE(GetPrinterDC(dc, printer, 1));
    EXPECT_EQ(dc, nullptr);
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Portrait) << "left as it was";

    TempDir dir;
    printer.setOutputFileName(QString::fromStdString(dir.File("out.pdf")));
    ASSERT_TRUE(GetPrinterDC(dc, printer, -1));
    ASSERT_NE(dc, nullptr);
    EXPECT_GT(dc->GetTextWidth("Printed"), 0);
}

TEST(DesktopQtPrinterTest, WithoutAnySystemPrinterTheDefaultOneIsMissing) {
    // A default QPrinter takes up the system's printer where there is one, so the refusal can only
    // be seen on a machine without any.
    if (!QPrinterInfo::availablePrinterNames().isEmpty()) {
        GTEST_SKIP() << "this machine has a printer";
    }
    QPrinter printer;
    std::unique_ptr<CDeviceContext> dc;
    EXPECT_FALSE(GetPrinterDC(dc, printer, -1));
    EXPECT_EQ(dc, nullptr);
}

TEST(DesktopQtPrinterTest, OrientationIsSetOrLeft) {
    TempDir dir;
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(dir.File("out.pdf")));
    printer.setPageOrientation(QPageLayout::Portrait);
    struct Step {
        int orientation;
        QPageLayout::Orientation expected;
    };
    // The steps share one printer, so each expectation depends on the rows before it: -1 keeps the
    // current orientation, which is portrait in the first row but landscape in the third, after 1
    // has turned it. 0 gives portrait, and 7 gives landscape just as 1 does.
    const Step steps[] = {
        {-1, QPageLayout::Portrait}, {1, QPageLayout::Landscape}, {-1, QPageLayout::Landscape},
        {0, QPageLayout::Portrait},  {7, QPageLayout::Landscape}, {0, QPageLayout::Portrait},
    };
    for (const Step& step : steps) {
        // Made anew in each step, so one step's context is gone before the next call on the same
        // printer.
        std::unique_ptr<CDeviceContext> dc;
        ASSERT_TRUE(GetPrinterDC(dc, printer, step.orientation));
        EXPECT_EQ(printer.pageLayout().orientation(), step.expected) << step.orientation;
    }
}

TEST(DesktopQtPrinterTest, TheScreenContextMeasuresText) {
    std::unique_ptr<CDeviceContext> screen = platform::CreateScreenDC();
    ASSERT_NE(screen, nullptr);
    const int32_t one = screen->GetTextWidth("Korrin");
    EXPECT_GT(one, 0);
    // The longer text begins with the shorter one, so it must measure wider in whatever font is
    // selected.
    EXPECT_GT(screen->GetTextWidth("Korrin Web"), one);
}

}  // namespace
