#include "records/defects/DefectRecord.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "core/RecordTable.h"
#include "core/containers/Compare.h"
#include "core/containers/Messages.h"
#include "core/containers/SharedBlock.h"
#include "core/containers/ValueStream.h"
#include "core/services/IDBDoc.h"
#include "core/store/DBStatus.h"
#include "core/store/FileFormat.h"
#include "platform/Utf8.h"
#include "records/defects/StreamReader.h"
#include "records/project/PersonContact.h"

// Its objects may lie in a shared block, which aligns them to 8 bytes.
static_assert(alignof(CDefectRecord) <= CSharedBlock::kAlignment);

namespace {

constexpr uint32_t kUserTable = FourCharCode("user");

// Stream versions at which the layout changed.
constexpr uint16_t kLongFirstPartVersion = 257;     // first description part, 16-bit length
constexpr uint16_t kLongSecondPartVersion = 258;    // second part, 16-bit length; event notes too
constexpr uint16_t kDeletedMarkVersion = 259;
constexpr uint16_t kDoubleHoursVersion = 260;
constexpr uint16_t kStoredEntriesVersion = 261;     // entered by, stored entries
constexpr uint16_t kSeverityVersion = 263;
constexpr uint16_t kWorkaroundVersion = 264;
constexpr uint16_t kLastChangeVersion = 265;
constexpr uint16_t kNumberVersion = 266;            // number and notification list
constexpr uint16_t kDispositionVersion = 267;

// Bytes that streams 258 and 259 carry where the hours to fix stand.
constexpr uint64_t kSkippedHoursSize = 12;
// Whole hours of streams before 258 that say "none".
constexpr uint32_t kNoWholeHours = 0xFFFFFFFF;

// The reproducibility an old stream's reproduced flag stands for ('rpro' items).
constexpr uint32_t kReproducedAlways = 1;
constexpr uint32_t kReproducedNever = 4;

// The fewest bytes of one event in the history: its type code, user, date and the length of
// empty notes (one byte before 258, two from 258).
uint64_t SmallestEvent(uint16_t version) {
    return 2 + 4 + 4 + (version >= kLongSecondPartVersion ? 2 : 1);
}
// The fewest bytes of one entry: version, reporter, an empty contact, date, the 33-byte version
// found, an empty description, reproduced, empty steps, the kind and the attachment count.
constexpr uint64_t kSmallestEntry = 2 + 4 + 1 + 4 + 33 + 2 + 4 + 2 + 2 + 4;
// The bytes of a notification list block's header.
constexpr uint64_t kListHeaderSize = 8;

// The stream ended between the defect's own values: reading stops quietly.
struct StreamEnded {};

// The bytes an event stores after its notes, by kind, but for the release's version (a short
// text): what a walk of a stored stream skips to reach the next event.
size_t EventFieldBytes(int16_t type) {
    switch (type) {
        case kEventFix: return 8 + 1 + 1 + 4 + CReportedByEntry::kVersionFieldSize;
        case kEventVerify: return 1;
        case kEventClose: return 4;
        case kEventEstimate: return 8 + 4 + CReportedByEntry::kVersionFieldSize;
        default: return 0;
    }
}

// The stream cannot be right: the defect is corrupt.
struct StreamDamaged {};

// Reads values after checking that they are there (the value functions read missing bytes as
// zeros). A value that is not there throws StreamEnded; file failures are thrown on as
// CFileException.
class DefectReader {
public:
    explicit DefectReader(CFileStream& file) : in_(file) {}

    uint64_t BytesLeft() { return in_.BytesLeft(); }
    void Need(uint64_t count) {
        if (!in_.Has(count)) throw StreamEnded{};
    }

    uint8_t Byte() {
        uint8_t value = 0;
        Check(in_.Byte(value));
        return value;
    }
    uint16_t Short() {
        uint16_t value = 0;
        Check(in_.Short(value));
        return value;
    }
    uint32_t Long() {
        uint32_t value = 0;
        Check(in_.Long(value));
        return value;
    }
    uint32_t Date() {
        uint32_t value = 0;
        Check(in_.Date(value));
        return value;
    }
    double Double() {
        double value = 0.0;
        Check(in_.Double(value));
        return value;
    }
    void Skip(uint64_t count) { Check(in_.Skip(count)); }
    uint64_t Position() { return in_.Position(); }
    void SeekTo(uint64_t position) { in_.SeekTo(position); }

    // A short string of any stored length, its NULs made spaces, cut to most bytes.
    std::string ShortText(size_t most) {
        const uint8_t length = Byte();
        char characters[255];
        Check(in_.Bytes(characters, length));
        NulsToSpaces(characters, length);
        return std::string(
            platform::CutAtCharBoundary(std::string_view(characters, length), most));
    }
    // A counted string with an 8-bit length, NULs kept.
    void CountedText8(CCountedString& out) {
        const uint8_t length = Byte();
        Check(in_.Text(length, false, out));
    }
    // A counted string with a 16-bit length; a length that no writer stores is damage.
    void CountedText16(CCountedString& out) {
        const uint16_t length = Short();
        if (length > static_cast<uint16_t>(CCountedString::kMaxStreamLength)) throw StreamDamaged{};
        Check(in_.Text(length, true, out));
    }

