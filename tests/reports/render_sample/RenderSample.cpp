// render_sample OUT: renders each record of the rendering tests' project three ways into the
// folder OUT, so that a person can look at what the records produce on a real page:
//   <name>.txt, <name>.html   the record's plain text and HTML as they stand
//   samples.pdf               the records as a detail report, each starting a Letter page,
//                             printed as the desktop prints (QtPrintJob), in "DejaVu Sans"
//   list.pdf                  a list report of 200 made-up rows in 6 columns, one of them wider
//                             than a page part allows, with grid lines
// and prints the page count of each PDF as its view counted it:
//   samples.pdf N pages
//   list.pdf M pages
//
// The program runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise, in UTC and
// in the C locale, so that its outputs are those of the tests.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QString>

#include "core/containers/FileStream.h"
#include "core/services/Services.h"
#include "platform/qt/QtDeviceContext.h"
#include "platform/qt/QtPrinterService.h"
#include "reports/render_sample/Samples.h"
#include "reports/view/RecordReportView.h"

namespace {

bool WriteFile(const std::filesystem::path& path, const CMemoryFile& file) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.GetData()),
              static_cast<std::streamsize>(file.GetLength()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "render_sample: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

bool WriteRenderings(const std::filesystem::path& folder, const rendering::Sample& sample) {
    CMemoryFile text;
    sample.record->GetPlainText(text);
    CMemoryFile html;
    sample.record->GetHtml(html);
    return WriteFile(folder / (std::string(sample.name) + ".txt"), text) &&
           WriteFile(folder / (std::string(sample.name) + ".html"), html);
}

// A sample as the detail report prints it: in the project mode the sample is rendered in.
class SampleInMode : public CRecord {
public:
    SampleInMode(rendering::Project& project, const rendering::Sample& sample)
        : CRecord(nullptr), project_(project), sample_(sample) {}

    void Print(ILayoutSink& page, int32_t& top) override {
        project_.SetMultiUser(sample_.multiUser);
        sample_.record->Print(page, top);
    }

private:
    rendering::Project& project_;
    rendering::Sample sample_;
};

// A list row of made-up texts, for a list report of many rows.
class ListRow : public CRecord {
public:
    explicit ListRow(int number) : CRecord(nullptr), number_(number) {}

    bool GetFieldText(uint16_t fieldId, std::string& text, CCountedString*) override {
        static const char* const kStatus[] = {"Open", "Fixed", "Verified", "Closed"};
        static const char* const kOwner[] = {"alice", "bob", "carol"};
        static const char* const kPriority[] = {"Immediate", "Before Beta", "Future Release"};
        switch (fieldId) {
            case 1: text = std::to_string(number_); break;
            case 2:
                text = "Row " + std::to_string(number_) +
                       ": the list report cuts a column this wide to the rest of its page part, "
                       "and ends a cell that does not fit in dots";
                break;
            case 3: text = kStatus[number_ % 4]; break;
            case 4: text = kOwner[number_ % 3]; break;
            case 5: text = number_ % 2 == 0 ? "Crash" : "Cosmetic"; break;
            case 6: text = kPriority[number_ % 3]; break;
            default: return false;
        }
        return true;
    }

private:
    int number_;
};

// Prints view to a Letter PDF at path through the application's kind of print job; answers the
// view's page count, or -1 when the file could not be written.
int PrintToPdf(CReportPageView& view, const std::filesystem::path& path) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(path.string()));
    printer.setResolution(1200);
    printer.setFullPage(true);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
                                      QMarginsF(0, 0, 0, 0)));
    platform::QtPrinterService service(printer);
    Services().printer = &service;
    platform::QtPrintJob job(printer, 1, 1, true);
    const bool printed = view.PrintTo(job);
    Services().printer = nullptr;
    if (!printed) {
        std::fprintf(stderr, "render_sample: cannot write %s\n", path.c_str());
        return -1;
    }
    return view.GetPageCount();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: render_sample OUT\n");
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "render_sample: cannot create %s: %s\n", folder.c_str(),
                     error.message().c_str());
        return 1;
    }

    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("TZ", "UTC", 1);
    tzset();
    QApplication application(argc, argv);
    // Qt takes the environment's locale; dates and numbers are rendered in the C locale.
    std::setlocale(LC_ALL, "C");

    rendering::Project project;
    const std::vector<rendering::Sample> samples = rendering::Samples(project);

    bool written = true;
    std::vector<std::unique_ptr<SampleInMode>> inMode;
    std::vector<CRecord*> records;
    for (const rendering::Sample& sample : samples) {
        project.SetMultiUser(sample.multiUser);
        written = WriteRenderings(folder, sample) && written;
        inMode.push_back(std::make_unique<SampleInMode>(project, sample));
        records.push_back(inMode.back().get());
    }

    CDetailReportView detail;
    detail.SetRecords(nullptr, records, "Korrin rendering samples");
    detail.SetPageBreak(true);
    const int samplePages = PrintToPdf(detail, folder / "samples.pdf");

    std::vector<std::unique_ptr<ListRow>> rows;
    std::vector<CRecord*> rowRecords;
    for (int n = 1; n <= 200; ++n) {
        rows.push_back(std::make_unique<ListRow>(n));
        rowRecords.push_back(rows.back().get());
    }
    CListReportView list;
    list.SetRecords(nullptr, rowRecords,
                    {{1, 0, 0x81, "No."}, {2, 0, 0x81, "Summary"}, {3, 0, 0x81, "Status"},
                     {4, 0, 0x81, "Assigned To"}, {5, 0, 0x81, "Type"}, {6, 0, 0x81, "Priority"}},
                    "Two hundred rows");
    list.SetGridLines(true);
    const int listPages = PrintToPdf(list, folder / "list.pdf");
    if (samplePages < 0 || listPages < 0) return 1;
    std::printf("samples.pdf %d pages\nlist.pdf %d pages\n", samplePages, listPages);
    return written ? 0 : 1;
}
