// The Qt device measured and drawn for real: "DejaVu Sans" on Qt's offscreen platform, drawings
// checked on a 1440 dpi image pixel by pixel (one pixel, one twip) and in a PDF through poppler's
// pdftotext.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <QImage>
#include <QMarginsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <gtest/gtest.h>

#include "platform/DeviceContext.h"
#include "platform/qt/QtDeviceContext.h"
#include "reports/layout/LayoutDrawState.h"
#include "reports/layout/LayoutItem.h"
#include "reports/layout/LayoutItemList.h"
#include "support/TempDir.h"

namespace {

using platform::DeviceFont;
using platform::DevicePoint;
using platform::DeviceRect;
using platform::FontMetrics;
using platform::QtDeviceContext;

const DeviceFont kReportFont{"DejaVu Sans", 9, false, false};
const DeviceFont kBoldReportFont{"DejaVu Sans", 9, true, false};

const char kLongText[] =
    "The report lays every record out on pages of its own, and a long text such as this one "
    "wraps into as many lines as the width of its block asks for, never fewer.";

int32_t LineHeight(const FontMetrics& metrics) {
    return metrics.ascent + metrics.descent + metrics.internalLeading;
}

// ---- Measuring ------------------------------------------------------------------------------

TEST(QtDeviceContextTest, ReportFontMeasuresInTwips) {
    QtDeviceContext dc;
    dc.SelectFont(kReportFont);
    EXPECT_EQ(dc.CurrentQFont().pixelSize(), 180);
    const FontMetrics metrics = dc.GetFontMetrics();
    EXPECT_GT(metrics.ascent, metrics.descent);
    EXPECT_GT(metrics.descent, 0);
    EXPECT_EQ(metrics.internalLeading,
              std::max(0, metrics.ascent + metrics.descent - 180));
    EXPECT_GE(metrics.externalLeading, 0);
    EXPECT_GE(LineHeight(metrics), 200);
    EXPECT_LE(LineHeight(metrics), 320);
}

TEST(QtDeviceContextTest, WidthsFollowTheGlyphsAndTheFont) {
    QtDeviceContext dc;
    dc.SelectFont(kReportFont);
    const int32_t wide = dc.GetTextWidth("WWWW");
    const int32_t narrow = dc.GetTextWidth("iiii");
    EXPECT_GT(wide, narrow);
    EXPECT_GT(narrow, 0);
    EXPECT_EQ(dc.GetTextWidth(""), 0);
    // Nine points are 180 twips: four W of DejaVu Sans take about four fifths of that each.
    EXPECT_GT(wide, 4 * 100);
    EXPECT_LT(wide, 4 * 250);

    // An older file's byte for the same character measures as the character.
    EXPECT_EQ(dc.GetTextWidth("caf\xE9"), dc.GetTextWidth("caf\xC3\xA9"));

    {
        platform::ScopedFont bold(dc, &kBoldReportFont);
        EXPECT_GT(dc.GetTextWidth("WWWW"), wide);
    }
    EXPECT_EQ(dc.GetTextWidth("WWWW"), wide);

    // Twice the size, twice the width, give or take the rounding of each glyph.
    dc.SelectFont({"DejaVu Sans", 18, false, false});
    EXPECT_NEAR(dc.GetTextWidth("WWWW"), 2 * wide, 4);
}

TEST(QtDeviceContextTest, SelectFontGivesBackTheFontItReplaces) {
    QtDeviceContext dc;
    const DeviceFont first = dc.SelectFont(kReportFont);
    EXPECT_EQ(first, (DeviceFont{QtDeviceContext::kDefaultFace, 10, false, false}));
    EXPECT_EQ(dc.SelectFont(kBoldReportFont), kReportFont);
    EXPECT_TRUE(dc.CurrentQFont().bold());
    EXPECT_EQ(dc.SelectFont({"DejaVu Sans", 9, false, true}), kBoldReportFont);
    EXPECT_TRUE(dc.CurrentQFont().italic());
    EXPECT_FALSE(dc.CurrentQFont().bold());
}

TEST(QtDeviceContextTest, MissingFaceAndOddSizesStillMeasure) {
    QtDeviceContext dc;
    dc.SelectFont({"No Such Face At All", 9, false, false});
    EXPECT_GT(dc.GetFontMetrics().ascent, 0);
    EXPECT_GT(dc.GetTextWidth("WWWW"), 0);

    // Sizes outside what a page can hold are taken at the nearest one it can.
    for (const int32_t points : {0, -5, 100000, INT32_MAX}) {
        dc.SelectFont({"DejaVu Sans", points, false, false});
        const FontMetrics metrics = dc.GetFontMetrics();
        EXPECT_GT(metrics.ascent, 0) << points;
        EXPECT_LE(LineHeight(metrics), INT16_MAX) << points;
    }
}

TEST(QtDeviceContextTest, LongTextWrapsTallerInANarrowerWidth) {
    QtDeviceContext dc;
    dc.SelectFont(kReportFont);
    const int32_t oneLine = dc.GetWrappedTextHeight("one", 8000);
    EXPECT_GE(oneLine, dc.GetFontMetrics().ascent);
    const int32_t wide = dc.GetWrappedTextHeight(kLongText, 8000);
    const int32_t narrow = dc.GetWrappedTextHeight(kLongText, 2000);
    EXPECT_GT(wide, oneLine);
    EXPECT_GT(narrow, 2 * wide);
    EXPECT_EQ(dc.GetWrappedTextHeight("", 8000), 0);
}

// Every kind of stored line end breaks the line once, in measuring as in drawing.
TEST(QtDeviceContextTest, EveryLineEndBreaksOnce) {
    QtDeviceContext dc;
    dc.SelectFont(kReportFont);
    const int32_t line = dc.GetWrappedTextHeight("one", 8000);
    struct Case {
        const char* text;
        int32_t lines;
    };
    const Case cases[] = {
        {"one\r\ntwo", 2}, {"one\rtwo", 2},     {"one\ntwo", 2},
        {"one\r\rtwo", 3}, {"one\r\n\r\ntwo", 3}, {"one\n\rtwo", 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dc.GetWrappedTextHeight(c.text, 8000), c.lines * line) << c.text;
    }
}

TEST(QtDeviceContextTest, WordsAreNeverBroken) {
    QtDeviceContext dc;
    dc.SelectFont(kReportFont);
    const int32_t line = dc.GetWrappedTextHeight("one", 8000);
    // A word wider than the width stands whole on its line.
    EXPECT_EQ(dc.GetWrappedTextHeight("Unbreakablewordthatistoowide", 200), line);
    EXPECT_EQ(dc.GetWrappedTextHeight("Unbreakable wordthatistoowide", 200), 2 * line);
    // No width at all: each word on a line of its own.
    EXPECT_EQ(dc.GetWrappedTextHeight("a b c", 0), 3 * line);
    EXPECT_EQ(dc.GetWrappedTextHeight("a b c", -100), 3 * line);
}

TEST(QtDeviceContextTest, MeasuringFormIgnoresDrawing) {
    QtDeviceContext dc;
    dc.DrawText({0, 200}, "text");
    dc.DrawWrappedText({0, 0, 2000, 2000}, "text");
    dc.DrawLine({0, 0}, {100, 0});
    EXPECT_GT(dc.GetTextWidth("text"), 0);
}

// ---- Drawing on a 1440 dpi image ------------------------------------------------------------

// A white image at 1440 dpi, so that a pixel is a twip.
QImage TwipImage(int width, int height) {
    QImage image(width, height, QImage::Format_Grayscale8);
    const int dotsPerMeter = qRound(1440 / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::white);
    return image;
}

// The smallest rectangle holding every dark pixel, as left, top, right, bottom (inclusive);
// none when the image is blank.
std::optional<DeviceRect> InkBounds(const QImage& image) {
    std::optional<DeviceRect> bounds;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            if (row[x] >= 128) continue;
            if (!bounds) {
                bounds = DeviceRect{x, y, x, y};
            } else {
                bounds->left = std::min(bounds->left, x);
                bounds->right = std::max(bounds->right, x);
                bounds->top = std::min(bounds->top, y);
                bounds->bottom = std::max(bounds->bottom, y);
            }
        }
    }
    return bounds;
}