    // The file at the position reached, for the parts that read themselves.
    CFileStream& File() { return in_.File(); }

private:
    static void Check(bool read) {
        if (!read) throw StreamEnded{};
    }

    StreamReader in_;
};

std::string_view UpToNul(std::string_view text) { return text.substr(0, text.find('\0')); }

std::string Cut(std::string_view text, size_t most) {
    return std::string(platform::CutAtCharBoundary(UpToNul(text), most));
}

// text's characters, cut to what a stream holds without splitting a character.
std::string_view StreamText(const CCountedString& text) {
    if (text.GetText() == nullptr) return {};
    return platform::CutAtCharBoundary(
        std::string_view(text.GetText(), static_cast<size_t>(text.GetLength())),
        CCountedString::kMaxStreamLength);
}

void WriteCountedText(CFileStream& file, const CCountedString& text) {
    const std::string_view kept = StreamText(text);
    WriteShort(file, static_cast<uint16_t>(kept.size()), false);
    if (!kept.empty()) WriteBytes(file, kept.data(), kept.size(), false);
}

// How to reach the reporter of an old stream: the e-mail address of the reporter's record, or
// its first phone number when the address is empty; empty without a user table or record.
std::string ReporterContact(IDBDoc* document, uint32_t reporter) {
    if (document == nullptr || document->GetTable(kUserTable) == nullptr) return {};
    const auto* person =
        dynamic_cast<const IPersonContact*>(document->FindRecord(kUserTable, reporter));
    if (person == nullptr) return {};
    std::string contact;
    person->GetEmailAddress(contact);
    if (contact.empty()) person->GetPhoneNumber(0, contact);
    return contact;
}

uint32_t ElementValue(const CValueArray& array, uint32_t index) {
    const void* element = array.ElementPtr(index);
    if (array.ElementSize() == 2) {
        uint16_t value;
        std::memcpy(&value, element, 2);
        return value;
    }
    uint32_t value;
    std::memcpy(&value, element, 4);
    return value;
}

bool ContainsValue(const CValueArray& array, uint32_t value) {
    for (uint32_t i = 1; i <= array.Count(); ++i) {
        if (ElementValue(array, i) == value) return true;
    }
    return false;
}

void AppendValue(CValueArray& array, uint32_t value) {
    if (array.ElementSize() == 2) {
        const uint16_t narrow = static_cast<uint16_t>(value);
        array.InsertAt(1, CDynamicArray::kEndIndex, &narrow);
    } else {
        array.InsertAt(1, CDynamicArray::kEndIndex, &value);
    }
}

// ---- The shared block of a loaded defect --------------------------------------------------

// Walks a stored stream as the reader will, adding up what its entries, events, workaround and
// notification list take in the defect's shared block: each object's slot and each non-empty
// counted text's characters with their terminator. The walk stops quietly where it cannot follow the reader (an older stream,
// an unknown event, a custom configuration, attachments, damage): what it has counted is still
// right, and the parts after that get allocations of their own.
class PartsMeasure {
public:
    PartsMeasure(const uint8_t* data, size_t length) : data_(data), length_(length) {}

    size_t Bytes() {
        try {
            Walk();
        } catch (const StreamEnded&) {
        }
        return bytes_;
    }

private:
    void Need(size_t count) {
        if (length_ - at_ < count) throw StreamEnded{};
    }
    void Skip(size_t count) {
        Need(count);
        at_ += count;
    }
    uint8_t Byte() {
        Need(1);
        return data_[at_++];
    }
    uint16_t Short() {
        Need(2);
        const uint16_t value = static_cast<uint16_t>(data_[at_] << 8 | data_[at_ + 1]);
        at_ += 2;
        return value;
    }
    uint32_t Long() {
        const uint32_t high = Short();
        return high << 16 | Short();
    }
    void ShortText() { Skip(Byte()); }
    // A short text (core/containers/ShortText.h) of length bytes: too long to lie in its
    // object, its characters and terminator are counted.
    void ApartText(size_t length) {
        if (length > CShortText::kInlineLength) bytes_ += length + 1;
    }
    // A counted text that a part keeps: its characters and terminator are counted.
    void KeptText() {
        const uint16_t length = Short();
        if (length > CCountedString::kMaxStreamLength) throw StreamEnded{};
        Skip(length);
        if (length > 0) bytes_ += size_t(length) + 1;
    }

