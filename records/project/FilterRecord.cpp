/*
 * Holds the shared part of a record (name, description, owner, sharing) and, on top of it, a
 * filter's restrictions, which can be edited by form code, written to a versioned stream and read
 * back. A table maps a restriction number to the kind and member behind it, and both the numbered
 * getters and the whole-set operations (reset, copy) go through that table. Write and ReadBody
 * must name the fields in the same order, since the stream carries no field tags. The constructor
 * calls Reset first, which gives each list restriction its array; the later code dereferences
 * those arrays without a test. Cloning runs through the stream too, so a field missing there is
 * missing from a clone.
 */
#include "records/project/FilterRecord.h"

#include <new>
#include <type_traits>

#include "core/containers/Messages.h"
#include "core/containers/Numbers.h"
#include "core/containers/ValueStream.h"
#include "core/services/IDBDoc.h"
#include "core/services/Services.h"
#include "core/store/FileFormat.h"
#include "platform/Utf8.h"
#include "records/defects/StreamReader.h"
#include "records/project/UserRecord.h"

namespace {

constexpr uint32_t kUserTable = FourCharCode("user");

// "Public", "Shared", "Private".
constexpr int kSharingTextList = 21100;

// The stream versions that added each group.
constexpr uint16_t kDeletedMarkVersion = 257;
// From here the reproducible restriction is a list block; before, a single word stood in its
// place.
constexpr uint16_t kReproducibleListVersion = 258;
// Adds two separate runs: reference and component before the fixed version, then the entered and
// estimated groups after it.
constexpr uint16_t kReferenceVersion = 259;
constexpr uint16_t kSeverityVersion = 260;
// Adds the relative choices of the six dates known by then, as one run after the severity list.
constexpr uint16_t kRelativeChoicesVersion = 261;
constexpr uint16_t kDateModifiedVersion = 262;
constexpr uint16_t kReleaseNotesVersion = 263;
// Adds the customer or user flag and the closed date with its relative choices and closers.
constexpr uint16_t kDateClosedVersion = 264;
// Adds the run from the found by group to the hours to fix, and after it the optional relative
// choices of the modified date.
constexpr uint16_t kFoundByGroupVersion = 265;

// The reproducibility entries a stream before kReproducibleListVersion names by its word: 1
// "Always", 2 "Could Not" (entry 4).
constexpr uint32_t kReproducibleAlways = 1;
constexpr uint32_t kReproducibleCouldNot = 4;

// The bytes of the relative choices: three u16.
constexpr uint64_t kRelativeChoicesSize = 6;

using R = FilterRestrictions;
using Kind = FilterRestrictionKind;

// Where the restriction of one number lives in FilterRestrictions: its kind, and the member of
// that kind (the others null).
struct Slot {
    Kind kind = Kind::kNone;
    RangeRestriction R::*range = nullptr;
    TextRestriction R::*text = nullptr;
    ListRestriction R::*list = nullptr;
    DateRestriction R::*date = nullptr;
    VersionRestriction R::*version = nullptr;
    FlagRestriction R::*flag = nullptr;
};

// The type of the member pointer selects the overload, so a slot's kind and its one non-null
// pointer cannot disagree, and a table entry needs no kind of its own.
constexpr Slot Of(RangeRestriction R::*m) { Slot s; s.kind = Kind::kRange; s.range = m; return s; }
constexpr Slot Of(TextRestriction R::*m) { Slot s; s.kind = Kind::kText; s.text = m; return s; }
constexpr Slot Of(ListRestriction R::*m) { Slot s; s.kind = Kind::kList; s.list = m; return s; }
constexpr Slot Of(DateRestriction R::*m) { Slot s; s.kind = Kind::kDate; s.date = m; return s; }
constexpr Slot Of(VersionRestriction R::*m) {
    Slot s;
    s.kind = Kind::kVersion;
    s.version = m;
    return s;
}
constexpr Slot Of(FlagRestriction R::*m) { Slot s; s.kind = Kind::kFlag; s.flag = m; return s; }

// By restriction number, from 1.
constexpr Slot kSlots[kLastFilterRestriction] = {
    Of(&R::defectNumber),  Of(&R::summary),         Of(&R::product),
    Of(&R::status),        Of(&R::type),            Of(&R::priority),
    Of(&R::resolution),    Of(&R::description),     Of(&R::dateFound),
    Of(&R::foundBy),       Of(&R::versionFound),    Of(&R::assignedTo),
    Of(&R::dateFixed),     Of(&R::fixedBy),         Of(&R::versionFixed),
    Of(&R::affectsDocumentation), Of(&R::affectsTestPlan), Of(&R::dateVerified),
    Of(&R::verifiedBy),    Of(&R::reproducible),    Of(&R::duplicate),
    Of(&R::testConfig),    Of(&R::component),       Of(&R::reference),
    Of(&R::dateEntered),   Of(&R::enteredBy),       Of(&R::dateEstimated),
    Of(&R::estimatedBy),   Of(&R::severity),        Of(&R::dateModified),
    Of(&R::hasReleaseNotes), Of(&R::customerOrUser), Of(&R::dateClosed),
    Of(&R::closedBy),      Of(&R::foundByGroup),    Of(&R::disposition),
    Of(&R::hasAttachments), Of(&R::estimatedEffort), Of(&R::hoursToFix),
    Of(&R::estimatedDate), Of(&R::estimatedVersion),
};

// Date assigned, which has no number.
constexpr Slot kDateAssignedSlot = Of(&R::dateAssigned);

// Numbers start at 1 and the table at 0, so number 4 finds kSlots[3], the status list. A number
// outside the range gives null, which the callers turn into kNone, a null restriction or mode 0.
const Slot* SlotOf(int16_t number) {
    if (number < kFirstFilterRestriction || number > kLastFilterRestriction) return nullptr;
    return &kSlots[number - 1];
}

// Calls visit(restriction of a, restriction of b) for every restriction of the same slot.
template <class A, class B, class Visit>
void ForEachPair(A& a, B& b, Visit visit) {
    // The kind is tested before a pointer is used because the other member pointers of a slot are
    // null. The visitor is called with a different type per kind, so it must be generic.
    const auto one = [&](const Slot& s) {
        switch (s.kind) {
            case Kind::kRange: visit(a.*s.range, b.*s.range); break;
            case Kind::kText: visit(a.*s.text, b.*s.text); break;
            case Kind::kList: visit(a.*s.list, b.*s.list); break;
            case Kind::kDate: visit(a.*s.date, b.*s.date); break;
            case Kind::kVersion: visit(a.*s.version, b.*s.version); break;
            case Kind::kFlag: visit(a.*s.flag, b.*s.flag); break;
            case Kind::kNone: break;
        }
    };
    for (const Slot& s : kSlots) one(s);
    // Date assigned is missing from kSlots, so without this call Reset and CopyRestrictions would
    // pass it by.
    one(kDateAssignedSlot);
}

// The cut falls between characters, so a limit that lands inside a multi-byte UTF-8 character
// drops that character whole and leaves no broken bytes in the field.
void Assign(std::string& field, std::string_view text, size_t limit) {
    field.assign(platform::CutAtCharBoundary(text, limit));
}

// The text's leading decimal integer; 0 without one.
int32_t IntegerValue(const std::string& text) {
    int32_t value = 0;
    ParseLong(text.c_str(), &value);
    return value;
}

// The same, taken as the 16 bits of a 16-bit field.
int16_t ShortValue(const std::string& text) {
    // The value wraps to its low 16 bits instead of being clamped: 65537 becomes 1 and 40000
    // becomes -25536. Callers check the range afterwards.
    return static_cast<int16_t>(static_cast<uint16_t>(IntegerValue(text)));
}

// RemoveAt takes the number of elements first and the 1-based position second, so this removes all
// of them from the front.
void Empty(CSerializableArray& list) {
    list.RemoveAt(list.Count(), 1);
}

// Inserts one element taken from the address of id, so the array must hold 4-byte elements, as the
// lists made in Reset and RestrictionReader do.
void Append(CSerializableArray& list, int32_t id) {
    list.InsertAt(1, CDynamicArray::kEndIndex, &id);
}

// The restrictions of a filter's stream, each read only when the body still holds it whole (a cut
// body must not fill the restrictions after its end with zeros).
class RestrictionReader : public StreamReader {
public:
    using StreamReader::StreamReader;
    using StreamReader::Date;
    using StreamReader::Flag;

