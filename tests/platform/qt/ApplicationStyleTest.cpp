// The application's style keeps the standard icons it hands out, and they look as the style's own.
#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTabBar>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/qt/ApplicationStyle.h"

namespace {

using platform::CachingStyle;

// Puts the application's style back as it was found: other tests of the program draw with it.
class ApplicationStyleTest : public testing::Test {
protected:
    void SetUp() override { styleName_ = QApplication::style()->name(); }
    void TearDown() override { QApplication::setStyle(QStyleFactory::create(styleName_)); }

    QString styleName_;
};

QImage Image(const QIcon& icon) { return icon.pixmap(QSize(16, 16)).toImage(); }

// A window of the multiple-document area as a user first sees it: its title bar's buttons and
// window icon come from the style's standard icons.
QImage GrabSubWindow() {
    QMdiArea area;
    area.resize(400, 300);
    auto* window = area.addSubWindow(new QWidget);
    window->setWindowTitle(QStringLiteral("Defect - 20"));
    window->setGeometry(10, 10, 300, 200);
    window->show();
    return window->grab().toImage();
}

TEST_F(ApplicationStyleTest, InstalledOnceOverTheStyleTheApplicationHad) {
    platform::InstallApplicationStyle();
    auto* style = dynamic_cast<CachingStyle*>(QApplication::style());
    ASSERT_NE(style, nullptr);
    ASSERT_NE(style->baseStyle(), nullptr);
    EXPECT_EQ(style->baseStyle()->name(), styleName_);
    platform::InstallApplicationStyle();
    EXPECT_EQ(QApplication::style(), style);
}

TEST_F(ApplicationStyleTest, StandardIconsAreKeptAndLookAsTheBaseStylesOwn) {
    const std::unique_ptr<QStyle> plain(QStyleFactory::create(styleName_));
    CachingStyle caching(QStyleFactory::create(styleName_));
    QStyleOption rightToLeft;
    rightToLeft.direction = Qt::RightToLeft;
    QStyleOption leftToRight;
    leftToRight.direction = Qt::LeftToRight;
    struct Case {
        QStyle::StandardPixmap id;
        const QStyleOption* option;
    };
    // The arrows turn with the direction: the kept icon for one direction is not the other's.
    const Case cases[] = {
        {QStyle::SP_TitleBarCloseButton, nullptr}, {QStyle::SP_TitleBarMinButton, nullptr},
        {QStyle::SP_TitleBarMenuButton, nullptr},  {QStyle::SP_MessageBoxWarning, nullptr},
        {QStyle::SP_ArrowBack, &leftToRight},      {QStyle::SP_ArrowBack, &rightToLeft},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.id));
        const QIcon first = caching.standardIcon(c.id, c.option, nullptr);
        const QIcon again = caching.standardIcon(c.id, c.option, nullptr);
        EXPECT_EQ(first.cacheKey(), again.cacheKey());
        EXPECT_EQ(Image(first), Image(plain->standardIcon(c.id, c.option, nullptr)));
        const QPixmap pixmap = caching.standardPixmap(c.id, c.option, nullptr);
        EXPECT_EQ(pixmap.cacheKey(), caching.standardPixmap(c.id, c.option, nullptr).cacheKey());
        EXPECT_EQ(pixmap.toImage(), plain->standardPixmap(c.id, c.option, nullptr).toImage());
    }
    EXPECT_NE(Image(caching.standardIcon(QStyle::SP_ArrowBack, &leftToRight, nullptr)),
              Image(caching.standardIcon(QStyle::SP_ArrowBack, &rightToLeft, nullptr)));
}

TEST_F(ApplicationStyleTest, TitleBarPaintsTheSameIconsAsWithoutIt) {
    const QImage before = GrabSubWindow();
    platform::InstallApplicationStyle();
    const QImage first = GrabSubWindow();
    // The second window is drawn with the icons the first one left kept.
    const QImage second = GrabSubWindow();
    ASSERT_FALSE(before.isNull());
    EXPECT_EQ(first, before);
    EXPECT_EQ(second, before);
}