    void Walk() {
        const uint16_t version = Short();
        // The streams that store their entries; older ones make theirs from the defect's fields.
        if (version < kStoredEntriesVersion || version > CDefectRecord::kStreamVersion) return;
        Skip(1 + 4 + 4 + 4 + 4);  // deleted mark, added, type, resolution, priority
        ShortText();              // summary
        Skip(1);                  // duplicate
        bool rare = Byte() != 0;  // reserved byte
        Skip(4 + 4 + 4);          // product, entered by, entered
        if (version == kStoredEntriesVersion) Skip(Short());  // the first description part
        Skip(4 + 4 + 4 + 4 + 8);  // assigned to and when, fixed by and when, hours
        ShortText();              // version fixed
        Skip(1 + 1 + 4 + 4);      // documentation, test plan, verified by and when
        rare = Byte() != 0 || rare;  // reserved text
        Skip(data_[at_ - 1]);
        rare = Long() != 0 || rare;  // reserved value
        const uint16_t events = Short();
        for (uint16_t i = 0; i < events; ++i) {
            const auto type = static_cast<int16_t>(Short());
            const size_t size = DefectEventObjectSize(type);
            if (size == 0) return;
            Skip(4 + 4);  // user, date
            KeptText();   // notes
            bytes_ += CSharedBlock::SlotBytes(size);
            Skip(EventFieldBytes(type));
            if (type == kEventReleaseNotes) ShortText();  // the version released
        }
        Skip(2 + 4);  // state, component
        rare = Byte() != 0 || rare;  // reference
        Skip(data_[at_ - 1]);
        if (rare) bytes_ += CSharedBlock::SlotBytes(sizeof(CDefectRecord::RareFields));
        const uint16_t entries = Short();
        if (entries > 0) bytes_ += CSharedBlock::SlotBytes(entries * sizeof(void*));  // the list
        for (uint16_t i = 0; i < entries; ++i) {
            bytes_ += CSharedBlock::SlotBytes(sizeof(CReportedByEntry));
            const uint16_t entryVersion = Short();
            Skip(4);  // reporter
            ApartText(std::min<size_t>(Byte(), CReportedByEntry::kMaxContactLength));  // contact
            Skip(data_[at_ - 1]);
            Skip(4);  // date found
            // The version found; the found-by summary copies the first entry's.
            const size_t version = std::min<size_t>(Byte(), CReportedByEntry::kMaxVersionLength);
            Skip(CReportedByEntry::kMaxVersionLength);
            ApartText(version);
            if (i == 0) ApartText(version);
            KeptText();   // description
            Skip(4);      // reproduced
            KeptText();   // steps
            const auto kind = static_cast<int16_t>(Short());
            if (kind == CReportedByEntry::kCustomConfiguration) return;
            if (kind == CReportedByEntry::kStandardConfiguration) Skip(4);
            if (Long() != 0) return;  // attachments
            // Other hardware, which lies apart from the entry when there is any.
            if (entryVersion >= CReportedByEntry::kOtherHardwareVersion) Skip(Short());
        }
        if (version < kWorkaroundVersion) return;
        Skip(4);  // severity
        // The workaround, kept with the rare fields.
        const size_t before = bytes_;
        KeptText();
        if (bytes_ != before && !rare) {
            bytes_ += CSharedBlock::SlotBytes(sizeof(CDefectRecord::RareFields));
        }
        if (version < kNumberVersion) return;
        Skip(4 + 4);  // last change, number
        // The notification list, unless it is the empty one a defect makes when first used.
        if (Long() != 4 || Long() != 0) bytes_ += CSharedBlock::SlotBytes(sizeof(CSerializableArray));
    }

    const uint8_t* data_;
    size_t length_;
    size_t at_ = 0;
    size_t bytes_ = 0;
};

// Walks a stored stream to its deleted mark and number, building nothing, for the streams that
// store their entries (261 to 267). It follows the reader exactly where the stream is whole and
// made of the parts a writer of ours stores; anything else (an older layout, an unknown event, a
// configuration of an entry's own, attachments, a length no writer stores, a stream that ends
// early) gives up, and the caller asks the reader itself.
class NumberWalk {
public:
    NumberWalk(const uint8_t* data, size_t length) : data_(data), length_(length) {}

    // False where the walk gave up.
    bool Read(bool& deleted, int32_t& number) {
        try {
            return Walk(deleted, number);
        } catch (const StreamEnded&) {
            return false;
        }
    }

private:
    size_t Left() const { return length_ - at_; }
    void Need(size_t count) {
        if (Left() < count) throw StreamEnded{};
    }
    void Skip(size_t count) {
        Need(count);
        at_ += count;
    }
    uint8_t Byte() {
        Need(1);
        return data_[at_++];
    }
    uint16_t Short() {
        Need(2);
        const uint16_t value = static_cast<uint16_t>(data_[at_] << 8 | data_[at_ + 1]);
        at_ += 2;
        return value;
    }
    uint32_t Long() {
        const uint32_t high = Short();
        return high << 16 | Short();
    }
    void ShortText() { Skip(Byte()); }
    // A counted text with a 16-bit length; a length no writer stores is damage.
    void CountedText() {
        const uint16_t length = Short();
        if (length > CCountedString::kMaxStreamLength) throw StreamEnded{};
        Skip(length);
    }

