/*
 * Holds the history events of a defect: a common base with user, date, notes and a serial, and the
 * kinds that add hours, versions, resolutions or results to it. An event is made from its stored
 * type code, told its stream version, and then read. The kinds with fields of their own read,
 * write and set the base part first and their own after it, so the order of bytes in the stream is
 * the order of the calls. Posted texts come in one field at a time by tag, and windows edit the
 * event itself or show a copy.
 */
#include "records/defects/DefectEvent.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "core/containers/Numbers.h"
#include "core/containers/ValueStream.h"
#include "core/services/IDBDoc.h"
#include "core/services/Services.h"
#include "core/store/FileFormat.h"
#include "platform/Utf8.h"
#include "records/defects/StreamReader.h"

// Its objects may lie in a shared block, which aligns them to 8 bytes.
static_assert(alignof(CAssignEvent) <= CSharedBlock::kAlignment &&
              alignof(CFixEvent) <= CSharedBlock::kAlignment &&
              alignof(CVerifyEvent) <= CSharedBlock::kAlignment &&
              alignof(CCloseEvent) <= CSharedBlock::kAlignment &&
              alignof(CReopenEvent) <= CSharedBlock::kAlignment &&
              alignof(CEstimateEvent) <= CSharedBlock::kAlignment &&
              alignof(CCommentEvent) <= CSharedBlock::kAlignment &&
              alignof(CReleaseNotesEvent) <= CSharedBlock::kAlignment);