// A row of folder tabs over a window's background, as a record window shows its pages' tabs.
struct TabRow {
    const char* name;
    QSize size;
    int tabs;
    int current;
    int disabled = -1;  // a tab shown disabled, -1 none
    bool icon = false;
    bool expanding = true;
    int top = 0;  // the bar's place in its window
};

QImage GrabTabRow(const TabRow& row) {
    QWidget window;
    window.resize(row.size + QSize(20, row.top + 20));
    auto* bar = new QTabBar(&window);
    const char* const texts[] = {"Found By", "Reproduced", "Configuration", "Attachments", "Notify"};
    for (int tab = 0; tab < row.tabs; ++tab) bar->addTab(texts[tab % 5]);
    if (row.icon) {
        QPixmap square(16, 16);
        square.fill(Qt::darkCyan);
        bar->setTabIcon(0, QIcon(square));
    }
    if (row.disabled >= 0) bar->setTabEnabled(row.disabled, false);
    bar->setExpanding(row.expanding);
    bar->setCurrentIndex(row.current);
    bar->setGeometry(QRect(QPoint(10, row.top), row.size));
    return window.grab().toImage();
}

// How far two pictures are apart: the pixels that differ and the most any colour channel does.
struct Difference {
    bool sameSize = false;
    int pixels = 0;
    int most = 0;
};

Difference Compare(const QImage& got, const QImage& expected) {
    Difference difference;
    difference.sameSize = got.size() == expected.size();
    if (!difference.sameSize) return difference;
    const QImage a = got.convertToFormat(QImage::Format_ARGB32);
    const QImage b = expected.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (p == q) continue;
            ++difference.pixels;
            difference.most = std::max({difference.most, std::abs(qRed(p) - qRed(q)),
                                        std::abs(qGreen(p) - qGreen(q)),
                                        std::abs(qBlue(p) - qBlue(q)),
                                        std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return difference;
}

// Copied as a picture, a tab's antialiased outline is blended onto the window in one step rather
// than stroke by stroke: a few of its pixels may come out one level (of 255) apart, no more.
TEST_F(ApplicationStyleTest, FolderTabsLookAsTheBaseStylesOwnDrawnOrKept) {
    const TabRow rows[] = {
        {"first of four chosen, tall bar", {679, 276}, 4, 0},
        {"middle chosen", {651, 28}, 4, 1, -1, true},
        {"last chosen, one disabled", {651, 28}, 4, 3, 1},
        {"a single tab", {300, 30}, 1, 0},
        {"narrow tabs, placed lower", {500, 40}, 5, 2, 4, false, false, 17},
        {"more tabs than fit", {160, 28}, 5, 4},
    };
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    std::vector<QImage> drawn;
    for (const TabRow& row : rows) drawn.push_back(GrabTabRow(row));
    platform::InstallApplicationStyle();
    auto* style = dynamic_cast<CachingStyle*>(QApplication::style());
    ASSERT_NE(style, nullptr);
    for (const char* pass : {"drawn and kept", "from what was kept"}) {
        for (size_t n = 0; n < std::size(rows); ++n) {
            SCOPED_TRACE(std::string(pass) + ": " + rows[n].name);
            const Difference difference = Compare(GrabTabRow(rows[n]), drawn[n]);
            EXPECT_TRUE(difference.sameSize);
            EXPECT_LE(difference.most, 1);
            EXPECT_LE(difference.pixels, 16);
        }
    }
    EXPECT_GT(style->KeptCount(), 0);
}

TEST_F(ApplicationStyleTest, SetOnTheApplicationAgainStartsFromNothing) {
    platform::InstallApplicationStyle();
    auto* style = dynamic_cast<CachingStyle*>(QApplication::style());
    ASSERT_NE(style, nullptr);
    style->standardIcon(QStyle::SP_TitleBarCloseButton, nullptr, nullptr);
    EXPECT_GT(style->KeptCount(), 0);
    style->polish(qApp);
    EXPECT_EQ(style->KeptCount(), 0);
}

}  // namespace
