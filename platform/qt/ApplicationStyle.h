// The desktop program's style: the one Qt chose for the platform, with the standard icons and
// pixmaps it hands out kept after their first load, and Fusion's folder tabs kept as drawn and
// as measured.
//
// Qt's styles load a standard icon (the title bar's buttons, the arrows, the message box
// pictures) from its image files again at every request, and every MDI window asks for its
// title bar's set as it is made and again as it is painted. Kept, an icon is one object shared by
// every window, whose scaled pixmaps Qt's pixmap cache finds again at the next paint.
//
// Fusion draws a tab's shape (its gradient and rounded outline, the text and icon apart) as
// antialiased paths, more than the rest of a record window's tab bars together; the same tab
// comes back in every window. A tab's shape is kept as a picture, by all it is drawn from, and
// copied at the next paint of a tab like it. Qt measures every tab's text again at each layout
// of a bar and at each tab inserted; the folder tabs keep a tab's size here, for every bar.
//
//   QApplication application(argc, argv);
//   platform::InstallApplicationStyle();    // once, before the first window
//
// GUI thread only.
#pragma once

#include <functional>

#include <QFont>
#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QProxyStyle>
#include <QSize>
#include <QString>

class QTabBar;

namespace platform {

class CachingStyle : public QProxyStyle {
public:
    // base: the style that draws; the proxy owns it.
    explicit CachingStyle(QStyle* base);

    QIcon standardIcon(StandardPixmap id, const QStyleOption* option,
                       const QWidget* widget) const override;
    QPixmap standardPixmap(StandardPixmap id, const QStyleOption* option,
                           const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    // Set on an application, the style starts again from nothing: the icon theme or the screens
    // may have changed since.
    void polish(QApplication* application) override;
    using QProxyStyle::polish;

    // How many icons, pixmaps, tab pictures and tab sizes are kept.
    qsizetype KeptCount() const {
        return icons_.size() + pixmaps_.size() + tabs_.size() + tabSizes_.size();
    }

    // The size of bar's tab index, as measure gives it, kept for every bar by all it depends
    // on: the tab's text, icon, font, shape, place in the row and state. For a bar drawn with
    // this style whose tabs have no buttons of their own.
    QSize KeptTabSize(const QTabBar& bar, int index, const std::function<QSize()>& measure) const;

private:
    // Draws a tab's shape from its kept picture (made now if missing); false where a picture
    // would not look the same as the base style's drawing, which then draws it.
    bool DrawKeptTabShape(const QStyleOption* option, QPainter* painter,
                          const QWidget* widget) const;

    // What a tab's size follows: the text measured (the elided one, as the bar measures its
    // smallest), the icon's size when it has one, the font and resolution it is measured in,
    // the bar's shape, mode and direction, and the tab's place in the row and state.
    struct TabSizeKey {
        QString text;
        QFont font;
        QSize icon;
        int dpi = 0;
        int shape = 0;
        int place = 0;
        bool operator==(const TabSizeKey& other) const;
    };
    friend size_t qHash(const TabSizeKey& key, size_t seed);

    bool drawsFusion_;  // whether the base style is Fusion, whose tab shapes are kept as pictures
    mutable QHash<quint64, QIcon> icons_;
    mutable QHash<quint64, QPixmap> pixmaps_;
    mutable QHash<QByteArray, QPixmap> tabs_;
    mutable QHash<TabSizeKey, QSize> tabSizes_;
};

// Makes the application's style a CachingStyle over the style it has (once; a second call finds
// it there). After the QApplication, before the first window.
void InstallApplicationStyle();

}  // namespace platform