    bool Walk(bool& deleted, int32_t& number) {
        const uint16_t version = Short();
        if (version < kStoredEntriesVersion || version > CDefectRecord::kStreamVersion) {
            return false;
        }
        const bool mark = Byte() != 0;
        Skip(4 + 4 + 4 + 4);      // added, type, resolution, priority
        ShortText();              // summary
        Skip(1 + 1 + 4 + 4 + 4);  // duplicate, reserved byte, product, entered by, entered
        if (version == kStoredEntriesVersion) CountedText();  // the first description part
        Skip(4 + 4 + 4 + 4 + 8);  // assigned to and when, fixed by and when, hours
        ShortText();              // version fixed
        Skip(1 + 1 + 4 + 4);      // documentation, test plan, verified by and when
        ShortText();              // reserved text
        Skip(4);                  // reserved value
        const uint16_t events = Short();
        if (events > Left() / SmallestEvent(version)) return false;
        for (uint16_t i = 0; i < events; ++i) {
            const auto type = static_cast<int16_t>(Short());
            if (DefectEventObjectSize(type) == 0) return false;
            Skip(4 + 4);    // user, date
            CountedText();  // notes
            Skip(EventFieldBytes(type));
            if (type == kEventReleaseNotes) ShortText();  // the version released
        }
        Skip(2 + 4);  // state, component
        ShortText();  // reference
        const uint16_t entries = Short();
        if (entries > kMaxReportedByEntries || entries > Left() / kSmallestEntry) return false;
        for (uint16_t i = 0; i < entries; ++i) {
            const uint16_t entryVersion = Short();
            Skip(4);        // reporter
            ShortText();    // contact
            Skip(4 + CReportedByEntry::kVersionFieldSize);  // date and version found
            CountedText();  // description
            Skip(4);        // reproduced
            CountedText();  // steps
            const auto kind = static_cast<int16_t>(Short());
            if (kind == CReportedByEntry::kCustomConfiguration) return false;
            if (kind == CReportedByEntry::kStandardConfiguration) Skip(4);
            if (Long() != 0) return false;  // attachments
            if (entryVersion >= CReportedByEntry::kOtherHardwareVersion) CountedText();
        }
        if (version >= kSeverityVersion) Skip(4);
        if (version >= kWorkaroundVersion) CountedText();
        if (version >= kLastChangeVersion) Skip(4);
        if (version < kNumberVersion) {
            number = 0;  // the record id: the caller's
        } else {
            number = static_cast<int32_t>(Long());
        }
        deleted = mark;
        return true;
    }

    const uint8_t* data_;
    size_t length_;
    size_t at_ = 0;
};

}  // namespace

CDefectRecord::RareFields& CDefectRecord::MakeRare() {
    if (rare_ == nullptr) rare_ = std::make_unique<RareFields>();
    return *rare_;
}

const CDefectRecord::RareFields& CDefectRecord::Rare() const {
    static const RareFields none;
    return rare_ != nullptr ? *rare_ : none;
}

CSerializableArray& CDefectRecord::GetNotificationList() {
    if (notifications_ == nullptr) notifications_ = std::make_unique<CSerializableArray>(4);
    return *notifications_;
}

const CSerializableArray& CDefectRecord::GetNotificationList() const {
    if (notifications_ != nullptr) return *notifications_;
    // One per thread: reading an array registers its iterators in it.
    static thread_local const CSerializableArray empty(4);
    return empty;
}

std::vector<uint32_t> CDefectRecord::NotificationIds() const {
    std::vector<uint32_t> ids;
    const CSerializableArray& list = GetNotificationList();
    ids.reserve(list.Count());
    for (uint32_t i = 1; i <= list.Count(); ++i) ids.push_back(ElementValue(list, i));
    return ids;
}

// ---- Construction ---------------------------------------------------------------------------

CDefectRecord::CDefectRecord(IDBDoc* owner)
    : CRecord(owner) {
    SetAddedTime(0);
}

// Read makes the notification list; one made here would only be dropped.
CDefectRecord::CDefectRecord(const uint8_t* buffer, size_t length, IDBDoc* owner)
    : CRecord(owner) {
    SetAddedTime(0);
    CMemoryFile file(buffer, length);
    // The entries and events, with their texts, come from one block (unless Load opened one
    // for the defect too).
    const CSharedBlock::Scope parts(PartsMeasure(buffer, length).Bytes());
    ReadGuarded(*this, file);
}

CDefectRecord* CDefectRecord::Load(const uint8_t* buffer, size_t length, IDBDoc* owner) {
    const CSharedBlock::Scope block(CSharedBlock::SlotBytes(sizeof(CDefectRecord)) +
                                    PartsMeasure(buffer, length).Bytes());
    return new CDefectRecord(buffer, length, owner);
}

CDefectRecord::~CDefectRecord() {
    DeleteAllEvents();
}

// ---- Stream -----------------------------------------------------------------------------------

void CDefectRecord::Write(CFileStream& file) {
    try {
        WriteStream(file);
    } catch (DBStatus) {
        AlertBox(kDatabaseErrorText);
        throw;
    } catch (const CFileException& failure) {
        char text[128];
        std::snprintf(text, sizeof text, kFileErrorFormat, static_cast<int>(failure.Cause()));
        AlertBox(text);
        throw;
    } catch (const std::bad_alloc&) {
        AlertBox(kMemoryErrorText);
        throw;
    } catch (...) {
        AlertBox(kOtherErrorText);
        throw;
    }
}

