#include "ui/framework/RecordPopup.h"

#include <QVariant>

#include "core/RecordTable.h"
#include "platform/qt/QtText.h"

CRecordPopup::CRecordPopup(QWidget* parent) : QComboBox(parent) {}

bool CRecordPopup::AcceptRecord(CRecord* record) {
    return record != nullptr && !record->IsDeleted();
}

CRecord* CRecordPopup::RecordOf(int index) const {
    if (index < 0 || index >= count()) return nullptr;
    return reinterpret_cast<CRecord*>(itemData(index).value<qulonglong>());
}

void CRecordPopup::Fill(CRecordTable* collection, bool showNotSet, const char* notSetText,
                        bool strict) {
    collection_ = collection;
    showNotSet_ = showNotSet;
    strict_ = strict;
    current_ = nullptr;
    if (collection == nullptr) return;
    clear();
    notSetText_ = notSetText != nullptr ? notSetText : "<< not set >>";
    if (showNotSet) addItem(platform::ToQString(notSetText_), QVariant::fromValue<qulonglong>(0));
    for (uint32_t n = 1; n <= collection->Count(); ++n) {
        CRecord* record = collection->RecordAt(n);
        if (!AcceptRecord(record)) continue;
        std::string name;
        record->GetName(name);
        if (name.size() > 255) name.resize(255);
        addItem(platform::ToQString(name),
                QVariant::fromValue<qulonglong>(reinterpret_cast<uintptr_t>(record)));
    }
    setCurrentIndex(-1);
}

void CRecordPopup::SelectRecordId(uint32_t id) {
    current_ = nullptr;
    if (id == 0) {
        setCurrentIndex(showNotSet_ && count() > 0 ? 0 : -1);
        return;
    }
    for (int index = 0; index < count(); ++index) {
        CRecord* record = RecordOf(index);
        if (record != nullptr && record->Id() == id) {
            setCurrentIndex(index);
            current_ = record;
            return;
        }
    }
    setCurrentIndex(-1);
}

void CRecordPopup::SelectRecord(const CRecord* record) {
    current_ = const_cast<CRecord*>(record);
    if (record == nullptr) {
        setCurrentIndex(-1);
        return;
    }
    for (int index = 0; index < count(); ++index) {
        const CRecord* listed = RecordOf(index);
        if (listed != nullptr && listed->Id() == record->Id()) {
            setCurrentIndex(index);
            return;
        }
    }
    setCurrentIndex(-1);
}

CRecord* CRecordPopup::GetSelectedRecord() {
    current_ = RecordOf(currentIndex());
    return current_;
}

uint32_t CRecordPopup::GetSelectedRecordId() {
    const CRecord* record = GetSelectedRecord();
    return record != nullptr ? record->Id() : 0;
}