namespace {

// These codes pick a field in SetFieldByCode. They are not written to the stream, where a field is
// known only by its position. kTagResolution serves both fix and close events, which can share it
// because an event only ever looks at the tags of its own kind.
constexpr uint32_t kTagDate = FourCharCode("EDAT");
constexpr uint32_t kTagUser = FourCharCode("ENAM");
constexpr uint32_t kTagNotes = FourCharCode("NOTE");
constexpr uint32_t kTagAffectsDocumentation = FourCharCode("ADOC");
constexpr uint32_t kTagAffectsTestPlan = FourCharCode("APLN");
constexpr uint32_t kTagFixHours = FourCharCode("FIXT");
constexpr uint32_t kTagFixVersion = FourCharCode("FIXV");
constexpr uint32_t kTagResolution = FourCharCode("RESO");
constexpr uint32_t kTagVerifyResult = FourCharCode("VPAS");
constexpr uint32_t kTagCompletionDate = FourCharCode("ESTD");
constexpr uint32_t kTagEstimatedHours = FourCharCode("ESTE");
constexpr uint32_t kTagEstimatedVersion = FourCharCode("ESTV");
constexpr uint32_t kTagReleaseVersion = FourCharCode("VERS");

// Defect stream versions at which the event layout changed.
constexpr int16_t kSixteenBitNotesVersion = 258;  // notes with a 16-bit length
constexpr int16_t kDoubleHoursVersion = 260;      // fix hours as a double

// The bytes of a 33-byte version field.
constexpr size_t kVersionFieldSize = 1 + kEventVersionLength;
// Bytes that defect streams 258 and 259 carry where a fix's hours stand.
constexpr size_t kSkippedHoursSize = 12;

// Runs the reading of one part of an event; a file failure counts as damage.
template <typename ReadPart>
bool Guarded(ReadPart readPart) {
    // A short read ends in false from the reader and a file error in an exception; both reach the
    // caller as a plain false. Only CFileException is caught, so anything else, such as running
    // out of memory, passes through.
    try {
        return readPart();
    } catch (const CFileException&) {
        return false;
    }
}

// text up to its first NUL, as a terminated text holds it.
std::string_view UpToNul(std::string_view text) { return text.substr(0, text.find('\0')); }

// A version text cut to its field.
std::string CutVersion(std::string_view text) {
    // The NUL cut comes first, so that text behind a NUL cannot take up room in the field. The
    // limit counts bytes, not characters: 31 plain letters followed by a two-byte character make
    // 33 bytes, and the cut keeps the 31 letters rather than half a character.
    return std::string(platform::CutAtCharBoundary(UpToNul(text), kEventVersionLength));
}

// The text of a stored field that was cut to its width by someone else: when it is UTF-8 but for
// a character broken off at the end, the broken part goes. Text that is not UTF-8 stays whole.
std::string DropBrokenLastCharacter(std::string text) {
    // Sound text leaves here unchanged, so the steps below only see text that is broken somewhere,
    // not necessarily at its end.
    if (platform::IsValidUtf8(text)) return text;
    size_t start = text.size();
    // Walks back over continuation bytes (10xxxxxx) to find where the last character begins. Three
    // steps are enough, since a UTF-8 character has at most three of them.
    while (start > 0 && text.size() - start < 3 &&
           (static_cast<uint8_t>(text[start - 1]) & 0xC0) == 0x80) {
        --start;
    }
    // Nothing but continuation bytes: there is no lead byte to judge by, so the text stays as it
    // is.
    if (start == 0) return text;
    --start;  // the lead byte of the last sequence
    const uint8_t lead = static_cast<uint8_t>(text[start]);
    // The length that the lead byte promises. Bytes that cannot start a sequence of several bytes
    // give 0, which makes the test below fail and keeps the text.
    const size_t needed = (lead >= 0xC2 && lead <= 0xDF)   ? 2
                          : (lead >= 0xE0 && lead <= 0xEF) ? 3
                          : (lead >= 0xF0 && lead <= 0xF4) ? 4
                                                           : 0;
    // Cuts only when the last character is too short and everything before it is valid. For the
    // bytes 61 62 E2 82, start is 2, needed is 3 and only 2 bytes are there, so "ab" remains. If
    // the front part is not UTF-8 either, the text is in some other encoding and its last byte may
    // be a real character.
    if (needed > text.size() - start &&
        platform::IsValidUtf8(std::string_view(text).substr(0, start))) {
        text.resize(start);
    }
    return text;
}

// A 33-byte version field: the length byte (above 32 counts as 32), the characters, filler.
bool ReadVersionField(StreamReader& in, std::string& version) {
    uint8_t field[kVersionFieldSize];
    // Takes the whole field whatever its length byte says, so that the next read starts at the
    // right place.
    if (!in.Bytes(field, sizeof field)) return false;
    const size_t length = std::min<size_t>(field[0], kEventVersionLength);
    std::string text(reinterpret_cast<const char*>(field + 1), length);
    NulsToSpaces(text);
    // Only a length byte above 32 shows that the text was longer than the field, and so may have
    // lost part of its last character. A length byte of 40 gives 32 bytes and the repair; one of
    // 32 or less is taken as written.
    version = field[0] > kEventVersionLength ? DropBrokenLastCharacter(std::move(text)) : text;
    return true;
}

// Writes 33 bytes for a version of any length, with zeros after the text, because ReadVersionField
// expects a fixed width. The setters already keep versions to 32 bytes; the limit here keeps the
// copy inside the field on its own account.
void WriteVersionField(CFileStream& file, const std::string& version) {
    uint8_t field[kVersionFieldSize] = {};
    const size_t length = std::min(version.size(), kEventVersionLength);
    field[0] = static_cast<uint8_t>(length);
    std::memcpy(field + 1, version.data(), length);
    WriteBytes(file, field, sizeof field, false);
}

// The leading decimal number of a posted text (blanks, a sign, digits with a point, an exponent),
// read the same in every locale. 0.0 when there is none, and for a text naming no finite number,
// so that sums of hours stay finite.
double ParseHours(const std::string& text) {
    const char* at = text.data();
    const char* const end = at + text.size();
    while (at < end && (*at == ' ' || *at == '\t' || *at == '\n' || *at == '\r' || *at == '\v' ||
                        *at == '\f')) {
        ++at;
    }
    // The sign is taken here because std::from_chars accepts a minus but no plus.
    bool negative = false;
    if (at < end && (*at == '+' || *at == '-')) {
        negative = *at == '-';
        ++at;
    }
    // A minus still standing here is a second sign, as in "+-2" or "--5". std::from_chars would
    // accept it, so it is turned away first.
    if (at == end || *at == '-') return 0.0;
    double value = 0.0;
    const std::from_chars_result parsed = std::from_chars(at, end, value);
    // "1e999" fails as out of range, while "inf" and "nan" parse without an error and are caught
    // by the finite test. Text after the number is ignored: "2.5h" gives 2.5, and "7,5" gives 7,
    // as only a point separates decimals.
    if (parsed.ec != std::errc() || !std::isfinite(value)) return 0.0;
    return negative ? -value : value;
}

// Starts from 0, so a text from which ParseLong stores nothing counts as 0.
int32_t ParseNumber(const std::string& text) {
    int32_t value = 0;
    ParseLong(text.c_str(), &value);
    return value;
}

// 1 when the text starts with '1', else 0.
uint8_t FlagOf(const std::string& text) { return !text.empty() && text[0] == '1' ? 1 : 0; }

}  // namespace