void CDefectRecord::WriteStream(CFileStream& file) {
    // Counts the stream cannot hold, or the reader would refuse, end the write before a byte of
    // it is written.
    if (events_.Count() > 0xFFFF || entries_.size() > kMaxReportedByEntries) {
        throw kRecordMemoryFailure;
    }
    WriteShort(file, kStreamVersion, false);
    WriteByte(file, IsDeleted() ? 1 : 0, false);
    WriteDate(file, AddedTime(), false);
    WriteLong(file, type_, false);
    WriteLong(file, workflow_.resolution, false);
    WriteLong(file, priority_, false);
    WritePString(file, summary_.c_str(), false);
    WriteByte(file, duplicate_, false);
    WriteByte(file, GetReservedByte(), false);
    WriteLong(file, product_, false);
    WriteLong(file, enteredBy_, false);
    WriteDate(file, dateEntered_, false);
    WriteLong(file, workflow_.assignedTo, false);
    WriteDate(file, workflow_.dateAssigned, false);
    WriteLong(file, workflow_.fixedBy, false);
    WriteDate(file, workflow_.dateFixed, false);
    WriteDouble(file, workflow_.hoursToFix, false);
    WritePString(file, workflow_.versionFixed.c_str(), false);
    WriteByte(file, workflow_.affectsDocumentation, false);
    WriteByte(file, workflow_.affectsTestPlan, false);
    WriteLong(file, workflow_.verifiedBy, false);
    WriteDate(file, workflow_.dateVerified, false);
    WritePString(file, GetReservedText().c_str(), false);
    WriteLong(file, GetReservedValue(), false);

    WriteShort(file, static_cast<uint16_t>(events_.Count()), false);
    for (uint32_t i = 1; i <= events_.Count(); ++i) {
        const CDefectEvent* event = events_.GetEvent(i);
        if (event == nullptr) throw kRecordMemoryFailure;
        WriteShort(file, static_cast<uint16_t>(event->GetType()), false);
        event->Write(file);
    }
    WriteShort(file, static_cast<uint16_t>(workflow_.state), false);
    WriteLong(file, component_, false);
    WritePString(file, GetReference().c_str(), false);

    WriteShort(file, static_cast<uint16_t>(entries_.size()), false);
    for (const auto& entry : entries_) {
        if (entry == nullptr) throw kRecordMemoryFailure;
        entry->Write(file);
    }
    WriteLong(file, severity_, false);
    WriteCountedText(file, Rare().workaround);
    if (LastChangeTime() == kDateNotSet) SetLastChangeTime(AddedTime());
    WriteDate(file, LastChangeTime(), false);
    WriteLong(file, static_cast<uint32_t>(number_), false);
    GetNotificationList().Write(&file);
    WriteLong(file, disposition_, false);
    GetNotificationList().Write(&file);
}

void CDefectRecord::ReadGuarded(CDefectRecord& defect, CFileStream& file) {
    defect.Read(file);
}

void CDefectRecord::Read(CFileStream& file) {
    DeleteAllEvents();
    RemoveAllReportedByEntries();
    // A defect left without a list (damage, an older stream) shows an empty one until it uses it.
    notifications_.reset();
    try {
        ReadStreamBody(file);
    } catch (const StreamEnded&) {
    } catch (const StreamDamaged&) {
        ShowCorruptMessage();
    } catch (const CFileException&) {
        ShowCorruptMessage();
    } catch (long) {
        // A notification list block that cannot be right.
        ShowCorruptMessage();
    }
}

