// The folder tabs measure their tabs as Qt's own tab bar does, under the application's style too,
// where a tab's size is kept from one bar to the next.
#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QStyleFactory>
#include <QTabBar>

#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "QStringPrinter.h"
#include "platform/qt/ApplicationStyle.h"
#include "platform/qt/TabControl.h"

namespace {

using platform::CTabControl;

// Draws with the application's style, as the desktop program does; puts the style found back.
class TabControlTest : public testing::Test {
protected:
    void SetUp() override {
        styleName_ = QApplication::style()->name();
        platform::InstallApplicationStyle();
        ASSERT_NE(dynamic_cast<platform::CachingStyle*>(QApplication::style()), nullptr);
    }
    void TearDown() override { QApplication::setStyle(QStyleFactory::create(styleName_)); }

    QString styleName_;
};

QIcon Square() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::darkGreen);
    return QIcon(pixmap);
}

// How a bar lays out its tabs at their own sizes.
struct Measures {
    QSize hint, minimum;
    std::vector<QRect> tabs;
    bool operator==(const Measures&) const = default;
};

Measures Measure(QTabBar& bar) {
    bar.setExpanding(false);
    bar.resize(bar.sizeHint());
    Measures measures{bar.sizeHint(), bar.minimumSizeHint(), {}};
    for (int tab = 0; tab < bar.count(); ++tab) measures.tabs.push_back(bar.tabRect(tab));
    return measures;
}

TEST_F(TabControlTest, TabsMeasureAsQtsOwnBarsAfterEveryChangeThatResizesThem) {
    // Each step changes both bars alike; the tab control measures after each as Qt's bar does,
    // though an earlier step (or an earlier bar) measured the same texts in another way.
    using Step = std::function<void(QTabBar&)>;
    const struct {
        const char* name;
        Step step;
    } steps[] = {
        {"three tabs", [](QTabBar& bar) {
             for (const char* text : {"Found By", "Reproduced", "Configuration"}) bar.addTab(text);
         }},
        {"one more in front", [](QTabBar& bar) { bar.insertTab(0, "Attachments"); }},
        {"the last chosen", [](QTabBar& bar) { bar.setCurrentIndex(bar.count() - 1); }},
        {"a text longer", [](QTabBar& bar) { bar.setTabText(1, "Found By Someone Else"); }},
        {"an icon", [](QTabBar& bar) { bar.setTabIcon(2, Square()); }},
        {"larger icons", [](QTabBar& bar) { bar.setIconSize(QSize(28, 28)); }},
        {"a larger font", [](QTabBar& bar) {
             QFont font = bar.font();
             font.setPointSize(font.pointSize() * 2);
             bar.setFont(font);
         }},
        {"a tab disabled", [](QTabBar& bar) { bar.setTabEnabled(0, false); }},
        {"a tab gone", [](QTabBar& bar) { bar.removeTab(3); }},
        {"tabs down the side", [](QTabBar& bar) { bar.setShape(QTabBar::RoundedWest); }},
        {"a mnemonic", [](QTabBar& bar) { bar.setTabText(0, "&Notify"); }},
    };
    for (int round = 0; round < 2; ++round) {  // the second round finds every size kept
        SCOPED_TRACE(round);
        CTabControl tabs;
        QTabBar plain;
        for (const auto& step : steps) {
            SCOPED_TRACE(step.name);
            step.step(tabs);
            step.step(plain);
            EXPECT_EQ(Measure(tabs), Measure(plain));
        }
    }
}

TEST_F(TabControlTest, AnotherStyleMeasuresAgain) {
    // Sizes kept under one style are not taken under the next one set on the application, nor
    // under a style of the bar's own.
    CTabControl first;
    first.addTab("Workaround");
    const Measures kept = Measure(first);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Windows")));
    platform::InstallApplicationStyle();
    for (const bool ownStyle : {false, true}) {
        SCOPED_TRACE(ownStyle);
        CTabControl tabs;
        QTabBar plain;
        std::unique_ptr<QStyle> style(QStyleFactory::create(QStringLiteral("Fusion")));
        if (ownStyle) {
            tabs.setStyle(style.get());
            plain.setStyle(style.get());
        }
        tabs.addTab("Workaround");
        plain.addTab("Workaround");
        const Measures measures = Measure(plain);
        EXPECT_EQ(Measure(tabs), measures);
        // The styles differ here, so a size kept from the first would be seen.
        if (!ownStyle) {
            EXPECT_NE(measures, kept);
        }
    }
}

}  // namespace
