#include "platform/qt/AppChildFrame.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <cstdint>
#include <vector>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QMdiArea>
#include <QPoint>
#include <QPointer>
#include <QMoveEvent>
#include <QResizeEvent>

#include "platform/KeyStore.h"
#include "platform/PromptService.h"
#include "platform/qt/DialogPane.h"
#include "platform/qt/MainClient.h"

namespace platform {

namespace {

constexpr uint32_t kCloseWindow = 32776;
constexpr uint32_t kContextHelp = 57670;

// The client area of a frame with anchored panes: it tells the frame of each change of size.
class FrameClientArea : public QWidget {
public:
    explicit FrameClientArea(CAppChildFrame& frame) : frame_(frame) {}

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        const int type = frame_.isMinimized() ? 1 : frame_.isMaximized() ? 2 : 0;
        frame_.OnSize(type, event->size());
    }

private:
    CAppChildFrame& frame_;
};

// The frames RunModal runs now, innermost last.
std::vector<QPointer<CAppChildFrame>>& ModalFrames() {
    static std::vector<QPointer<CAppChildFrame>> frames;
    return frames;
}

// Closes a frame whose modal run must end without its user: OnClose with every prompt answered
// safely, then CloseFrame should OnClose have kept it open.
void CloseUnasked(CAppChildFrame& frame) {
    QPointer<CAppChildFrame> guard(&frame);
    {
        NonInteractiveScope unasked;
        frame.OnClose();
    }
    if (guard && !guard->IsClosed()) guard->CloseFrame();
}

}  // namespace

CAppChildFrame::CAppChildFrame(uint32_t kind, QWidget* parent)
    : QMdiSubWindow(parent), kind_(kind) {}

CAppChildFrame::~CAppChildFrame() {
    // Deleted without CloseFrame (Destroy, or the client area going): the owner still hears.
    if (openFlag_ != nullptr) *openFlag_ = 0;
    if (modalLoop_ != nullptr) modalLoop_->exit(0);
}

int64_t CAppChildFrame::cascadeCount_ = 0;