// Serials start at 1 in each run of the program and are not stored with the event, so they
// identify events in memory only. The atomic counter gives two threads different numbers. After
// 4,294,967,295 the count wraps to 0.
uint32_t NextEventSerial() {
    static std::atomic<uint32_t> counter{1};
    return counter.fetch_add(1);
}

// ---- CDefectEvent -------------------------------------------------------------------------

CDefectEvent::CDefectEvent() : CDefectEvent(kEventOpen) {}

CDefectEvent::CDefectEvent(uint32_t user, uint32_t date, const char* notes)
    : CDefectEvent(kEventOpen, user, date, notes) {}

// An event with no user, no date and empty notes: the state in which CreateDefectEvent hands out
// its objects, ready to be filled by Read or SetFieldByCode.
CDefectEvent::CDefectEvent(DefectEventType type) : CDefectEvent(type, 0, kDateNotSet, nullptr) {}

// The other constructors end up here, so a newly built event takes exactly one serial. The type is
// fixed by the class that calls it.
CDefectEvent::CDefectEvent(DefectEventType type, uint32_t user, uint32_t date, const char* notes)
    : user_(user), date_(date), serial_(NextEventSerial()), type_(type) {
    SetNotes(notes);
}

CDefectEvent::~CDefectEvent() = default;

// A null text counts as empty. Notes are cut to the longest length Read accepts, at a character
// boundary; without the cut, a longer text could be stored with a length that Read then refuses as
// damage.
void CDefectEvent::SetNotes(const char* text) {
    const std::string_view notes = text != nullptr ? std::string_view(text) : std::string_view();
    notes_.SetFromCString(std::string(
        platform::CutAtCharBoundary(notes, static_cast<size_t>(CCountedString::kMaxStreamLength))));
}

// The stream version must be set before this call, since it decides how the length of the notes is
// stored. On false the event may be half filled, as the user and date go straight into the
// members, so a caller should drop it.
bool CDefectEvent::Read(CFileStream& file) {
    return Guarded([&] {
        StreamReader in(file);
        if (!in.Long(user_) || !in.Date(date_)) return false;
        size_t length;
        if (streamVersion_ >= kSixteenBitNotesVersion) {
            // Unsigned, so that a length with its top bit set, such as 32,768, fails the test
            // below as too large instead of passing as a negative number.
            uint16_t stored;
            if (!in.Short(stored)) return false;
            // Write never stores more than 32,767 characters: a longer length is damage.
            if (stored > static_cast<uint16_t>(CCountedString::kMaxStreamLength)) return false;
            length = stored;
        } else {
            // One byte holds at most 255, well under the limit, so this form needs no length test.
            uint8_t stored;
            if (!in.Byte(stored)) return false;
            length = stored;
        }
        // The 16-bit form turns NULs into spaces; the older 8-bit form kept them.
        return in.Text(length, streamVersion_ >= kSixteenBitNotesVersion, notes_);
    });
}

// Keeps the field order of Read: user, date, notes. The kinds with more fields call this first and
// append theirs, and a change of order here has to be made in Read under a new stream version.
void CDefectEvent::Write(CFileStream& file) const {
    WriteLong(file, user_, false);
    WriteDate(file, date_, false);
    notes_.Write(&file);
}

// The base has no window of its own and answers as if the user had cancelled, so the caller sees
// no change. The kinds override both methods.
int CDefectEvent::OpenEditDialog(IDBDoc* /*owner*/) { return kEventDialogCancel; }

int CDefectEvent::OpenViewDialog(IDBDoc* /*owner*/) { return kEventDialogCancel; }

// Mode 1 edits and passes this very event, so what the window changes is changed at once. The
// kinds' view methods pass mode 2. With no window service, owner or document the answer is cancel
// and the event stays untouched.
int CDefectEvent::RunDialog(IDBDoc* owner, int mode) {
    IRecordWindows* windows = Services().recordWindows;
    if (windows == nullptr || owner == nullptr) return kEventDialogCancel;
    CDBDoc* document = owner->Document();
    if (document == nullptr) return kEventDialogCancel;
    if (mode == 1) return windows->RunEventDialog(*document, mode, type_, *this);
    // A read-only dialog shows a copy, so that nothing it does can reach the event.
    const std::unique_ptr<CDefectEvent> shown = Copy();
    return windows->RunEventDialog(*document, mode, type_, *shown);
}