    // A list block. One that cannot be right (a count the body cannot hold, an element size
    // other than 2 or 4) is refused by the array before anything is allocated for it; the
    // kRecordMemoryFailure it throws ends the read. The ids are kept as 4-byte values.
    bool List(std::unique_ptr<CSerializableArray>& items) {
        // Too few bytes for the start of a block is an ordinary false, not an exception.
        if (!Has(8)) return false;
        // The block is read into a temporary because its element size comes from the stream;
        // CopyFrom then brings the ids into a 4-byte list. The member is replaced last, so a throw
        // on the way leaves the old list in place and non-null.
        CSerializableArray stored(4);
        stored.Read(&File());
        auto list = std::make_unique<CSerializableArray>(4);
        list->CopyFrom(stored);
        items = std::move(list);
        return true;
    }

    // The chain stops at the first value the body cannot hold. Values read before that stay in the
    // restriction, so a false result can leave it partly filled.
    bool Range(RangeRestriction& r) { return Short(r.mode) && Long(r.from) && Long(r.thru); }
    bool Text(TextRestriction& r) {
        return Short(r.mode) && ShortString(r.text, CFilterRecord::kTextLimit);
    }
    bool List(ListRestriction& r) { return Short(r.mode) && List(r.items); }
    bool Date(DateRestriction& r) { return Short(r.mode) && Long(r.from) && Long(r.thru); }
    // Kept apart from Date because the stream does not store these three words directly behind the
    // dates in all cases: six dates have theirs collected in a later run, and the modified date
    // has them at the very end.
    bool Relative(DateRestriction& r) {
        return Short(r.when) && Short(r.lastCount) && Short(r.periodUnit);
    }
    bool Version(VersionRestriction& r) {
        return Short(r.mode) && ShortString(r.from, CFilterRecord::kVersionLimit) &&
               ShortString(r.thru, CFilterRecord::kVersionLimit);
    }
    bool Flag(FlagRestriction& r) { return Short(r.mode); }
};

// Writes with no swallow flag: a failure of the file ends the write and reaches the caller.
class FieldWriter {
public:
    explicit FieldWriter(CFileStream& file) : file_(file) {}

