/*
 * Ranks, finds and opens the people of a project. A full sort turns each person into compact keys
 * once, compares those keys and writes the reordered pointers back into the list; a comparison by
 * column builds the same kind of keys for just two people, so the two agree. Both take their
 * values from SortValue, and the costly defect counts pass through a cache that the table points
 * to while a sort runs. That pointer changes even in const methods, so calls must stay on one
 * thread. Name look-ups are linear scans in table order that skip deleted people.
 */
#include "records/project/UserTable.h"

#include <algorithm>
#include <array>
#include <new>
#include <utility>

#include "core/RecordNames.h"
#include "core/containers/Compare.h"
#include "core/containers/Messages.h"
#include "core/services/IDBDoc.h"
#include "core/services/Services.h"
#include "platform/Utf8.h"

namespace {

constexpr int kPhoneTypeList = 20800;

struct ColumnDescriptor {
    const char* name;
    uint16_t flags;
    uint16_t column;
};

// The order here sets the position: entry 0 is position 1. Keep exactly kFieldCount entries; with
// fewer, the rest would be zeroed and GetFieldName would assign a null name to a string.
constexpr std::array<ColumnDescriptor, CUserTable::kFieldCount> kDescriptors = {{
    {"Name", 0x82, CUserTable::kColumnName},
    {"Group", 0x81, CUserTable::kColumnGroup},
    {"Phone 1", 0x81, CUserTable::kColumnPhone1},
    {"Phone 2", 0x81, CUserTable::kColumnPhone2},
    {"e-mail Type", 0x81, CUserTable::kColumnEmailType},
    {"e-mail Address", 0x81, CUserTable::kColumnEmailAddress},
    {"Found", 0x82, CUserTable::kColumnReported},
    {"Assigned", 0x82, CUserTable::kColumnAssigned},
}};

// The longest name SplitPersonName gives, and the most of a typed name it looks at.
constexpr size_t kSplitNameLimit = CUserRecord::kNameLimit;
constexpr size_t kTypedNameLimit = 255;

// Brings a result of any size to -1, 0 or 1, so callers may negate it without overflow: 7 gives 1
// - 0 = 1, -7 gives 0 - 1 = -1.
int Sign(int value) {
    return (value > 0) - (value < 0);
}

int CompareTexts(const std::string& a, const std::string& b) {
    return Sign(CompareStringsNoCase(a.c_str(), b.c_str()));
}

// A phone as its column sorts it: the type text followed directly by the number.
std::string PhoneKey(const CUserRecord& person, int i) {
    std::string key;
    const int32_t type = person.GetPhoneType(i);
    // A type outside 1..kLastPhoneType has no text to load, so the key is then the number alone.
    if (type >= 1 && type <= CUserRecord::kLastPhoneType) {
        LoadIndexedString(key, kPhoneTypeList, type);
    }
    std::string number;
    person.GetPhoneNumber(i, number);
    return key + number;
}

// Must name exactly the columns for which SortValue returns a number. One left out would be keyed
// by its empty text, and everybody would rank equal in it.
bool IsNumberColumn(uint16_t column) {
    return column == CUserTable::kColumnBetaSite || column == CUserTable::kColumnReported ||
           column == CUserTable::kColumnAssigned;
}

std::string_view CutName(std::string_view text) {
    return platform::CutAtCharBoundary(text, kSplitNameLimit);
}

}  // namespace

// The keys of one sort, each person's texts folded as CompareStringsNoCase folds them (A-Z as
// a-z, up to the first NUL, where a C comparison stops) and kept end to end in one block, so a
// sort of many people allocates little and moves only small items.
class CUserTable::SortKeys {
public:
    // A key: a text of the block or a number.
    struct Key {
        // Offsets rather than pointers, because the block may move as it grows. A text key uses
        // offset and length, a number key only number.
        uint32_t offset = 0;
        uint32_t length = 0;
        int32_t number = 0;
    };

    explicit SortKeys(const CUserTable& table) : table_(table) {}

