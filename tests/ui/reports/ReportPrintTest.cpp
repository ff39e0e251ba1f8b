// Report views printed for real: QtPrintJob on a PDF QPrinter, read back with poppler's pdfinfo,
// pdftotext and pdftoppm.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <QColor>
#include <QImage>

#include "fakes/FakeServices.h"
#include "platform/PromptService.h"
#include "platform/qt/QtDeviceContext.h"
#include "platform/qt/QtPrinterService.h"
#include "reports/view/RecordReportView.h"
#include "support/Environment.h"
#include "support/TempDir.h"
#include "support/qt/PdfPrinterService.h"
#include "tests/reports/view/ReportViewTestSupport.h"

namespace {

using reportview_test::FakeReportRecord;

// Prints list views into a PDF in a temporary folder and reads the result back with command line
// tools. Helpers run a tool through a pipe and turn its output into a page count, a list of placed
// words or a rendered image. The fixture puts a PDF printer service in the service locator, and
// each test queues the answer for its print dialog before it calls Print. RowsForPages measures
// how many rows fit a page, so the tests can ask for an exact number of pages. The last test
// checks the printer service by itself.
struct CommandRun {
    int status = -1;
    std::string output;
};

// Error output is dropped and only standard output collected. If the pipe cannot be opened, status
// keeps its -1, so callers need only test for 0.
CommandRun RunCommand(const std::string& command) {
    CommandRun run;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, got);
    run.status = pclose(pipe);
    return run;
}

// Returns -1 when the tool fails or prints no page count, a value that no expected count can
// equal. Paths go in single quotes, so they may hold spaces but not a quote.
int PdfPages(const std::string& pdf) {
    const CommandRun info = RunCommand("pdfinfo '" + pdf + "'");
    std::smatch match;
    if (info.status != 0 || !std::regex_search(info.output, match, std::regex("Pages:\\s+(\\d+)"))) {
        return -1;
    }
    return std::stoi(match[1]);
}

// The box of one word in points, 72 to the inch, measured from the top left of the page.
struct Word {
    double xMin, yMin, xMax, yMax;
    std::string text;
};

// The tool writes one word element per word, in page order, and the expression picks out the four
// coordinates and the text. The iterator refers to both the output and the expression, so both are
// named locals that outlive the loop.
std::vector<Word> PdfWords(const std::string& pdf) {
    const CommandRun run = RunCommand("pdftotext -bbox '" + pdf + "' -");
    std::vector<Word> words;
    const std::regex word(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
    for (auto it = std::sregex_iterator(run.output.begin(), run.output.end(), word);
         it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        words.push_back({std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4]), m[5]});
    }
    return words;
}

// Takes a non-const reference because the pointers lead into the caller's vector, which must stay
// alive and unresized while a view uses them.
std::vector<CRecord*> Pointers(std::vector<FakeReportRecord>& records) {
    std::vector<CRecord*> pointers;
    for (FakeReportRecord& record : records) pointers.push_back(&record);
    return pointers;
}

class ReportPrintTest : public CLocaleTest {
protected:
    void SetUp() override {
        CLocaleTest::SetUp();
        // Only the printer is replaced; status windows still go to the fake shell, where the tests
        // read their texts.
        Services().printer = &pdf_;
    }

    // Records named "Row n" in field 1, enough for pages Letter pages of a one-column list.
    std::vector<FakeReportRecord> RowsForPages(int pages) {
        CListReportView probe(clock_);
        std::vector<FakeReportRecord> one(1);
        // One row is enough, as the number of rows on a page depends on the layout and not on how
        // many there are.
        probe.SetRecords(nullptr, Pointers(one), {{1, 0, 0, "Name"}}, "probe");
        platform::QtDeviceContext measuring;
        probe.Layout(measuring);
        // Fills each page completely, so one record more would start another page.
        std::vector<FakeReportRecord> records(
            static_cast<size_t>(probe.RowsPerPage() * pages));
        for (size_t i = 0; i < records.size(); ++i) {
            records[i].fields[1].text = "Row " + std::to_string(i + 1);
            records[i].fields[2].text = "grey";
        }
        return records;
    }