    void Short(int16_t value) { WriteShort(file_, static_cast<uint16_t>(value), false); }
    void Long(uint32_t value) { WriteLong(file_, value, false); }
    void Text(const std::string& text) { WritePString(file_, text.c_str(), false); }

    void Range(const RangeRestriction& r) {
        Short(r.mode);
        // The cast keeps the bits, so an open bound of -1 goes out as 0xFFFFFFFF and turns back
        // into -1 when read as a signed value.
        Long(static_cast<uint32_t>(r.from));
        Long(static_cast<uint32_t>(r.thru));
    }
    void Text(const TextRestriction& r) {
        Short(r.mode);
        Text(r.text);
    }
    void List(const ListRestriction& r) {
        Short(r.mode);
        // Relies on items being set, which Reset guarantees from construction on.
        r.items->Write(&file_);
    }
    void Date(const DateRestriction& r) {
        Short(r.mode);
        WriteDate(file_, r.from, false);
        WriteDate(file_, r.thru, false);
    }
    void Relative(const DateRestriction& r) {
        Short(r.when);
        Short(r.lastCount);
        Short(r.periodUnit);
    }
    void Version(const VersionRestriction& r) {
        Short(r.mode);
        Text(r.from);
        Text(r.thru);
    }
    void Flag(const FlagRestriction& r) { Short(r.mode); }

private:
    CFileStream& file_;
};

}  // namespace

// ---- CSharedRecord ------------------------------------------------------------------------------

CSharedRecord::CSharedRecord(IDBDoc* owner) : CRecord(owner) {}

CSharedRecord::~CSharedRecord() = default;

// A plain shared record has no copy to give; a derived class that can be copied overrides this, as
// CFilterRecord does. Callers must expect null.
std::unique_ptr<CSharedRecord> CSharedRecord::Clone() {
    return nullptr;
}

// Empty by default, so a caller can resolve a shared record without asking whether it has date
// restrictions.
void CSharedRecord::ResolveDateRestrictions(const platform::Clock&) {}

void CSharedRecord::GetName(std::string& text) {
    text = name_;
}

void CSharedRecord::SetName(std::string_view text) {
    Assign(name_, text, kNameLimit);
}

void CSharedRecord::SetDescription(std::string_view text) {
    Assign(description_, text, kDescriptionLimit);
}

// Null in three cases: the record belongs to no document, the user table has no record with the
// owner's id, or the record found is not a CUserRecord.
CUserRecord* CSharedRecord::GetOwnerRecord() {
    if (Owner() == nullptr) return nullptr;
    return dynamic_cast<CUserRecord*>(Owner()->FindRecord(kUserTable, ownerId_));
}

