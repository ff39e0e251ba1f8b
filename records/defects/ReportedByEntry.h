// CReportedByEntry: one report of how a defect was found: who found it and when, how to reach
// them, against which version, how to reproduce it, on which computer, and the files that came
// with the report. A defect holds one or more entries, in order, and owns them; its first entry
// supplies the defect's found-by summary.
//
//   auto entry = std::make_unique<CReportedByEntry>(document);
//   entry->SetReporter(userId);
//   entry->SetDateFound(GetNowSeconds());
//   entry->SetDescription("Crashes when the list is empty");
//   entry->SetConfigurationKind(CReportedByEntry::kStandardConfiguration);
//   entry->SetStandardConfiguration(configurationId);
//   entry->AddAttachment(std::make_unique<CAttachment>(path));
//   ...
//   if (!entry->Read(file)) { ... the defect that holds the stream is corrupt ... }
//
// Configuration. The kind says where the computer the problem was found on is described:
//   kReporterConfiguration  the reporter's own computer, the configuration that the reporter's
//                           user or customer record owns (see IConfigurationOwner);
//   kStandardConfiguration  a test configuration of the project's 'scfg' table, named by id;
//   kCustomConfiguration    a configuration of this entry's own, owned by the entry.
// The kind is set apart from the configuration: callers set kind 2 together with
// SetStandardConfiguration, and kind 3 together with SetCustomConfiguration (a new empty
// configuration when the entry had none).
//
// Serials. Every entry takes a number from one process-wide counter when it is made
// (NextReportedByEntrySerial). The serial is the identity by which two copies of one defect
// match their entries; it is never stored, and a clone carries its source's serial.
//
// Texts are UTF-8 and never null; a text cut to its field's byte limit is cut at a character
// boundary.
//
// Stream (inside the defect's stream, after the entry count; big-endian; see
// core/containers/ValueStream.h):
//   version           16 bits; 2 is written
//   reporter          32 bits
//   contact           short string
//   date found        32-bit date
//   version found     33 bytes: a length byte, the characters, zeros up to 33 bytes
//   description       counted string, 16-bit length
//   reproduced        32 bits
//   steps             counted string, 16-bit length
//   configuration kind   16 bits
//   standard configuration   32 bits; kind 2 only
//   custom configuration     the configuration's own stream (CSystemRecord); kind 3 only
//   attachment count  32 bits
//   attachments       each in its own stream (CAttachment)
//   other hardware and software   counted string, 16-bit length; versions above 1 only
// Any version word is taken; only one above 1 has the last text. A version-1 stream therefore
// reads as an empty other-hardware text and is written back as version 2 ending in an empty
// counted string (00 00).
//
// Only the GUI thread uses entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/containers/CountedString.h"
#include "core/containers/SharedBlock.h"
#include "core/containers/FileStream.h"
#include "core/containers/ShortText.h"
#include "records/defects/Attachment.h"

class CRecord;
class CSystemRecord;
class IDBDoc;
class ILayoutSink;

// The most entries a defect holds: its reader takes no more, so it adds no more.
inline constexpr size_t kMaxReportedByEntries = 256;

// Answers the process-wide entry counter, then adds 1 to it. The counter starts at 1 with the
// program; every entry constructor takes one.
uint32_t NextReportedByEntrySerial();

class CReportedByEntry {
public:
    static constexpr uint16_t kStreamVersion = 2;
    // The first version that stores the other-hardware text.
    static constexpr uint16_t kOtherHardwareVersion = 2;

    // Configuration kinds.
    static constexpr int16_t kReporterConfiguration = 1;
    static constexpr int16_t kStandardConfiguration = 2;
    static constexpr int16_t kCustomConfiguration = 3;

    // The most bytes each short text keeps.
    static constexpr size_t kMaxContactLength = 63;
    static constexpr size_t kMaxVersionLength = 32;
    // The bytes of the stored version-found field: the length byte and 32 characters.
    static constexpr size_t kVersionFieldSize = 1 + kMaxVersionLength;

    // Date found not set.
    static constexpr uint32_t kDateNotSet = 0xFFFFFFFF;

    // A new entry of the project document (null for none): reporter 0, date not set, every text
    // empty, reproduced 0, kind kReporterConfiguration, no standard or custom configuration, no
    // attachments, the next serial.
    explicit CReportedByEntry(IDBDoc* document);
    // Frees the texts, every attachment and the custom configuration.
    ~CReportedByEntry();