TEST(QtDeviceContextTest, TextStandsOnItsBaseline) {
    QImage image = TwipImage(1000, 600);
    FontMetrics metrics;
    int32_t width = 0;
    {
        QPainter painter(&image);
        QtDeviceContext dc(painter);
        dc.SelectFont(kReportFont);
        metrics = dc.GetFontMetrics();
        width = dc.GetTextWidth("HH");
        dc.DrawText({200, 400}, "HH");
    }
    const std::optional<DeviceRect> ink = InkBounds(image);
    ASSERT_TRUE(ink.has_value());
    // Capitals without descenders end on the baseline and reach up most of the ascent.
    EXPECT_NEAR(ink->bottom, 399, 2);
    EXPECT_GT(ink->top, 400 - metrics.ascent);
    EXPECT_LT(ink->top, 400 - metrics.ascent / 2);
    EXPECT_GE(ink->left, 200);
    EXPECT_LT(ink->left, 230);
    EXPECT_LE(ink->right, 200 + width);
}

TEST(QtDeviceContextTest, WrappedTextIsCutAtTheRectangleBottomOnly) {
    QImage image = TwipImage(3000, 1200);
    int32_t line = 0;
    {
        QPainter painter(&image);
        QtDeviceContext dc(painter);
        dc.SelectFont(kReportFont);
        line = dc.GetWrappedTextHeight("HHH", 2000);
        // One line's room for two lines: the second one is cut off.
        dc.DrawWrappedText({100, 100, 2100, 100 + line}, "HHH\rHHH");
        // Room for both, and a word wider than the rectangle, which is drawn whole.
        dc.DrawWrappedText({100, 600, 300, 600 + 2 * line}, "HHH\r\nHHHHHHHHHH");
    }
    QImage top = image.copy(0, 0, 3000, 600);
    const std::optional<DeviceRect> cut = InkBounds(top);
    ASSERT_TRUE(cut.has_value());
    EXPECT_GE(cut->top, 100);
    EXPECT_LT(cut->bottom, 100 + line);

    QImage bottom = image.copy(0, 600, 3000, 600);
    const std::optional<DeviceRect> both = InkBounds(bottom);
    ASSERT_TRUE(both.has_value());
    EXPECT_GT(both->bottom, line);  // the second line is there
    EXPECT_LT(both->bottom, 2 * line);
    EXPECT_GT(both->right, 300 + 300);  // ten capitals reach far past the rectangle
}