// The text is cleared first, so a filter whose owner cannot be found shows an empty name and not
// the caller's old text.
void CSharedRecord::GetOwnerText(std::string& text) {
    text.clear();
    if (CUserRecord* owner = GetOwnerRecord()) owner->GetDisplayName(text);
}

// A sharing set directly is final: it ends a pending form, and the value remembered from before
// that form no longer counts.
void CSharedRecord::SetSharing(int16_t sharing) {
    sharing_ = sharing;
    formPending_ = false;
}

void CSharedRecord::GetSharingText(std::string& text) const {
    text.clear();
    // The sharing value doubles as the index into the text list, so a value outside public to
    // private, which a stream can bring in, must not reach the lookup; it gives an empty text.
    if (sharing_ >= kSharingPublic && sharing_ <= kSharingPrivate) {
        LoadIndexedString(text, kSharingTextList, sharing_);
    }
}

// Starts a form by making the filter private until ApplySharingBox says otherwise. Only the first
// call remembers the old sharing: on a second call sharing_ is already private, and saving it
// again would lose, say, the shared state the filter had.
void CSharedRecord::ClearFormFlags(int16_t) {
    if (!formPending_) {
        sharingBeforeForm_ = sharing_;
        formPending_ = true;
    }
    sharing_ = kSharingPrivate;
}

// The box knows only on and off, while sharing has three values. An empty text means private; any
// other text keeps a filter shared if it was shared before the form, and makes it public
// otherwise, even if it was private.
void CSharedRecord::ApplySharingBox(const std::string& text) {
    if (text.empty()) {
        sharing_ = kSharingPrivate;
    } else {
        sharing_ = SharingBeforeForm() == kSharingShared ? kSharingShared : kSharingPublic;
    }
}

// ---- CFilterRecord: restrictions ----------------------------------------------------------------

CFilterRecord::CFilterRecord(IDBDoc* owner) : CSharedRecord(owner) {
    Reset();
}

// Delegates to the plain constructor so that the restrictions are in place before the body is
// read. A null body leaves an empty filter that does not count as damaged; a body that is cut or
// wrong makes a damaged one, without an exception for the failures Read catches.
CFilterRecord::CFilterRecord(const uint8_t* body, size_t length, IDBDoc* owner)
    : CFilterRecord(owner) {
    if (body == nullptr) return;
    CMemoryFile file(body, length);
    Read(file);
}

CFilterRecord::~CFilterRecord() = default;

// Puts the kind and the restrictions back to their defaults and drops the damage mark. Name,
// description, owner and sharing are left alone.
void CFilterRecord::Reset() {
    SetKind(1);
    // ForEachPair needs two sides, so the set is paired with itself and the second argument
    // ignored.
    ForEachPair(restrictions_, restrictions_, [](auto& r, auto&) {
        using T = std::remove_reference_t<decltype(r)>;
        // A list is not assigned from a default value like the others, because that could leave
        // items without an array. An existing array is emptied and kept; one is made only when
        // there is none yet, as on the call from the constructor.
        if constexpr (std::is_same_v<T, ListRestriction>) {
            r.mode = 0;
            if (r.items) {
                Empty(*r.items);
            } else {
                r.items = std::make_unique<CSerializableArray>(4);
            }
        } else {
            r = T{};
        }
    });
    damaged_ = false;
}

// Goes further than Reset by also dropping the owner and making the filter public, which ends a
// pending form. Name and description stay.
void CFilterRecord::Clear() {
    SetOwnerId(0);
    SetSharing(kSharingPublic);
    Reset();
}

// Takes over the restrictions only, not the kind, name, owner or sharing.
void CFilterRecord::CopyRestrictions(const CFilterRecord& other) {
    if (&other == this) return;
    ForEachPair(restrictions_, other.restrictions_, [](auto& to, const auto& from) {
        using T = std::remove_reference_t<decltype(to)>;
        if constexpr (std::is_same_v<T, ListRestriction>) {
            to.mode = from.mode;
            // The ids are copied into this filter's own array, since a list restriction owns its
            // array and the two filters must not share one.
            to.items->CopyFrom(*from.items);
        } else {
            to = from;
        }
    });
    // The damage mark goes with the restrictions, because a set taken from a filter that was only
    // partly read is just as incomplete here.
    damaged_ = other.damaged_;
}

