// A report definition printed from the desktop with no printer set up: the print dialog offers a
// PDF file, which then holds the report, read back with poppler's pdftotext.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "fakes/FakeServices.h"
#include "reports/model/ReportTestSupport.h"
#include "support/TempDir.h"
#include "support/ToolRun.h"
#include "support/qt/PdfPrinterService.h"

namespace {

class ReportRecordPrintTest : public reporttest::ReportFixtureTest {
protected:
    fakes::FakeServices services_;  // outlives the document, which closes its windows through it
};

TEST_F(ReportRecordPrintTest, WithNoPrinterTheDialogsPdfFileHoldsTheReportsFirstPage) {
    PdfPrinterService printer("");
    Services().printer = &printer;
    ASSERT_FALSE(printer.PrinterPageSize().has_value()) << "no printer set up";
    Open();
    CReportRecord* list = Definition(reportfixture::kListDefects);
    ASSERT_NE(list, nullptr);
    list->SetTitle("Defects printed without a printer");

    TempDir dir;
    const std::string pdf = dir.File("chosen.pdf");
    printer.Answer({.file = pdf});
    list->PrintReport();
    EXPECT_EQ(printer.dialogs, 1);
    const RunResult text =
        Shell("pdftotext -f 1 -l 1 -layout " + Quote(pdf) + " -", dir.File("err"));
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("Defects printed without a printer"), std::string::npos) << text.out;
    EXPECT_TRUE(std::regex_search(text.out, std::regex("Type +Summary"))) << text.out;
    EXPECT_TRUE(std::regex_search(text.out, std::regex("Bug +Bad"))) << text.out;
}

}  // namespace
