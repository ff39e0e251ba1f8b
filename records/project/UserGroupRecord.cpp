/*
 * Holds a user group in memory, moves it to and from its versioned byte stream, and applies form
 * and membership changes. A stored body goes from the constructor through Read to ReadBody, which
 * must take the items in the order Write puts them; a read that fails leaves the damaged mark.
 * Clone relies on the same pair for its copy. Both lists are created with the group and replaced
 * only by complete new ones, so the methods use them without a null check. Setters and list edits
 * change the object alone, while AddUser also stores it through the owner's group table.
 */
#include "records/project/UserGroupRecord.h"

#include <array>
#include <new>
#include <utility>

#include "core/RecordTable.h"
#include "core/containers/Messages.h"
#include "core/containers/Numbers.h"
#include "core/containers/ValueStream.h"
#include "core/services/IDBDoc.h"
#include "core/services/Services.h"
#include "core/store/FileFormat.h"
#include "platform/Utf8.h"
#include "records/defects/StreamReader.h"
#include "records/project/AccessControl.h"
#include "records/project/FilterRecord.h"

namespace {

constexpr uint32_t kGroupTable = FourCharCode("ugrp");
constexpr uint32_t kFilterTable = FourCharCode("dflt");

// Rights are numbered from 1, so their count is also the highest right number.
constexpr int32_t kLastRight = CAccessControl::kRightCount;

constexpr int kFlagTextList = 24700;
constexpr int kYesIndex = 1;
constexpr int kNoIndex = 2;

// The stream versions that added each item.
constexpr uint16_t kDeletedMarkVersion = 257;
constexpr uint16_t kPopupsVersion = 258;
constexpr uint16_t kSecurityVersion = 259;

// Every id of a stored list takes four bytes, whatever element size the block names.
constexpr uint64_t kIdSize = 4;

// The field can end up shorter than limit: with a limit of 32, a three-byte character that starts
// after 30 bytes would end at 33, so only the 30 bytes before it are kept.
void Assign(std::string& field, std::string_view text, size_t limit) {
    field.assign(platform::CutAtCharBoundary(text, limit));
}

int32_t IntegerValue(const std::string& text) {
    // Starts at 0, which both users of the result reject, in case the parse leaves it untouched.
    int32_t value = 0;
    ParseLong(text.c_str(), &value);
    return value;
}

void Append(CSerializableArray& list, uint32_t id) {
    // The list calls take the number of elements first and the position second; here one element
    // goes to the end, which keeps the order in which ids arrive.
    list.InsertAt(1, CDynamicArray::kEndIndex, &id);
}

// A list block into list, which is replaced only when the block is read whole. A count the body
// cannot hold is refused before anything is allocated for it.
bool ReadIdList(StreamReader& in, std::unique_ptr<CSerializableArray>& list) {
    uint32_t elementSize = 0;
    uint32_t count = 0;
    if (!in.Long(elementSize) || !in.Long(count)) return false;
    // The product is formed in 64 bits because in 32 bits a count of 0x40000000 times 4 would wrap
    // to 0 and pass the test.
    if (!in.Has(uint64_t(count) * kIdSize)) return false;
    auto read = std::make_unique<CSerializableArray>(4);
    read->Reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id = 0;
        if (!in.Long(id)) return false;
        Append(*read, id);
    }
    list = std::move(read);
    return true;
}

}  // namespace

CUserGroupRecord::CUserGroupRecord(IDBDoc* owner)
    : CRecord(owner),
      members_(std::make_unique<CSerializableArray>(4)),
      disabledRights_(std::make_unique<CSerializableArray>(4)) {}

// Delegating first puts the empty lists and default flags in place, so items that the body lacks
// have their values before Read starts.
CUserGroupRecord::CUserGroupRecord(const uint8_t* body, size_t length, IDBDoc* owner)
    : CUserGroupRecord(owner) {
    if (body == nullptr) return;
    CMemoryFile file(body, length);
    Read(file);
}

CUserGroupRecord::~CUserGroupRecord() = default;

// ---- Stream -------------------------------------------------------------------------------------

