#include "platform/qt/AppChildFrame.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <cstdint>
#include <vector>

#include <QMdiArea>
#include <QPoint>
#include <QMoveEvent>
#include <QResizeEvent>

#include "platform/KeyStore.h"
#include "platform/qt/DialogPane.h"
#include "platform/qt/MainClient.h"

namespace platform {

CAppChildFrame::CAppChildFrame(uint32_t kind, QWidget* parent)
    : QMdiSubWindow(parent), kind_(kind) {}

CAppChildFrame::~CAppChildFrame() = default;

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
    show();
    if (QMdiArea* area = mdiArea()) {
        area->setActiveSubWindow(this);
    } else {
        activateWindow();
    }
}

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
    if (pane == nullptr) return;
    panes_.push_back(pane);
    pane->SetOwnerFrame(this);
}

CDialogPane* CAppChildFrame::FindPane(int id) const {
    if (id == 0) return nullptr;
    for (CDialogPane* pane : panes_) {
        if (pane->ControlId() == id) return pane;
    }
    return nullptr;
}

void CAppChildFrame::OnBroadcast(BroadcastCode, CRecord*) {}

void CAppChildFrame::Repaint() { repaint(); }

void CAppChildFrame::Destroy() { delete this; }

void CAppChildFrame::OnTimerTick() {}

bool CAppChildFrame::OnCmdMsg(uint32_t id, CCmdUI* update) {
    for (CDialogPane* pane : panes_) {
        if (pane->OnCmdMsg(id, update)) return true;
    }
    return OnFrameCommand(id, update);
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

bool CAppChildFrame::ShowsRecord(const CRecord*) const { return false; }

}  // namespace platform