QPoint CAppChildFrame::CascadePosition(QPoint topLeft, QSize client, int64_t count) {
    const int64_t offset = count * 24;
    int64_t left = topLeft.x() + offset;
    int64_t top = topLeft.y() + offset;
    if (client.width() > 0) left %= client.width();
    if (client.height() > 0) top %= client.height();
    auto clampToInt = [](int64_t v) {
        return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    return QPoint(clampToInt(left), clampToInt(top));
}

void CAppChildFrame::ShowFrame() {
    if (cascadeOnShow_ && !cascaded_) {
        if (cascadeCount_ != 0) {
            // Measured and applied in the client area that holds the frame, so nothing outside
            // it (the tool bar) shifts the frame further.
            QSize client = mdiArea() != nullptr ? mdiArea()->viewport()->size()
                           : parentWidget() != nullptr ? parentWidget()->size()
                                                       : QSize();
            move(CascadePosition(pos(), client, cascadeCount_));
        }
        ++cascadeCount_;
        cascaded_ = true;
    }
    for (CDialogPane* pane : panes_) pane->InitialUpdate();
    show();
    for (CDialogPane* pane : panes_) pane->show();
    if (QMdiArea* area = mdiArea()) {
        area->setActiveSubWindow(this);
    } else {
        activateWindow();
    }
    // Every widget shown asks, by a posted event, to be painted later. Asked now, the frame is
    // painted once, whole, at the next paint; left in the queue, those requests would come after
    // a paint already due (the list behind, say) and have the whole frame painted again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
    if (openFlag_ != nullptr) *openFlag_ = 1;
}

void CAppChildFrame::OnClose() { CloseFrame(); }

void CAppChildFrame::CloseFrame() {
    if (closed_) return;
    closed_ = true;
    if (openFlag_ != nullptr) *openFlag_ = 0;
    openFlag_ = nullptr;
    for (CDialogPane* pane : panes_) {
        if (pane->OwnerFrame() == this) pane->SetOwnerFrame(nullptr);
    }
    if (modalLoop_ != nullptr) modalLoop_->exit(0);
    hide();
    deleteLater();
}

void CAppChildFrame::OnBroadcast(int32_t, void*) {}

ChildFramePlacement CAppChildFrame::Placement() const {
    ChildFramePlacement placement;
    placement.maximized = isMaximized();
    placement.minimized = isMinimized();
    placement.visible = isVisible();
    placement.normal = placement.maximized || placement.minimized ? normal_ : geometry();
    return placement;
}

void CAppChildFrame::SetPlacement(const ChildFramePlacement& placement) {
    if (placement.normal.isValid()) {
        if (isMaximized() || isMinimized()) showNormal();
        setGeometry(placement.normal);
        normal_ = placement.normal;
    }
    if (!placement.visible) {
        hide();
    } else if (placement.maximized) {
        showMaximized();
    } else if (placement.minimized) {
        showMinimized();
    } else {
        showNormal();
    }
}

namespace {

constexpr const char* kProgramKey = "Software\\Velmora Software\\Korrin Web";
constexpr size_t kPlacementBytes = 22;

void PutLittle(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

int32_t GetLittle32(const uint8_t* at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | at[i];
    return static_cast<int32_t>(value);
}

int Clamp(int value, int minimum, int maximum) {
    if (minimum != -1) value = std::max(value, minimum);
    if (maximum != -1) value = std::min(value, maximum);
    return value;
}

}  // namespace

void CAppChildFrame::SetFrameSize(int width, int height) {
    resize(Clamp(width, minimum_.width(), maximum_.width()),
           Clamp(height, minimum_.height(), maximum_.height()));
}

void CAppChildFrame::SetSizeLimits(QSize minimum, QSize maximum) {
    minimum_ = minimum;
    maximum_ = maximum;
    // The same limits hold while the user drags the frame's edges; where they cross, the
    // maximum wins, as in SetFrameSize.
    auto side = [](int minimumSide, int maximumSide) {
        const int low = minimumSide == -1 ? 0 : minimumSide;
        return maximumSide == -1 ? low : std::min(low, maximumSide);
    };
    setMinimumSize(side(minimum.width(), maximum.width()), side(minimum.height(), maximum.height()));
    setMaximumSize(maximum.width() == -1 ? QWIDGETSIZE_MAX : maximum.width(),
                   maximum.height() == -1 ? QWIDGETSIZE_MAX : maximum.height());
}

void CAppChildFrame::SaveWindowPlacement(const std::string& valueName) const {
    const ChildFramePlacement placement = Placement();
    std::vector<uint8_t> bytes;
    PutLittle(bytes, placement.visible ? 1u : 0u, 4);
    const int16_t state = placement.maximized ? 1 : placement.minimized ? -1 : 0;
    PutLittle(bytes, static_cast<uint16_t>(state), 2);
    const QRect& normal = placement.normal;
    PutLittle(bytes, static_cast<uint32_t>(std::max(0, normal.left())), 4);
    PutLittle(bytes, static_cast<uint32_t>(std::max(0, normal.top())), 4);
    PutLittle(bytes, static_cast<uint32_t>(normal.left() + normal.width()), 4);
    PutLittle(bytes, static_cast<uint32_t>(normal.top() + normal.height()), 4);
    KeyStore store = KeyStore::ForProcess();
    KeyStore::Key key;
    if (store.OpenKey(kProgramKey, true, key) != 0) return;
    store.SetValue(key, valueName, ValueType::Binary, bytes.data(),
                   static_cast<uint32_t>(bytes.size()));
}

bool CAppChildFrame::RestoreWindowPlacement(const std::string& valueName, bool startHidden,
                                            QSize defaultSize, QSize minimum, QSize maximum) {
    KeyStore store = KeyStore::ForProcess();
    KeyStore::Key key;
    std::vector<uint8_t> bytes;
    if (store.OpenKey(kProgramKey, true, key) == 0) {
        uint32_t size = 0;
        if (store.QueryValue(key, valueName, nullptr, nullptr, &size) == 0 && size > 0) {
            bytes.resize(size);
            if (store.QueryValue(key, valueName, nullptr, bytes.data(), &size) != 0) bytes.clear();
        }
    }
    // The limits hold on both paths, so that a size stored below them (by an older run, or by
    // hand) never brings back a frame smaller than its window allows.
    SetSizeLimits(minimum, maximum);
    bool usable = bytes.size() >= kPlacementBytes;
    int left = 0, top = 0, right = 0, bottom = 0;
    if (usable) {
        left = GetLittle32(bytes.data() + 6);
        top = GetLittle32(bytes.data() + 10);
        right = GetLittle32(bytes.data() + 14);
        bottom = GetLittle32(bytes.data() + 18);
        // An empty or inverted rectangle says nothing about where the frame stood.
        usable = right > left && bottom > top;
    }
    if (usable) {
        const int32_t visible = GetLittle32(bytes.data());
        // The difference in 64 bits: two far-apart edges must not wrap into a small size.
        auto extent = [](int from, int to) {
            return static_cast<int>(std::min<int64_t>(int64_t{to} - from, INT32_MAX));
        };
        SetFrameSize(extent(left, right), extent(top, bottom));
        move(left, top);
        // Moved on by a cascade, it would drift further at every reopening, and the drifted
        // place is what its next close would store.
        cascadeOnShow_ = false;
        if (visible != 0 && !startHidden) {
            show();
        } else {
            hide();
        }
        return visible != 0;
    }
    QSize client = defaultSize;
    if (QWidget* main = MainClient()) client = main->size();
    const QSize current = size();
    const int width = std::clamp(current.width(), std::min(client.width(), defaultSize.width()),
                                 std::max(client.width(), defaultSize.width()));
    const int height =
        std::clamp(current.height(), std::min(client.height(), defaultSize.height()),
                   std::max(client.height(), defaultSize.height()));
    SetFrameSize(width, height);
    move(0, 0);
    return true;
}

void CAppChildFrame::AttachPane(CDialogPane* pane) {
    if (pane == nullptr || std::find(panes_.begin(), panes_.end(), pane) != panes_.end()) return;
    panes_.push_back(pane);
    pane->SetOwnerFrame(this);
}

QWidget* CAppChildFrame::ClientArea() {
    if (clientArea_ == nullptr && widget() == nullptr) {
        clientArea_ = new FrameClientArea(*this);
        setWidget(clientArea_);
    }
    return clientArea_ != nullptr ? clientArea_.data() : widget();
}

int CAppChildFrame::SizeType() const { return isMinimized() ? 1 : isMaximized() ? 2 : 0; }

void CAppChildFrame::OnSize(int type, QSize client) {
    // Back from an icon the panes already fit the size they return to.
    if (type == 1 || (type == 0 && lastSizeType_ == 1)) {
        lastSizeType_ = type;
        return;
    }
    lastSizeType_ = type;
    if (!panes_.empty() && lastClient_.width() != 0 && lastClient_.height() != 0) {
        const int dx = client.width() - lastClient_.width();
        const int dy = client.height() - lastClient_.height();
        for (CDialogPane* pane : panes_) {
            if (pane == widget()) continue;  // the frame's one widget follows the frame itself
            QRect rect = pane->geometry();
            const QRect before = rect;
            if (pane->HorizontalAnchor() == 0) {
                rect.setRight(rect.right() + dx);
            } else if (pane->HorizontalAnchor() == 2) {
                rect.translate(dx, 0);
            }
            if (pane->VerticalAnchor() == 0) {
                rect.setBottom(rect.bottom() + dy);
            } else if (pane->VerticalAnchor() == 4) {
                rect.translate(0, dy);
            }
            if (rect != before) {
                pane->setGeometry(rect);
                pane->update();
            }
        }
    }
    lastClient_ = client;
}

CDialogPane* CAppChildFrame::FindPane(int id) const {
    if (id == 0) return nullptr;
    for (CDialogPane* pane : panes_) {
        if (pane->ControlId() == id) return pane;
    }
    return nullptr;
}

void CAppChildFrame::Repaint() { repaint(); }

void CAppChildFrame::Destroy() { delete this; }

bool CAppChildFrame::OnCmdMsg(uint32_t id, CCmdUI* update) {
    for (CDialogPane* pane : panes_) {
        if (pane->OnCmdMsg(id, update)) return true;
    }
    if (OnFrameCommand(id, update)) return true;
    if (id == kCloseWindow) {
        if (update != nullptr) {
            update->Enable(true);
        } else {
            OnClose();
        }
        return true;
    }
    if (id == kContextHelp) {
        // No help file is shipped: nothing to open at the frame's topic.
        if (update != nullptr) update->Enable(false);
        return true;
    }
    return false;
}

void CAppChildFrame::OnFrameActivate(bool active) {
    active_ = active;
    for (CDialogPane* pane : panes_) pane->OnFrameActivate(active);
}

bool CAppChildFrame::OnFrameCommand(uint32_t, CCmdUI*) { return false; }

void CAppChildFrame::RememberNormal() {
    if (!isMaximized() && !isMinimized()) normal_ = geometry();
}

void CAppChildFrame::moveEvent(QMoveEvent* event) {
    QMdiSubWindow::moveEvent(event);
    RememberNormal();
}

void CAppChildFrame::resizeEvent(QResizeEvent* event) {
    QMdiSubWindow::resizeEvent(event);
    RememberNormal();
}

void CAppChildFrame::closeEvent(QCloseEvent* event) {
    if (!closed_) OnClose();
    // The frame stays when OnClose kept it (a question answered Cancel).
    if (closed_) {
        QMdiSubWindow::closeEvent(event);
    } else {
        event->ignore();
    }
}

void CAppChildFrame::changeEvent(QEvent* event) {
    QMdiSubWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) return;
    const bool active = windowState().testFlag(Qt::WindowActive);
    if (active != active_) OnFrameActivate(active);
    // A client area not shown yet still has the size Qt gives every new widget, not the one its
    // panes were laid out for: taken as the last size, the layout's first resize would stretch
    // the panes by the difference.
    if (clientArea_ != nullptr && clientArea_->isVisible()) OnSize(SizeType(), clientArea_->size());
}

// ---- RunModal -------------------------------------------------------------------------------

int RunModal(CAppChildFrame& frame) {
    QPointer<CAppChildFrame> guard(&frame);
    int32_t running = 0;
    frame.SetOpenFlagPtr(&running);
    frame.ShowFrame();
    frame.SetModal(1);
    if (!CanPrompt()) {
        // Nobody could ever close it: closed at once, as a dialog is cancelled unshown.
        CloseUnasked(frame);
        return 0;
    }
    QEventLoop loop;
    frame.modalLoop_ = &loop;
    ModalFrames().push_back(guard);
    while (running != 0 && guard) {
        loop.exec(QEventLoop::DialogExec);
        // The loop ended with the frame still open: the application is quitting, which ends
        // every loop. The frame closes unasked; the quit then goes on in the loops outside.
        if (running != 0 && guard) CloseUnasked(*guard);
    }
    std::erase_if(ModalFrames(),
                  [&](const QPointer<CAppChildFrame>& p) { return p.isNull() || p == guard; });
    if (guard) {
        guard->modalLoop_ = nullptr;
        if (guard->GetOpenFlagPtr() == &running) guard->SetOpenFlagPtr(nullptr);
    }
    return 0;
}

void CloseModalFrames() {
    const std::vector<QPointer<CAppChildFrame>> frames = ModalFrames();
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
        if (*it && !(*it)->IsClosed()) CloseUnasked(**it);
    }
}

}  // namespace platform