void CDefectRecord::ReadStreamBody(CFileStream& file) {
    DefectReader in(file);
    uint16_t version = 0;
    try {
        version = in.Short();
    } catch (const StreamEnded&) {
        throw StreamDamaged{};
    }
    if (version < kOldestStreamVersion || version > kStreamVersion) throw StreamDamaged{};

    if (version >= kDeletedMarkVersion) SetDeleted(in.Byte() != 0);
    SetAddedTime(in.Date());
    type_ = in.Long();
    in.Long();  // the stored resolution: the history sets it
    priority_ = in.Long();
    summary_ = in.ShortText(kMaxSummaryLength);
    duplicate_ = in.Byte();
    SetRare(&RareFields::reservedByte, in.Byte());
    product_ = in.Long();

    if (version < kStoredEntriesVersion) {
        found_.foundBy = in.Long();
        found_.dateFound = in.Date();
        found_.reproducibility = in.Byte() != 0 ? kReproducedAlways : kReproducedNever;
    } else {
        enteredBy_ = in.Long();
        dateEntered_ = in.Date();
    }

    // The description of the first report, in two parts in the oldest streams.
    CCountedString firstPart;
    CCountedString secondPart;
    if (version <= kStoredEntriesVersion) {
        if (version < kLongFirstPartVersion) {
            in.CountedText8(firstPart);
        } else {
            in.CountedText16(firstPart);
        }
    }
    if (version < kStoredEntriesVersion) {
        found_.versionFound = in.ShortText(kMaxVersionLength);
        found_.standardConfiguration = in.Long();
        if (version < kLongSecondPartVersion) {
            in.CountedText8(secondPart);
        } else {
            in.CountedText16(secondPart);
        }
    }

    // The stored copies of the workflow fields; the history rebuilds them below.
    in.Long();   // assigned to
    in.Date();   // date assigned
    in.Long();   // fixed by
    in.Date();   // date fixed
    if (version < kLongSecondPartVersion) {
        in.Long();  // whole hours
    } else if (version < kDoubleHoursVersion) {
        in.Skip(kSkippedHoursSize);
    } else {
        in.Double();
    }
    in.ShortText(kMaxVersionLength);  // version fixed
    in.Byte();   // affects documentation
    in.Byte();   // affects test plan
    in.Long();   // verified by
    in.Date();   // date verified
    SetRare(&RareFields::reservedText, in.ShortText(kMaxVersionLength));
    SetRare(&RareFields::reservedValue, in.Long());

    // The workflow fields were cleared with the events (Read).
    const uint16_t eventCount = in.Short();
    if (eventCount > in.BytesLeft() / SmallestEvent(version)) throw StreamDamaged{};
    events_.Reserve(eventCount);
    // A history reads back in the sequence it was stored in; the workflow is rebuilt once.
    try {
        for (uint16_t i = 0; i < eventCount; ++i) {
            if (in.BytesLeft() < 2) throw StreamDamaged{};
            const auto type = static_cast<int16_t>(in.Short());
            std::unique_ptr<CDefectEvent> event = CreateDefectEvent(type);
            if (event == nullptr) throw StreamDamaged{};
            event->SetStreamVersion(static_cast<int16_t>(version));
            if (!event->Read(in.File())) throw StreamDamaged{};
            events_.AppendEvent(event.get());
            event.release();
        }
    } catch (...) {
        workflow_.RebuildWorkflow(events_, Owner());
        throw;
    }
    workflow_.RebuildWorkflow(events_, Owner());
    if (workflow_.fixedBy == 0) workflow_.hoursToFix = kHoursNotGiven;
    in.Short();  // the stored state

    if (version >= kStoredEntriesVersion) {
        component_ = in.Long();
        SetRare(&RareFields::reference, in.ShortText(kMaxReferenceLength));
        const uint16_t entryCount = in.Short();
        if (entryCount > kMaxReportedByEntries || entryCount > in.BytesLeft() / kSmallestEntry) {
            throw StreamDamaged{};
        }
        entries_.reserve(entryCount);
        for (uint16_t i = 0; i < entryCount; ++i) {
            auto entry = std::make_unique<CReportedByEntry>(Owner());
            if (!entry->Read(in.File())) {
                UpdateFoundBySummary();
                throw StreamDamaged{};
            }
            entries_.push_back(std::move(entry));
        }
        UpdateFoundBySummary();
    } else {
        auto entry = std::make_unique<CReportedByEntry>(Owner());
        entry->SetReporter(found_.foundBy);
        entry->SetDateFound(found_.dateFound);
        entry->SetVersionFound(found_.versionFound);
        entry->SetContact(ReporterContact(Owner(), found_.foundBy));
        entry->SetDescription(secondPart.GetText());
        if (found_.standardConfiguration != 0) {
            entry->SetConfigurationKind(CReportedByEntry::kStandardConfiguration);
            entry->SetStandardConfiguration(found_.standardConfiguration);
        } else {
            entry->SetConfigurationKind(CReportedByEntry::kReporterConfiguration);
        }
        entry->SetReproduced(found_.reproducibility);
        entries_.push_back(std::move(entry));
    }
    if (version <= kStoredEntriesVersion && !entries_.empty()) {
        CCountedString& description = entries_.front()->GetDescription();
        description.Prepend(firstPart);
        if (description.GetLength() > CCountedString::kMaxStreamLength) {
            description.SetFromCString(std::string(StreamText(description)));
        }
    }

    if (version >= kSeverityVersion) severity_ = in.Long();
    if (version >= kWorkaroundVersion) {
        // Most defects have none: the rare fields are made only for one that is there (its
        // length looked at first), so that its text comes from the defect's block.
        const uint64_t workaround = in.Position();
        const bool none = in.BytesLeft() >= 2 && in.Short() == 0;
        in.SeekTo(workaround);
        if (rare_ != nullptr || !none) {
            in.CountedText16(MakeRare().workaround);
        } else {
            CCountedString empty;
            in.CountedText16(empty);
        }
    }
    if (version >= kLastChangeVersion) {
        SetLastChangeTime(in.Date());
    } else {
        SetLastChangeTime(AddedTime());
    }

    if (version >= kNumberVersion) {
        number_ = static_cast<int32_t>(in.Long());
        in.Need(kListHeaderSize);
        // Most defects notify nobody: their list is made when first used, not kept empty.
        const uint64_t list = in.Position();
        if (in.Long() != 4 || in.Long() != 0) {
            in.SeekTo(list);
            auto read = std::make_unique<CSerializableArray>(4);
            read->Read(&in.File());
            notifications_ = std::move(read);
        }
    } else {
        number_ = static_cast<int32_t>(CRecordTable::LoadContext().recordId);
    }

    disposition_ = 0;
    if (version >= kDispositionVersion && in.BytesLeft() > 0) disposition_ = in.Long();
}

CDefectRecord::StoredNumber CDefectRecord::ReadStoredNumber(const uint8_t* body, size_t length,
                                                            uint32_t recordId) {
    StoredNumber stored;
    const uint16_t version = length >= 2 ? static_cast<uint16_t>(body[0] << 8 | body[1]) : 0;
    // Loading ends by giving the defect its id, which a number of -1 then takes (SetId).
    const auto loaded = [recordId](int32_t number) {
        return number == kNumberFromId ? static_cast<int32_t>(recordId) : number;
    };
    if (NumberWalk(body, length).Read(stored.deleted, stored.number)) {
        if (version < kNumberVersion) stored.number = static_cast<int32_t>(recordId);
        stored.number = loaded(stored.number);
        return stored;
    }
    // The reader itself, quietly: what it leaves in a new defect is what every station shows.
    CDefectRecord defect(nullptr);
    bool whole = false;
    try {
        CMemoryFile file(body, length);
        defect.ReadStreamBody(file);
        whole = true;
    } catch (...) {
    }
    stored.deleted = defect.IsDeleted();
    stored.number = defect.number_;
    // Older streams take the id of the record they are loaded from, once read to their end.
    if (version < kNumberVersion) stored.number = whole ? static_cast<int32_t>(recordId) : 0;
    stored.number = loaded(stored.number);
    return stored;
}