// The number drawn here is thrown away: the clone of an event with serial 7 also has serial 7,
// which lets the two versions be matched later, while the counter moves on by one. RunDialog calls
// Copy instead and uses up no number.
std::unique_ptr<CDefectEvent> CDefectEvent::Clone() const {
    NextEventSerial();  // a copy takes a serial like any new event, then keeps its source's
    return Copy();
}

// Clone and RunDialog reach this through the base, so each kind needs its own Copy. A kind without
// one would be copied as a bare CDefectEvent and lose its extra fields and its type's behaviour.
std::unique_ptr<CDefectEvent> CDefectEvent::Copy() const {
    return std::unique_ptr<CDefectEvent>(new CDefectEvent(*this));
}

// Answers 1 for a tag it does not know, which the kinds take as the sign to try their own tags,
// and 2 for a text that gives no date. Otherwise the result is that of StartResult.
int16_t CDefectEvent::SetFieldByCode(uint32_t tag, const std::string& text) {
    const int16_t result = StartResult(text);
    switch (tag) {
        case kTagDate: {
            const uint32_t date = ParseDateText(text);
            // An unreadable date leaves the old one in place, so posted text cannot clear a date.
            if (date == kDateNotSet) return 2;
            date_ = date;
            return result;
        }
        case kTagUser:
            user_ = static_cast<uint32_t>(ParseNumber(text));
            return result;
        case kTagNotes:
            SetNotes(text.c_str());
            return result;
        default:
            return 1;
    }
}

void CDefectEvent::ResetOptions() {}

// ---- The kinds without fields of their own ------------------------------------------------

CAssignEvent::CAssignEvent() : CDefectEvent(kEventAssign) {}
CAssignEvent::CAssignEvent(uint32_t user, uint32_t date, const char* notes)
    : CDefectEvent(kEventAssign, user, date, notes) {}
int CAssignEvent::OpenEditDialog(IDBDoc* owner) { return RunDialog(owner, 1); }
int CAssignEvent::OpenViewDialog(IDBDoc* owner) { return RunDialog(owner, 2); }
std::unique_ptr<CDefectEvent> CAssignEvent::Copy() const {
    return std::unique_ptr<CDefectEvent>(new CAssignEvent(*this));
}

CReopenEvent::CReopenEvent() : CDefectEvent(kEventReopen) {}
CReopenEvent::CReopenEvent(uint32_t user, uint32_t date, const char* notes)
    : CDefectEvent(kEventReopen, user, date, notes) {}
int CReopenEvent::OpenEditDialog(IDBDoc* owner) { return RunDialog(owner, 1); }
int CReopenEvent::OpenViewDialog(IDBDoc* owner) { return RunDialog(owner, 2); }
std::unique_ptr<CDefectEvent> CReopenEvent::Copy() const {
    return std::unique_ptr<CDefectEvent>(new CReopenEvent(*this));
}

CCommentEvent::CCommentEvent() : CDefectEvent(kEventComment) {}
CCommentEvent::CCommentEvent(uint32_t user, uint32_t date, const char* notes)
    : CDefectEvent(kEventComment, user, date, notes) {}
int CCommentEvent::OpenEditDialog(IDBDoc* owner) { return RunDialog(owner, 1); }
int CCommentEvent::OpenViewDialog(IDBDoc* owner) { return RunDialog(owner, 2); }
std::unique_ptr<CDefectEvent> CCommentEvent::Copy() const {
    return std::unique_ptr<CDefectEvent>(new CCommentEvent(*this));
}

// ---- CFixEvent ----------------------------------------------------------------------------

CFixEvent::CFixEvent() : CDefectEvent(kEventFix) {}

CFixEvent::CFixEvent(uint32_t user, uint32_t date, const char* notes, double hours,
                     uint8_t affectsDocumentation, uint8_t affectsTestPlan, uint32_t resolution,
                     std::string_view version)
    : CDefectEvent(kEventFix, user, date, notes),
      hours_(hours),
      affectsDocumentation_(affectsDocumentation),
      affectsTestPlan_(affectsTestPlan),
      resolution_(resolution),
      version_(CutVersion(version)) {}

