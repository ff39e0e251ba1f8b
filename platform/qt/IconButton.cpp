#include "platform/qt/IconButton.h"

#include <QEvent>
#include <QFontMetrics>
#include <QResizeEvent>

#include "platform/qt/Resources.h"

namespace platform {

namespace {

// The caption starts this far from the button's left edge, past a 16-pixel icon.
constexpr int kCaptionLeft = 22;

}  // namespace

CIconButton::CIconButton(QWidget* parent) : QToolButton(parent) {
    setAutoRaise(false);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
}

bool CIconButton::SetIcon(int resourceId) {
    const QIcon icon = Resources::Icon(resourceId & 0xFFFF);
    SetIcon(icon);
    return !icon.isNull();
}

void CIconButton::SetIcon(const QIcon& icon) {
    setIcon(icon);
    ChooseFace();
}

void CIconButton::ChooseFace() {
    // The caption is the tip until the button is given a tip of its own, which a later change
    // of size or font must not take away.
    if (!text().isEmpty() && (toolTip().isEmpty() || toolTip() == captionTip_)) {
        setToolTip(text());
        captionTip_ = text();
    }
    const bool fits = !text().isEmpty() &&
                      (icon().isNull() ? 0 : kCaptionLeft) + fontMetrics().horizontalAdvance(text()) +
                              6 <=
                          width();
    setToolButtonStyle(fits ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
}

void CIconButton::resizeEvent(QResizeEvent* event) {
    QToolButton::resizeEvent(event);
    ChooseFace();
}

void CIconButton::changeEvent(QEvent* event) {
    QToolButton::changeEvent(event);
    if (event->type() == QEvent::FontChange) ChooseFace();
}

}  // namespace platform