    ScopedTimeZone utc_{"UTC"};
    platform::ManualClock clock_{reportview_test::kFixedUnixTime};
    fakes::FakeServices services_;
    TempDir dir_;
    // Built from dir_ and used to build pdf_, so these three members must keep their order.
    std::string path_ = dir_.File("report.pdf");
    PdfPrinterService pdf_{path_};
};

TEST_F(ReportPrintTest, PagesThreeToFiveOfNineLandOnThreeSheets) {
    auto records = RowsForPages(9);
    CListReportView view(clock_);
    view.SetRecords(nullptr, Pointers(records), {{1, 0, 0, "Name"}}, "Quarterly");
    platform::QtDeviceContext measuring;
    view.Layout(measuring);
    ASSERT_EQ(view.GetPageCount(), 9);
    // 1440 units to the inch: Letter is 8.5 by 11 inches, which gives 12240 by 15840. A quarter
    // inch, 360, is left free on each side, so the printable area ends at 12240 - 360 = 11880 and
    // 15840 - 360 = 15480.
    EXPECT_EQ(view.GetPageSize(), (ViewSize{12240, 15840}));
    EXPECT_EQ(view.PrintableRect(), (platform::DeviceRect{360, 360, 11880, 15480}));
    // Moved away from the start so that the check after printing can tell a kept position from a
    // reset one.
    view.SetScrollPosition({0, 5000});

    pdf_.Answer({3, 5, {}});
    ASSERT_TRUE(view.Print());

    ASSERT_EQ(services_.shell.statusWindows.size(), 1u);
    // Progress counts the sheets being printed, 1 to 3, and not the page numbers 3 to 5.
    EXPECT_EQ(services_.shell.statusWindows[0]->texts,
              (std::vector<std::string>{"Preparing to print...", "Printing 1 of 3...",
                                        "Printing 2 of 3...", "Printing 3 of 3..."}));
    EXPECT_EQ(view.GetScrollPosition(), (platform::DevicePoint{0, 5000}));
    EXPECT_EQ(PdfPages(path_), 3);

    const std::string text = RunCommand("pdftotext -layout '" + path_ + "' -").output;
    EXPECT_NE(text.find("Quarterly"), std::string::npos);

    std::vector<std::string> footers;
    // The position checks run only for words that are found. These flags make a missing title or
    // date fail as well.
    bool titleSeen = false;
    bool dateSeen = false;
    for (const Word& word : PdfWords(path_)) {
        // Row numbers are words too, but rows 3 to 5 are on the pages before the third, given at
        // least three rows a page, so only footers match here.
        if (word.text == "3" || word.text == "4" || word.text == "5") {
            footers.push_back(word.text);
            // The middle of the sheet: 8.5 inches are 612 points, and half of that is 306.
            EXPECT_NEAR((word.xMin + word.xMax) / 2, 306.0, 1.0) << word.text;
        }
        if (word.text == "Quarterly") {
            titleSeen = true;
            // The left edge of the printable area: 360 of 1440 units is a quarter inch, or 18
            // points.
            EXPECT_NEAR(word.xMin, 18.0, 1.5);
        }
        if (word.text == reportview_test::kFixedDate) {
            dateSeen = true;
            EXPECT_NEAR(word.xMax, 578.0, 1.5);
        }
    }
    EXPECT_EQ(footers, (std::vector<std::string>{"3", "4", "5"}));
    EXPECT_TRUE(titleSeen);
    EXPECT_TRUE(dateSeen);
}

TEST_F(ReportPrintTest, APaperChosenInTheDialogDecidesThePageCount) {
    // The gain from the taller paper is small on one page; over 20 full pages it adds up to at
    // least one page fewer.
    auto records = RowsForPages(20);
    CListReportView view(clock_);
    view.SetRecords(nullptr, Pointers(records), {{1, 0, 0, "Name"}}, "Paper");
    platform::QtDeviceContext measuring;
    view.Layout(measuring);
    ASSERT_EQ(view.GetPageCount(), 20);

    // Gives a paper but no page range, so the view is laid out again for A4 and printed whole.
    pdf_.Answer({{}, {}, QPageSize::A4});
    ASSERT_TRUE(view.Print());
    EXPECT_LT(view.GetPageCount(), 20);  // A4 is taller: more rows a page
    EXPECT_EQ(PdfPages(path_), view.GetPageCount());
}

