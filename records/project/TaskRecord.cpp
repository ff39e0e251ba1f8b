/*
 * Implements a to-do item that either holds its own data or mirrors a defect. While a defect is
 * set, the priority, the summary and the assigned user are taken from it at each call, whereas
 * status, kind and dates still come from the item's own fields. The list texts are built on these
 * getters, so they follow the defect without further work. Write and Read share one field order
 * and handle only the item's own fields, and Clone and the constructor from a stored body both
 * rely on that pair.
 */
#include "records/project/TaskRecord.h"

#include <new>

#include "core/containers/Dates.h"
#include "core/containers/FileStream.h"
#include "core/containers/Messages.h"
#include "core/containers/Numbers.h"
#include "core/containers/ValueStream.h"
#include "core/services/IDBDoc.h"
#include "core/store/FileFormat.h"
#include "platform/Utf8.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/ListItem.h"
#include "records/defects/StreamReader.h"
#include "records/project/UserRecord.h"

namespace {

constexpr uint32_t kPriorityList = FourCharCode("prio");
constexpr uint32_t kUserTable = FourCharCode("user");

constexpr int kStatusTextList = 23400;
constexpr int kKindTextList = 23500;
// "<not set>": a priority without its pick-list entry.
constexpr int kNotSetList = 21300;
constexpr int kNotSetIndex = 7;

// Field ids as GetFieldText receives them, counted from 1.
enum Column : uint16_t {
    kColumnStatus = 1,
    kColumnKind,
    kColumnPriority,
    kColumnSummary,
    kColumnDueBy,
    kColumnDateEntered,
    kColumnAssignedTo,
};

void Assign(std::string& field, std::string_view text, size_t limit) {
    // Anything from the first NUL on is dropped before the limit applies; without a NUL, find
    // gives npos and the whole text stays. Write passes these fields as C strings, which end at a
    // NUL anyway.
    text = text.substr(0, text.find('\0'));
    field.assign(platform::CutAtCharBoundary(text, limit));
}

// Entry value of a list of three texts; empty outside it, where an index would reach into the
// next list.
void ListText(std::string& text, int list, int16_t value) {
    text.clear();
    if (value >= 1 && value <= 3) LoadIndexedString(text, list, value);
}

std::string DateText(uint32_t date) {
    std::string text;
    FormatDate(date, false, text);
    return text;
}

}  // namespace

// ---- Construction -------------------------------------------------------------------------------

CTaskRecord::CTaskRecord(IDBDoc* owner, const platform::Clock& clock) : CRecord(owner) {
    description_.SetText("");
    GetNowSeconds(&dateEntered_, clock);
}

CTaskRecord::CTaskRecord(IDBDoc* owner, const uint8_t* body, size_t length,
                         const platform::Clock& clock)
    : CTaskRecord(owner, clock) {
    // The other constructor has already set the defaults, so whatever a short or unknown stream
    // does not supply keeps them, such as the current time as the date entered.
    CMemoryFile file(body, length);
    Read(file);
}

CTaskRecord::~CTaskRecord() = default;

// ---- Stream form --------------------------------------------------------------------------------

void CTaskRecord::Write(CFileStream& file) {
    // The order and widths of these fields are the stored format. Read must take them in the same
    // sequence, and it accepts this one version only.
    WriteShort(file, kStreamVersion, false);
    WriteByte(file, IsDeleted() ? 1 : 0, false);
    WriteShort(file, static_cast<uint16_t>(kind_), false);
    WriteShort(file, static_cast<uint16_t>(status_), false);
    WriteLong(file, priority_, false);
    WritePString(file, toDoText_.c_str(), false);
    WritePString(file, versionNeeded_.c_str(), false);
    WriteDate(file, dateNeeded_, false);
    WriteDate(file, dateEntered_, false);
    WriteLong(file, userId_, false);
    WriteLong(file, reservedValue_, false);
    WriteShort(file, static_cast<uint16_t>(audience_), false);
    description_.Write(&file);
}

void CTaskRecord::Read(CFileStream& file) {
    try {
        StreamReader reader(file);
        uint16_t version = 0;
        // Checked before any field changes, so a stream of another version leaves the item as it
        // was.
        if (!reader.Short(version) || version != kStreamVersion) return;
        uint8_t deleted = 0;
        if (!reader.Byte(deleted)) return;
        SetDeleted(deleted != 0);
        // The chain stops at the first field that cannot be read: the fields before it keep their
        // new values, the later ones their old values, and the description is not touched.
        if (reader.Short(kind_) && reader.Short(status_) && reader.Long(priority_) &&
            reader.ShortString(toDoText_, kToDoTextLimit) &&
            reader.ShortString(versionNeeded_, kVersionNeededLimit) && reader.Date(dateNeeded_) &&
            reader.Date(dateEntered_) && reader.Long(userId_) && reader.Long(reservedValue_) &&
            reader.Short(audience_)) {
            // Taken only when the stream holds all of it.
            uint16_t length = 0;
            // A length over the maximum is refused before any text is read, and the old
            // description stays.
            if (reader.Short(length) && length <= CCountedString::kMaxStreamLength) {
                reader.Text(length, true, description_);
            }
        }
    } catch (const CFileException&) {
    } catch (const std::bad_alloc&) {
    }
}

bool CTaskRecord::SerializeToMemory(std::vector<uint8_t>& stream) {
    // An item that stands for a defect yields no stream here. Clone does not pass through this
    // check, as it calls Write directly.
    if (IsDefectItem()) return false;
    return SerializeWithWrite(stream);
}