void CDefectRecord::ShowCorruptMessage() const {
    const uint32_t loading = CRecordTable::LoadContext().recordId;
    AlertBox("Defect #" + std::to_string(loading != 0 ? loading : Id()) +
             " is corrupt (probably due to a system crash.) Re-edit it to correct the problem.");
}

bool CDefectRecord::SerializeToMemory(std::vector<uint8_t>& stream) {
    return SerializeWithWrite(stream);
}

void CDefectRecord::SetId(uint32_t id) {
    CRecord::SetId(id);
    if (number_ == kNumberFromId) number_ = static_cast<int32_t>(id);
}

std::unique_ptr<CDefectRecord> CDefectRecord::Clone() {
    std::vector<unsigned char> bytes;
    try {
        CMemoryFile file;
        Write(file);
        bytes = file.TakeData();
    } catch (...) {
        return nullptr;
    }
    auto copy = std::make_unique<CDefectRecord>(bytes.data(), bytes.size(), Owner());
    const size_t entries = std::min(copy->entries_.size(), entries_.size());
    for (size_t n = 0; n < entries; ++n) {
        copy->entries_[n]->SetSerial(entries_[n]->GetSerial());
    }
    for (uint32_t n = 1; n <= copy->GetEventCount(); ++n) {
        CDefectEvent* mine = GetEvent(n);
        CDefectEvent* theirs = copy->GetEvent(n);
        if (mine != nullptr && theirs != nullptr) theirs->SetSerial(mine->GetSerial());
    }
    return copy;
}

bool CDefectRecord::MergeDefect(const CDefectRecord& other) {
    bool agreed = true;
    const auto mergeId = [&agreed](uint32_t& mine, uint32_t theirs) {
        if (theirs == mine || theirs == 0) return;
        if (theirs < mine || mine == 0) mine = theirs;
        agreed = false;
    };
    mergeId(type_, other.type_);
    mergeId(priority_, other.priority_);
    mergeId(product_, other.product_);
    mergeId(component_, other.component_);
    mergeId(disposition_, other.disposition_);
    mergeId(severity_, other.severity_);

    if (GetReference().empty()) {
        SetRare(&RareFields::reference, other.GetReference());
    } else if (!other.GetReference().empty() &&
               CompareStringsNoCase(GetReference().c_str(), other.GetReference().c_str()) != 0) {
        agreed = false;
    }

    if (other.dateEntered_ != kDateNotSet &&
        (dateEntered_ == kDateNotSet || other.dateEntered_ < dateEntered_)) {
        dateEntered_ = other.dateEntered_;
        if (Owner() != nullptr && Owner()->FindRecord(kUserTable, other.enteredBy_) != nullptr) {
            enteredBy_ = other.enteredBy_;
        }
        agreed = false;
    }

    if (other.Rare().workaround.GetLength() > 0) {
        std::string joined(StreamText(Rare().workaround));
        joined += '\r';
        joined.append(other.Rare().workaround.View());
        MakeRare().workaround.SetFromCString(
            std::string(platform::CutAtCharBoundary(joined, kMaxWorkaroundLength)));
    }

    // The counts are taken first: a defect merged into itself must not go on copying its own
    // copies.
    const uint32_t eventCount = other.GetEventCount();
    std::vector<std::unique_ptr<CDefectEvent>> copies;
    copies.reserve(eventCount);
    for (uint32_t n = 1; n <= eventCount; ++n) {
        if (const CDefectEvent* event = other.GetEvent(n)) copies.push_back(event->Clone());
    }
    PlaceSequence(std::move(copies));

    const size_t entryCount = other.entries_.size();
    for (size_t n = 0; n < entryCount; ++n) {
        if (entries_.size() >= kMaxReportedByEntries) {
            agreed = false;
            break;
        }
        entries_.push_back(other.entries_[n]->Clone());
    }

    const CSerializableArray& theirs = other.GetNotificationList();
    for (uint32_t i = 1; i <= theirs.Count(); ++i) {
        const uint32_t user = ElementValue(theirs, i);
        CSerializableArray& ours = GetNotificationList();
        if (!ContainsValue(ours, user)) AppendValue(ours, user);
    }

    UpdateFoundBySummary();
    return agreed;
}

// ---- Fields -----------------------------------------------------------------------------------

void CDefectRecord::SetSummary(std::string_view text) {
    summary_ = Cut(text, kMaxSummaryLength);
}

void CDefectRecord::SetReference(std::string_view text) {
    SetRare(&RareFields::reference, Cut(text, kMaxReferenceLength));
}

void CDefectRecord::SetVersionFound(std::string_view text) {
    found_.versionFound = Cut(text, kMaxVersionLength);
}

void CDefectRecord::SetWorkaround(const char* text) {
    const std::string_view whole = text != nullptr ? std::string_view(text) : std::string_view();
    if (rare_ == nullptr && whole.empty()) return;
    MakeRare().workaround.SetFromCString(
        std::string(platform::CutAtCharBoundary(whole, kMaxWorkaroundLength)));
}

// ---- Events -----------------------------------------------------------------------------------

uint32_t CDefectRecord::GetLastEventDate() const {
    const CDefectEvent* last = events_.GetEvent(events_.Count());
    return last != nullptr ? last->GetDate() : found_.dateFound;
}

