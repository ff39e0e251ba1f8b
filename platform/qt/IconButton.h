// CIconButton: a flat button that shows an icon instead of a text; its text stays as its tool
// tip and accessible name, so that the control keeps the template's words.
#pragma once

#include <QIcon>
#include <QToolButton>

namespace platform {

class CIconButton : public QToolButton {
public:
    explicit CIconButton(QWidget* parent = nullptr) : QToolButton(parent) {
        setAutoRaise(true);
        setToolButtonStyle(Qt::ToolButtonIconOnly);
    }

    void SetIcon(const QIcon& icon) {
        setIcon(icon);
        if (!text().isEmpty()) setToolTip(text());
    }
};

}  // namespace platform