FilterRestrictionKind CFilterRecord::KindOf(int16_t number) {
    const Slot* slot = SlotOf(number);
    return slot != nullptr ? slot->kind : Kind::kNone;
}

// This and the five getters below return a pointer into the filter itself, so writing through it
// changes the filter. Null means the number is unknown or names another kind, which lets a caller
// try them in turn. Date assigned has no number and cannot be reached this way.
RangeRestriction* CFilterRecord::GetRange(int16_t number) {
    const Slot* s = SlotOf(number);
    return s != nullptr && s->kind == Kind::kRange ? &(restrictions_.*s->range) : nullptr;
}

TextRestriction* CFilterRecord::GetText(int16_t number) {
    const Slot* s = SlotOf(number);
    return s != nullptr && s->kind == Kind::kText ? &(restrictions_.*s->text) : nullptr;
}

ListRestriction* CFilterRecord::GetList(int16_t number) {
    const Slot* s = SlotOf(number);
    return s != nullptr && s->kind == Kind::kList ? &(restrictions_.*s->list) : nullptr;
}

DateRestriction* CFilterRecord::GetDate(int16_t number) {
    const Slot* s = SlotOf(number);
    return s != nullptr && s->kind == Kind::kDate ? &(restrictions_.*s->date) : nullptr;
}

VersionRestriction* CFilterRecord::GetVersion(int16_t number) {
    const Slot* s = SlotOf(number);
    return s != nullptr && s->kind == Kind::kVersion ? &(restrictions_.*s->version) : nullptr;
}

FlagRestriction* CFilterRecord::GetFlag(int16_t number) {
    const Slot* s = SlotOf(number);
    return s != nullptr && s->kind == Kind::kFlag ? &(restrictions_.*s->flag) : nullptr;
}

// An unknown number gives 0, the same answer as a restriction that is off.
int16_t CFilterRecord::GetMode(int16_t number) const {
    const Slot* s = SlotOf(number);
    if (s == nullptr) return 0;
    const FilterRestrictions& r = restrictions_;
    switch (s->kind) {
        case Kind::kRange: return (r.*s->range).mode;
        case Kind::kText: return (r.*s->text).mode;
        case Kind::kList: return (r.*s->list).mode;
        case Kind::kDate: return (r.*s->date).mode;
        case Kind::kVersion: return (r.*s->version).mode;
        case Kind::kFlag: return (r.*s->flag).mode;
        case Kind::kNone: break;
    }
    return 0;
}

// ---- CFilterRecord: stream ----------------------------------------------------------------------

void CFilterRecord::Write(CFileStream& file) {
    // What is written is the form's outcome.
    EndPendingForm();
    // From here on the order of the calls is the stream format, and it is not the order of the
    // restriction numbers: resolution, for example, goes out before type and priority. A new field
    // needs a new stream version and a matching step in ReadBody.
    const FilterRestrictions& r = restrictions_;
    FieldWriter out(file);
    // The current version is written whatever version the filter was read from, so writing an old
    // filter upgrades it.
    WriteShort(file, kStreamVersion, false);
    WriteByte(file, IsDeleted() ? 1 : 0, false);
    out.Short(GetKind());
    std::string text;
    GetName(text);
    out.Text(text);
    GetDescription(text);
    out.Text(text);
    out.Long(GetOwnerId());
    out.Short(GetSharing());

    out.Range(r.defectNumber);
    out.Text(r.summary);
    out.List(r.product);
    out.List(r.status);
    out.List(r.resolution);
    out.List(r.type);
    out.List(r.priority);
    out.Text(r.description);
    out.Date(r.dateFound);
    out.List(r.foundBy);
    out.Date(r.dateAssigned);
    out.List(r.assignedTo);
    out.Date(r.dateFixed);
    out.List(r.fixedBy);
    out.Flag(r.affectsDocumentation);
    out.Flag(r.affectsTestPlan);
    out.List(r.reproducible);
    out.Flag(r.duplicate);
    out.List(r.testConfig);
    out.Date(r.dateVerified);
    out.List(r.verifiedBy);
    out.Version(r.versionFound);
    out.Text(r.reference);
    out.List(r.component);
    out.Version(r.versionFixed);
    out.Date(r.dateEntered);
    out.List(r.enteredBy);
    out.Date(r.dateEstimated);
    out.List(r.estimatedBy);
    out.List(r.severity);
    // The list must match the one in ReadBody entry for entry; a different order would give one
    // date the choices of another.
    for (const DateRestriction* date : {&r.dateFound, &r.dateAssigned, &r.dateFixed,
                                        &r.dateVerified, &r.dateEntered, &r.dateEstimated}) {
        out.Relative(*date);
    }
    out.Date(r.dateModified);
    out.Flag(r.hasReleaseNotes);
    out.Flag(r.customerOrUser);
    out.Date(r.dateClosed);
    out.Relative(r.dateClosed);
    out.List(r.closedBy);
    out.List(r.foundByGroup);
    out.List(r.disposition);
    out.Flag(r.hasAttachments);
    out.Date(r.estimatedDate);
    out.Relative(r.estimatedDate);
    out.Version(r.estimatedVersion);
    out.Range(r.estimatedEffort);
    out.Range(r.hoursToFix);
    // Stays last because ReadBody accepts a body that ends before these six bytes.
    out.Relative(r.dateModified);
}

