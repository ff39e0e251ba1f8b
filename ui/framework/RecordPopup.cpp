#include "ui/framework/RecordPopup.h"

#include <QAbstractListModel>
#include <QList>
#include <QMap>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QVariant>

#include <typeinfo>
#include <utility>
#include <vector>

#include "core/Record.h"
#include "core/RecordTable.h"
#include "platform/qt/QtText.h"
#include "platform/qt/TemplateBuilder.h"
#include "ui/framework/CheckableItemList.h"
#include "ui/framework/DateEdit.h"

namespace {

// A display name is shown up to 255 characters.
constexpr size_t kNameLimit = 255;

// Up to this many entries a fill goes into the box's own model, an item object per entry. Giving
// the box a model of its own costs as much as some ninety such items (the box connects to the new
// model by signal names), and a window has a popup for each of its pick lists, most of them short;
// the people lists are the long ones.
constexpr size_t kOwnModelEntries = 64;

QVariant RecordData(CRecord* record) { return QVariant::fromValue(static_cast<void*>(record)); }

}  // namespace

// The popup's entries: a text and a record each, held by value. A record window fills its
// people lists (every user of the project) at each opening; an item object per entry, as Qt's
// standard model keeps them, cost more than the rest of the fill.
class CRecordPopup::EntryModel : public QAbstractListModel {
public:
    struct Entry : CRecordPopup::Entry {
        QMap<int, QVariant> other;  // any other role set through the box
    };

    explicit EntryModel(QObject* parent) : QAbstractListModel(parent) {}

    void Replace(std::vector<CRecordPopup::Entry> entries) {
        beginResetModel();
        entries_.clear();
        entries_.reserve(entries.size());
        for (CRecordPopup::Entry& entry : entries) {
            entries_.push_back({std::move(entry), {}});
        }
        endResetModel();
    }

    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(entries_.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!IsEntry(index)) return {};
        const Entry& entry = entries_[static_cast<size_t>(index.row())];
        switch (role) {
            case Qt::DisplayRole:
            case Qt::EditRole: return entry.text;
            case Qt::UserRole: return RecordData(entry.record);
            default: return entry.other.value(role);
        }
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (!IsEntry(index)) return false;
        Entry& entry = entries_[static_cast<size_t>(index.row())];
        switch (role) {
            case Qt::DisplayRole:
            case Qt::EditRole: entry.text = value.toString(); break;
            case Qt::UserRole: entry.record = static_cast<CRecord*>(value.value<void*>()); break;
            default: entry.other.insert(role, value); break;
        }
        emit dataChanged(index, index, {role});
        return true;
    }

    bool insertRows(int row, int count, const QModelIndex& parent) override {
        if (parent.isValid() || row < 0 || row > rowCount(parent) || count <= 0) return false;
        beginInsertRows(parent, row, row + count - 1);
        entries_.insert(entries_.begin() + row, static_cast<size_t>(count), Entry{});
        endInsertRows();
        return true;
    }

    bool removeRows(int row, int count, const QModelIndex& parent) override {
        if (parent.isValid() || row < 0 || count <= 0 || row + count > rowCount(parent)) {
            return false;
        }
        beginRemoveRows(parent, row, row + count - 1);
        entries_.erase(entries_.begin() + row, entries_.begin() + row + count);
        endRemoveRows();
        return true;
    }

    // Row's text and record, read without the model's variants; false outside the list.
    bool Read(int row, QString* text, CRecord** record) const {
        if (row < 0 || row >= static_cast<int>(entries_.size())) return false;
        const Entry& entry = entries_[static_cast<size_t>(row)];
        if (text != nullptr) *text = entry.text;
        *record = entry.record;
        return true;
    }

private:
    bool IsEntry(const QModelIndex& index) const {
        return index.isValid() && index.row() < static_cast<int>(entries_.size());
    }

    std::vector<Entry> entries_;
};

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
    notSetText_ = text != nullptr ? text : kDefaultNotSetText;
    std::vector<Entry> entries;
    entries.reserve(collection->Count() + 1);
    if (showNotSet) entries.push_back({platform::ToQString(notSetText_), nullptr});
    const uint32_t count = collection->Count();
    std::string name;
    for (uint32_t position = 1; position <= count; ++position) {
        CRecord* record = collection->RecordAt(position);
        if (!AcceptRecord(record)) continue;
        name.clear();
        record->GetName(name);
        QString shown = platform::ToQString(name);
        if (shown.size() > static_cast<qsizetype>(kNameLimit)) shown.truncate(kNameLimit);
        entries.push_back({std::move(shown), record});
    }
    Replace(std::move(entries));
}

