// The desktop program's style: the one Qt chose for the platform, with the standard icons and
// pixmaps it hands out kept after their first load, and Fusion's folder tabs kept as drawn.
//
// Qt's styles load a standard icon (the title bar's buttons, the arrows, the message box
// pictures) from its image files again at every request, and every MDI window asks for its
// title bar's set as it is made and again as it is painted. Kept, an icon is one object shared by
// every window, whose scaled pixmaps Qt's pixmap cache finds again at the next paint.
//
// Fusion draws a tab's shape (its gradient and rounded outline, the text and icon apart) as
// antialiased paths, more than the rest of a record window's tab bars together; the same tab
// comes back in every window. A tab's shape is kept as a picture, by all it is drawn from, and
// copied at the next paint of a tab like it.
//
//   QApplication application(argc, argv);
//   platform::InstallApplicationStyle();    // once, before the first window
//
// GUI thread only.
#pragma once

#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QProxyStyle>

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

    // How many icons, pixmaps and tab pictures are kept.
    qsizetype KeptCount() const { return icons_.size() + pixmaps_.size() + tabs_.size(); }

    // A number no other style of the process had, and this one not before it last started again:
    // what a widget keeps of its measures under this style is keyed by it.
    quint64 Serial() const { return serial_; }

private:
    // Draws a tab's shape from its kept picture (made now if missing); false where a picture
    // would not look the same as the base style's drawing, which then draws it.
    bool DrawKeptTabShape(const QStyleOption* option, QPainter* painter,
                          const QWidget* widget) const;

    quint64 serial_;
    mutable QHash<quint64, QIcon> icons_;
    mutable QHash<quint64, QPixmap> pixmaps_;
    mutable QHash<QByteArray, QPixmap> tabs_;
};

// Makes the application's style a CachingStyle over the style it has (once; a second call finds
// it there). After the QApplication, before the first window.
void InstallApplicationStyle();

}  // namespace platform
