// The application's style keeps the standard icons it hands out, and they look as the style's own.
#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOption>

#include <memory>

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