    // What person ranks by in column.
    Key Add(uint16_t column, CUserRecord& person) {
        // SortValue overwrites text_ on each call, so AddText must copy the text into the block
        // before the next person is added.
        const int32_t number = table_.SortValue(column, person, text_);
        return IsNumberColumn(column) ? Number(number) : AddText(text_);
    }
    // -1, 0 or 1: two keys of column.
    int Compare(uint16_t column, const Key& a, const Key& b) const {
        // Two tests instead of a subtraction, which could overflow for values far apart.
        if (IsNumberColumn(column)) return (a.number > b.number) - (a.number < b.number);
        const std::string_view x(block_.data() + a.offset, a.length);
        const std::string_view y(block_.data() + b.offset, b.length);
        // Compares bytes; where one text is the start of the other, the shorter ranks first, "ann"
        // before "anna".
        return Sign(x.compare(y));
    }
    void Reserve(size_t bytes) { block_.reserve(bytes); }

private:
    Key AddText(std::string_view text) {
        text = text.substr(0, text.find('\0'));
        Key key;
        key.offset = static_cast<uint32_t>(block_.size());
        key.length = static_cast<uint32_t>(text.size());
        for (char c : text) {
            // Only A-Z change ('L' is 76 - 65 + 97 = 108, 'l'); the bytes of multi-byte UTF-8
            // characters stay as they are.
            block_.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
        }
        return key;
    }
    static Key Number(int32_t number) {
        Key key;
        key.number = number;
        return key;
    }

    const CUserTable& table_;
    std::string text_;
    std::string block_;
};

// ---- The table ----------------------------------------------------------------------------------

// Opens a cache of counts for the sort it lives through, unless an outer sort keeps one already.
class CUserTable::CountsScope {
public:
    explicit CountsScope(const CUserTable& table) : table_(table) {
        // Only the outermost scope installs its cache. A nested one leaves owns_ false, so its end
        // does not take the cache away from the sort still running.
        if (table_.counts_ == nullptr) {
            table_.counts_ = &cache_;
            owns_ = true;
        }
    }
    ~CountsScope() {
        // Runs before cache_ is destroyed, so the table never keeps a pointer to a dead cache,
        // even when a sort ends by an exception.
        if (owns_) table_.counts_ = nullptr;
    }
    // A copy would carry owns_ along and clear the table's pointer a second time.
    CountsScope(const CountsScope&) = delete;
    CountsScope& operator=(const CountsScope&) = delete;

private:
    const CUserTable& table_;
    CountsCache cache_;
    bool owns_ = false;
};

CUserTable::Counts CUserTable::CountsOf(const CUserRecord& person) const {
    if (counts_ != nullptr) {
        // Entries are keyed by the record's address and are never refreshed, so they hold good
        // only while the records stay alive and unchanged; hence a cache lasts no longer than one
        // sort.
        const auto found = counts_->find(&person);
        if (found != counts_->end()) return found->second;
    }
    UserStatistics statistics;
    person.ComputeStatistics(statistics);
    const Counts counts{statistics.reported, statistics.assigned};
    if (counts_ != nullptr) counts_->emplace(&person, counts);
    return counts;
}

CUserTable::CUserTable(IDBDoc* owner) : CRecordTable(kTableCode, owner) {
    SetPrimarySortField(kColumnName);
    SetSecondarySortField(kNoSortField);
    SetSortDirection(kSortAscending);
}

CUserTable::~CUserTable() = default;

int CUserTable::CompareItems(void* a, void* b) const {
    return CompareInSortOrder(static_cast<CRecord*>(a), static_cast<CRecord*>(b), kColumnName);
}

void CUserTable::Sort() {
    SortList(*this);
}

void CUserTable::SortList(CObjectList& list) const {
    CountsScope scope(*this);
    const uint16_t primary = PrimarySortField();
    // Zero means there is no second key to build or compare.
    const uint16_t tie = TieSortField(kColumnName);
    const bool descending = SortDirection() == kSortDescending;

    SortKeys keys(*this);

    struct Item {
        CUserRecord* person;
        uint32_t index;
        SortKeys::Key first;
        SortKeys::Key second;
    };
    std::vector<Item> items;
    const uint32_t count = list.Count();
    items.reserve(count);
    // A starting guess of 20 bytes a key: 1000 people with a tie column reserve 40000. Longer
    // texts just make the block grow.
    keys.Reserve(static_cast<size_t>(count) * (tie != 0 ? 40 : 20));
    uint32_t nulls = 0;
    for (uint32_t i = 1; i <= count; ++i) {
        auto* person = static_cast<CUserRecord*>(list.GetValueAt(i));
        if (person == nullptr) {
            // Nulls are only counted, since a key needs a real person; they are put back after the
            // sort.
            ++nulls;
            continue;
        }
        Item item{person, i, keys.Add(primary, *person), {}};
        if (tie != 0) item.second = keys.Add(tie, *person);
        items.push_back(item);
    }

    std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
        int result = keys.Compare(primary, a.first, b.first);
        if (result == 0 && tie != 0) result = keys.Compare(tie, a.second, b.second);
        // Reversed before the id is looked at, so ids ascend in both directions: descending, "bob"
        // precedes "ann", but of two people named "ann" id 3 still precedes id 7.
        if (descending) result = -result;
        return result != 0 ? result < 0 : a.person->Id() < b.person->Id();
    });

    // A null person sorts before every other, after every other when descending.
    uint32_t position = 1;
    // With 5 entries of which 2 are null, ascending writes nulls to 1 and 2 and people to 3..5;
    // descending writes people to 1..3 and the last loop fills 4 and 5. Every position is written
    // once.
    if (!descending) {
        for (; position <= nulls; ++position) list.SetValueAt(position, nullptr);
    }
    for (const Item& item : items) list.SetValueAt(position++, item.person);
    for (; position <= count; ++position) list.SetValueAt(position, nullptr);
}