// Never passes on the failures caught below; they show up in damaged_. The reset comes first, so
// restrictions beyond the point of failure keep their defaults while those read before it keep
// their values.
void CFilterRecord::Read(CFileStream& file) {
    Reset();
    EndPendingForm();
    bool whole = false;
    try {
        whole = ReadBody(file);
    } catch (long) {            // a list block that cannot be right
    } catch (int) {             // a container out of memory
    } catch (const CFileException&) {
    } catch (const std::bad_alloc&) {
    }
    // An exception leaves whole at false, so a throw and a short body end in the same mark.
    damaged_ = !whole;
}

// Returns false at the first field the body does not hold whole, or for a version outside the
// supported range. Fields are stored as they are read, so a false result leaves the earlier ones
// set. Each version test skips a group that an older stream lacks, and that group keeps its reset
// values.
bool CFilterRecord::ReadBody(CFileStream& file) {
    FilterRestrictions& r = restrictions_;
    RestrictionReader in(file);
    uint16_t version = 0;
    if (!in.Short(version)) return false;
    if (version < kOldestStreamVersion || version > kStreamVersion) return false;
    if (version >= kDeletedMarkVersion) {
        uint8_t deleted = 0;
        if (!in.Byte(deleted)) return false;
        SetDeleted(deleted != 0);
    }

    int16_t kind = 0;
    if (!in.Short(kind)) return false;
    SetKind(kind);
    std::string text;
    if (!in.ShortString(text, kNameLimit)) return false;
    SetName(text);
    if (!in.ShortString(text, kDescriptionLimit)) return false;
    SetDescription(text);
    uint32_t ownerId = 0;
    if (!in.Long(ownerId)) return false;
    SetOwnerId(ownerId);
    int16_t sharing = 0;
    if (!in.Short(sharing)) return false;
    SetSharing(sharing);

    if (!(in.Range(r.defectNumber) && in.Text(r.summary) && in.List(r.product) &&
          in.List(r.status) && in.List(r.resolution) && in.List(r.type) &&
          in.List(r.priority) && in.Text(r.description) && in.Date(r.dateFound) &&
          in.List(r.foundBy) && in.Date(r.dateAssigned) && in.List(r.assignedTo) &&
          in.Date(r.dateFixed) && in.List(r.fixedBy) && in.Flag(r.affectsDocumentation) &&
          in.Flag(r.affectsTestPlan))) {
        return false;
    }
    if (version >= kReproducibleListVersion) {
        if (!in.List(r.reproducible)) return false;
    } else {
        // One word named the choice; the list of entries replaced it.
        uint16_t choice = 0;
        if (!in.Short(choice)) return false;
        // Word 2, for example, becomes mode 1 with the single entry 4. Any other word leaves the
        // restriction off with an empty list.
        if (choice == 1 || choice == 2) {
            r.reproducible.mode = 1;
            Append(*r.reproducible.items,
                   choice == 1 ? kReproducibleAlways : kReproducibleCouldNot);
        }
    }
    if (!(in.Flag(r.duplicate) && in.List(r.testConfig) && in.Date(r.dateVerified) &&
          in.List(r.verifiedBy) && in.Version(r.versionFound))) {
        return false;
    }
    // The groups of this version sit on both sides of the fixed version, which older streams also
    // have, so the version is tested twice and the two tests cannot be merged.
    if (version >= kReferenceVersion && !(in.Text(r.reference) && in.List(r.component))) {
        return false;
    }
    if (!in.Version(r.versionFixed)) return false;
    if (version >= kReferenceVersion &&
        !(in.Date(r.dateEntered) && in.List(r.enteredBy) && in.Date(r.dateEstimated) &&
          in.List(r.estimatedBy))) {
        return false;
    }
    if (version >= kSeverityVersion && !in.List(r.severity)) return false;
    if (version >= kRelativeChoicesVersion) {
        // These choices come long after their dates, in the fixed order Write uses.
        for (DateRestriction* date : {&r.dateFound, &r.dateAssigned, &r.dateFixed,
                                      &r.dateVerified, &r.dateEntered, &r.dateEstimated}) {
            if (!in.Relative(*date)) return false;
        }
    }
    if (version >= kDateModifiedVersion && !in.Date(r.dateModified)) return false;
    if (version >= kReleaseNotesVersion && !in.Flag(r.hasReleaseNotes)) return false;
    if (version >= kDateClosedVersion &&
        !(in.Flag(r.customerOrUser) && in.Date(r.dateClosed) && in.Relative(r.dateClosed) &&
          in.List(r.closedBy))) {
        return false;
    }
    if (version >= kFoundByGroupVersion) {
        if (!(in.List(r.foundByGroup) && in.List(r.disposition) && in.Flag(r.hasAttachments) &&
              in.Date(r.estimatedDate) && in.Relative(r.estimatedDate) &&
              in.Version(r.estimatedVersion) && in.Range(r.estimatedEffort) &&
              in.Range(r.hoursToFix))) {
            return false;
        }
        // The trailer is optional: a body without it keeps the reset choices.
        if (in.Has(kRelativeChoicesSize)) in.Relative(r.dateModified);
    }
    return true;
}

