/*
 * Holds one report of a defect and turns it into a stream and back; Read must follow Write field
 * by field. The reporter, the reproducibility and a standard configuration are kept as ids and
 * looked up in the document at each call. Other hardware, a custom configuration and the
 * attachments live in a separate Extras block, made when one of them is first needed, and the
 * getters answer empty values while it is absent. The configuration kind decides which
 * configuration is written and which one GetConfiguration looks up.
 */
#include "records/defects/ReportedByEntry.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

#include "core/Record.h"
#include "core/containers/Messages.h"
#include "core/containers/ValueStream.h"
#include "core/services/IDBDoc.h"
#include "core/store/FileFormat.h"
#include "platform/Utf8.h"
#include "records/defects/StreamReader.h"
#include "records/project/ConfigurationOwner.h"
#include "records/project/SystemRecord.h"

// Its objects may lie in a shared block, which aligns them to 8 bytes.
static_assert(alignof(CReportedByEntry) <= CSharedBlock::kAlignment);

namespace {

constexpr uint32_t kUserTable = FourCharCode("user");
constexpr uint32_t kReproducedList = FourCharCode("rpro");
constexpr uint32_t kConfigurationTable = FourCharCode("scfg");

// "<not set>": the name of a pick-list entry that does not exist.
constexpr int kMissingNameList = 21300;
constexpr int kMissingItemIndex = 7;

// The fewest bytes one attachment's stream takes: version, kind, flags, an empty name, type,
// creator, two dates, size and storage.
constexpr uint64_t kSmallestAttachment = 2 + 2 + 2 + 1 + 4 + 4 + 4 + 4 + 4 + 4;


// text up to its first NUL, as a terminated text holds it.
std::string_view UpToNul(std::string_view text) { return text.substr(0, text.find('\0')); }

// The text of a stored field that someone else cut to its width: when it is UTF-8 but for a
// character broken off at the end, the broken part goes. Text that is not UTF-8 stays whole.
std::string DropBrokenLastCharacter(std::string text) {
    // Valid text leaves at once, so the steps below see only text with something wrong in it.
    if (platform::IsValidUtf8(text)) return text;
    size_t start = text.size();
    // Steps back over at most three continuation bytes (10xxxxxx), the most that can follow a lead
    // byte.
    while (start > 0 && text.size() - start < 3 &&
           (static_cast<uint8_t>(text[start - 1]) & 0xC0) == 0x80) {
        --start;
    }
    // There is no byte left that could be a lead, so nothing can be judged broken off.
    if (start == 0) return text;
    --start;  // the lead byte of the last sequence
    const uint8_t lead = static_cast<uint8_t>(text[start]);
    // The length the lead byte promises, or 0 for a byte that cannot lead, which makes the test
    // below fail and keeps the text whole. For a text ending in E2 82, start is at E2 and 3 bytes
    // are needed but 2 are there, so both go.
    const size_t needed = (lead >= 0xC2 && lead <= 0xDF)   ? 2
                          : (lead >= 0xE0 && lead <= 0xEF) ? 3
                          : (lead >= 0xF0 && lead <= 0xF4) ? 4
                                                           : 0;
    // The part before the broken character must be valid by itself; otherwise the text is taken as
    // some other encoding and left alone.
    if (needed > text.size() - start &&
        platform::IsValidUtf8(std::string_view(text).substr(0, start))) {
        text.resize(start);
    }
    return text;
}

// A short string of any stored length, read whole, its NULs made spaces, cut to most bytes.
bool ReadShortText(StreamReader& in, size_t most, CShortText& out) {
    uint8_t length = 0;
    if (!in.Bytes(&length, 1)) return false;
    // A length byte cannot exceed 255, so this holds any stored text. Reading all of it, even past
    // the limit, puts the next field at its right place, and out changes only once every character
    // has arrived.
    char characters[255];
    if (!in.Bytes(characters, length)) return false;
    NulsToSpaces(characters, length);
    out.assign(platform::CutAtCharBoundary(std::string_view(characters, length), most));
    return true;
}

// The 33-byte version field: the length byte (above 32 counts as 32), the characters, filler.
bool ReadVersionField(StreamReader& in, CShortText& version) {
    uint8_t field[CReportedByEntry::kVersionFieldSize];
    // The whole field is read whatever its length byte says. A length of 5 uses the 5 bytes after
    // it, and the other 27 are filler.
    if (!in.Bytes(field, sizeof field)) return false;
    const size_t length = std::min<size_t>(field[0], CReportedByEntry::kMaxVersionLength);
    char* text = reinterpret_cast<char*>(field + 1);
    NulsToSpaces(text, length);
    // A length above 32 tells that the text was longer than the field, so its last character may
    // be broken off. A length byte of 40 gives 32 bytes of text, less such a broken end.
    if (field[0] > CReportedByEntry::kMaxVersionLength) {
        version = DropBrokenLastCharacter(std::string(text, length));
    } else {
        version = std::string_view(text, length);
    }
    return true;
}

void WriteVersionField(CFileStream& file, std::string_view version) {
    // The field starts as zeros, so the filler after a short version is written as zeros.
    uint8_t field[CReportedByEntry::kVersionFieldSize] = {};
    const size_t length = std::min(version.size(), CReportedByEntry::kMaxVersionLength);
    field[0] = static_cast<uint8_t>(length);
    std::memcpy(field + 1, version.data(), length);
    WriteBytes(file, field, sizeof field, false);
}

// A counted string whose stored length is known to be one Write makes and whose characters are
// all there; nothing is allocated before that is known.
bool ReadCountedText(StreamReader& in, CCountedString& text) {
    uint16_t length = 0;
    if (!in.Short(length)) return false;
    if (length > CCountedString::kMaxStreamLength || !in.Has(length)) return false;
    try {
        in.Text(length, true, text);
    } catch (...) {
        text.SetText("");  // as a counted string whose read failed
        throw;
    }
    return true;
}

// The stream form of a counted string, cut to what a stream holds without splitting a character.
void WriteCountedText(CFileStream& file, const CCountedString& text) {
    // A counted string may have no characters at all, and it is then written as a length of 0.
    const char* characters = text.GetText();
    const std::string_view kept =
        characters == nullptr
            ? std::string_view()
            : platform::CutAtCharBoundary(
                  std::string_view(characters, static_cast<size_t>(text.GetLength())),
                  CCountedString::kMaxStreamLength);
    // The count is taken after the cut, so it matches the bytes that follow it.
    WriteShort(file, static_cast<uint16_t>(kept.size()), false);
    if (!kept.empty()) WriteBytes(file, kept.data(), kept.size(), false);
}

}  // namespace