void CUserTable::InsertSorted(void* value) {
    // Comparisons made through this table during the insertion share one set of counts, instead of
    // walking the defects again for each.
    CountsScope scope(*this);
    CRecordTable::InsertSorted(value);
}

std::unique_ptr<CRecordTable> CUserTable::CloneWithSort(uint16_t primaryField,
                                                        uint16_t direction) {
    CountsScope scope(*this);
    return CRecordTable::CloneWithSort(primaryField, direction);
}

CRecord* CUserTable::CreateRecordFromBuffer(const uint8_t* body, size_t length) {
    if (body == nullptr) return nullptr;
    return new CUserRecord(Owner(), body, length);
}

CRecord* CUserTable::CreateRecord() {
    try {
        return new CUserRecord(Owner());
    } catch (const std::bad_alloc&) {
        // Turns a failed allocation into the error code callers expect; other exceptions pass
        // through unchanged.
        throw kRecordMemoryFailure;
    }
}

bool CUserTable::GetFieldName(uint16_t position, std::string& text) const {
    if (position < 1 || position > kFieldCount) return CRecordTable::GetFieldName(position, text);
    text = kDescriptors[position - 1].name;
    return true;
}

uint16_t CUserTable::GetFieldCount() const {
    return kFieldCount;
}

void CUserTable::GetFieldDescriptor(uint16_t position, FieldDescriptor& descriptor) const {
    if (position < 1 || position > kFieldCount) {
        CRecordTable::GetFieldDescriptor(position, descriptor);
        return;
    }
    const ColumnDescriptor& column = kDescriptors[position - 1];
    descriptor.name = column.name;
    descriptor.flags = column.flags;
    // The column id, which differs from the position further down the list: position 7 gives id
    // 10.
    descriptor.fieldId = column.column;
    descriptor.reserved = 0;
}

int CUserTable::CompareByField(uint16_t column, CRecord* a, CRecord* b) const {
    auto* x = static_cast<CUserRecord*>(a);
    auto* y = static_cast<CUserRecord*>(b);
    // Nulls are settled first, because the keys below need two real people. This holds for every
    // column.
    if (x == nullptr || y == nullptr) return CompareUsersByDisplayName(x, y);
    SortKeys keys(*this);
    // Outside a sort no cache is open, so a count column computes the statistics of both people on
    // each call.
    const SortKeys::Key keyX = keys.Add(column, *x);
    const SortKeys::Key keyY = keys.Add(column, *y);
    return keys.Compare(column, keyX, keyY);
}

int32_t CUserTable::SortValue(uint16_t column, CUserRecord& person, std::string& text) const {
    // The caller's buffer is reused, so text left from the previous person must go; the number
    // columns and the default case rely on it being empty.
    text.clear();
    switch (column) {
        case kColumnName: person.GetDisplayName(text); break;
        case kColumnGroup:
        case kColumnCompany:
        case kColumnAddress:
        case kColumnEmailType:
        case kColumnEmailAddress: person.GetFieldText(column, text, nullptr); break;
        case kColumnPhone1: text = PhoneKey(person, 0); break;
        case kColumnPhone2: text = PhoneKey(person, 1); break;
        case kColumnBetaSite: return person.IsBetaSite() ? 1 : 0;
        case kColumnReported: return CountsOf(person).reported;
        case kColumnAssigned: return CountsOf(person).assigned;
        default: break;  // no such column: every person ranks equal
    }
    return 0;
}

