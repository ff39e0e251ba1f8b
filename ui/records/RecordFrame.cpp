#include "ui/records/RecordFrame.h"

#include <algorithm>
#include <set>
#include <vector>

#include "core/services/Services.h"
#include "platform/KeyStore.h"
#include "platform/qt/MainClient.h"
#include "ui/records/RecordForm.h"

namespace {

constexpr const char* kProgramKey = "Software\\Velmora Software\\Korrin Web";
constexpr size_t kPlacementBytes = 22;

// Every record frame alive, so that an edit mark's editor is only ever used when it is one.
std::set<const CRecordFrame*>& LiveFrames() {
    static std::set<const CRecordFrame*> frames;
    return frames;
}

int32_t Little32(const uint8_t* at) {
    return static_cast<int32_t>(uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 |
                                uint32_t(at[3]) << 24);
}

}  // namespace

CRecordFrame::CRecordFrame() { LiveFrames().insert(this); }

CRecordFrame::~CRecordFrame() {
    LiveFrames().erase(this);
    // The form goes with the frame's widgets; it must not touch records of a closed project.
    if (form_ != nullptr) {
        form_->ReleaseEverything();
        // A form never built into the frame belongs to nobody else.
        if (form_->parent() == nullptr) delete form_;
    }
}

CRecordFrame* CRecordFrame::FindLiveFrame(const void* editor) {
    const auto found = LiveFrames().find(static_cast<const CRecordFrame*>(editor));
    return found != LiveFrames().end() ? const_cast<CRecordFrame*>(*found) : nullptr;
}

void CRecordFrame::SetForm(CRecordForm* form, const platform::DialogTemplate* dialog) {
    form_ = form;
    template_ = dialog;
}

bool CRecordFrame::CreateFrame(bool allowMaximize) {
    if (form_ == nullptr || template_ == nullptr) return false;
    maximizeAllowed_ = allowMaximize;
    if (!allowMaximize) setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    if (!form_->CreateFromTemplate(template_, this, 0, 0)) return false;
    AttachPane(form_);
    form_->InitialUpdate();
    resize(form_->PaneSize() + (size() - contentsRect().size()));
    // The form was laid out for a client area of its own size: the anchors stretch it from
    // there, whatever size the hidden client area holds until the frame is first shown.
    ClientArea()->resize(form_->PaneSize());
    OnSize(0, form_->PaneSize());
    Register();
    return true;
}

void CRecordFrame::Show() { show(); }

void CRecordFrame::SavePlacement(const std::string& valueName) const {
    SaveWindowPlacement(valueName);
}

bool CRecordFrame::RestorePlacement(const std::string& valueName, bool hide) {
    platform::KeyStore store = platform::KeyStore::ForProcess();
    platform::KeyStore::Key key;
    std::vector<uint8_t> bytes;
    if (store.OpenKey(kProgramKey, true, key) == 0) {
        uint32_t size = 0;
        if (store.QueryValue(key, valueName, nullptr, nullptr, &size) == 0 && size > 0) {
            bytes.resize(size);
            if (store.QueryValue(key, valueName, nullptr, bytes.data(), &size) != 0) bytes.clear();
        }
    }
    if (bytes.size() >= kPlacementBytes) {
        const int32_t visible = Little32(bytes.data());
        const QRect stored(QPoint(Little32(bytes.data() + 6), Little32(bytes.data() + 10)),
                           QPoint(Little32(bytes.data() + 14) - 1, Little32(bytes.data() + 18) - 1));
        if (stored.isValid()) {
            QRect placed = stored;
            QWidget* client = platform::MainClient();
            // A window stored wholly outside the client area comes back at its corner.
            if (client != nullptr && !QRect(QPoint(0, 0), client->size()).intersects(placed)) {
                placed.moveTopLeft(QPoint(0, 0));
            }
            SetFrameSize(placed.width(), placed.height());
            move(placed.topLeft());
            if (visible != 0 && !hide) {
                show();
            } else {
                this->hide();
            }
            return (visible & 0xFF) != 0;
        }
    }
    platform::CenterInMainClient(*this);
    this->hide();
    return true;
}

bool CRecordFrame::ShowsRecord(const CRecord* record) const {
    return record != nullptr && form_ != nullptr && form_->Record() == record;
}

void CRecordFrame::OnClose() {
    if (form_ != nullptr) {
        form_->OnCancel();
    } else {
        CloseFrame();
    }
}

void CRecordFrame::Destroy() {
    if (destroyed_) return;
    destroyed_ = true;
    if (form_ != nullptr) form_->ReleaseEverything();
    if (commandDepth_ > 0) {
        // Inside the frame's own command: out of sight and out of the registry now, deleted once
        // the command has returned.
        if (IShell* shell = Services().shell) shell->RemoveRecordWindow(this);
        CloseFrame();
        return;
    }
    delete this;
}

CRecordFrame::CommandScope::CommandScope(CRecordFrame* frame) : frame_(frame) {
    if (frame_ != nullptr) ++frame_->commandDepth_;
}

CRecordFrame::CommandScope::~CommandScope() {
    if (frame_ != nullptr) --frame_->commandDepth_;
}