uint32_t NextReportedByEntrySerial() {
    // The first number is 1. The atomic step gives callers on different threads different numbers,
    // until the count wraps around after 4294967295.
    static std::atomic<uint32_t> counter{1};
    return counter.fetch_add(1);
}

CReportedByEntry::CReportedByEntry(IDBDoc* document)
    : document_(document), serial_(NextReportedByEntrySerial()) {
    // Both texts start as empty ones rather than as none, as Extras does for the other hardware.
    description_.SetText("");
    steps_.SetText("");
}

CReportedByEntry::~CReportedByEntry() = default;

CReportedByEntry::Extras::Extras() {
    otherHardware.SetText("");
}

CReportedByEntry::Extras& CReportedByEntry::MakeExtras() {
    if (extras_ == nullptr) extras_ = std::make_unique<Extras>();
    return *extras_;
}

void CReportedByEntry::DeleteCustomConfiguration() {
    if (extras_ != nullptr) extras_->customConfiguration.reset();
}

void CReportedByEntry::SetOtherHardware(const char* text) {
    // Clearing a text that was never set makes no Extras; where Extras exist, the empty text
    // replaces the old one.
    if (extras_ == nullptr && (text == nullptr || *text == '\0')) return;
    MakeExtras().otherHardware.SetText(text);
}