TEST_F(ReportPrintTest, ACancelledDialogWritesNoFile) {
    auto records = RowsForPages(1);
    CListReportView view(clock_);
    view.SetRecords(nullptr, Pointers(records), {{1, 0, 0, "Name"}}, "None");
    // No answer was queued, which the PDF service takes as a cancelled dialog; its counter shows
    // that the dialog was still asked for.
    EXPECT_FALSE(view.Print());
    EXPECT_EQ(pdf_.dialogs, 1);
    EXPECT_FALSE(std::filesystem::exists(path_));
}

// Whether the first page of pdf, rendered at 72 dpi without smoothing, has a pixel of the grid's
// grey.
bool HasGridGrey(const std::string& pdf, const std::string& prefix) {
    // Smoothing would blend thin lines with the white around them, so it is switched off to keep
    // the exact grey. With -singlefile the image is named prefix.png, without a page number.
    const std::string command = "pdftoppm -r 72 -aa no -aaVector no -png -f 1 -l 1 -singlefile '" +
                                pdf + "' '" + prefix + "'";
    // A failed run gives false, as does an image that cannot be loaded, since its height is 0.
    if (RunCommand(command).status != 0) return false;
    QImage image(QString::fromStdString(prefix + ".png"));
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == qRgb(192, 192, 192)) return true;
        }
    }
    return false;
}

TEST_F(ReportPrintTest, GridLinesShowInTheirGreyOnlyWhenOn) {
    auto records = RowsForPages(1);
    for (bool grid : {true, false}) {
        SCOPED_TRACE(grid);
        const std::string path = dir_.File(grid ? "grid.pdf" : "plain.pdf");
        PdfPrinterService pdf(path);
        // Each pass prints to its own file through a local service, which the end of the pass
        // takes out again before it is destroyed.
        Services().printer = &pdf;
        CListReportView view(clock_);
        view.SetRecords(nullptr, Pointers(records), {{1, 0, 0, "Name"}, {2, 0, 0, "Colour"}},
                        "Grid");
        view.SetGridLines(grid);
        pdf.Answer({});
        ASSERT_TRUE(view.Print());
        // The same helper must find the grey with the grid on and miss it with the grid off, so
        // neither a constant true nor a constant false can pass.
        EXPECT_EQ(HasGridGrey(path, dir_.File(grid ? "grid" : "plain")), grid);
        Services().printer = &pdf_;
    }
}

}  // namespace

namespace {

TEST(QtPrinterServiceTest, APdfPrinterHasAPageAndNobodyToAskMeansCancel) {
    QPrinter printer(QPrinter::HighResolution);
    // The service refers to the printer and does not copy it, so the settings made afterwards are
    // seen by its later calls.
    platform::QtPrinterService service(printer);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString());
    EXPECT_FALSE(service.PrinterPageSize().has_value());  // no file chosen yet

    TempDir dir;
    printer.setOutputFileName(QString::fromStdString(dir.File("x.pdf")));
    printer.setResolution(1200);
    // Full page together with zero margins makes the page size cover the whole sheet.
    printer.setFullPage(true);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
                                      QMarginsF(0, 0, 0, 0)));
    const std::optional<PrinterPage> page = service.PrinterPageSize();
    ASSERT_TRUE(page.has_value());
    // Letter at 1200 dots per inch: 8.5 × 1200 = 10200 and 11 × 1200 = 13200.
    EXPECT_EQ(*page, (PrinterPage{10200, 13200, {1200, 1200}}));

    platform::NonInteractiveScope headless;
    // With nobody to answer, the dialog is not run and null stands for a cancel, so a headless run
    // cannot hang here.
    EXPECT_EQ(service.RunPrintDialog(3), nullptr);
    service.RunPrintSetup();  // returns at once
}

}  // namespace