    CReportedByEntry(const CReportedByEntry&) = delete;
    CReportedByEntry& operator=(const CReportedByEntry&) = delete;

    // Entries a defect reads come from the defect's shared block (core/containers/SharedBlock.h);
    // any other comes from the heap. Either is deleted as usual.
    static void* operator new(size_t size) { return CSharedBlock::NewObject(size); }
    static void operator delete(void* entry) noexcept { CSharedBlock::DeleteObject(entry); }

    // A new entry of the same document with every field copied, a copy of every attachment in
    // the same order, a copy of its own of the custom configuration, and this entry's serial.
    std::unique_ptr<CReportedByEntry> Clone() const;

    // ---- Stream -----------------------------------------------------------------------------

    // Writes the stream of version 2. A kind-3 entry that holds no configuration writes an
    // empty one in its place, so that the stream keeps its layout. Failures are thrown
    // (CFileException, std::bad_alloc), so that they end the write of the defect.
    void Write(CFileStream& file) const;

    // Deletes the entry's attachments, then reads the entry's fields and attachments from the
    // stream, each field taking its value as it is read. A contact longer than its field is
    // read whole and cut; so is a version found (a length byte above 32 counts as 32; all 33
    // bytes are consumed). NULs in texts read as spaces. A kind other than 3 drops the custom
    // configuration, a kind other than 2 clears the standard one.
    // Answers false when the stream is damaged: it ends inside the entry, a counted string
    // claims 32,768 bytes or more, the attachment count claims more attachments than the bytes
    // left can hold, an attachment is damaged (CAttachment::Read), or the custom configuration
    // is of a version other than 256 to 258 or ends early. The entry then keeps what was read
    // so far, and the caller should take the stream that holds it for corrupt, since where the
    // next value begins is unknown. A file failure counts as damage too. Memory failures are
    // thrown (std::bad_alloc); nothing is allocated for a count before the bytes for it are
    // known to be there.
    bool Read(CFileStream& file);

    // ---- Fields -----------------------------------------------------------------------------

    IDBDoc* Document() const { return document_; }

    uint32_t GetSerial() const { return serial_; }
    void SetSerial(uint32_t serial) { serial_ = serial; }

    // The record id of the user or customer who found the problem; 0 for none.
    uint32_t GetReporter() const { return reporter_; }
    void SetReporter(uint32_t id) { reporter_ = id; }
    // Asks the processor to start loading the reporter id, for a walk over many defects that
    // reads ahead of itself. A hint: it changes nothing.
    void PrefetchReporter() const { __builtin_prefetch(&reporter_); }
    // The reporter's record from the document's 'user' table; null without a document or when
    // there is no such record.
    CRecord* GetReporterRecord() const;
    // The reporter record's display name; empty when there is no such record.
    void GetReporterName(std::string& text) const;

    // Seconds since 1904; kDateNotSet for none.
    uint32_t GetDateFound() const { return dateFound_; }
    void SetDateFound(uint32_t date) { dateFound_ = date; }

    // How to reach the reporter. The setter keeps the text up to its first NUL, cut to
    // kMaxContactLength bytes.
    const CShortText& GetContact() const { return contact_; }
    void SetContact(std::string_view text);

    // The version the problem was found in. The setter keeps the text up to its first NUL, cut
    // to kMaxVersionLength bytes.
    void GetVersionFound(std::string& text) const { text = versionFound_.view(); }
    const CShortText& VersionFound() const { return versionFound_; }
    void SetVersionFound(std::string_view text);

    // The three long texts: each setter replaces the text with a copy (null gives an empty
    // text); each getter answers the entry's own string, which is never without a text. Lines
    // end with CR. The stream keeps at most 32,767 bytes of each, cut at a character boundary.
    void SetDescription(const char* text) { description_.SetText(text); }
    CCountedString& GetDescription() { return description_; }
    const CCountedString& GetDescription() const { return description_; }
    void SetStepsToReproduce(const char* text) { steps_.SetText(text); }
    CCountedString& GetStepsToReproduce() { return steps_; }
    const CCountedString& GetStepsToReproduce() const { return steps_; }
    // Few entries name other hardware: an entry keeps it with its other rarely used parts.
    void SetOtherHardware(const char* text);
    CCountedString& GetOtherHardware() { return MakeExtras().otherHardware; }
    const CCountedString& GetOtherHardware() const;