bool CFilterRecord::SerializeToMemory(std::vector<uint8_t>& stream) {
    return SerializeWithWrite(stream);
}

std::unique_ptr<CSharedRecord> CFilterRecord::Clone() {
    return CloneFilter();
}

// Copies by writing the filter to memory and building a new one from the bytes. Write ends a
// pending form first, so cloning can change the original's form state. The clone gets the same
// owner document; null means that writing or building failed.
std::unique_ptr<CFilterRecord> CFilterRecord::CloneFilter() {
    try {
        CMemoryFile file;
        Write(file);
        const std::vector<unsigned char> bytes = file.TakeData();
        auto copy = std::make_unique<CFilterRecord>(bytes.data(), bytes.size(), Owner());
        // The stream carries no damage: a copy of a damaged filter must stay one.
        if (damaged_) copy->damaged_ = true;
        return copy;
    } catch (const CFileException&) {
    } catch (const std::bad_alloc&) {
    } catch (long) {
    } catch (int) {
    }
    return nullptr;
}

// ---- CFilterRecord: fields ----------------------------------------------------------------------

bool CFilterRecord::GetFieldText(uint16_t fieldId, std::string& text, CCountedString*) {
    // An unknown id clears the text as well as returning false, so the caller is not left with the
    // text of an earlier field.
    switch (fieldId) {
        case 1: GetName(text); break;
        case 2: GetDescription(text); break;
        case 3: GetOwnerText(text); break;
        case 4: GetSharingText(text); break;
        default: text.clear(); return false;
    }
    return true;
}