CUserRecord* CUserTable::FindByLoginName(std::string_view text) const {
    if (text.empty()) return nullptr;
    std::string login;
    for (uint32_t i = 1; i <= Count(); ++i) {
        auto* person = static_cast<CUserRecord*>(RecordAt(i));
        // Records are numbered from 1, and a position may hold null, which is tested before the
        // record is asked anything.
        if (person == nullptr || person->IsDeleted()) continue;
        person->GetLoginName(login);
        if (NamesEqualNoCase(login, text)) return person;
    }
    return nullptr;
}

void CUserTable::OpenRecordWindow(RecordWindowMode mode, std::vector<CRecord*> selection,
                                  int32_t position, int32_t value) {
    if (selection.empty() || selection.front() == nullptr) return;
    const auto* first = static_cast<const CUserRecord*>(selection.front());
    // The first record alone decides the kind, also for a mixed selection, and is read before the
    // selection is moved away.
    const RecordWindowKind kind =
        first->IsCustomer() ? RecordWindowKind::kCustomer : RecordWindowKind::kUser;
    ::OpenRecordWindow(Owner(), kind, mode, std::move(selection), position, value);
}

// ---- Look-ups -----------------------------------------------------------------------------------

int CompareUsersByDisplayName(const CUserRecord* a, const CUserRecord* b) {
    // A null a against a real b gives 0 - 1 = -1, and two nulls give 0.
    if (a == nullptr || b == nullptr) return (a != nullptr) - (b != nullptr);
    std::string nameA;
    std::string nameB;
    a->GetDisplayName(nameA);
    b->GetDisplayName(nameB);
    return CompareTexts(nameA, nameB);
}

bool SplitPersonName(std::string_view text, std::string& firstName, std::string& lastName) {
    // Cleared before text is read, so text must not be a view of either output string. A false
    // answer leaves both empty.
    firstName.clear();
    lastName.clear();
    text = text.substr(0, text.find('\0'));
    text = platform::CutAtCharBoundary(text, kTypedNameLimit);
    if (text.empty() || NamesEqualNoCase(text, "Unknown")) return false;

    // The search starts at the second byte, so a leading comma does not choose the "Last, First"
    // form.
    const size_t comma = text.size() > 1 ? text.find(',', 1) : std::string_view::npos;
    if (comma != std::string_view::npos) {
        // "Last, First"
        const std::string_view before = text.substr(0, comma);
        // "Lee Jr, Ann Marie" has its comma at 6; the text before it is cut at the space to "Lee",
        // while the first name keeps its inner space.
        lastName.assign(CutName(before.substr(0, before.find(' '))));
        std::string_view after = text.substr(comma + 1);
        const size_t start = after.find_first_not_of(' ');
        after = start == std::string_view::npos ? std::string_view() : after.substr(start);
        firstName.assign(CutName(after));
        return true;
    }

    // "First Last"
    const size_t firstEnd = std::min(text.find(' '), text.size());
    firstName.assign(CutName(text.substr(0, firstEnd)));
    std::string_view rest = text.substr(firstEnd);
    // For "Ann  Lee Jr" the rest is "  Lee Jr"; the word starts at 2 and ends at the next space,
    // giving "Lee".
    const size_t start = rest.find_first_not_of(' ');
    if (start != std::string_view::npos) {
        rest = rest.substr(start);
        lastName.assign(CutName(rest.substr(0, rest.find(' '))));
    }
    return true;
}

namespace {

CUserRecord* FindByName(const CUserTable* table, std::string_view firstName, std::string_view lastName,
                        bool customersOnly) {
    if (table == nullptr) return nullptr;
    std::string first;
    std::string last;
    for (uint32_t i = 1; i <= table->Count(); ++i) {
        auto* person = static_cast<CUserRecord*>(table->RecordAt(i));
        if (person == nullptr || person->IsDeleted() || (customersOnly && !person->IsCustomer())) continue;
        person->GetFirstName(first);
        person->GetLastName(last);
        // Both names must match in full. An empty last name therefore matches only people whose
        // own last name is empty, not everyone with that first name.
        if (NamesEqualNoCase(first, firstName) && NamesEqualNoCase(last, lastName)) return person;
    }
    return nullptr;
}

}  // namespace

CUserRecord* FindUserByName(const CUserTable* table, std::string_view firstName,
                            std::string_view lastName) {
    return FindByName(table, firstName, lastName, false);
}

CUserRecord* FindCustomerByName(const CUserTable* table, std::string_view firstName,
                                std::string_view lastName) {
    // Skips users even when their name matches, so the scan goes on to a customer of the same name
    // further down.
    return FindByName(table, firstName, lastName, true);
}
