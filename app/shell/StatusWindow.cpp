#include "app/shell/StatusWindow.h"

#include <QWindow>

#include "core/containers/Messages.h"
#include "platform/qt/MainClient.h"

namespace {

// Centres window over the widget area.
void CenterOver(QWidget& window, const QWidget& area) {
    const QPoint origin = area.mapToGlobal(QPoint(0, 0));
    window.move(origin.x() + (area.width() - window.width()) / 2,
                origin.y() + (area.height() - window.height()) / 2);
}

}  // namespace

CStatusWindow::CStatusWindow() : CDialog(kTemplateId, nullptr) {
    setAttribute(Qt::WA_ShowWithoutActivating);
}

CStatusWindow::~CStatusWindow() = default;

void CStatusWindow::Create(QWidget* parent) {
    Open();
    SetDlgItemText(kStatusText, text_);
    QWidget* owner = parent != nullptr ? parent : platform::MainClient();
    if (parent != nullptr) {
        CenterOver(*this, *parent);
    } else {
        platform::CenterInMainClient(*this);
    }
    // Stacked over its owner's window, as a dialog of it, without being its child.
    create();
    if (owner != nullptr && owner->window()->windowHandle() != nullptr) {
        windowHandle()->setTransientParent(owner->window()->windowHandle());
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

void CStatusWindow::PaintNow() {
    // Painted inside the call: the operation that shows the window keeps the event loop from
    // running until it ends.
    if (isVisible()) repaint();
}

std::unique_ptr<CStatusWindow> ShowStatusWindow(std::string_view text, QWidget* parent) {
    auto window = std::make_unique<CStatusWindow>();
    window->SetText(text);
    window->Create(parent);
    return window;
}

std::unique_ptr<CStatusWindow> ShowStatusWindowIndexed(int list, int index, QWidget* parent) {
    std::string text;
    LoadIndexedString(text, list, index);
    return ShowStatusWindow(text, parent);
}
