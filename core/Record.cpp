#include "core/Record.h"

#include <atomic>

#include "core/containers/CountedString.h"

namespace {

// Records may be made on any thread, so the counts are atomic; they move only when an id is
// replaced or taken away, never once per record of a load.
std::atomic<uint64_t> gIdChanges{0};
std::atomic<uint64_t> gIdsTakenAway{0};

}  // namespace

CRecord::CRecord(IDBDoc* owner) : owner_(owner) {}

CRecord::~CRecord() = default;

void CRecord::Write(CFileStream& file) {}

void CRecord::Read(CFileStream& file) {}

void CRecord::ReadStream(CFileStream& file) {
    Read(file);
}

bool CRecord::SerializeToMemory(std::vector<uint8_t>& stream) {
    stream.clear();
    return false;
}

bool CRecord::SerializeWithWrite(std::vector<uint8_t>& stream) {
    CMemoryFile file;
    Write(file);
    std::vector<unsigned char> bytes = file.TakeData();
    stream.assign(bytes.begin(), bytes.end());
    return true;
}

void CRecord::SetId(uint32_t id) {
    if (id_ != 0 && id != id_) {
        (id != 0 ? gIdChanges : gIdsTakenAway).fetch_add(1, std::memory_order_relaxed);
    }
    id_ = id;
}

uint64_t CRecord::IdChanges() {
    return gIdChanges.load(std::memory_order_relaxed);
}

uint64_t CRecord::IdsTakenAway() {
    return gIdsTakenAway.load(std::memory_order_relaxed);
}

bool CRecord::GetFieldText(uint16_t fieldId, std::string& text, CCountedString* longText) {
    return false;
}

int16_t CRecord::SetFieldByCode(uint32_t fieldCode, const std::string& text) {
    return 1;
}

void CRecord::ClearFormFlags(int16_t formPage) {}

void CRecord::GetName(std::string& text) {
    text = kNameNotSet;
}

int16_t CRecord::GetPlaceholderValue(CTemplateExpander& expander, const std::string& name,
                                     CCountedString& out) {
    return 0;
}

CObjectList& CRecord::GetChildList() {
    if (!children_) children_ = std::make_unique<CObjectList>();
    return *children_;
}

void CRecord::RemoveChild(IRecordListFrame* frame) {
    if (children_) children_->RemoveValue(frame);
}

void CRecord::AddChild(IRecordListFrame* frame) {
    // A window listed twice would stay listed after it leaves once, and be told of the
    // record's deletion after it is gone.
    if (frame == nullptr || GetChildList().IndexOf(frame) != 0) return;
    children_->InsertSorted(frame);
}

void CRecord::OpenEditWindow() {}

void CRecord::OpenViewWindow() {}

void CRecord::NotifyChanged() {}

void CRecord::NotifyDeleted() {}

void CRecord::Print(ILayoutSink& page, int32_t& top) {}

void CRecord::GetPlainText(CFileStream& file) {}

void CRecord::GetHtml(CFileStream& file) {}

void CRecord::SetCreationTimeNow(const platform::Clock& clock) {
    GetNowSeconds(&lastChangeTime_, clock);
}

std::string CRecord::GetCreationText() const {
    if (lastChangeTime_ == kDateNotSet || lastChangeTime_ == 0) return {};
    std::string date;
    std::string time;
    FormatDate(lastChangeTime_, false, date);
    FormatTime(lastChangeTime_, false, time);
    return date + " " + time;
}