// Applies the same cut as the constructor, so that version_ always fits the stored field.
void CFixEvent::SetVersion(std::string_view version) { version_ = CutVersion(version); }

bool CFixEvent::Read(CFileStream& file) {
    if (!CDefectEvent::Read(file)) return false;
    return Guarded([&] {
        // This second reader goes on where the base's reader stopped in the same file, which works
        // only as long as StreamReader takes no more bytes than it is asked for.
        StreamReader in(file);
        const int16_t version = GetStreamVersion();
        // Three layouts: from 260 on a double, in 258 and 259 twelve bytes that are passed over
        // and give 0.0, and before 258 a 16-bit whole number. Each branch must use up exactly its
        // own bytes, or the flags after it would be read from the wrong place.
        if (version >= kDoubleHoursVersion) {
            if (!in.Double(hours_)) return false;
        } else if (version >= kSixteenBitNotesVersion) {
            uint8_t skipped[kSkippedHoursSize];
            if (!in.Bytes(skipped, sizeof skipped)) return false;
            hours_ = 0.0;
        } else {
            int16_t wholeHours;  // -1 is "not given", which is kHoursNotGiven as a double
            if (!in.Short(wholeHours)) return false;
            hours_ = wholeHours;
        }
        // The && chain reads from left to right and stops at the first failure, so its order is
        // the stream order and must match Write.
        return in.Byte(affectsDocumentation_) && in.Byte(affectsTestPlan_) &&
               in.Long(resolution_) && ReadVersionField(in, version_);
    });
}

void CFixEvent::Write(CFileStream& file) const {
    CDefectEvent::Write(file);
    // Hours go out as a double whatever version the event was read with, so the stream has to be
    // marked as 260 or later for Read to find them.
    WriteDouble(file, hours_, false);
    WriteByte(file, affectsDocumentation_, false);
    WriteByte(file, affectsTestPlan_, false);
    WriteLong(file, resolution_, false);
    WriteVersionField(file, version_);
}

int CFixEvent::OpenEditDialog(IDBDoc* owner) { return RunDialog(owner, 1); }
int CFixEvent::OpenViewDialog(IDBDoc* owner) { return RunDialog(owner, 2); }

int16_t CFixEvent::SetFieldByCode(uint32_t tag, const std::string& text) {
    const int16_t base = CDefectEvent::SetFieldByCode(tag, text);
    // Anything but 1 means that the base has dealt with the tag, including a refused date (2), and
    // goes back unchanged.
    if (base != 1) return base;
    switch (tag) {
        case kTagAffectsDocumentation:
            affectsDocumentation_ = FlagOf(text);
            break;
        case kTagAffectsTestPlan:
            affectsTestPlan_ = FlagOf(text);
            break;
        case kTagFixHours:
            hours_ = ParseHours(text);
            break;
        case kTagFixVersion:
            SetVersion(text);
            break;
        case kTagResolution:
            resolution_ = static_cast<uint32_t>(ParseNumber(text));
            break;
        default:
            return 1;
    }
    return StartResult(text);
}

// SetFieldByCode changes only fields whose tag it is given, so a flag that is not posted would
// keep its old value. Calling this first makes such a flag 0. Hours, resolution and version are
// left alone.
void CFixEvent::ResetOptions() {
    affectsDocumentation_ = 0;
    affectsTestPlan_ = 0;
}

std::unique_ptr<CDefectEvent> CFixEvent::Copy() const {
    return std::unique_ptr<CDefectEvent>(new CFixEvent(*this));
}

// ---- CVerifyEvent -------------------------------------------------------------------------

CVerifyEvent::CVerifyEvent() : CDefectEvent(kEventVerify) {}

CVerifyEvent::CVerifyEvent(uint32_t user, uint32_t date, const char* notes, uint8_t result)
    : CDefectEvent(kEventVerify, user, date, notes), result_(result) {}

bool CVerifyEvent::Read(CFileStream& file) {
    if (!CDefectEvent::Read(file)) return false;
    return Guarded([&] {
        StreamReader in(file);
        return in.Byte(result_);
    });
}

void CVerifyEvent::Write(CFileStream& file) const {
    CDefectEvent::Write(file);
    WriteByte(file, result_, false);
}

int CVerifyEvent::OpenEditDialog(IDBDoc* owner) { return RunDialog(owner, 1); }
int CVerifyEvent::OpenViewDialog(IDBDoc* owner) { return RunDialog(owner, 2); }