void CUserGroupRecord::Write(CFileStream& file) {
    // The newest version is written whatever version the group was read from, so an older group
    // gains the later items when it is next stored. The damaged mark is not part of the stream.
    WriteShort(file, kStreamVersion, false);
    WriteByte(file, IsDeleted() ? 1 : 0, false);
    WritePString(file, name_.c_str(), false);
    WritePString(file, description_.c_str(), false);
    WritePString(file, notes_.c_str(), false);
    members_->Write(&file);
    disabledRights_->Write(&file);
    WriteShort(file, includeInPopups_, false);
    WriteLong(file, filterId_, false);
    WriteShort(file, ownDefectsOnly_, false);
}

void CUserGroupRecord::Read(CFileStream& file) {
    // Stays false unless ReadBody returns true, so an exception caught below counts as a failed
    // read just as a false answer does.
    bool whole = false;
    try {
        whole = ReadBody(file);
    } catch (long) {
    } catch (int) {             // a container out of memory
    } catch (const CFileException&) {
    } catch (const std::bad_alloc&) {
    }
    // Set anew by each Read, so a later complete read clears the mark.
    damaged_ = !whole;
}

// Fields are assigned as they are read, with no rollback: when a later item fails, the earlier
// ones already hold the new values and the rest keep their old ones.
bool CUserGroupRecord::ReadBody(CFileStream& file) {
    StreamReader in(file);
    uint16_t version = 0;
    if (!in.Short(version)) return false;
    // Refused before anything is assigned, yet the false answer still makes Read mark the group as
    // damaged.
    if (version < kOldestStreamVersion || version > kStreamVersion) return false;
    if (version >= kDeletedMarkVersion) {
        uint8_t deleted = 0;
        if (!in.Byte(deleted)) return false;
        SetDeleted(deleted != 0);
    }
    if (!in.ShortString(name_, kNameLimit) || !in.ShortString(description_, kDescriptionLimit) ||
        !in.ShortString(notes_, kNotesLimit)) {
        return false;
    }
    if (!ReadIdList(in, members_) || !ReadIdList(in, disabledRights_)) return false;
    // The version is tested first, so nothing is consumed from an older stream for an item it does
    // not hold.
    if (version >= kPopupsVersion && !in.Short(includeInPopups_)) return false;
    if (version >= kSecurityVersion && !(in.Long(filterId_) && in.Short(ownDefectsOnly_))) {
        return false;
    }
    return true;
}

bool CUserGroupRecord::SerializeToMemory(std::vector<uint8_t>& stream) {
    return SerializeWithWrite(stream);
}

std::unique_ptr<CUserGroupRecord> CUserGroupRecord::Clone() {
    try {
        CMemoryFile file;
        Write(file);
        const std::vector<unsigned char> bytes = file.TakeData();
        auto copy = std::make_unique<CUserGroupRecord>(bytes.data(), bytes.size(), Owner());
        // Write produces a complete stream even for a damaged group, so the copy would read back
        // as undamaged. The mark is only ever added here, which keeps one that the copy's own Read
        // has set.
        if (damaged_) copy->damaged_ = true;
        return copy;
    } catch (const CFileException&) {
    } catch (const std::bad_alloc&) {
    } catch (long) {
    } catch (int) {
    }
    return nullptr;
}

// ---- Fields -------------------------------------------------------------------------------------

bool CUserGroupRecord::GetFieldText(uint16_t fieldId, std::string& text, CCountedString*) {
    switch (fieldId) {
        case 1: text = name_; return true;
        case 2: text = description_; return true;
        case 3:
            LoadIndexedString(text, kFlagTextList, GetIncludeInPopups() ? kYesIndex : kNoIndex);
            return true;
        default: text.clear(); return false;
    }
}