const CCountedString& CReportedByEntry::GetOtherHardware() const {
    // An empty text, never none, as an entry's own.
    static const CCountedString none = [] {
        CCountedString empty;
        empty.SetText("");
        return empty;
    }();
    return extras_ != nullptr ? extras_->otherHardware : none;
}

const std::vector<std::unique_ptr<CAttachment>>& CReportedByEntry::Attachments() const {
    // The result is a reference, so the empty list must outlive the call. It lets callers loop or
    // ask the size without knowing whether Extras exist.
    static const std::vector<std::unique_ptr<CAttachment>> none;
    return extras_ != nullptr ? extras_->attachments : none;
}

// Makes a deep copy: the custom configuration and each attachment are cloned, so the two entries
// own separate objects. The document pointer is shared.
std::unique_ptr<CReportedByEntry> CReportedByEntry::Clone() const {
    auto copy = std::make_unique<CReportedByEntry>(document_);
    copy->reporter_ = reporter_;
    copy->dateFound_ = dateFound_;
    copy->contact_ = contact_;
    copy->versionFound_ = versionFound_;
    copy->description_.SetText(description_.GetText());
    copy->reproduced_ = reproduced_;
    copy->steps_.SetText(steps_.GetText());
    copy->configurationKind_ = configurationKind_;
    copy->standardConfiguration_ = standardConfiguration_;
    if (CSystemRecord* configuration = GetCustomConfiguration()) {
        copy->MakeExtras().customConfiguration = configuration->Clone();
    }
    // An empty text makes no Extras here, so a plain entry gives a plain copy.
    copy->SetOtherHardware(GetOtherHardware().GetText());
    if (!Attachments().empty()) {
        std::vector<std::unique_ptr<CAttachment>>& copies = copy->MakeExtras().attachments;
        copies.reserve(Attachments().size());
        for (const auto& attachment : Attachments()) copies.push_back(attachment->Clone());
    }
    // The constructor gave the copy a fresh serial number; the original's replaces it, so both
    // carry the same one.
    copy->serial_ = serial_;
    return copy;
}

// ---- Stream -------------------------------------------------------------------------------

void CReportedByEntry::Write(CFileStream& file) const {
    WriteShort(file, kStreamVersion, false);
    WriteLong(file, reporter_, false);
    WritePString(file, contact_.c_str(), false);
    WriteDate(file, dateFound_, false);
    WriteVersionField(file, versionFound_);
    WriteCountedText(file, description_);
    WriteLong(file, reproduced_, false);
    WriteCountedText(file, steps_);
    WriteShort(file, static_cast<uint16_t>(configurationKind_), false);
    // Only these two kinds add data of their own. For any other kind the attachment count follows
    // the kind directly, and Read relies on the same rule.
    if (configurationKind_ == kStandardConfiguration) {
        WriteLong(file, standardConfiguration_, false);
    } else if (configurationKind_ == kCustomConfiguration) {
        if (CSystemRecord* configuration = GetCustomConfiguration()) {
            configuration->Write(file);
        } else {
            // The custom kind tells Read that a configuration follows, so an entry without one
            // writes a new empty record. Leaving it out would make Read take the attachment count
            // for a configuration.
            CSystemRecord(document_).Write(file);
        }
    }
    WriteLong(file, static_cast<uint32_t>(Attachments().size()), false);
    for (const auto& attachment : Attachments()) attachment->Write(file);
    WriteCountedText(file, GetOtherHardware());
}

