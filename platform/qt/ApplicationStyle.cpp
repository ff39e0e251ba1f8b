#include "platform/qt/ApplicationStyle.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include <QApplication>
#include <QDataStream>
#include <QIODevice>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTabBar>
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

// What Fusion draws a tab's shape from, besides the palette: its rectangle (the shape reaches
// below the tab by the tab's own bottom coordinate), state, place in the row and features.
QByteArray TabShapeKey(const QStyleOptionTab& tab, int overlap) {
    QByteArray key;
    QDataStream out(&key, QIODevice::WriteOnly);
    out << tab.rect << static_cast<quint32>(tab.state) << static_cast<qint32>(tab.shape)
        << static_cast<qint32>(tab.position) << static_cast<qint32>(tab.selectedPosition)
        << static_cast<quint32>(tab.features) << static_cast<qint32>(tab.direction)
        << tab.documentMode << tab.palette.cacheKey() << static_cast<qint32>(overlap);
    return key;
}

// Fewer than this many pictures are kept; past it they are made again as needed.
constexpr qsizetype kMostTabPictures = 256;

// Bounded: a program shows a few dozen distinct tabs; past this the sizes are measured anew.
constexpr qsizetype kMostTabSizes = 512;

}  // namespace

CachingStyle::CachingStyle(QStyle* base)
    : QProxyStyle(base),
      drawsFusion_(base != nullptr && base->name().compare(u"fusion", Qt::CaseInsensitive) == 0) {}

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

void CachingStyle::drawControl(ControlElement element, const QStyleOption* option,
                               QPainter* painter, const QWidget* widget) const {
    if (element == CE_TabBarTabShape && DrawKeptTabShape(option, painter, widget)) return;
    QProxyStyle::drawControl(element, option, painter, widget);
}

bool CachingStyle::DrawKeptTabShape(const QStyleOption* option, QPainter* painter,
                                    const QWidget* widget) const {
    const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option);
    // Fusion's tab along the top, painted in whole device pixels onto what is there: where a
    // picture copied over the same pixels gives what drawing there gave.
    if (!drawsFusion_ || tab == nullptr || painter == nullptr || painter->device() == nullptr ||
        tab->shape != QTabBar::RoundedNorth || tab->documentMode || tab->rect.isEmpty() ||
        painter->device()->devicePixelRatio() != 1.0 || !painter->transform().isIdentity() ||
        painter->hasClipping() || painter->opacity() != 1.0 ||
        painter->compositionMode() != QPainter::CompositionMode_SourceOver) {
        return false;
    }
    const int overlap = proxy()->pixelMetric(PM_TabBarTabOverlap, option, widget);
    // Everything the shape covers: a pixel around the tab and its overlap with the next one for
    // the antialiased outline, and below the chosen tab the strip that joins it to its page, as
    // tall as the tab's bottom coordinate.
    const QRect& rect = tab->rect;
    const int below = (tab->state & State_Selected) != 0 ? std::max(rect.bottom(), 0) : 0;
    const QRect covered = rect.adjusted(-2, -2, std::max(overlap, 0) + 2, below + 2);
    const QByteArray key = TabShapeKey(*tab, overlap);
    auto found = tabs_.constFind(key);
    if (found == tabs_.cend()) {
        QPixmap picture(covered.size());
        picture.fill(Qt::transparent);
        {
            QPainter drawing(&picture);
            drawing.setRenderHints(painter->renderHints());
            drawing.translate(-covered.topLeft());
            QProxyStyle::drawControl(CE_TabBarTabShape, option, &drawing, widget);
        }
        if (tabs_.size() >= kMostTabPictures) tabs_.clear();
        found = tabs_.insert(key, picture);
    }
    painter->drawPixmap(covered.topLeft(), *found);
    return true;
}

bool CachingStyle::TabSizeKey::operator==(const TabSizeKey& other) const {
    return std::tie(text, icon, dpi, shape, place) ==
               std::tie(other.text, other.icon, other.dpi, other.shape, other.place) &&
           font == other.font;
}

size_t qHash(const CachingStyle::TabSizeKey& key, size_t seed) {
    return qHashMulti(seed, key.text, key.font, key.icon.width(), key.icon.height(), key.dpi,
                      key.shape, key.place);
}

QSize CachingStyle::KeptTabSize(const QTabBar& bar, int index,
                                const std::function<QSize()>& measure) const {
    const int last = bar.count() - 1;
    const int current = bar.currentIndex();
    TabSizeKey key;
    key.text = bar.tabText(index);
    key.font = bar.font();
    key.icon = bar.tabIcon(index).isNull() ? QSize() : bar.iconSize();
    key.dpi = bar.logicalDpiY();
    key.shape = static_cast<int>(bar.shape()) << 3 | (bar.documentMode() ? 4 : 0) |
                (bar.isRightToLeft() ? 2 : 0) |
                (bar.isTabEnabled(index) && bar.isEnabled() ? 1 : 0);
    key.place = (index == 0 ? 1 : 0) | (index == last ? 2 : 0) | (index == current ? 4 : 0) |
                (index == current + 1 ? 8 : 0) | (index + 1 == current ? 16 : 0);
    if (const auto found = tabSizes_.constFind(key); found != tabSizes_.cend()) return *found;
    const QSize size = measure();
    if (tabSizes_.size() >= kMostTabSizes) tabSizes_.clear();
    tabSizes_.insert(std::move(key), size);
    return size;
}

void CachingStyle::polish(QApplication* application) {
    icons_.clear();
    pixmaps_.clear();
    tabs_.clear();
    tabSizes_.clear();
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