TEST(QtDeviceContextTest, LineIsOneTwipThick) {
    QImage image = TwipImage(2200, 1000);
    {
        QPainter painter(&image);
        QtDeviceContext dc(painter);
        dc.DrawLine({100, 500}, {2000, 500});
    }
    const std::optional<DeviceRect> ink = InkBounds(image);
    ASSERT_TRUE(ink.has_value());
    EXPECT_EQ(ink->top, ink->bottom);
    EXPECT_NEAR(ink->top, 500, 1);
    EXPECT_NEAR(ink->left, 100, 1);
    EXPECT_NEAR(ink->right, 2000, 1);
}

// ---- Drawing into a PDF ---------------------------------------------------------------------

struct PdfWord {
    std::string text;
    double xMin, yMin, xMax, yMax;  // points, y downward from the page's top
};

struct PdfPage {
    double width = 0, height = 0;  // points
    std::vector<PdfWord> words;

    const PdfWord* Find(const std::string& text) const {
        for (const PdfWord& word : words) {
            if (word.text == text) return &word;
        }
        return nullptr;
    }
};

// The first page of the PDF at path as poppler's pdftotext sees it.
PdfPage ReadPdfWords(const TempDir& dir, const std::string& pdf) {
    const std::string html = dir.File("words.html");
    const std::string command = "pdftotext -bbox '" + pdf + "' '" + html + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    const std::string text = ReadWholeFile(html);

    PdfPage page;
    std::smatch match;
    static const std::regex pageSize(R"re(<page width="([0-9.]+)" height="([0-9.]+)")re");
    if (std::regex_search(text, match, pageSize)) {
        page.width = std::stod(match[1]);
        page.height = std::stod(match[2]);
    }
    static const std::regex word(
        R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), word);
         it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        page.words.push_back({m[5], std::stod(m[1]), std::stod(m[2]), std::stod(m[3]),
                              std::stod(m[4])});
    }
    return page;
}

// A Letter page without margins at 1440 units to the inch, as the report pages are made.
void SetUpTwipPage(QPdfWriter& pdf) {
    pdf.setResolution(QtDeviceContext::kTwipsPerInch);
    pdf.setPageSize(QPageSize(QPageSize::Letter));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
}