int16_t CVerifyEvent::SetFieldByCode(uint32_t tag, const std::string& text) {
    const int16_t base = CDefectEvent::SetFieldByCode(tag, text);
    if (base != 1) return base;
    if (tag != kTagVerifyResult) return 1;
    const char first = text.empty() ? '\0' : text[0];
    // Only the first character counts: "1" and "12" both pass, and an empty or any other text
    // means failed, the same value that ResetOptions sets.
    result_ = first == '1'   ? kVerifyPassed
              : first == '2' ? kVerifyPassedCustomerToVerify
                             : kVerifyFailed;
    return StartResult(text);
}

void CVerifyEvent::ResetOptions() { result_ = kVerifyFailed; }

std::unique_ptr<CDefectEvent> CVerifyEvent::Copy() const {
    return std::unique_ptr<CDefectEvent>(new CVerifyEvent(*this));
}

// ---- CCloseEvent --------------------------------------------------------------------------

CCloseEvent::CCloseEvent() : CDefectEvent(kEventClose) {}

CCloseEvent::CCloseEvent(uint32_t user, uint32_t date, const char* notes, uint32_t resolution)
    : CDefectEvent(kEventClose, user, date, notes), resolution_(resolution) {}

bool CCloseEvent::Read(CFileStream& file) {
    if (!CDefectEvent::Read(file)) return false;
    return Guarded([&] {
        StreamReader in(file);
        return in.Long(resolution_);
    });
}

void CCloseEvent::Write(CFileStream& file) const {
    CDefectEvent::Write(file);
    WriteLong(file, resolution_, false);
}

int CCloseEvent::OpenEditDialog(IDBDoc* owner) { return RunDialog(owner, 1); }
int CCloseEvent::OpenViewDialog(IDBDoc* owner) { return RunDialog(owner, 2); }

int16_t CCloseEvent::SetFieldByCode(uint32_t tag, const std::string& text) {
    const int16_t base = CDefectEvent::SetFieldByCode(tag, text);
    if (base != 1) return base;
    // The base does not know the resolution tag, so this kind handles it itself, as CFixEvent does
    // for its own resolution.
    if (tag != kTagResolution) return 1;
    resolution_ = static_cast<uint32_t>(ParseNumber(text));
    return StartResult(text);
}

std::unique_ptr<CDefectEvent> CCloseEvent::Copy() const {
    return std::unique_ptr<CDefectEvent>(new CCloseEvent(*this));
}

// ---- CEstimateEvent -----------------------------------------------------------------------

CEstimateEvent::CEstimateEvent() : CDefectEvent(kEventEstimate) {}

CEstimateEvent::CEstimateEvent(uint32_t user, uint32_t date, const char* notes, double hours,
                               uint32_t completionDate, std::string_view version)
    : CDefectEvent(kEventEstimate, user, date, notes),
      hours_(hours),
      completionDate_(completionDate),
      version_(CutVersion(version)) {}

void CEstimateEvent::SetVersion(std::string_view version) { version_ = CutVersion(version); }

bool CEstimateEvent::Read(CFileStream& file) {
    if (!CDefectEvent::Read(file)) return false;
    return Guarded([&] {
        StreamReader in(file);
        // Unlike a fix, an estimate has one layout for all stream versions: hours as a double, the
        // completion date, then the 33-byte version field.
        return in.Double(hours_) && in.Date(completionDate_) && ReadVersionField(in, version_);
    });
}

void CEstimateEvent::Write(CFileStream& file) const {
    CDefectEvent::Write(file);
    WriteDouble(file, hours_, false);
    WriteDate(file, completionDate_, false);
    WriteVersionField(file, version_);
}

int CEstimateEvent::OpenEditDialog(IDBDoc* owner) { return RunDialog(owner, 1); }
int CEstimateEvent::OpenViewDialog(IDBDoc* owner) { return RunDialog(owner, 2); }

int16_t CEstimateEvent::SetFieldByCode(uint32_t tag, const std::string& text) {
    const int16_t base = CDefectEvent::SetFieldByCode(tag, text);
    if (base != 1) return base;
    switch (tag) {
        case kTagCompletionDate: {
            const uint32_t date = ParseDateText(text);
            // As with the event's own date, a text that gives no date answers 2 and keeps the old
            // completion date.
            if (date == kDateNotSet) return 2;
            completionDate_ = date;
            break;
        }
        case kTagEstimatedHours:
            hours_ = ParseHours(text);
            break;
        case kTagEstimatedVersion:
            SetVersion(text);
            break;
        default:
            return 1;
    }
    return StartResult(text);
}