// Copies by writing to memory and reading back, so the copy has just what the stream carries. The
// link to a mirrored defect is not part of it. A failure while writing or allocating gives null.
std::unique_ptr<CTaskRecord> CTaskRecord::Clone() {
    try {
        CMemoryFile file;
        Write(file);
        const std::vector<unsigned char> bytes = file.TakeData();
        return std::make_unique<CTaskRecord>(Owner(), bytes.data(), bytes.size());
    } catch (const CFileException&) {
    } catch (const std::bad_alloc&) {
    }
    return nullptr;
}

// ---- Fields -------------------------------------------------------------------------------------

bool CTaskRecord::GetFieldText(uint16_t fieldId, std::string& text, CCountedString*) {
    switch (fieldId) {
        case kColumnStatus: GetStatusText(text); break;
        case kColumnKind: GetKindText(text); break;
        case kColumnPriority: GetPriorityText(text); break;
        case kColumnSummary: GetToDoText(text); break;
        case kColumnDueBy:
            // A date takes precedence over a version: the version needed, say "2.1", shows only
            // while no date is set.
            text = dateNeeded_ != kDateNotSet ? DateText(dateNeeded_) : versionNeeded_;
            break;
        case kColumnDateEntered: text = DateText(dateEntered_); break;
        case kColumnAssignedTo: GetUserName(text); break;
        default: text.clear(); return false;
    }
    return true;
}

int16_t CTaskRecord::SetFieldByCode(uint32_t fieldCode, const std::string& text) {
    // An empty text answers 3, yet the setters below still run and store it.
    int16_t result = text.empty() ? 3 : 0;
    const auto setDate = [&](uint32_t& field) {
        const uint32_t date = ParseDateText(text);
        if (date == kDateNotSet) {
            // A text that gives no date answers 2, even in place of the 3 for an empty text, and
            // the field keeps its old date.
            result = 2;
        } else {
            field = date;
        }
    };
    switch (fieldCode) {
        case FourCharCode("TODO"): SetToDoText(text); break;
        case FourCharCode("PRIO"): {
            int32_t value = 0;
            ParseLong(text.c_str(), &value);
            priority_ = static_cast<uint32_t>(value);
            break;
        }
        // Only the first character counts: "1" means done, and anything else, an empty text
        // included, means open, whatever the status was before.
        case FourCharCode("DONE"): status_ = !text.empty() && text[0] == '1' ? kDone : kOpen; break;
        case FourCharCode("BYDT"): setDate(dateNeeded_); break;
        case FourCharCode("DATE"): setDate(dateEntered_); break;
        case FourCharCode("BYVR"): SetVersionNeeded(text); break;
        case FourCharCode("DESC"): SetDescription(text); break;
        default: return 1;
    }
    return result;
}

void CTaskRecord::ClearFormFlags(int16_t) {
    // Only a done item is reopened; any other status stays. The page makes no difference.
    if (status_ == kDone) status_ = kOpen;
}

// ---- Accessors ----------------------------------------------------------------------------------

uint32_t CTaskRecord::GetPriority() const {
    return defect_ != nullptr ? defect_->GetPriority() : priority_;
}

void CTaskRecord::GetToDoText(std::string& text) const {
    if (defect_ == nullptr) {
        text = toDoText_;
        return;
    }
    const int32_t number = defect_->GetNumber();
    // Defect 12 with the summary "Crash" reads "#12 - Crash"; a defect whose number is still 0
    // reads "#- - Crash".
    text = "#" + (number != 0 ? std::to_string(number) : std::string("-")) + " - " +
           defect_->GetSummary();
}

void CTaskRecord::SetToDoText(std::string_view text) {
    Assign(toDoText_, text, kToDoTextLimit);
}

void CTaskRecord::SetVersionNeeded(std::string_view text) {
    Assign(versionNeeded_, text, kVersionNeededLimit);
}

void CTaskRecord::SetDescription(std::string_view text) {
    description_.SetFromCString(std::string(platform::CutAtCharBoundary(text, kDescriptionLimit)));
}

void CTaskRecord::GetStatusText(std::string& text) const {
    ListText(text, kStatusTextList, status_);
}

void CTaskRecord::GetKindText(std::string& text) const {
    ListText(text, kKindTextList, kind_);
}

void CTaskRecord::GetPriorityText(std::string& text) const {
    const CListItem* item = nullptr;
    if (Owner() != nullptr) {
        // The cast gives null both for a missing entry and for a record of another type, so these
        // cases, like an item without an owner, end in the not-set text.
        item = dynamic_cast<const CListItem*>(Owner()->FindRecord(kPriorityList, GetPriority()));
    }
    if (item != nullptr) {
        text = item->Name();
    } else {
        LoadIndexedString(text, kNotSetList, kNotSetIndex);
    }
}

CUserRecord* CTaskRecord::GetUserRecord() const {
    // A mirrored defect's assignee replaces the item's own user even when the defect has none: id
    // 0 means nobody, and userId_ is not used as a fallback.
    const uint32_t id = defect_ != nullptr ? defect_->GetWorkflow().assignedTo : userId_;
    if (id == 0 || Owner() == nullptr) return nullptr;
    return dynamic_cast<CUserRecord*>(Owner()->FindRecord(kUserTable, id));
}

void CTaskRecord::GetUserName(std::string& text) const {
    text.clear();
    // The text was cleared first, so an item without a user shows an empty name.
    if (CUserRecord* user = GetUserRecord()) user->GetDisplayName(text);
}

void CTaskRecord::SetMirroredDefect(CDefectRecord* defect) {
    // Only the pointer is kept, and the getters follow it at each call, so it must be reset with
    // null before the defect is destroyed. Null makes the item's own fields show again but leaves
    // the kind as it is.
    defect_ = defect;
    if (defect != nullptr) kind_ = kDefectItem;
}