void CDefectRecord::AddEvent(std::unique_ptr<CDefectEvent> event) {
    if (event == nullptr) return;
    events_.PlaceEvent(event.get());
    event.release();
    workflow_.RebuildWorkflow(events_, Owner());
}

void CDefectRecord::SetEvents(std::vector<std::unique_ptr<CDefectEvent>> events) {
    // Room first, beside the history that still stands: removals never shrink the block, so the
    // appends below cannot fail, and a failure here leaves the history whole.
    events_.Reserve(events.size());
    DeleteAllEvents();
    for (std::unique_ptr<CDefectEvent>& event : events) {
        if (event != nullptr) events_.AppendEvent(event.release());
    }
    workflow_.RebuildWorkflow(events_, Owner());
}

void CDefectRecord::PlaceSequence(std::vector<std::unique_ptr<CDefectEvent>> sequence) {
    // Room first, so that no insertion below can fail halfway and the list takes every event.
    events_.Reserve(sequence.size());
    std::vector<CDefectEvent*> placed;
    placed.reserve(sequence.size());
    for (std::unique_ptr<CDefectEvent>& event : sequence) {
        if (event != nullptr) placed.push_back(event.release());
    }
    events_.PlaceSequence(placed);
    workflow_.RebuildWorkflow(events_, Owner());
}

void CDefectRecord::InsertEvents(std::vector<std::unique_ptr<CDefectEvent>> events,
                                 const std::vector<uint32_t>& places) {
    events_.Reserve(events.size());
    // From the last to the first, so that every place still counts in the history as it stood
    // and events of one place end in their order.
    workflow_.Clear();
    for (size_t i = events.size(); i-- > 0;) {
        if (events[i] == nullptr) continue;
        CDefectEvent* event = events[i].release();
        const uint32_t place = i < places.size() ? places[i] : CDynamicArray::kEndIndex;
        events_.InsertAt(1, place, &event);
    }
    workflow_.RebuildWorkflow(events_, Owner());
}

void CDefectRecord::RemoveEvent(const CDefectEvent* event) {
    if (event == nullptr) return;
    for (uint32_t i = 1; i <= events_.Count(); ++i) {
        CDefectEvent* present = events_.GetEvent(i);
        if (present != event) continue;
        // The release notes the workflow points at may be the event's.
        workflow_.Clear();
        events_.RemoveAt(1, i);
        delete present;
        workflow_.RebuildWorkflow(events_, Owner());
        return;
    }
}

void CDefectRecord::RebuildFromHistory() {
    workflow_.Clear();
    workflow_.RebuildWorkflow(events_, Owner());
}

void CDefectRecord::PlaceEventAgain(const CDefectEvent* event) {
    for (uint32_t i = 1; i <= events_.Count(); ++i) {
        CDefectEvent* present = events_.GetEvent(i);
        if (present != event || present == nullptr) continue;
        events_.RemoveAt(1, i);
        events_.PlaceEvent(present);
        workflow_.Clear();
        workflow_.RebuildWorkflow(events_, Owner());
        return;
    }
}

void CDefectRecord::ApplyEvent(const CDefectEvent& event) {
    workflow_.ApplyEvent(event, Owner());
}

void CDefectRecord::ClearEventFields() {
    workflow_.Clear();
}

std::vector<std::unique_ptr<CDefectEvent>> CDefectRecord::DetachAllEvents() {
    ClearEventFields();
    std::vector<std::unique_ptr<CDefectEvent>> detached;
    detached.reserve(events_.Count());
    for (uint32_t i = 1; i <= events_.Count(); ++i) {
        if (CDefectEvent* event = events_.GetEvent(i)) detached.emplace_back(event);
    }
    events_.RemoveAt(events_.Count(), 1);
    return detached;
}

void CDefectRecord::DeleteAllEvents() {
    ClearEventFields();
    for (uint32_t i = 1; i <= events_.Count(); ++i) delete events_.GetEvent(i);
    events_.RemoveAt(events_.Count(), 1);
}

// ---- Reported-by entries --------------------------------------------------------------------

CReportedByEntry* CDefectRecord::GetReportedByEntry(uint32_t n) const {
    if (n < 1 || n > entries_.size()) return nullptr;
    return entries_[n - 1].get();
}

bool CDefectRecord::AddReportedByEntry(std::unique_ptr<CReportedByEntry>&& entry) {
    if (entry == nullptr || entries_.size() >= kMaxReportedByEntries) return false;
    entries_.push_back(std::move(entry));
    return true;
}

void CDefectRecord::RemoveReportedByEntry(uint32_t n) {
    if (n < 1 || n > entries_.size()) return;
    entries_.erase(entries_.begin() + (n - 1));
}

void CDefectRecord::RemoveAllReportedByEntries() {
    entries_.clear();
}

void CDefectRecord::UpdateFoundBySummary() {
    found_ = FoundBySummary();
    const CReportedByEntry* first = GetReportedByEntry(1);
    if (first == nullptr) return;
    found_.foundBy = first->GetReporter();
    found_.dateFound = first->GetDateFound();
    found_.versionFound = first->VersionFound();
    found_.reproducibility = first->GetReproduced();
    if (first->GetConfigurationKind() == CReportedByEntry::kStandardConfiguration) {
        found_.standardConfiguration = first->GetStandardConfiguration();
    }
}