bool CReportedByEntry::Read(CFileStream& file) {
    // The loop below appends, so the old attachments must go first. When the answer is false, they
    // are gone and the fields read before the failure hold their new values.
    DeleteAttachments();
    StreamReader in(file);
    try {
        uint16_t version = 0;
        // The operands stand in stream order, and the first one that fails ends the chain, so they
        // must not be rearranged.
        if (!in.Short(version) || !in.Long(reporter_) ||
            !ReadShortText(in, kMaxContactLength, contact_) || !in.Date(dateFound_) ||
            !ReadVersionField(in, versionFound_) || !ReadCountedText(in, description_) ||
            !in.Long(reproduced_) || !ReadCountedText(in, steps_) ||
            !in.Short(configurationKind_)) {
            return false;
        }
        // What belongs to another kind is dropped before the new kind's data is read, as in
        // SetConfigurationKind.
        if (configurationKind_ != kCustomConfiguration) DeleteCustomConfiguration();
        if (configurationKind_ != kStandardConfiguration) standardConfiguration_ = 0;
        if (configurationKind_ == kStandardConfiguration) {
            if (!in.Long(standardConfiguration_)) return false;
        } else if (configurationKind_ == kCustomConfiguration) {
            uint64_t end = 0;
            // Checks that the configuration is there whole and finds where it ends before a record
            // is made for it.
            if (!CSystemRecord::IsWholeStream(in, end)) return false;
            auto configuration = std::make_unique<CSystemRecord>(document_);
            configuration->Read(in.File());
            // Goes to the end found above wherever the configuration's own Read stopped, so the
            // attachment count is read from the right place.
            in.SeekTo(end);
            MakeExtras().customConfiguration = std::move(configuration);
        }

        uint32_t count = 0;
        if (!in.Long(count)) return false;
        // The count must be one the remaining bytes can hold. An attachment takes at least 31
        // bytes, so 100 bytes left allow 3, and a count of 4 is refused before any attachment is
        // made.
        if (count > in.BytesLeft() / kSmallestAttachment) return false;
        for (uint32_t i = 0; i < count; ++i) {
            auto attachment = std::make_unique<CAttachment>();
            // An attachment that fails to read is freed here, while the ones before it stay in the
            // entry.
            if (!attachment->Read(in.File())) return false;
            MakeExtras().attachments.push_back(std::move(attachment));
        }

        // Older streams end after the attachments. The text is cleared, so an entry that is read
        // again does not keep the one it had before.
        if (version < kOtherHardwareVersion) {
            SetOtherHardware("");
            return true;
        }
        // Read into a local first, so a failure leaves the entry's own text alone and an empty
        // text makes no Extras.
        CCountedString otherHardware;
        if (!ReadCountedText(in, otherHardware)) return false;
        SetOtherHardware(otherHardware.GetText());
        return true;
    } catch (const CFileException&) {
        // Only failures of the file become false; other exceptions, such as a lack of memory, pass
        // on to the caller.
        return false;
    }
}

// ---- Fields -------------------------------------------------------------------------------

CRecord* CReportedByEntry::GetReporterRecord() const {
    return document_ != nullptr ? document_->FindRecord(kUserTable, reporter_) : nullptr;
}

void CReportedByEntry::GetReporterName(std::string& text) const {
    // Cleared first, so a reporter that cannot be found gives an empty name and not the caller's
    // old text.
    text.clear();
    if (CRecord* reporter = GetReporterRecord()) reporter->GetName(text);
}

void CReportedByEntry::SetContact(std::string_view text) {
    // The text ends at its first NUL before the limit applies, and the cut never splits a
    // character.
    contact_.assign(platform::CutAtCharBoundary(UpToNul(text), kMaxContactLength));
}

void CReportedByEntry::SetVersionFound(std::string_view text) {
    versionFound_.assign(platform::CutAtCharBoundary(UpToNul(text), kMaxVersionLength));
}

void CReportedByEntry::GetReproducedName(std::string& text) const {
    text.clear();
    if (document_ == nullptr) return;
    if (CRecord* item = document_->FindRecord(kReproducedList, reproduced_)) {
        item->GetName(text);
    } else {
        // An id with no entry in the list shows the placeholder text, while an entry without a
        // document leaves the text empty.
        LoadIndexedString(text, kMissingNameList, kMissingItemIndex);
    }
}