int16_t CFilterRecord::SetFilterFieldByCode(uint32_t fieldCode, const std::string& text,
                                            int16_t number) {
    const Kind kind = KindOf(number);
    // The number is checked before the code is looked at, so even a name or description is refused
    // with 2 when the number names no restriction.
    if (kind == Kind::kNone) return 2;
    // 3 only reports that the text was empty; the field is still set below, and for many codes an
    // empty text has a meaning of its own. An unknown code changes nothing and still returns 0 or
    // 3.
    const int16_t result = text.empty() ? 3 : 0;

    switch (fieldCode) {
        case FourCharCode("NAME"): SetName(text); break;
        case FourCharCode("DESC"): SetDescription(text); break;
        case FourCharCode("SHAR"): ApplySharingBox(text); break;
        case FourCharCode("BUTN"): {
            // Buttons count from 1 and modes from 0. The text "3" on a date gives mode 2, the
            // relative one; "5" gives 4, which is above a date's highest mode 3, so it falls back
            // to 0. An empty text gives -1 and so 0 as well.
            const int32_t mode = ShortValue(text) - 1;
            const int32_t most = kind == Kind::kDate ? 3 : kind == Kind::kFlag ? 2 : 1;
            const int16_t value = mode >= 0 && mode <= most ? static_cast<int16_t>(mode) : 0;
            // A number has one kind, so exactly one of these six getters returns a restriction.
            if (RangeRestriction* r = GetRange(number)) r->mode = value;
            if (TextRestriction* r = GetText(number)) r->mode = value;
            if (ListRestriction* r = GetList(number)) r->mode = value;
            if (DateRestriction* r = GetDate(number)) r->mode = value;
            if (VersionRestriction* r = GetVersion(number)) r->mode = value;
            if (FlagRestriction* r = GetFlag(number)) r->mode = value;
            break;
        }
        case FourCharCode("FROM"):
        case FourCharCode("THRU"): {
            const bool from = fieldCode == FourCharCode("FROM");
            if (RangeRestriction* r = GetRange(number)) {
                int32_t bound = -1;  // an empty text opens the bound
                if (!text.empty()) {
                    bound = IntegerValue(text);
                    // A typed "-1" becomes 0 here and does not open the bound; only an empty text
                    // does.
                    if (bound < 0 || bound > kMostRangeBound) bound = 0;
                }
                (from ? r->from : r->thru) = bound;
            } else if (DateRestriction* r = GetDate(number)) {
                const uint32_t date = text.empty() ? kDateNotSet : ParseDateText(text);
                // An empty text clears the bound, while a text that yields no date leaves the old
                // bound as it was.
                if (text.empty() || date != kDateNotSet) (from ? r->from : r->thru) = date;
            } else if (VersionRestriction* r = GetVersion(number)) {
                Assign(from ? r->from : r->thru, text, kVersionLimit);
            }
            break;
        }
        case FourCharCode("CONT"):
            if (TextRestriction* r = GetText(number)) Assign(r->text, text, kTextLimit);
            break;
        case FourCharCode("LIST"):
            if (ListRestriction* r = GetList(number)) {
                // The new list replaces the old one, so an empty text leaves no ids.
                Empty(*r->items);
                size_t start = 0;
                // Empty pieces are skipped: "3,,7" adds 3 from position 0, nothing at position 2
                // and 7 from position 3, then start becomes 5, past the size of 4, and the loop
                // ends. A piece without a leading number adds id 0.
                while (start <= text.size()) {
                    size_t end = text.find(',', start);
                    if (end == std::string::npos) end = text.size();
                    if (end > start) {
                        Append(*r->items, IntegerValue(text.substr(start, end - start)));
                    }
                    start = end + 1;
                }
            }
            break;
        case FourCharCode("LAST"):
            if (DateRestriction* r = GetDate(number)) {
                const int16_t count = ShortValue(text);
                // A count out of range becomes 0, unlike the two choices below, which fall back to
                // 1.
                r->lastCount = count >= 0 && count <= kMostLastCount ? count : 0;
            }
            break;
        case FourCharCode("PERI"):
            if (DateRestriction* r = GetDate(number)) {
                const int16_t unit = ShortValue(text);
                // The fallback 1 is kPeriodDays, so the unit is one that ResolveRelativeDateRange
                // knows.
                r->periodUnit = unit >= 1 && unit <= kLastPeriodUnit ? unit : 1;
            }
            break;
        case FourCharCode("WHEN"):
            if (DateRestriction* r = GetDate(number)) {
                const int16_t when = ShortValue(text);
                // Falls back to 1, Today, for an empty or unknown choice.
                r->when = when >= 1 && when <= kLastRelativeDate ? when : 1;
            }
            break;
        default: break;
    }
    return result;
}

// ---- CFilterRecord: windows and notices ---------------------------------------------------------

void CFilterRecord::OpenWindow(RecordWindowMode mode) {
    ::OpenRecordWindow(Owner(), RecordWindowKind::kFilter, mode, {this});
}

void CFilterRecord::OpenEditWindow() {
    OpenWindow(RecordWindowMode::kEdit);
}

void CFilterRecord::OpenViewWindow() {
    OpenWindow(RecordWindowMode::kView);
}

// The setters defined here and SetFilterFieldByCode broadcast nothing themselves, so a caller can
// make several changes and announce them once.
void CFilterRecord::NotifyChanged() {
    Broadcast(kNotifyRecordChanged, this);
}

void CFilterRecord::NotifyDeleted() {
    Broadcast(kNotifyRecordDeleted, this);
}
