/*
 * Orders shared records by one of four columns and supplies the filters kept in table 'dflt'.
 * Sorting enters at CompareItems, which hands both rows to the common row order for named records;
 * CompareByField gives the verdict for a single column. CFilterTable adds what the base leaves
 * out: building records, from a stored body or reset, describing the columns and searching for a
 * clashing name. The owner column depends on the document's 'user' table, which is looked up again
 * at each comparison.
 */
#include "records/project/FilterTable.h"

#include <new>
#include <string>
#include <utility>

#include "core/containers/Compare.h"
#include "core/containers/TextFunctions.h"
#include "core/services/IDBDoc.h"
#include "core/services/Services.h"
#include "core/store/FileFormat.h"
#include "records/project/FilterRecord.h"
#include "records/project/UserGroupTable.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"

namespace {

constexpr uint32_t kFilterTableCode = FourCharCode("dflt");
constexpr uint32_t kUserTableCode = FourCharCode("user");

// Indexed by column number less one, so the order here must match the kColumn constants that
// CompareByField switches on.
constexpr const char* kColumnNames[CFilterTable::kFieldCount] = {"Name", "Description", "Owner",
                                                                   "Access"};

// Reduces any int to -1, 0 or 1 without negating or subtracting the value itself, so no input
// overflows: 7 gives 1 - 0 = 1, -3 gives 0 - 1 = -1.
int Sign(int value) {
    return (value > 0) - (value < 0);
}

int CompareTexts(const std::string& a, const std::string& b) {
    return Sign(CompareStringsNoCase(a.c_str(), b.c_str()));
}

}  // namespace

// ---- CSharedRecordTable -------------------------------------------------------------------------

CSharedRecordTable::CSharedRecordTable(uint32_t tableCode, IDBDoc* owner)
    : CRecordTable(tableCode, owner) {
    SetPrimarySortField(kColumnName);
}

CSharedRecordTable::~CSharedRecordTable() = default;

int CSharedRecordTable::CompareItems(void* a, void* b) const {
    return CompareSharedRecordItems(*this, static_cast<CRecord*>(a), static_cast<CRecord*>(b));
}

int CSharedRecordTable::CompareByField(uint16_t fieldId, CRecord* a, CRecord* b) const {
    auto* x = dynamic_cast<CSharedRecord*>(a);
    auto* y = dynamic_cast<CSharedRecord*>(b);
    // Two records that both fail the cast tie (0 - 0); if only a fails, 0 - 1 = -1 puts it first.
    if (x == nullptr || y == nullptr) return (x != nullptr) - (y != nullptr);
    std::string p, q;
    switch (fieldId) {
        case kColumnName:
            x->GetName(p);
            y->GetName(q);
            return CompareTexts(p, q);
        case kColumnDescription:
            x->GetDescription(p);
            y->GetDescription(q);
            return CompareTexts(p, q);
        case kColumnOwner: {
            // Without people to compare, owners tie, which leaves the order to the other columns.
            CRecordTable* people = Owner() != nullptr ? Owner()->GetTable(kUserTableCode) : nullptr;
            if (people == nullptr) return 0;
            return CompareUsersByDisplayName(
                dynamic_cast<const CUserRecord*>(people->FindById(x->GetOwnerId())),
                dynamic_cast<const CUserRecord*>(people->FindById(y->GetOwnerId())));
        }
        case kColumnAccess: return CompareInts(x->GetSharing(), y->GetSharing());
        default: return 0;
    }
}

CRecord* CSharedRecordTable::CreateRecordFromBuffer(const uint8_t*, size_t) {
    return nullptr;
}

CRecord* CSharedRecordTable::CreateRecord() {
    return nullptr;
}

// ---- CFilterTable -------------------------------------------------------------------------------

CFilterTable::CFilterTable(IDBDoc* owner) : CSharedRecordTable(kFilterTableCode, owner) {}

CFilterTable::~CFilterTable() = default;

CRecord* CFilterTable::CreateRecordFromBuffer(const uint8_t* body, size_t length) {
    if (body == nullptr) return nullptr;
    return new CFilterRecord(body, length, Owner());
}

CRecord* CFilterTable::CreateRecord() {
    // Only running out of memory is translated; any other exception passes through unchanged.
    try {
        return new CFilterRecord(Owner());
    } catch (const std::bad_alloc&) {
        throw kRecordMemoryFailure;
    }
}

// A stored name is compared trimmed as well, so that "Open " and "Open" clash whichever of them
// came first.
CFilterRecord* CFilterTable::FindNameClash(std::string_view name, uint32_t exceptId,
                                           uint32_t userId) const {
    return FindClash(name, exceptId, true, userId);
}

CFilterRecord* CFilterTable::FindNameClash(std::string_view name, uint32_t exceptId) const {
    return FindClash(name, exceptId, false, 0);
}

// Scans the rows from 1 and returns the first match in the table's current order. With byUser
// false, userId is ignored.
CFilterRecord* CFilterTable::FindClash(std::string_view name, uint32_t exceptId, bool byUser,
                                       uint32_t userId) const {
    const std::string wanted(TrimBlanks(name));
    std::string other;
    for (uint32_t i = 1; i <= Count(); ++i) {
        auto* filter = dynamic_cast<CFilterRecord*>(RecordAt(i));
        if (filter == nullptr || filter->Id() == exceptId || filter->IsDeleted()) continue;
        // For user 7, a public filter of user 3 still counts, while a private one of user 3 is
        // skipped.
        if (byUser && !filter->IsOpenTo(userId)) continue;
        filter->GetName(other);
        // The temporary string lives until the comparison ends, so its c_str pointer stays valid
        // throughout.
        if (CompareStringsNoCase(std::string(TrimBlanks(other)).c_str(), wanted.c_str()) == 0) {
            return filter;
        }
    }
    return nullptr;
}

uint16_t CFilterTable::GetFieldCount() const {
    return kFieldCount;
}

void CFilterTable::GetFieldDescriptor(uint16_t n, FieldDescriptor& descriptor) const {
    // Must come before the array access: n = 0 would otherwise index outside kColumnNames.
    if (n < 1 || n > kFieldCount) {
        CRecordTable::GetFieldDescriptor(n, descriptor);
        return;
    }
    descriptor.name = kColumnNames[n - 1];
    descriptor.flags = 0x81;
    descriptor.fieldId = n;
    descriptor.reserved = 0;
}

// The leading :: in the call picks the free function; without it the name would resolve to this
// method, whose parameters differ.
void CFilterTable::OpenRecordWindow(RecordWindowMode mode, std::vector<CRecord*> selection,
                                    int32_t position, int32_t value) {
    ::OpenRecordWindow(Owner(), RecordWindowKind::kFilter, mode, std::move(selection), position,
                       value);
}