int16_t CUserGroupRecord::SetFieldByCode(uint32_t fieldCode, const std::string& text) {
    // The answer 3 does not mean that nothing happened: an empty 'NAME' clears the name and still
    // answers 3.
    const int16_t result = text.empty() ? 3 : 0;
    const auto flag = [&](uint16_t& field) {
        field = !text.empty() && text[0] == '1' ? 1 : 0;
        return result;
    };
    switch (fieldCode) {
        case FourCharCode("NAME"): SetName(text); return result;
        case FourCharCode("DESC"): SetDescription(text); return result;
        case FourCharCode("NOTE"): SetNotes(text); return result;
        case FourCharCode("INCL"): return flag(includeInPopups_);
        case FourCharCode("DAUS"): return flag(ownDefectsOnly_);
        case FourCharCode("FILT"): {
            // Returns before the assignment, so the filter already set stays in force.
            if (text.empty()) return 2;
            const int32_t id = IntegerValue(text);
            if (id < 1) return 2;
            filterId_ = static_cast<uint32_t>(id);
            return result;
        }
        case FourCharCode("SCMD"): {
            // Indexed directly by right number; element 0 is unused.
            std::array<bool, kLastRight + 1> enabled{};
            size_t start = 0;
            // The test includes the end of the text, so an empty last piece is also visited; the
            // step past the end then stops the loop. For "1,,3" the pieces are "1", "" and "3", so
            // rights 1 and 3 are enabled and the new list holds 2 and 4 to 67.
            while (start <= text.size()) {
                size_t end = text.find(',', start);
                if (end == std::string::npos) end = text.size();
                const int32_t right = IntegerValue(text.substr(start, end - start));
                if (right >= 1 && right <= kLastRight) enabled[right] = true;
                start = end + 1;
            }
            // Built aside and swapped in when complete, so running out of memory midway leaves the
            // old disabled rights in force.
            auto disabled = std::make_unique<CSerializableArray>(4);
            for (int32_t right = 1; right <= kLastRight; ++right) {
                if (!enabled[right]) Append(*disabled, static_cast<uint32_t>(right));
            }
            disabledRights_ = std::move(disabled);
            return result;
        }
        case FourCharCode("AVAL"):
        case FourCharCode("INGP"): return result;
        default: return 1;
    }
}

void CUserGroupRecord::ClearFormFlags(int16_t formPage) {
    if (formPage == 1) includeInPopups_ = 0;
    if (formPage == 3) ownDefectsOnly_ = 0;
}

// ---- Windows ------------------------------------------------------------------------------------

void CUserGroupRecord::OpenWindow(RecordWindowMode mode) {
    ::OpenRecordWindow(Owner(), RecordWindowKind::kUserGroup, mode, {this});
}

void CUserGroupRecord::OpenEditWindow() {
    OpenWindow(RecordWindowMode::kEdit);
}

void CUserGroupRecord::OpenViewWindow() {
    OpenWindow(RecordWindowMode::kView);
}

// ---- Accessors ----------------------------------------------------------------------------------

void CUserGroupRecord::GetName(std::string& text) {
    text = name_;
}

void CUserGroupRecord::SetName(std::string_view text) {
    Assign(name_, text, kNameLimit);
}

void CUserGroupRecord::SetDescription(std::string_view text) {
    Assign(description_, text, kDescriptionLimit);
}

void CUserGroupRecord::SetNotes(std::string_view text) {
    Assign(notes_, text, kNotesLimit);
}

CFilterRecord* CUserGroupRecord::GetFilterRecord() {
    // Id 0 stands for no filter and is never looked up.
    if (Owner() == nullptr || filterId_ == 0) return nullptr;
    // The cast gives null when no record was found or when it is of another type.
    return dynamic_cast<CFilterRecord*>(Owner()->FindRecord(kFilterTable, filterId_));
}

// ---- Members ------------------------------------------------------------------------------------

bool CUserGroupRecord::IsMember(uint32_t userId) const {
    // Positions count from 1, so 0 can mean that the id is absent.
    return members_->Find(&userId) != 0;
}

DBStatus CUserGroupRecord::AddUser(uint32_t userId) {
    if (IsMember(userId)) return dbNoError;
    // The id must be in the list before UpdateRecord, which is handed this group to store. It goes
    // to position 1, and that is why removing position 1 undoes it after a failure.
    members_->InsertAt(1, 1, &userId);
    CRecordTable* groups = Owner() != nullptr ? Owner()->GetTable(kGroupTable) : nullptr;
    const DBStatus status = groups != nullptr ? groups->UpdateRecord(this) : dbNotOpen;
    if (status != dbNoError) members_->RemoveAt(1, 1);
    return status;
}

bool CUserGroupRecord::RemoveUser(uint32_t userId) {
    bool removed = false;
    // A stored list may name a user twice; a removed user must be gone from it.
    while (const uint32_t index = members_->Find(&userId)) {
        // Removal shifts the ids behind it, so the loop searches again rather than reuse a
        // position.
        members_->RemoveAt(1, index);
        removed = true;
    }
    return removed;
}

void CUserGroupRecord::RemoveAllUsers() {
    // The count comes first here too: as many ids as the list holds, from position 1 on.
    members_->RemoveAt(members_->Count(), 1);
}