    // The record id of an entry of the 'rpro' pick list (how reproducible the problem is); 0 for
    // none.
    uint32_t GetReproduced() const { return reproduced_; }
    void SetReproduced(uint32_t id) { reproduced_ = id; }
    // The name of that pick-list entry; "<not set>" when there is no such entry, empty when the
    // entry has no document.
    void GetReproducedName(std::string& text) const;

    // ---- Configuration ------------------------------------------------------------------------

    int16_t GetConfigurationKind() const { return configurationKind_; }
    // A kind other than 3 deletes the custom configuration; a kind other than 2 clears the
    // standard configuration's id. Then the kind is stored.
    void SetConfigurationKind(int16_t kind);

    // The record id of a test configuration of the 'scfg' table; 0 unless the kind is 2.
    uint32_t GetStandardConfiguration() const { return standardConfiguration_; }
    // Deletes the custom configuration and stores the id; the kind is not changed.
    void SetStandardConfiguration(uint32_t id);

    // The entry's own configuration, or null; it stays the entry's.
    CSystemRecord* GetCustomConfiguration() const {
        return extras_ != nullptr ? extras_->customConfiguration.get() : nullptr;
    }
    // Takes ownership of record (null for none) as the entry's own configuration, after
    // deleting the previous one and clearing the standard configuration's id. The record the
    // entry already holds changes nothing. The kind is not changed.
    void SetCustomConfiguration(CSystemRecord* record);

    // The computer the problem was found on: kind 1 the configuration that the reporter's
    // record owns (the record must implement IConfigurationOwner); kind 2 the test configuration
    // with the standard id in the document's 'scfg' table; kind 3 the custom configuration.
    // Null without a document, when the record is missing, or for any other kind. The answer
    // stays its owner's.
    CSystemRecord* GetConfiguration() const;

    // ---- Renderings ---------------------------------------------------------------------------

    // The entry as part of its defect's renderings: who found it and when, the version found,
    // the description, how reproducible it is, the steps to reproduce, the computer (a standard
    // test configuration by name, "<not set>" when it is gone; the reporter's own or a custom
    // configuration is only named as such), the other hardware and software, and the names of
    // the attachments. An empty long text shows as "none".
    //
    // The plain text pads "Found by: " and the reporter's name with blanks to 40 characters (a
    // longer name is written whole) and ends every line with CR LF, also inside the long texts.
    void GetPlainText(CFileStream& file) const;
    // A table of the same values, each escaped.
    void GetHtml(CFileStream& file) const;
    // Captions in report font 1 with their values after them in font 0, one line height apart;
    // the second column at 3960 twips; the long texts as word-wrapped blocks below their
    // captions; the attachment names one to a line at 720 twips.
    void Print(ILayoutSink& page, int32_t& top) const;

    // ---- Attachments --------------------------------------------------------------------------

    // Appends attachment (null is ignored); the entry owns it from then on.
    void AddAttachment(std::unique_ptr<CAttachment> attachment);
    // Takes attachment out of the list without deleting it and hands it back to the caller;
    // null when it is not one of this entry's.
    std::unique_ptr<CAttachment> RemoveAttachment(const CAttachment* attachment);
    uint32_t GetAttachmentCount() const { return static_cast<uint32_t>(Attachments().size()); }
    // Attachment n, counted from 1; null outside 1..count.
    CAttachment* GetAttachment(uint32_t n) const;

private:
    // What few entries hold: attachments, a configuration of their own and other hardware. Made
    // when first needed, so that an entry without them (most of a project's) keeps one pointer
    // for all.
    struct Extras {
        Extras();
        std::unique_ptr<CSystemRecord> customConfiguration;
        std::vector<std::unique_ptr<CAttachment>> attachments;
        CCountedString otherHardware;
    };
    Extras& MakeExtras();
    const std::vector<std::unique_ptr<CAttachment>>& Attachments() const;
    void DeleteAttachments() {
        if (extras_ != nullptr) extras_->attachments.clear();
    }
    void DeleteCustomConfiguration();

    // A defect holds several entries and a project many defects: the fields are laid by size,
    // without holes.
    IDBDoc* document_;
    CShortText contact_;
    CShortText versionFound_;
    CCountedString description_;
    CCountedString steps_;
    std::unique_ptr<Extras> extras_;
    uint32_t reporter_ = 0;
    uint32_t dateFound_ = kDateNotSet;
    uint32_t reproduced_ = 0;
    uint32_t standardConfiguration_ = 0;
    uint32_t serial_;
    int16_t configurationKind_ = kReporterConfiguration;
};