TEST(QtDeviceContextTest, PdfAt1440PutsOneUnitAtOneTwip) {
    TempDir dir;
    const std::string path = dir.File("page.pdf");
    int32_t firstLineHeight = 0;
    {
        QPdfWriter pdf(QString::fromStdString(path));
        SetUpTwipPage(pdf);
        QPainter painter(&pdf);
        ASSERT_TRUE(painter.isActive());
        EXPECT_EQ(pdf.width(), 12240);
        EXPECT_EQ(pdf.height(), 15840);
        QtDeviceContext dc(painter);
        dc.SelectFont(kReportFont);
        firstLineHeight = dc.GetWrappedTextHeight("Upper", 8000);
        dc.DrawText({1440, 2880}, "Marker");
        dc.DrawWrappedText({2880, 4320, 10880, 7200}, "Upper\rcaf\xE9 & <co>");
        dc.DrawLine({0, 8000}, {12240, 8000});
    }
    const PdfPage page = ReadPdfWords(dir, path);
    EXPECT_NEAR(page.width, 612.0, 0.5);
    EXPECT_NEAR(page.height, 792.0, 0.5);

    // Twips are twentieths of a point: the marker's baseline at (72, 144) points.
    const PdfWord* marker = page.Find("Marker");
    ASSERT_NE(marker, nullptr);
    EXPECT_NEAR(marker->xMin, 72.0, 1.0);
    EXPECT_LT(marker->yMin, 144.0);
    EXPECT_GT(marker->yMax, 144.0);
    EXPECT_NEAR(marker->yMax - marker->yMin, 9.0 * 1.1, 2.5);  // a nine-point font's height
    // The image measures what the PDF draws.
    QtDeviceContext measuring;
    measuring.SelectFont(kReportFont);
    EXPECT_NEAR(marker->xMax - marker->xMin, measuring.GetTextWidth("Marker") / 20.0, 0.5);

    const PdfWord* first = page.Find("Upper");
    const PdfWord* cafe = page.Find("caf\xC3\xA9");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(cafe, nullptr);
    EXPECT_NEAR(first->xMin, 144.0, 1.0);
    EXPECT_NEAR(first->yMin, 216.0, 1.0);  // the rectangle's top
    // The lone CR starts the second line one line lower, at the left again.
    EXPECT_NEAR(cafe->yMin - first->yMin, firstLineHeight / 20.0, 1.0);
    EXPECT_NEAR(cafe->xMin, 144.0, 1.0);
    EXPECT_NE(page.Find("&amp;"), nullptr);  // drawn as a character, not taken for a mark
    EXPECT_NE(page.Find("&lt;co&gt;"), nullptr);
}

// The item list over the Qt device: the layout measured on the image is the one the PDF draws.
TEST(QtDeviceContextTest, LayoutItemListMeasuresAndDrawsWithQt) {
    QtDeviceContext measuring;
    measuring.SelectFont(kReportFont);
    CLayoutItemList items(measuring);
    const int16_t lineHeight = items.LineHeight();
    EXPECT_GE(lineHeight, 200);
    EXPECT_LE(lineHeight, 320);
    EXPECT_GT(items.TextWidth("Name: "), 0);

    items.Add(CLayoutText("Name:", 1, 0, 0, lineHeight));
    items.Add(CLayoutText(" Value", 0, -1, 0, lineHeight));
    items.Add(CLayoutTextBlock(kLongText, 0, 0, lineHeight, lineHeight));
    ASSERT_EQ(items.Count(), 3u);

    EXPECT_EQ(items[0].Measure(measuring, 8000), lineHeight);
    EXPECT_EQ(items[1].Measure(measuring, 8000), lineHeight);
    const int16_t narrowBlock = items[2].Measure(measuring, 2000);
    const int16_t wideBlock = items[2].Measure(measuring, 8000);
    EXPECT_GT(wideBlock, lineHeight);
    EXPECT_GT(narrowBlock, wideBlock);

    TempDir dir;
    const std::string path = dir.File("items.pdf");
    {
        QPdfWriter pdf(QString::fromStdString(path));
        SetUpTwipPage(pdf);
        QPainter painter(&pdf);
        QtDeviceContext dc(painter);
        dc.SelectFont(kReportFont);
        CLayoutDrawState state;
        state.SetReportFonts(kReportFont);
        for (size_t i = 0; i < items.Count(); ++i) items[i].Draw(dc, state, {1440, 1440});
    }
    const PdfPage page = ReadPdfWords(dir, path);
    const PdfWord* label = page.Find("Name:");
    const PdfWord* value = page.Find("Value");
    ASSERT_NE(label, nullptr);
    ASSERT_NE(value, nullptr);
    EXPECT_NEAR(label->xMin, 72.0, 1.0);
    // The value follows the label on its baseline, a blank's width after it.
    EXPECT_NEAR(value->yMax, label->yMax, 0.5);
    EXPECT_GT(value->xMin, label->xMax);
    EXPECT_LT(value->xMin, label->xMax + 6.0);
    // The block's words run over as many lines as measured: its last word ends within the
    // measured height below the block's top.
    const PdfWord* last = page.Find("fewer.");
    ASSERT_NE(last, nullptr);
    const double blockTop = (1440 + lineHeight) / 20.0;
    EXPECT_GT(last->yMax, blockTop + lineHeight / 20.0);
    EXPECT_LT(last->yMax, blockTop + (wideBlock + lineHeight) / 20.0);
    EXPECT_LT(last->xMax, (1440 + 8000) / 20.0 + 1.0);
}

}  // namespace