// ---- Configuration --------------------------------------------------------------------------

void CReportedByEntry::SetConfigurationKind(int16_t kind) {
    // Data that does not fit the new kind is dropped. Going from standard to custom sets the id to
    // 0 but makes no configuration, so GetConfiguration answers null until one is set.
    if (kind != kCustomConfiguration) DeleteCustomConfiguration();
    if (kind != kStandardConfiguration) standardConfiguration_ = 0;
    configurationKind_ = kind;
}

// Sets only the id and leaves the kind alone. GetConfiguration uses the id only under the standard
// kind, and setting another kind afterwards returns it to 0.
void CReportedByEntry::SetStandardConfiguration(uint32_t id) {
    DeleteCustomConfiguration();
    standardConfiguration_ = id;
}

void CReportedByEntry::SetCustomConfiguration(CSystemRecord* record) {
    // Needed before the reset below: resetting a unique_ptr to the pointer it already holds would
    // delete the record and keep a dangling pointer.
    if (record == GetCustomConfiguration()) return;
    if (record != nullptr) {
        // From here on the entry owns record, and the configuration it held before is deleted.
        MakeExtras().customConfiguration.reset(record);
    } else {
        DeleteCustomConfiguration();
    }
    standardConfiguration_ = 0;
}

// The record found still belongs to the reporter, the document or this entry, so the caller must
// not delete it. Without a document even a custom configuration is not answered.
CSystemRecord* CReportedByEntry::GetConfiguration() const {
    if (document_ == nullptr) return nullptr;
    switch (configurationKind_) {
        case kReporterConfiguration: {
            // dynamic_cast of a null pointer gives null, so a missing reporter and one that owns
            // no configuration both end in null.
            auto* owner = dynamic_cast<IConfigurationOwner*>(GetReporterRecord());
            return owner != nullptr ? owner->GetOwnedConfiguration() : nullptr;
        }
        case kStandardConfiguration:
            return dynamic_cast<CSystemRecord*>(
                document_->FindRecord(kConfigurationTable, standardConfiguration_));
        case kCustomConfiguration:
            return GetCustomConfiguration();
        default:
            return nullptr;
    }
}

// ---- Attachments ----------------------------------------------------------------------------

void CReportedByEntry::AddAttachment(std::unique_ptr<CAttachment> attachment) {
    // A null attachment is ignored and makes no Extras.
    if (attachment != nullptr) MakeExtras().attachments.push_back(std::move(attachment));
}

std::unique_ptr<CAttachment> CReportedByEntry::RemoveAttachment(const CAttachment* attachment) {
    if (attachment == nullptr || extras_ == nullptr) return nullptr;
    std::vector<std::unique_ptr<CAttachment>>& attachments = extras_->attachments;
    // The search goes by address, so an attachment with equal contents, such as one in a clone, is
    // not found.
    const auto found =
        std::find_if(attachments.begin(), attachments.end(),
                     [&](const std::unique_ptr<CAttachment>& held) { return held.get() == attachment; });
    if (found == attachments.end()) return nullptr;
    // Moved out before the erase, which would otherwise destroy the attachment; the caller owns it
    // from here.
    std::unique_ptr<CAttachment> removed = std::move(*found);
    attachments.erase(found);
    return removed;
}

CAttachment* CReportedByEntry::GetAttachment(uint32_t n) const {
    const std::vector<std::unique_ptr<CAttachment>>& attachments = Attachments();
    // Attachments count from 1: with three of them, 1 is the first and 3 the last, while 0 and 4
    // give null. The test for 0 must come first, because n - 1 would wrap.
    return n >= 1 && n <= attachments.size() ? attachments[n - 1].get() : nullptr;
}
