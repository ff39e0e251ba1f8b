// render_sample OUT: renders each record of the rendering tests' project three ways into the
// folder OUT, so that a person can look at what the records produce on a real page:
//   <name>.txt, <name>.html   the record's plain text and HTML as they stand
//   samples.pdf               one Letter page per record, drawn with Qt in "DejaVu Sans"
//
// A page is laid out the simple way: the record's items are measured for the body width and
// drawn in order; where a text block wraps taller than its minimum height, every item on a later
// line moves down by the difference. Items that fall below the page are left off: a record
// longer than a page is cut, as paging belongs to the report views.
//
// The program runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise, in UTC and
// in the C locale, so that its outputs are those of the tests.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <QGuiApplication>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QString>

#include "core/containers/FileStream.h"
#include "platform/qt/QtDeviceContext.h"
#include "reports/layout/LayoutDrawState.h"
#include "reports/layout/LayoutItemList.h"
#include "reports/render_sample/Samples.h"

namespace {

constexpr int32_t kPageWidth = 12240;   // Letter, in twips
constexpr int32_t kPageHeight = 15840;
constexpr int32_t kMargin = 720;
constexpr int32_t kBodyWidth = kPageWidth - 2 * kMargin;
constexpr int32_t kBodyBottom = kPageHeight - kMargin;

const platform::DeviceFont kReportFont{"DejaVu Sans", 9, false, false};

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

// Measures every item for the body width and places it: an item keeps its top as built, moved
// down by the growth of every line above its own. The growth of a line is the most any item on
// it grew, so two blocks side by side do not push the rest twice.
void Place(CLayoutItemList& items, platform::CDeviceContext& dc) {
    std::map<int32_t, int32_t> growthByTop;
    for (size_t i = 0; i < items.Count(); ++i) {
        CLayoutItem& item = items[i];
        const int32_t grown = item.Measure(dc, kBodyWidth) - item.GetMinHeight();
        int32_t& line = growthByTop[item.TopAsBuilt()];
        if (grown > line) line = grown;
    }
    for (size_t i = 0; i < items.Count(); ++i) {
        CLayoutItem& item = items[i];
        int32_t shift = 0;
        for (const auto& [lineTop, growth] : growthByTop) {
            if (lineTop >= item.TopAsBuilt()) break;
            shift += growth;
        }
        item.SetTop(item.TopAsBuilt() + shift);
    }
}

void DrawPage(CRecord& record, platform::QtDeviceContext& measuring,
              platform::QtDeviceContext& page) {
    CLayoutItemList items(measuring);
    int32_t top = 0;
    record.Print(items, top);
    Place(items, measuring);

    CLayoutDrawState state;
    state.SetReportFonts(kReportFont);
    for (size_t i = 0; i < items.Count(); ++i) {
        const CLayoutItem& item = items[i];
        if (kMargin + item.Top() + item.Height() > kBodyBottom) continue;
        item.Draw(page, state, {kMargin, kMargin});
    }
    state.ClearReportFonts();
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
    QGuiApplication application(argc, argv);
    // Qt takes the environment's locale; dates and numbers are rendered in the C locale.
    std::setlocale(LC_ALL, "C");

    rendering::Project project;
    const std::vector<rendering::Sample> samples = rendering::Samples(project);

    QPdfWriter pdf(QString::fromStdString((folder / "samples.pdf").string()));
    pdf.setResolution(platform::QtDeviceContext::kTwipsPerInch);
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
                                  QMarginsF(0, 0, 0, 0)));
    pdf.setTitle("Korrin rendering samples");
    QPainter painter;
    if (!painter.begin(&pdf)) {
        std::fprintf(stderr, "render_sample: cannot write %s/samples.pdf\n", folder.c_str());
        return 1;
    }
    platform::QtDeviceContext page(painter);
    platform::QtDeviceContext measuring;
    page.SelectFont(kReportFont);
    measuring.SelectFont(kReportFont);

    bool written = true;
    for (size_t i = 0; i < samples.size(); ++i) {
        const rendering::Sample& sample = samples[i];
        project.SetMultiUser(sample.multiUser);
        written = WriteRenderings(folder, sample) && written;
        if (i > 0) pdf.newPage();
        DrawPage(*sample.record, measuring, page);
    }
    if (!painter.end()) {
        std::fprintf(stderr, "render_sample: cannot finish %s/samples.pdf\n", folder.c_str());
        return 1;
    }
    return written ? 0 : 1;
}