std::unique_ptr<CDefectEvent> CEstimateEvent::Copy() const {
    return std::unique_ptr<CDefectEvent>(new CEstimateEvent(*this));
}

// ---- CReleaseNotesEvent -------------------------------------------------------------------

CReleaseNotesEvent::CReleaseNotesEvent() : CDefectEvent(kEventReleaseNotes) {}

CReleaseNotesEvent::CReleaseNotesEvent(uint32_t user, uint32_t date, const char* notes,
                                       std::string_view version)
    : CDefectEvent(kEventReleaseNotes, user, date, notes), version_(CutVersion(version)) {}

void CReleaseNotesEvent::SetVersion(std::string_view version) { version_ = CutVersion(version); }

bool CReleaseNotesEvent::Read(CFileStream& file) {
    if (!CDefectEvent::Read(file)) return false;
    return Guarded([&] {
        StreamReader in(file);
        // A short string of up to 255 characters: read whole, so the next event stays in step,
        // then cut to the field.
        uint8_t length;
        std::string text;
        if (!in.Byte(length) || !in.Characters(length, text)) return false;
        // Must come before SetVersion, which cuts at the first NUL: "1", NUL, "2" becomes "1 2"
        // here, but would otherwise shrink to "1".
        NulsToSpaces(text);
        SetVersion(text);
        return true;
    });
}

void CReleaseNotesEvent::Write(CFileStream& file) const {
    CDefectEvent::Write(file);
    // Stored as a length byte and the characters, not as the fixed 33-byte field of the other
    // kinds. A version of at most 32 bytes always fits the length byte.
    WritePString(file, version_.c_str(), false);
}

int CReleaseNotesEvent::OpenEditDialog(IDBDoc* owner) { return RunDialog(owner, 1); }
int CReleaseNotesEvent::OpenViewDialog(IDBDoc* owner) { return RunDialog(owner, 2); }

int16_t CReleaseNotesEvent::SetFieldByCode(uint32_t tag, const std::string& text) {
    const int16_t base = CDefectEvent::SetFieldByCode(tag, text);
    if (base != 1) return base;
    if (tag != kTagReleaseVersion) return 1;
    SetVersion(text);
    return StartResult(text);
}

std::unique_ptr<CDefectEvent> CReleaseNotesEvent::Copy() const {
    return std::unique_ptr<CDefectEvent>(new CReleaseNotesEvent(*this));
}

// ---- Creation from a stored type code -----------------------------------------------------

std::unique_ptr<CDefectEvent> CreateDefectEvent(int16_t type) {
    // A code without a case gives null, which the caller has to check before use. That includes
    // kEventOpen, the type of the bare base class.
    switch (type) {
        case kEventAssign:
            return std::make_unique<CAssignEvent>();
        case kEventFix:
            return std::make_unique<CFixEvent>();
        case kEventVerify:
            return std::make_unique<CVerifyEvent>();
        case kEventClose:
            return std::make_unique<CCloseEvent>();
        case kEventReopen:
            return std::make_unique<CReopenEvent>();
        case kEventEstimate:
            return std::make_unique<CEstimateEvent>();
        case kEventComment:
            return std::make_unique<CCommentEvent>();
        case kEventReleaseNotes:
            return std::make_unique<CReleaseNotesEvent>();
        default:
            return nullptr;
    }
}

// The sizes must name the same classes as CreateDefectEvent, with 0 where that gives null. A new
// kind needs a case in both switches and a line in the alignment check at the top.
size_t DefectEventObjectSize(int16_t type) {
    switch (type) {
        case kEventAssign:
            return sizeof(CAssignEvent);
        case kEventFix:
            return sizeof(CFixEvent);
        case kEventVerify:
            return sizeof(CVerifyEvent);
        case kEventClose:
            return sizeof(CCloseEvent);
        case kEventReopen:
            return sizeof(CReopenEvent);
        case kEventEstimate:
            return sizeof(CEstimateEvent);
        case kEventComment:
            return sizeof(CCommentEvent);
        case kEventReleaseNotes:
            return sizeof(CReleaseNotesEvent);
        default:
            return 0;
    }
}
