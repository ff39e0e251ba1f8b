/*
 * A tab bar that asks its owner before a left click changes the tab. The click goes from
 * mousePressEvent to SelectByUser, which calls allow_ before the switch and changed_ after it;
 * SetCurSel switches without either. Tab sizes go through the style when it is a CachingStyle.
 */
#include "platform/qt/TabControl.h"

#include <algorithm>

#include <QMouseEvent>
#include <QWheelEvent>

#include "platform/qt/ApplicationStyle.h"
#include "platform/qt/QtText.h"

namespace platform {

CTabControl::CTabControl(QWidget* parent) : QTabBar(parent) {
    // Keys and the wheel would switch tabs past the owner's question.
    setFocusPolicy(Qt::NoFocus);
    setUsesScrollButtons(true);
}

int CTabControl::InsertItem(int tab, std::string_view text) {
    // A position past the end appends: 9 with three tabs becomes 3.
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
    // Clicking the current tab succeeds without a question or a notice.
    if (tab == currentIndex()) return true;
    if (allow_ && !allow_()) return false;
    setCurrentIndex(tab);
    // Called after the switch, so the owner already finds the new tab current.
    if (changed_) changed_(tab);
    return true;
}

void CTabControl::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const int tab = tabAt(event->position().toPoint());
        if (tab >= 0) SelectByUser(tab);
        // Left clicks never reach QTabBar, which would switch without asking.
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
    return kept->KeptTabSize(*this, index, [this, index] { return QTabBar::tabSizeHint(index); });
}

}  // namespace platform