void CRecordPopup::FillLike(const CRecordPopup& filled) {
    if (&filled == this) return;
    if (typeid(filled) != typeid(*this) || filled.collection_ == nullptr) {
        Fill(filled.collection_, filled.showNotSet_, filled.notSetText_.c_str(), filled.strict_);
        return;
    }
    collection_ = filled.collection_;
    showNotSet_ = filled.showNotSet_;
    strict_ = filled.strict_;
    notSetText_ = filled.notSetText_;
    currentRecord_ = nullptr;
    // The texts are shared, not copied: the names are not formatted again.
    std::vector<Entry> entries;
    // An entry kept for filled's own selection is not one of the collection's.
    const int rows = filled.count() - (filled.holdsKeptEntry_ ? 1 : 0);
    entries.reserve(static_cast<size_t>(rows));
    for (int row = 0; row < rows; ++row) {
        Entry entry;
        if (filled.entries_ == nullptr || !filled.entries_->Read(row, &entry.text, &entry.record)) {
            entry = {filled.itemText(row), filled.RecordAt(row)};
        }
        entries.push_back(std::move(entry));
    }
    Replace(std::move(entries));
}

// Every entry goes in at once: the box hears of one new list rather than of each row, and ends
// on its first entry either way.
void CRecordPopup::Replace(std::vector<Entry> entries) {
    holdsKeptEntry_ = false;
    auto* own = entries_ == nullptr ? qobject_cast<QStandardItemModel*>(model()) : nullptr;
    if (own != nullptr && entries.size() <= kOwnModelEntries) {
        QList<QStandardItem*> items;
        items.reserve(static_cast<qsizetype>(entries.size()));
        for (Entry& entry : entries) {
            auto* item = new QStandardItem(std::move(entry.text));
            item->setData(RecordData(entry.record), Qt::UserRole);
            items.push_back(item);
        }
        if (own->rowCount() > 0) own->removeRows(0, own->rowCount());
        if (!items.isEmpty()) own->invisibleRootItem()->appendRows(items);
        return;
    }
    if (entries_ == nullptr) {
        // The box drops its own model for this one.
        entries_ = new EntryModel(this);
        setModel(entries_);
    }
    entries_->Replace(std::move(entries));
}

CRecord* CRecordPopup::RecordAt(int index) const {
    if (index < 0 || index >= count()) return nullptr;
    // The long lists are searched entry by entry as a record is selected.
    CRecord* record = nullptr;
    if (entries_ != nullptr && entries_->Read(index, nullptr, &record)) return record;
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

void CRecordPopup::SelectKeeping(uint32_t id) {
    if (holdsKeptEntry_) {
        holdsKeptEntry_ = false;
        if (count() > 0) removeItem(count() - 1);
    }
    SelectRecordId(id);
    if (id == 0 || currentRecord_ != nullptr) return;
    CRecord* record = collection_ != nullptr ? collection_->FindById(id) : nullptr;
    if (record == nullptr) return;
    std::string name;
    record->GetName(name);
    QString shown = platform::ToQString(name);
    if (shown.size() > static_cast<qsizetype>(kNameLimit)) shown.truncate(kNameLimit);
    addItem(shown, RecordData(record));
    holdsKeptEntry_ = true;
    setCurrentIndex(count() - 1);
    currentRecord_ = record;
}

void CRecordPopup::Reselect(uint32_t chosen, uint32_t loaded) {
    if (chosen != loaded && (chosen != 0 || showNotSet_)) {
        SelectRecordId(chosen);
        if (chosen == 0 ? currentIndex() == 0 : currentRecord_ != nullptr) return;
    }
    SelectKeeping(loaded);
}

void CRecordPopup::Drop(const CRecord* record) {
    for (int index = count() - 1; record != nullptr && index >= 0; --index) {
        if (RecordAt(index) != record) continue;
        if (holdsKeptEntry_ && index == count() - 1) holdsKeptEntry_ = false;
        if (currentRecord_ == record) currentRecord_ = nullptr;
        removeItem(index);
    }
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
