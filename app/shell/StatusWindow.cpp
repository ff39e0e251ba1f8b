/*
 * Puts a line of text over a running operation and paints it within the call. ShowStatusWindow
 * stores the text before it creates the window, so Create can fill the control and paint once;
 * later SetText calls update the control and repaint. Both methods ask HasControl whether the
 * window has been made yet.
 */
#include "app/shell/StatusWindow.h"

#include <QPainter>

#include "core/containers/Messages.h"
#include "platform/qt/MainClient.h"

CStatusWindow::CStatusWindow() : CDialog(kTemplateId, nullptr) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
}

CStatusWindow::~CStatusWindow() = default;

void CStatusWindow::Create(QWidget* parent) {
    if (HasControl(kStatusText)) return;
    Open();
    SetDlgItemText(kStatusText, text_);

    QWidget* area = parent != nullptr ? parent : platform::MainClient();
    QWidget* host = area != nullptr ? area->window() : nullptr;
    if (host != nullptr && host != this) {
        // Reparenting leaves a widget hidden in Qt, so show() has to come after this.
        setParent(host, Qt::Widget);
        setAutoFillBackground(true);
        // The host destroys its children; this one is its operation's to destroy.
        connect(host, &QObject::destroyed, this, [this] {
            hide();
            setParent(nullptr);
        });
        // With area at x 100 in host and 400 wide, a window 200 wide lands at 100 + (400 - 200) /
        // 2 = 200.
        const QPoint origin = host->mapFromGlobal(area->mapToGlobal(QPoint(0, 0)));
        move(origin.x() + (area->width() - width()) / 2,
             origin.y() + (area->height() - height()) / 2);
        raise();
    } else {
        platform::CenterInMainClient(*this);
    }
    show();
    PaintNow();
}

void CStatusWindow::SetText(std::string_view text) {
    text_.assign(text);
    if (!HasControl(kStatusText)) return;
    SetDlgItemText(kStatusText, text_);
    PaintNow();
}

void CStatusWindow::OnCancel() {}

void CStatusWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Dark));
    // A one-pixel outline extends one pixel past the rectangle's size, so without the shrink its
    // right and bottom edges would be clipped.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void CStatusWindow::PaintNow() {
    if (isVisible()) repaint();
}

std::unique_ptr<CStatusWindow> ShowStatusWindow(std::string_view text, QWidget* parent) {
    auto window = std::make_unique<CStatusWindow>();
    window->SetText(text);
    window->Create(parent);
    return window;
}

std::unique_ptr<CStatusWindow> ShowStatusWindowIndexed(int list, int index, QWidget* parent) {
    return ShowStatusWindow(IndexedText(list, index), parent);
}
