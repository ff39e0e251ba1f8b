#include "records/defects/DefectTable.h"

#include <algorithm>
#include <cassert>
#include <array>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/containers/Compare.h"
#include "core/containers/Dates.h"
#include "core/containers/Messages.h"
#include "core/services/IDBDoc.h"
#include "core/services/Services.h"
#include "core/store/RecordStore.h"
#include "records/defects/Attachment.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/ListItem.h"
#include "records/defects/ReportedByEntry.h"
#include "records/project/FilterRecord.h"
#include "records/project/SystemRecord.h"
#include "records/project/UserRecord.h"

namespace {

constexpr uint32_t kUserTable = FourCharCode("user");
constexpr uint32_t kConfigurationTable = FourCharCode("scfg");
constexpr uint32_t kGroupTable = FourCharCode("ugrp");

// "<not set>": the name of a pick-list item that does not exist, and of a date not set.
constexpr int kNotSetText = 21306;

constexpr uint16_t kDescriptorFlags = 0x81;

constexpr std::array<const char*, CDefectTable::kFieldCount> kFieldNames = {
    "No.",                  // 1
    "Summary",
    "Product",
    "Type",
    "Priority",
    "Status",
    "Resolution",
    "Date Found",
    "Found by",
    "Duplicate",            // 10
    "Reproduced",
    "Version Found",
    "Test Config",
    "Date Assigned",
    "Assigned To",
    "Date Fixed",
    "Fixed By",
    "Version Fixed",
    "Hours to Fix",
    "Affects Doc?",         // 20
    "Affects Test Plan?",
    "Date Verified",
    "Verified By",
    "Component",
    "Reference",
    "How Many",
    "Date Entered",
    "Entered By",
    "Date Estimated",
    "Estimated By",         // 30
    "Est. Effort",
    "Est. Completion Date",
    "Severity",
    "Workaround?",
    "Release Notes?",
    "Version Released",
    "Last Modified",
    "Estimated Version",
    "Company",
    "Date Closed",          // 40
    "Closed By",
    "Close Resolution",
    "Disposition",
    "Found By Group",
    "Attachments?",
    "Date Released",
    "Released By",          // 47
    "Description",          // 200
    "Workaround",
    "Release Notes",
    "Fix Notes",
    "Steps to Reproduce",
    "Comments",
    "Date Commented",
    "Comment By",
    "Close Notes",
    "Last Comments",        // 209
};

constexpr uint16_t kLastColumnField = 47;

// The position of a field id in kFieldNames (from 0), or -1 for an id without a name.
int PositionOfField(uint16_t fieldId) {
    if (fieldId >= 1 && fieldId <= kLastColumnField) return fieldId - 1;
    if (fieldId >= CDefectTable::kFirstLongTextField &&
        fieldId <= CDefectTable::kLastLongTextField) {
        return kLastColumnField + (fieldId - CDefectTable::kFirstLongTextField);
    }
    return -1;
}

uint16_t FieldAtPosition(uint16_t position) {
    return position <= kLastColumnField
               ? position
               : static_cast<uint16_t>(CDefectTable::kFirstLongTextField + position -
                                       kLastColumnField - 1);
}

// ---- Sort keys ----------------------------------------------------------------------------------

// A text as its key holds it: up to its first NUL.
std::string_view KeyText(std::string_view text) {
    return text.substr(0, text.find('\0'));
}

uint8_t FoldAscii(char c) {
    const auto byte = static_cast<uint8_t>(c);
    return byte >= 'A' && byte <= 'Z' ? static_cast<uint8_t>(byte - 'A' + 'a') : byte;
}

// -1, 0 or 1 as a sorts before, with or after b: byte by byte, unsigned, with A-Z as a-z; a text
// that begins the other comes first. The order of CompareStringsNoCase.
int CompareFolded(std::string_view a, std::string_view b) {
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        const uint8_t x = FoldAscii(a[i]);
        const uint8_t y = FoldAscii(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return (a.size() > b.size()) - (a.size() < b.size());
}

// How one defect ranks by one field. Two keys compare by rank (0 for a missing item, person or
// configuration, which sorts first), then number, then real, then text without ASCII case; a
// field fills only what its kind needs, so the others compare equal. A field without a key
// leaves all four alone.
struct SortKey {
    uint8_t rank = 0;
    int64_t number = 0;
    double real = 0;
    // A text of the defect, or of the Lookups that made the key; it lives as long as they do.
    std::string_view text;
};

int Sign(int value) {
    return (value > 0) - (value < 0);
}

int CompareKeys(const SortKey& a, const SortKey& b) {
    if (a.rank != b.rank) return a.rank < b.rank ? -1 : 1;
    if (a.number != b.number) return a.number < b.number ? -1 : 1;
    const int real = CompareDoubles(a.real, b.real);
    if (real != 0) return real;
    return CompareFolded(a.text, b.text);
}

// What the keys of a field hold (see KeyOf).
enum class KeyKind {
    kNone,    // no key: every defect ranks equal
    kNumber,  // rank and number
    kText,    // rank and text
    kReal,    // real
};

KeyKind KindOfField(uint16_t fieldId) {
    switch (fieldId) {
        case 1: case 3: case 4: case 5: case 6: case 7: case 8: case 10: case 11: case 14:
        case 16: case 20: case 21: case 22: case 24: case 26: case 27: case 29: case 32:
        case 33: case 34: case 35: case 37: case 40: case 43: case 45: case 46:
            return KeyKind::kNumber;
        case 2: case 9: case 12: case 13: case 15: case 17: case 18: case 23: case 25: case 28:
        case 30: case 36: case 38: case 39: case 44: case 47:
            return KeyKind::kText;
        case 19: case 31:
            return KeyKind::kReal;
        default:
            return KeyKind::kNone;
    }
}

// The start of a key as one unsigned number, for a sort. Where two keys of a field have different
// heads, the heads order them as CompareKeys does; where their heads are equal, number keys (and
// keys of no kind) are equal, and text and real keys are to be compared whole.
uint64_t HeadOf(KeyKind kind, const SortKey& key) {
    switch (kind) {
        case KeyKind::kNumber:
            // Every number key comes from a field of at most 32 bits, signed or not, so
            // number + 2^31 lies in [0, 2^33).
            return (uint64_t{key.rank} << 40) |
                   static_cast<uint64_t>(key.number + (int64_t{1} << 31));
        case KeyKind::kText: {
            // The rank, then the first 7 bytes of the folded text. A shorter text is padded with
            // zero bytes, which come before every byte of a text, since texts end at their first
            // NUL.
            uint64_t head = uint64_t{key.rank} << 56;
            for (size_t i = 0; i < 7 && i < key.text.size(); ++i) {
                head |= uint64_t{FoldAscii(key.text[i])} << (48 - 8 * i);
            }
            return head;
        }
        case KeyKind::kReal:
            return uint64_t{key.rank} << 56;
        case KeyKind::kNone:
            break;
    }
    return 0;
}

int CompareIds(const CRecord* a, const CRecord* b) {
    return (a->Id() > b->Id()) - (a->Id() < b->Id());
}

// The pick list of a field whose key is its item's order; 0 for another field.
uint32_t ListOfField(uint16_t fieldId) {
    switch (fieldId) {
        case 3: return FourCharCode("prod");
        case 4: return FourCharCode("type");
        case 5: return FourCharCode("prio");
        case 7: return FourCharCode("reso");
        case 11: return FourCharCode("rpro");
        case 24: return FourCharCode("comp");
        case 33: return FourCharCode("sevr");
        case 43: return FourCharCode("usta");
        default: return 0;
    }
}

uint32_t ListItemOfField(const CDefectRecord& defect, uint16_t fieldId) {
    switch (fieldId) {
        case 3: return defect.GetProduct();
        case 4: return defect.GetType();
        case 5: return defect.GetPriority();
        case 7: return defect.GetResolution();
        case 11: return defect.GetFoundBySummary().reproducibility;
        case 24: return defect.GetComponent();
        case 33: return defect.GetSeverity();
        case 43: return defect.GetDisposition();
        default: return 0;
    }
}

// The person a field names; false for a field that names none.
bool PersonOfField(const CDefectRecord& defect, uint16_t fieldId, uint32_t& id) {
    const DefectWorkflow& workflow = defect.GetWorkflow();
    switch (fieldId) {
        case 9: id = defect.GetFoundBySummary().foundBy; return true;
        case 15: id = workflow.assignedTo; return true;
        case 17: id = workflow.fixedBy; return true;
        case 23: id = workflow.verifiedBy; return true;
        case 28: id = defect.GetEnteredBy(); return true;
        case 30: id = workflow.estimatedBy; return true;
        case 47: id = workflow.releasedBy; return true;
        default: return false;
    }
}

// The date a field holds; false for a field that holds none.
bool DateOfField(const CDefectRecord& defect, uint16_t fieldId, uint32_t& date) {
    const DefectWorkflow& workflow = defect.GetWorkflow();
    switch (fieldId) {
        case 8: date = defect.GetFoundBySummary().dateFound; return true;
        case 14: date = workflow.dateAssigned; return true;
        case 16: date = workflow.dateFixed; return true;
        case 22: date = workflow.dateVerified; return true;
        case 27: date = defect.GetDateEntered(); return true;
        case 29: date = workflow.dateEstimated; return true;
        case 32: date = workflow.estimatedCompletionDate; return true;
        case 37: date = defect.LastChangeTime(); return true;
        case 40: date = workflow.dateClosed; return true;
        case 46: date = workflow.dateReleased; return true;
        default: return false;
    }
}

bool HasAttachments(const CDefectRecord& defect) {
    for (uint32_t n = 1; n <= defect.GetReportedByCount(); ++n) {
        const CReportedByEntry* entry = defect.GetReportedByEntry(n);
        if (entry != nullptr && entry->GetAttachmentCount() > 0) return true;
    }
    return false;
}

// ---- Look-ups of one comparison or one sort -----------------------------------------------------

// Finds the records that keys name. Outside a sort it asks the document for each one; for a sort
// it indexes each table it needs once and keeps every key it made of an item, a person or a
// configuration, since a sort asks for the same ones again and again.
class Lookups {
public:
    Lookups(IDBDoc* owner, bool indexed) : owner_(owner), indexed_(indexed) {}

    // The key of a pick-list field: the item's order.
    const SortKey& ItemKey(uint32_t listCode, uint32_t id) {
        return Remember(listCode, id, [&](Remembered& slot) {
            const auto* item = dynamic_cast<const CListItem*>(Find(listCode, id));
            if (item == nullptr) return;
            slot.key.rank = 1;
            slot.key.number = item->GetOrder();
        });
    }

    // The key of a person field: the display name.
    const SortKey& PersonKey(uint32_t id) {
        return Remember(kUserTable, id, [&](Remembered& slot) {
            const CUserRecord* person = Person(id);
            if (person == nullptr) return;
            person->GetDisplayName(slot.text);
            slot.key.rank = 1;
        });
    }

    // The key of the test configuration: its name.
    const SortKey& ConfigurationKey(uint32_t id) {
        return Remember(kConfigurationTable, id, [&](Remembered& slot) {
            auto* configuration = dynamic_cast<CSystemRecord*>(Find(kConfigurationTable, id));
            if (configuration == nullptr) return;
            configuration->GetName(slot.text);
            slot.key.rank = 1;
        });
    }

    // The key of the found-by person's company or group name; empty when missing.
    const SortKey& CompanyKey(uint32_t personId) {
        return Remember(kCompanyKeys, personId, [&](Remembered& slot) {
            const CUserRecord* person = Person(personId);
            if (person == nullptr) return;
            person->GetCompany(slot.text);
        });
    }
    const SortKey& GroupKey(uint32_t personId) {
        return Remember(kGroupKeys, personId, [&](Remembered& slot) {
            const CUserRecord* person = Person(personId);
            if (person == nullptr) return;
            CRecord* group = Find(kGroupTable, person->GetGroupId());
            if (group == nullptr) return;
            group->GetName(slot.text);
        });
    }

private:
    // Codes of the remembered keys that are no table's.
    static constexpr uint32_t kCompanyKeys = 1;
    static constexpr uint32_t kGroupKeys = 2;

    const CUserRecord* Person(uint32_t id) {
        return dynamic_cast<const CUserRecord*>(Find(kUserTable, id));
    }

    // The record of the table code with that id, as the document's FindRecord finds it: the
    // first of the table with that id; null for id 0, a missing table or record.
    CRecord* Find(uint32_t code, uint32_t id) {
        if (owner_ == nullptr || id == 0) return nullptr;
        if (!indexed_) return owner_->FindRecord(code, id);
        auto [index, added] = indexes_.try_emplace(code);
        if (added) {
            if (CRecordTable* table = owner_->GetTable(code)) {
                for (uint32_t i = 1; i <= table->Count(); ++i) {
                    CRecord* record = table->RecordAt(i);
                    if (record != nullptr) index->second.try_emplace(record->Id(), record);
                }
            }
        }
        const auto found = index->second.find(id);
        return found != index->second.end() ? found->second : nullptr;
    }

    // A key with the text it holds.
    struct Remembered {
        SortKey key;
        std::string text;
    };

    // The key made by make for (code, id): made afresh outside a sort (valid until the next
    // key of these look-ups), else once (valid while they live).
    template <class Make>
    const SortKey& Remember(uint32_t code, uint32_t id, Make make) {
        Remembered* slot = &scratch_;
        if (indexed_) {
            auto [found, added] = keys_.try_emplace((uint64_t{code} << 32) | id);
            slot = &found->second;
            if (!added) return slot->key;
        } else {
            scratch_ = Remembered{};
        }
        make(*slot);
        slot->key.text = KeyText(slot->text);
        return slot->key;
    }

    IDBDoc* owner_;
    bool indexed_;
    std::unordered_map<uint32_t, std::unordered_map<uint32_t, CRecord*>> indexes_;
    // Nodes: a remembered key's text stays where it is while the map grows.
    std::unordered_map<uint64_t, Remembered> keys_;
    Remembered scratch_;
};

// The key of a defect by a field (see the top of DefectTable.h).
SortKey KeyOf(uint16_t fieldId, const CDefectRecord& defect, IDBDoc* owner, Lookups& lookups) {
    SortKey key;
    uint32_t date = 0;
    uint32_t person = 0;
    if (DateOfField(defect, fieldId, date)) {
        key.number = date;
        return key;
    }
    if (PersonOfField(defect, fieldId, person)) {
        // Without a user table every person ranks equal.
        if (owner != nullptr && owner->GetTable(kUserTable) != nullptr) {
            key = lookups.PersonKey(person);
        }
        return key;
    }
    if (const uint32_t list = ListOfField(fieldId)) {
        return lookups.ItemKey(list, ListItemOfField(defect, fieldId));
    }

    const DefectWorkflow& workflow = defect.GetWorkflow();
    switch (fieldId) {
        case 1: key.number = defect.GetNumber(); break;
        case 2: key.text = KeyText(defect.GetSummary()); break;
        case 6: key.number = static_cast<int16_t>(defect.GetState()); break;
        case 10: key.number = defect.GetDuplicate() != 0; break;
        case 12: key.text = KeyText(defect.GetFoundBySummary().versionFound); break;
        case 13:
            // Without a configuration table every configuration ranks equal.
            if (owner != nullptr && owner->GetTable(kConfigurationTable) != nullptr) {
                key = lookups.ConfigurationKey(defect.GetFoundBySummary().standardConfiguration);
            }
            break;
        case 18: key.text = KeyText(workflow.versionFixed.Text()); break;
        case 19: key.real = workflow.hoursToFix; break;
        case 20: key.number = workflow.affectsDocumentation != 0; break;
        case 21: key.number = workflow.affectsTestPlan != 0; break;
        case 25: key.text = KeyText(defect.GetReference()); break;
        case 26: key.number = defect.GetReportedByCount(); break;
        case 31: key.real = workflow.estimatedHours; break;
        case 34: key.number = defect.GetWorkaround().GetLength() > 0; break;
        case 35: key.number = workflow.released != 0; break;
        case 36: key.text = KeyText(workflow.versionReleased.Text()); break;
        case 38: key.text = KeyText(workflow.estimatedVersion.Text()); break;
        case 39: key = lookups.CompanyKey(defect.GetFoundBySummary().foundBy); break;
        case 44: key = lookups.GroupKey(defect.GetFoundBySummary().foundBy); break;
        case 45: key.number = HasAttachments(defect); break;
        default: break;  // no key: every defect ranks equal
    }
    return key;
}

// A defect in a sort: the heads of its keys of the primary and the secondary field, the defect,
// and its place among the sort's defects (and their kept keys).
struct SortItem {
    uint64_t primaryHead;
    uint64_t secondaryHead;
    CRecord* record;
    uint32_t index;
};

// -1, 0 or 1 for two keys of a field by their heads, then, when the heads cannot tell and the
// keys were kept (keys is not null), by the whole keys.
int CompareHeads(uint64_t headA, uint64_t headB, const std::vector<SortKey>* keys, uint32_t a,
                 uint32_t b) {
    if (headA != headB) return headA < headB ? -1 : 1;
    return keys != nullptr ? CompareKeys((*keys)[a], (*keys)[b]) : 0;
}

// What a sort works in. A web session sorts a list of the whole project as it starts, and memory
// fresh from the system can cost more to touch than the sort itself takes; so each thread keeps
// the space of its last sort for the next one rather than giving it back.
struct SortSpace {
    std::vector<SortItem> items;
    std::vector<SortKey> primaryKeys;
    std::vector<SortKey> secondaryKeys;
    bool inUse = false;
};

SortSpace& ThreadSortSpace() {
    thread_local SortSpace space;
    return space;
}

}  // namespace

// ---- The table ----------------------------------------------------------------------------------

CDefectTable::CDefectTable(IDBDoc* owner)
    : CRecordTable(kTableCode, owner), clock_(&platform::SystemClock()) {
    SetPrimarySortField(kFieldNumber);
    SetSecondarySortField(kFieldType);
    SetSortDirection(kSortAscending);
}

CDefectTable::~CDefectTable() = default;

void CDefectTable::SetClock(platform::Clock* clock) {
    clock_ = clock != nullptr ? clock : &platform::SystemClock();
}

// ---- Order --------------------------------------------------------------------------------------

template <class CompareSecondary>
int CDefectTable::Order(int primary, CompareSecondary compareSecondary, const CRecord* a,
                        const CRecord* b) const {
    int result = primary;
    if (result == 0) {
        if (SecondarySortField() != kNoSortField) {
            result = compareSecondary();
            if (result == 0) result = CompareIds(a, b);
        } else if (PrimarySortField() != kFieldNumber) {
            result = CompareIds(a, b);
        }
    }
    return SortDirection() == kSortDescending ? -result : result;
}

int CDefectTable::CompareByField(uint16_t fieldId, CRecord* a, CRecord* b) const {
    const auto* x = static_cast<const CDefectRecord*>(a);
    const auto* y = static_cast<const CDefectRecord*>(b);
    if (x == nullptr || y == nullptr) return (x != nullptr) - (y != nullptr);
    // Apart, so that the text of the first key stays while the second is made.
    Lookups firstLookups(Owner(), false);
    Lookups secondLookups(Owner(), false);
    return CompareKeys(KeyOf(fieldId, *x, Owner(), firstLookups),
                       KeyOf(fieldId, *y, Owner(), secondLookups));
}

int CDefectTable::CompareItems(void* a, void* b) const {
    auto* x = static_cast<CRecord*>(a);
    auto* y = static_cast<CRecord*>(b);
    if (x == y) return 0;
    if (x == nullptr || y == nullptr) return x == nullptr ? -1 : 1;
    const int primary = Sign(CompareByField(PrimarySortField(), x, y));
    return Order(
        primary,
        [&] {
            return Sign(CompareByField(static_cast<uint16_t>(SecondarySortField()), x, y));
        },
        x, y);
}

// Whether list, holding no null, already stands as a sort by number alone leaves it: numbers never
// falling (never rising when descending), since defects of equal number keep their places.
bool CDefectTable::InNumberOrder(const CObjectList& list) const {
    if (PrimarySortField() != kFieldNumber || SecondarySortField() != kNoSortField) return false;
    const bool descending = SortDirection() == kSortDescending;
    const uint32_t count = list.Count();
    int32_t previous = 0;
    for (uint32_t i = 1; i <= count; ++i) {
        const auto* defect = static_cast<const CDefectRecord*>(list.GetValueAt(i));
        if (defect == nullptr) return false;
        const int32_t number = defect->GetNumber();
        if (i > 1 && (descending ? number > previous : number < previous)) return false;
        previous = number;
    }
    return true;
}

void CDefectTable::SortList(CObjectList& list) const {
    static constexpr uint32_t kKeyReadAhead = 12;
    // A walk of the table gives its defects in number order, which is the list window's first
    // order: such a fill is listed as it came, without a key taken or a comparison made.
    if (InNumberOrder(list)) return;
    SortSpace local;
    SortSpace& space = ThreadSortSpace().inUse ? local : ThreadSortSpace();
    struct Hold {
        SortSpace& space;
        explicit Hold(SortSpace& held) : space(held) { space.inUse = true; }
        ~Hold() { space.inUse = false; }
    } hold(space);
    std::vector<SortItem>& items = space.items;
    items.clear();
    space.primaryKeys.clear();
    space.secondaryKeys.clear();

    Lookups lookups(Owner(), true);
    const uint16_t primaryField = PrimarySortField();
    const bool secondary = SecondarySortField() != kNoSortField;
    const auto secondaryField = static_cast<uint16_t>(SecondarySortField());
    const KeyKind primaryKind = KindOfField(primaryField);
    const KeyKind secondaryKind = secondary ? KindOfField(secondaryField) : KeyKind::kNone;
    // Keys that their heads may not tell apart are kept whole.
    const auto keptWhole = [](KeyKind kind) {
        return kind == KeyKind::kText || kind == KeyKind::kReal;
    };
    std::vector<SortKey>* keptPrimary = keptWhole(primaryKind) ? &space.primaryKeys : nullptr;
    std::vector<SortKey>* keptSecondary =
        keptWhole(secondaryKind) ? &space.secondaryKeys : nullptr;

    const uint32_t count = list.Count();
    uint32_t nulls = 0;
    for (uint32_t i = 1; i <= count; ++i) {
        // The keys lie in defects all over the heap: their fields are asked for a few defects
        // ahead, so that taking them does not wait on memory defect by defect.
        if (i + kKeyReadAhead <= count) {
            if (const auto* ahead = static_cast<const CRecord*>(list.GetValueAt(i + kKeyReadAhead))) {
                static_cast<const CDefectRecord*>(ahead)->PrefetchFilterFields();
            }
        }
        auto* record = static_cast<CRecord*>(list.GetValueAt(i));
        if (record == nullptr) {
            ++nulls;
            continue;
        }
        const auto& defect = static_cast<const CDefectRecord&>(*record);
        SortItem item{0, 0, record, static_cast<uint32_t>(items.size())};
        const SortKey primary = KeyOf(primaryField, defect, Owner(), lookups);
        item.primaryHead = HeadOf(primaryKind, primary);
        if (keptPrimary != nullptr) keptPrimary->push_back(primary);
        if (secondary) {
            const SortKey key = KeyOf(secondaryField, defect, Owner(), lookups);
            item.secondaryHead = HeadOf(secondaryKind, key);
            if (keptSecondary != nullptr) keptSecondary->push_back(key);
        }
        items.push_back(item);
    }

    const auto order = [&](const SortItem& a, const SortItem& b) {
        return Order(
            CompareHeads(a.primaryHead, b.primaryHead, keptPrimary, a.index, b.index),
            [&] {
                return CompareHeads(a.secondaryHead, b.secondaryHead, keptSecondary, a.index,
                                    b.index);
            },
            a.record, b.record);
    };
    if (primaryKind == KeyKind::kReal || secondaryKind == KeyKind::kReal) {
        // Hours that are no number compare equal to every other, which is no order std::sort
        // may be given.
        std::stable_sort(items.begin(), items.end(),
                         [&](const SortItem& a, const SortItem& b) { return order(a, b) < 0; });
    } else {
        // Defects that rank equal keep their places: the order is made total by their places,
        // which gives what a stable sort gives, without its buffer.
        std::sort(items.begin(), items.end(), [&](const SortItem& a, const SortItem& b) {
            const int result = order(a, b);
            return result != 0 ? result < 0 : a.index < b.index;
        });
    }

    // A null record sorts before every defect; nulls keep their order (they are all alike).
    uint32_t position = 1;
    for (; position <= nulls; ++position) list.SetValueAt(position, nullptr);
    for (const SortItem& item : items) list.SetValueAt(position++, item.record);
}

void CDefectTable::Sort() {
    SortList(*this);
}

// ---- Kinds --------------------------------------------------------------------------------------

CRecord* CDefectTable::CreateRecordFromBuffer(const uint8_t* body, size_t length) {
    if (body == nullptr) return nullptr;
    return CDefectRecord::Load(body, length, Owner());
}

CRecord* CDefectTable::CreateRecord() {
    try {
        return new CDefectRecord(Owner());
    } catch (const std::bad_alloc&) {
        throw kRecordMemoryFailure;
    }
}

// ---- Storing ------------------------------------------------------------------------------------

namespace {

// Visits every attachment a defect's reports name until the visit answers true; answers whether
// one did.
template <typename Visit>
bool AnyAttachment(CDefectRecord& defect, const Visit& visit) {
    for (uint32_t n = 1; n <= defect.GetReportedByCount(); ++n) {
        CReportedByEntry* entry = defect.GetReportedByEntry(n);
        for (uint32_t i = 1; entry != nullptr && i <= entry->GetAttachmentCount(); ++i) {
            const CAttachment* attachment = entry->GetAttachment(i);
            if (attachment != nullptr && visit(*attachment)) return true;
        }
    }
    return false;
}

}  // namespace

// The attachment records of defect that another defect of the project names too. Only a defect
// with attachment records costs a walk of the project's defects, marked deleted ones included:
// they are in the file until compaction deletes them.
std::unordered_set<uint32_t> CDefectTable::RecordsNamedByOthers(CDefectRecord& defect) {
    std::unordered_set<uint32_t> own;
    AnyAttachment(defect, [&](const CAttachment& attachment) {
        if (attachment.IsStoredInProjectFile()) own.insert(attachment.GetStorage());
        return false;
    });
    std::unordered_set<uint32_t> shared;
    if (own.empty()) return shared;
    CRecordTable* project = Owner() != nullptr ? Owner()->GetTable(kTableCode) : nullptr;
    if (project == nullptr) project = this;
    for (uint32_t n = 1; n <= project->Count(); ++n) {
        auto* other = static_cast<CDefectRecord*>(project->RecordAt(n));
        if (other == nullptr || other == &defect) continue;
        AnyAttachment(*other, [&](const CAttachment& attachment) {
            if (attachment.IsStoredInProjectFile() && own.contains(attachment.GetStorage())) {
                shared.insert(attachment.GetStorage());
            }
            return false;
        });
    }
    return shared;
}

bool CDefectTable::NamesStoredContents(const CAttachment& attachment) const {
    const bool inFile = attachment.IsStoredInProjectFile();
    if (!inFile && !attachment.IsStoredInFolder()) return false;
    const auto same = [&](const CAttachment& named) {
        return inFile ? named.IsStoredInProjectFile() && named.GetStorage() == attachment.GetStorage()
                      : named.IsStoredInFolder() &&
                            named.GetFolderFileName() == attachment.GetFolderFileName();
    };
    for (uint32_t d = 1; d <= Count(); ++d) {
        auto* defect = static_cast<CDefectRecord*>(RecordAt(d));
        if (defect != nullptr && AnyAttachment(*defect, same)) return true;
    }
    return false;
}

// The pattern of the Defect Numbering command's judgement of the numbers in use: the look at
// the others' changes is made with the file let go (a message may put up a box, and no box
// stands while every other station waits for the file), and under the file's lock the store's
// change counter, read by the take itself, tells whether anything came in between.
DBStatus CDefectTable::HoldFileWithDefectsCurrent(std::optional<CExclusiveAccess>& access,
                                                  bool& whole) {
    access.reset();
    whole = true;
    if (Store() == nullptr) return dbNotOpen;
    CRecordStore& store = *Store();
    IDBDoc* owner = Owner();
    // Inside a caller's exclusive access nothing can be let go, and no other station writes.
    bool asLoaded = owner == nullptr || store.ExclusiveDepth() > 0;
    // Whether the last look left a read it could not make: no look that follows can help while
    // the fault lasts, and the others writing on is not what holds the judgement back.
    bool unfinished = false;
    return WithBusyRule([&] {
        for (int look = 0;; ++look) {
            access.emplace(store, true);
            const DBStatus status = access->Status();
            if (status != dbNoError) {
                access.reset();
                return status;
            }
            whole = true;
            if (asLoaded || !store.HasUntakenChanges()) return dbNoError;
            if (look == kLooks && unfinished) {
                whole = false;
                return dbNoError;
            }
            access->End(false);
            access.reset();
            if (look == kLooks) return dbBusy;
            const IDBDoc::Look taken = owner->TakeInOtherStationsChanges();
            if (taken == IDBDoc::Look::kNoView) asLoaded = true;
            unfinished = taken == IDBDoc::Look::kUnfinished;
        }
    });
}

DBStatus CDefectTable::DeleteRecord(CRecord* record, bool markOnly) {
    if (markOnly || record == nullptr || Store() == nullptr) {
        return CRecordTable::DeleteRecord(record, markOnly);
    }
    CRecordStore& store = *Store();
    // One exclusive access for the attachments and the defect: a busy file stops the deletion
    // before anything is gone, rather than between an attachment and its defect. Under it, what
    // the other defects name is what the file's name.
    std::optional<CExclusiveAccess> access;
    bool whole = true;
    const DBStatus begun = HoldFileWithDefectsCurrent(access, whole);
    if (begun != dbNoError) return begun;

    // The defect goes first and its attachment records only after it: a deletion cut short
    // (a full disk) never leaves a defect, marked deleted but still in the file and so still to
    // be recovered, naming contents that are gone. An attachment record whose delete fails stays
    // in the file, named by nothing.
    auto* defect = static_cast<CDefectRecord*>(record);
    const uint32_t id = defect->Id();
    const DBStatus status = CRecordTable::DeleteRecord(record, false);
    // A merge or a duplicate leaves other defects naming the same records: those stay for them.
    // Where a defect of the file could not be read, any of them may be named by it: all stay.
    const std::unordered_set<uint32_t> namedElsewhere =
        status == dbNoError && whole ? RecordsNamedByOthers(*defect)
                                     : std::unordered_set<uint32_t>();
    for (uint32_t n = 1; status == dbNoError && whole && n <= defect->GetReportedByCount(); ++n) {
        CReportedByEntry* entry = defect->GetReportedByEntry(n);
        for (uint32_t i = 1; entry != nullptr && i <= entry->GetAttachmentCount(); ++i) {
            CAttachment* attachment = entry->GetAttachment(i);
            // A folder file has no record, and it stays.
            if (attachment == nullptr || !attachment->IsStoredInProjectFile()) continue;
            if (namedElsewhere.contains(attachment->GetStorage())) continue;
            const DBStatus deleted = WithBusyRule(
                [&] { return store.DeleteRecord(kAttachmentTable, attachment->GetStorage()); });
            if (deleted == dbNoError || deleted == dbNoSuchRecord || deleted == dbNoSuchTable) {
                attachment->SetStorage(CAttachment::kNotStored);
            }
        }
    }
    // The closing sync makes the deletions lasting, and its failure is not hidden behind a
    // success; but an end that failed after the defect's deletion stood (a read of the counter
    // it raises) leaves it gone, and the answer says what the file holds.
    const DBStatus ended = access->End(false);
    if (status != dbNoError || ended == dbNoError) return status;
    uint32_t length = 0;
    const DBStatus held = store.GetRecordLength(kTableCode, id, &length);
    if (held == dbNoSuchRecord) return dbNoError;
    // Still in the file: this station shows it again, as the file holds it.
    if (held == dbNoError && FindById(id) == nullptr) LoadRecord(id);
    return ended;
}

// ---- Views --------------------------------------------------------------------------------------

std::unique_ptr<CDefectTable> CDefectTable::NewView(uint16_t primaryField, int16_t secondaryField,
                                                    uint16_t direction) const {
    auto view = std::make_unique<CDefectTable>(Owner());
    view->SetOwnsRecords(false);
    view->SetStore(Store());
    view->clock_ = clock_;
    view->SetPrimarySortField(primaryField);
    view->SetSecondarySortField(secondaryField);
    view->SetSortDirection(direction);
    return view;
}

std::unique_ptr<CDefectTable> CDefectTable::MakeView(const CValueArray& list,
                                                     uint16_t primaryField,
                                                     int16_t secondaryField,
                                                     uint16_t direction) const {
    auto view = NewView(primaryField, secondaryField, direction);
    view->Reserve(list.Count());
    for (uint32_t i = 1; i <= list.Count(); ++i) {
        void* value = nullptr;
        list.GetAt(i, &value);
        view->InsertAt(1, kEndIndex, &value);
    }
    view->SortList(*view);
    return view;
}

std::unique_ptr<CRecordTable> CDefectTable::Clone() {
    auto view = NewView(PrimarySortField(), SecondarySortField(), SortDirection());
    view->Reserve(Count());
    for (uint32_t i = 1; i <= Count(); ++i) {
        CRecord* record = RecordAt(i);
        view->InsertAt(1, kEndIndex, &record);
    }
    return view;
}

std::unique_ptr<CRecordTable> CDefectTable::CloneWithSort(uint16_t primaryField,
                                                          uint16_t direction) {
    return MakeView(*this, primaryField, SecondarySortField(), direction);
}

// ---- Selecting ----------------------------------------------------------------------------------

std::unique_ptr<CObjectList> CDefectTable::CollectMatching(MatchFunction match, void* argument,
                                                           uint32_t userId) {
    return CollectMatching(match, argument, UserIdValue(userId));
}

std::unique_ptr<CObjectList> CDefectTable::CollectMatching(MatchFunction match, void* value1,
                                                           void* value2) {
    if (match == nullptr) return nullptr;
    const uint32_t userId = UserIdOf(value2);
    CUserRecord* person = nullptr;
    if (userId != 0 && Owner() != nullptr) {
        person = dynamic_cast<CUserRecord*>(Owner()->FindRecord(kUserTable, userId));
    }
    const bool ownDefectsOnly = person != nullptr && person->IsLimitedToOwnDefects();
    CFilterRecord* groupFilter = person != nullptr ? person->GetGroupFilter() : nullptr;
    if (groupFilter != nullptr) ResolveOnClock(*groupFilter);

    auto result = std::make_unique<CObjectList>();
    for (uint32_t i = 1; i <= Count(); ++i) {
        CRecord* record = RecordAt(i);
        if (record == nullptr || !match(record, value1, value2)) continue;
        const auto& defect = static_cast<const CDefectRecord&>(*record);
        if (ownDefectsOnly && defect.GetFoundById() != userId) continue;
        if (groupFilter != nullptr && !groupFilter->DefectPassesFilter(defect, userId)) continue;
        result->InsertAt(1, kEndIndex, &record);
    }
    return result;
}

void CDefectTable::ResolveOnClock(CFilterRecord& filter) const {
    filter.ResolveDateRestrictions(*clock_);
}

bool PassesFilterUnlessDeleted(CRecord* defect, void* filter, void* userId) {
    if (defect == nullptr || filter == nullptr || defect->IsDeleted()) return false;
    return static_cast<const CFilterRecord*>(filter)->DefectPassesFilter(
        static_cast<const CDefectRecord&>(*defect), CDefectTable::UserIdOf(userId));
}

// ---- The bounds of a period ---------------------------------------------------------------------

CDefectRecord* CDefectTable::FindEarliestFound() const {
    CDefectRecord* earliest = nullptr;
    for (uint32_t i = 1; i <= Count(); ++i) {
        auto* defect = static_cast<CDefectRecord*>(RecordAt(i));
        if (defect == nullptr || defect->IsDeleted()) continue;
        const uint32_t found = defect->GetFoundBySummary().dateFound;
        if (found == kDateNotSet) continue;
        if (earliest == nullptr || found < earliest->GetFoundBySummary().dateFound) {
            earliest = defect;
        }
    }
    return earliest;
}

namespace {

// One loading step of a walk that reads ahead of itself: how many defects ahead of the visit it
// works, and the hint it gives the defect there.
struct ReadAheadStep {
    uint32_t ahead;
    void (*hint)(const CDefectRecord&);
};

// Hands each defect of table to visit in table order, first giving each step's hint to the defect
// that step's distance ahead. Steps come furthest first: a nearer step finds its addresses in
// what a further one loaded. Each defect is looked up once and kept in a ring until visited.
template <size_t N, typename Visit>
void WalkReadingAhead(const CDefectTable& table, const std::array<ReadAheadStep, N>& steps,
                      Visit&& visit) {
    constexpr uint32_t kRing = 32;
    const uint32_t furthest = steps[0].ahead;
    assert(furthest < kRing);
    std::array<CDefectRecord*, kRing> ahead{};
    const uint32_t count = table.Count();
    const auto defectAt = [&table](uint32_t i) {
        return static_cast<CDefectRecord*>(table.RecordAt(i));
    };
    for (uint32_t i = 1; i <= count && i <= furthest; ++i) ahead[i % kRing] = defectAt(i);
    for (uint32_t i = 1; i <= count; ++i) {
        if (i + furthest <= count) ahead[(i + furthest) % kRing] = defectAt(i + furthest);
        for (const ReadAheadStep& step : steps) {
            if (i + step.ahead > count) continue;
            if (const CDefectRecord* next = ahead[(i + step.ahead) % kRing]) step.hint(*next);
        }
        if (CDefectRecord* defect = ahead[i % kRing]) visit(*defect);
    }
}

}  // namespace

void CDefectTable::VisitLive(
    uint32_t personId, const std::function<void(CDefectRecord&, bool)>& visit) const {
    // Far enough ahead for memory to answer, near enough for what it loaded to be still there.
    static constexpr std::array<ReadAheadStep, 3> kSteps{{
        {24, [](const CDefectRecord& d) { d.PrefetchOwnFields(); }},
        {16, [](const CDefectRecord& d) { d.PrefetchEntryList(); }},
        {8, [](const CDefectRecord& d) { d.PrefetchReporters(); }},
    }};
    WalkReadingAhead(*this, kSteps, [&](CDefectRecord& defect) {
        if (defect.IsDeleted()) return;
        visit(defect, personId != 0 && defect.NamesReporter(personId));
    });
}

void CDefectTable::VisitAll(const std::function<void(CDefectRecord&)>& visit) const {
    static constexpr std::array<ReadAheadStep, 2> kSteps{{
        {16, [](const CDefectRecord& d) { d.PrefetchFilterFields(); }},
        {6,
         [](const CDefectRecord& d) {
             d.PrefetchSummaryText();
             d.PrefetchEntryList();
         }},
    }};
    WalkReadingAhead(*this, kSteps, visit);
}

CDefectRecord* CDefectTable::FindLatestActivity() const {
    CDefectRecord* latest = nullptr;
    uint32_t latestDate = 0;
    for (uint32_t i = 1; i <= Count(); ++i) {
        auto* defect = static_cast<CDefectRecord*>(RecordAt(i));
        if (defect == nullptr || defect->IsDeleted()) continue;
        for (const uint32_t date :
             {defect->GetFoundBySummary().dateFound, defect->GetLastEventDate()}) {
            if (date != kDateNotSet && date > latestDate) {
                latest = defect;
                latestDate = date;
            }
        }
    }
    return latest;
}

// ---- Fields -------------------------------------------------------------------------------------

bool CDefectTable::GetFieldName(uint16_t fieldId, std::string& text) const {
    const int position = PositionOfField(fieldId);
    if (position < 0) return CRecordTable::GetFieldName(fieldId, text);
    text = kFieldNames[position];
    return true;
}

uint16_t CDefectTable::GetFieldCount() const {
    return kFieldCount;
}

void CDefectTable::GetFieldDescriptor(uint16_t position, FieldDescriptor& descriptor) const {
    if (position < 1 || position > kFieldCount) {
        CRecordTable::GetFieldDescriptor(position, descriptor);
        return;
    }
    descriptor.name = kFieldNames[position - 1];
    descriptor.flags = kDescriptorFlags;
    descriptor.fieldId = FieldAtPosition(position);
    descriptor.reserved = 0;
}

// ---- Windows ------------------------------------------------------------------------------------

void CDefectTable::OpenDefectWindow(RecordWindowMode mode, std::vector<CRecord*> defects,
                                    int32_t position, int32_t value) {
    ::OpenRecordWindow(Owner(), RecordWindowKind::kDefect, mode, std::move(defects), position,
                       value);
}

// ---- Free functions -----------------------------------------------------------------------------

void GetListItemName(IDBDoc* document, uint32_t listCode, uint32_t id, std::string& text) {
    CRecord* item = document != nullptr ? document->FindRecord(listCode, id) : nullptr;
    if (item == nullptr) {
        LoadIndexedString(text, kNotSetText, 1);
        return;
    }
    item->GetName(text);
}

void FormatDateOrNotSet(uint32_t date, std::string& text) {
    if (date == kDateNotSet) {
        LoadIndexedString(text, kNotSetText, 1);
        return;
    }
    FormatDate(date, false, text);
}

DefectVisibility::DefectVisibility(CUserRecord* user, const platform::Clock& clock) {
    if (user == nullptr) return;
    userKnown_ = true;
    userId_ = user->Id();
    ownDefectsOnly_ = user->IsLimitedToOwnDefects();
    groupFilter_ = user->GetGroupFilter();
    if (groupFilter_ != nullptr) groupFilter_->ResolveDateRestrictions(clock);
}

bool DefectVisibility::Passes(const CDefectRecord& defect) const {
    if (!userKnown_ || defect.IsDeleted()) return false;
    if (ownDefectsOnly_ && defect.GetFoundById() != userId_) return false;
    return groupFilter_ == nullptr || groupFilter_->DefectPassesFilter(defect, userId_);
}

void DefectVisibility::KeepVisible(std::vector<CDefectRecord*>& defects) const {
    std::erase_if(defects, [&](const CDefectRecord* defect) {
        return defect == nullptr || !Passes(*defect);
    });
}
