#include "platform/qt/ApplicationStyle.h"

#include <QApplication>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

namespace platform {

namespace {

// The icon's id and what else of the request a standard icon can differ by: the direction (the
// arrows turn for right-to-left) and, for a pixmap, the resolution it is drawn at. The option's
// state and palette do not change a standard icon's image.
quint64 IconKey(QStyle::StandardPixmap id, const QStyleOption* option, const QWidget* widget,
                bool pixmap) {
    const bool rightToLeft = option != nullptr ? option->direction == Qt::RightToLeft
                                               : QGuiApplication::isRightToLeft();
    quint64 key = static_cast<quint32>(id);
    key = key << 1 | (rightToLeft ? 1u : 0u);
    if (pixmap) {
        const qreal ratio = widget != nullptr ? widget->devicePixelRatioF() : qApp->devicePixelRatio();
        key = key << 16 | static_cast<quint16>(qRound(ratio * 100));
    }
    return key;
}

// The value kept under key, made by make and kept at the first request.
template <class Value, class Make>
Value Kept(QHash<quint64, Value>& kept, quint64 key, Make&& make) {
    if (const auto found = kept.constFind(key); found != kept.cend()) return *found;
    Value value = make();
    kept.insert(key, value);
    return value;
}

}  // namespace

namespace {

quint64 NextSerial() {
    static quint64 serial = 0;
    return ++serial;
}

}  // namespace

CachingStyle::CachingStyle(QStyle* base) : QProxyStyle(base), serial_(NextSerial()) {}

QIcon CachingStyle::standardIcon(StandardPixmap id, const QStyleOption* option,
                                 const QWidget* widget) const {
    return Kept(icons_, IconKey(id, option, widget, false),
                [&] { return QProxyStyle::standardIcon(id, option, widget); });
}

QPixmap CachingStyle::standardPixmap(StandardPixmap id, const QStyleOption* option,
                                     const QWidget* widget) const {
    return Kept(pixmaps_, IconKey(id, option, widget, true),
                [&] { return QProxyStyle::standardPixmap(id, option, widget); });
}

void CachingStyle::polish(QApplication* application) {
    icons_.clear();
    pixmaps_.clear();
    serial_ = NextSerial();
    QProxyStyle::polish(application);
}

void InstallApplicationStyle() {
    if (qApp == nullptr || dynamic_cast<CachingStyle*>(QApplication::style()) != nullptr) return;
    // A style of its own under the proxy: the application deletes the style it replaces.
    QStyle* base = QStyleFactory::create(QApplication::style()->name());
    if (base == nullptr) return;
    QApplication::setStyle(new CachingStyle(base));
}

}  // namespace platform
