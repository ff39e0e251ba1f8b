#include "platform/qt/TabControl.h"

#include <algorithm>
#include <tuple>

#include <QFont>
#include <QHash>
#include <QMouseEvent>
#include <QWheelEvent>

#include "platform/qt/ApplicationStyle.h"
#include "platform/qt/QtText.h"

namespace platform {

namespace {

// Everything a tab's size hint follows besides the style's serial: the text measured (the
// elided one, as the bar measures its smallest), the icon's size when it has one, the font and
// resolution it is measured in, the bar's shape, mode and direction, and the tab's place in the
// row and state, which a style may size a tab by.
struct HintKey {
    quint64 style = 0;
    QString text;
    QFont font;
    QSize icon;
    int dpi = 0;
    int shape = 0;
    int place = 0;

    bool operator==(const HintKey& other) const {
        return std::tie(style, text, icon, dpi, shape, place) ==
                   std::tie(other.style, other.text, other.icon, other.dpi, other.shape,
                            other.place) &&
               font == other.font;
    }
};

size_t qHash(const HintKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.style, key.text, key.font, key.icon.width(), key.icon.height(),
                      key.dpi, key.shape, key.place);
}

// Bounded: a program shows a few dozen distinct tabs; past this the map starts again.
constexpr qsizetype kMostHints = 512;

// Never destroyed: its fonts must not be let go after the application that made them is gone.
QHash<HintKey, QSize>& KeptHints() {
    static auto* hints = new QHash<HintKey, QSize>;
    return *hints;
}

}  // namespace

CTabControl::CTabControl(QWidget* parent) : QTabBar(parent) {
    // Keys and the wheel would switch tabs past the owner's question.
    setFocusPolicy(Qt::NoFocus);
    setUsesScrollButtons(true);
}

int CTabControl::InsertItem(int tab, std::string_view text) {
    return insertTab(std::clamp(tab, 0, count()), ToQString(text));
}

std::string CTabControl::GetItemText(int tab) const { return FromQString(tabText(tab)); }

int CTabControl::SetCurSel(int tab) {
    const int before = currentIndex();
    if (tab >= 0 && tab < count()) setCurrentIndex(tab);
    return before;
}

bool CTabControl::SelectByUser(int tab) {
    if (tab < 0 || tab >= count()) return false;
    if (tab == currentIndex()) return true;
    if (allow_ && !allow_()) return false;
    setCurrentIndex(tab);
    if (changed_) changed_(tab);
    return true;
}

void CTabControl::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const int tab = tabAt(event->position().toPoint());
        if (tab >= 0) SelectByUser(tab);
        event->accept();
        return;
    }
    QTabBar::mousePressEvent(event);
}

void CTabControl::wheelEvent(QWheelEvent* event) { event->ignore(); }

QSize CTabControl::tabSizeHint(int index) const {
    const auto* kept = dynamic_cast<const CachingStyle*>(style());
    // A tab with a button of its own (none of ours has) is measured every time.
    if (kept == nullptr || index < 0 || index >= count() || tabButton(index, LeftSide) != nullptr ||
        tabButton(index, RightSide) != nullptr) {
        return QTabBar::tabSizeHint(index);
    }
    const int last = count() - 1;
    const int current = currentIndex();
    HintKey key;
    key.style = kept->Serial();
    key.text = tabText(index);
    key.font = font();
    key.icon = tabIcon(index).isNull() ? QSize() : iconSize();
    key.dpi = logicalDpiY();
    key.shape = static_cast<int>(shape()) << 3 | (documentMode() ? 4 : 0) |
                (isRightToLeft() ? 2 : 0) | (isTabEnabled(index) && isEnabled() ? 1 : 0);
    key.place = (index == 0 ? 1 : 0) | (index == last ? 2 : 0) | (index == current ? 4 : 0) |
                (index == current + 1 ? 8 : 0) | (index + 1 == current ? 16 : 0);
    QHash<HintKey, QSize>& hints = KeptHints();
    if (const auto found = hints.constFind(key); found != hints.cend()) return *found;
    const QSize hint = QTabBar::tabSizeHint(index);
    if (hints.size() >= kMostHints) hints.clear();
    hints.insert(std::move(key), hint);
    return hint;
}

}  // namespace platform
