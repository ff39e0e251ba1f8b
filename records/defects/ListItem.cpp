/*
 * Reads and writes pick-list entries as a versioned stream and fills the tables that hold them.
 * Reading takes the fields in stream order and stops at the first one the data lacks, so the
 * fields before it are already set and the rest keep their values. A table makes its entries
 * through its two creating methods and compares them by order number alone. Default items go
 * through AddRecord, while state items go through InsertSorted with ids given by the caller.
 */
#include "records/defects/ListItem.h"

#include <cstring>
#include <new>

#include "core/containers/FileStream.h"
#include "core/containers/Messages.h"
#include "core/containers/ValueStream.h"
#include "platform/Utf8.h"

namespace {

// Missing bytes read as zeros, so the reader asks first whether a field is there at all.
uint64_t BytesLeft(const CFileStream& file) {
    // A position at or past the end counts as nothing left, because the unsigned subtraction would
    // otherwise wrap to a huge count.
    const uint64_t length = file.GetLength();
    const uint64_t position = file.GetPosition();
    return position < length ? length - position : 0;
}

struct StateItem {
    uint32_t id;
    const char* name;
};

// The defect states: each id is the state's value, and its order too.
constexpr StateItem kStateItems[] = {
    {1, "Open"},          {2, "Fixed"},  {3, "Verify Failed"},
    {4, "Verify Passed"}, {5, "Closed"}, {6, "Re-opened"},
};

}  // namespace

// ---- CListItem --------------------------------------------------------------------------------

CListItem::CListItem(IDBDoc* owner) : CRecord(owner) {}

CListItem::CListItem(const uint8_t* body, size_t length, IDBDoc* owner) : CRecord(owner) {
    if (body == nullptr) return;
    CMemoryFile file(body, length);
    // During construction this call runs CListItem's own Read, even when a derived class overrides
    // it.
    Read(file);
}

void CListItem::Write(CFileStream& file) {
    WriteShort(file, kStreamVersion, false);
    WriteByte(file, IsDeleted() ? 1 : 0, false);
    WritePString(file, name_.c_str(), false);
    WriteLong(file, static_cast<uint32_t>(order_), false);
}

void CListItem::Read(CFileStream& file) {
    if (BytesLeft(file) < 2) return;
    uint16_t version = 0;
    if (!ReadShort(file, &version, true)) return;
    if (version < kOldestStreamVersion || version > kStreamVersion) return;

    if (version >= kStreamVersion) {  // the deleted flag came with 257
        if (BytesLeft(file) < 1) return;
        uint8_t deleted = 0;
        if (ReadByte(file, &deleted, true)) SetDeleted(deleted != 0);
    }

    // The whole name must be there: a name cut off by the end of the data is no name.
    if (BytesLeft(file) < 1) return;
    uint8_t nameLength = 0;
    if (!ReadByte(file, &nameLength, true)) return;
    if (BytesLeft(file) < nameLength) return;
    // ReadPString takes the length byte itself, so the byte read above is given back. A name of 5
    // bytes then uses up 6 bytes of the stream.
    file.Seek(-1, CFileStream::kCurrent);
    char buffer[kMaxNameLength + 1];
    if (ReadPString(file, buffer, kMaxNameLength, true)) SetName(buffer);

    if (BytesLeft(file) < 4) return;
    int32_t order = 0;
    if (ReadLong(file, &order, true)) order_ = order;
}

bool CListItem::SerializeToMemory(std::vector<uint8_t>& stream) {
    return SerializeWithWrite(stream);
}

void CListItem::OpenEditWindow() {}

void CListItem::GetName(std::string& text) {
    text = name_;
}

void CListItem::SetName(std::string_view name) {
    // Without a NUL, find answers npos and substr keeps the whole name.
    name = name.substr(0, name.find('\0'));
    name_ = platform::CutAtCharBoundary(name, kMaxNameLength);
}

// ---- CListItemTable ---------------------------------------------------------------------------

CListItemTable::CListItemTable(uint32_t listCode, IDBDoc* owner)
    : CRecordTable(listCode, owner) {}

int CListItemTable::CompareItems(void* a, void* b) const {
    // The pointers are taken as CRecord pointers first and only then narrowed, since a cast from
    // void must name the type the pointer was made from.
    const auto* x = static_cast<const CListItem*>(static_cast<CRecord*>(a));
    const auto* y = static_cast<const CListItem*>(static_cast<CRecord*>(b));
    if (x == y) return 0;
    // A null sorts before an entry in both directions, because this returns before the sign is
    // swapped.
    if (x == nullptr || y == nullptr) return x == nullptr ? -1 : 1;
    // Two comparisons are used because a subtraction could overflow for orders far apart. Orders 3
    // and 7 give 0 - 1 = -1, which a descending table turns into 1.
    int result = (x->GetOrder() > y->GetOrder()) - (x->GetOrder() < y->GetOrder());
    if (SortDirection() == kSortDescending) result = -result;
    return result;
}

CRecord* CListItemTable::CreateRecordFromBuffer(const uint8_t* body, size_t length) {
    if (body == nullptr) return nullptr;
    return new CListItem(body, length, Owner());
}

CRecord* CListItemTable::CreateRecord() {
    try {
        return new CListItem(Owner());
    } catch (const std::bad_alloc&) {
        throw kRecordMemoryFailure;
    }
}

DBStatus CListItemTable::AddDefaultItems(int stringList) {
    std::string name;
    for (int n = 1; LoadIndexedString(name, stringList, n); ++n) {
        auto* item = static_cast<CListItem*>(CreateRecord());
        item->SetOrder(n);
        item->SetName(name);
        DBStatus status;
        try {
            status = AddRecord(item);
        } catch (...) {
            // AddRecord can throw after the table has taken the entry. An index of 0 means the
            // table does not hold it, and only then is it deleted here; deleting a held entry
            // would leave the table with a dangling pointer.
            if (IndexOf(item) == 0) delete item;
            throw;
        }
        if (status != dbNoError) {
            delete item;
            return status;
        }
    }
    return dbNoError;
}

void CListItemTable::AddItem(std::string_view name, int32_t order, uint32_t id) {
    auto* item = static_cast<CListItem*>(CreateRecord());
    item->SetName(name);
    item->SetOrder(order);
    item->SetId(id);
    try {
        // The order is set before the insert, because the sorted place depends on it.
        InsertSorted(item);
    } catch (...) {
        delete item;
        throw;
    }
}

void CListItemTable::AddStateItems() {
    for (const StateItem& state : kStateItems) {
        AddItem(state.name, static_cast<int32_t>(state.id), state.id);
    }
}
