#include "ui/framework/RecordPopup.h"

#include <QStandardItemModel>
#include <QVariant>

#include "core/Record.h"
#include "core/RecordTable.h"
#include "platform/qt/QtText.h"
#include "platform/qt/TemplateBuilder.h"
#include "ui/framework/CheckableItemList.h"
#include "ui/framework/DateEdit.h"

namespace {

// A display name is shown up to 255 characters.
constexpr size_t kNameLimit = 255;

QVariant RecordData(CRecord* record) { return QVariant::fromValue(static_cast<void*>(record)); }

}  // namespace

CRecordPopup::CRecordPopup(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (onChange_) onChange_(RecordAt(index));
    });
}

CRecordPopup::~CRecordPopup() = default;

bool CRecordPopup::AcceptRecord(CRecord* record) {
    return record != nullptr && !record->IsDeleted();
}

void CRecordPopup::Fill(CRecordTable* collection, bool showNotSet, const char* text, bool strict) {
    collection_ = collection;
    showNotSet_ = showNotSet;
    strict_ = strict;
    currentRecord_ = nullptr;
    if (collection == nullptr) return;
    clear();
    notSetText_ = text != nullptr ? text : kDefaultNotSetText;
    // The rows go in as one insertion where the model allows it: a record window fills its
    // people lists at every record it shows, and the box answers each single insertion.
    auto* rows = qobject_cast<QStandardItemModel*>(model());
    QList<QStandardItem*> items;
    const auto add = [&](const QString& shown, CRecord* record) {
        if (rows == nullptr) {
            addItem(shown, RecordData(record));
            return;
        }
        auto* item = new QStandardItem(shown);
        item->setData(RecordData(record), Qt::UserRole);
        items.push_back(item);
    };
    if (showNotSet) add(platform::ToQString(notSetText_), nullptr);
    const uint32_t count = collection->Count();
    for (uint32_t position = 1; position <= count; ++position) {
        CRecord* record = collection->RecordAt(position);
        if (!AcceptRecord(record)) continue;
        std::string name;
        record->GetName(name);
        const QString shown = platform::ToQString(name);
        add(shown.size() > static_cast<qsizetype>(kNameLimit) ? shown.left(kNameLimit) : shown,
            record);
    }
    if (!items.isEmpty()) rows->invisibleRootItem()->appendRows(items);
}

CRecord* CRecordPopup::RecordAt(int index) const {
    if (index < 0 || index >= count()) return nullptr;
    return static_cast<CRecord*>(itemData(index).value<void*>());
}

void CRecordPopup::SelectRecordId(uint32_t id) {
    currentRecord_ = nullptr;
    if (id == 0) {
        setCurrentIndex(showNotSet_ && count() > 0 ? 0 : -1);
        return;
    }
    for (int index = 0; index < count(); ++index) {
        CRecord* record = RecordAt(index);
        if (record != nullptr && record->Id() == id) {
            setCurrentIndex(index);
            currentRecord_ = record;
            return;
        }
    }
    setCurrentIndex(-1);
}

void CRecordPopup::SelectRecord(CRecord* record) {
    currentRecord_ = record;
    if (record != nullptr) {
        for (int index = 0; index < count(); ++index) {
            CRecord* listed = RecordAt(index);
            if (listed != nullptr && listed->Id() == record->Id()) {
                setCurrentIndex(index);
                return;
            }
        }
    }
    setCurrentIndex(-1);
}

CRecord* CRecordPopup::GetSelectedRecord() {
    currentRecord_ = RecordAt(currentIndex());
    return currentRecord_;
}

uint32_t CRecordPopup::GetSelectedRecordId() {
    CRecord* record = GetSelectedRecord();
    return record != nullptr ? record->Id() : 0;
}

void RegisterFrameworkControlClasses() {
    using platform::DialogControl;
    platform::TemplateBuilder::RegisterControlClass(
        CRecordPopup::kClassName,
        [](const DialogControl&, QWidget* parent) { return new CRecordPopup(parent); });
    platform::TemplateBuilder::RegisterControlClass(
        "KNDateEdit", [](const DialogControl&, QWidget* parent) { return new CDateEdit(parent); });
    platform::TemplateBuilder::RegisterControlClass(
        "KNCheckableItemList",
        [](const DialogControl&, QWidget* parent) { return new CCheckableItemList(parent); });
}
