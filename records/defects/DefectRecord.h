// CDefectRecord: one defect of the project, the central record of the system. It holds the
// defect's number, the pick-list values that classify it, its summary and reference texts, its
// history of events, the reports of the people who found it (reported-by entries, with their
// descriptions and attachments), a workaround, the users to notify of changes, and summary fields
// that mirror the first report and the history so that lists, filters and reports read them
// directly. Defects are stored one per record of the table 'dfct'.
//
//   auto defect = std::make_unique<CDefectRecord>(document);
//   defect->SetSummary("Crash when the list is empty");
//   auto entry = std::make_unique<CReportedByEntry>(document);
//   entry->SetReporter(userId);
//   defect->AddReportedByEntry(std::move(entry));
//   defect->UpdateFoundBySummary();
//   defect->AddEvent(std::make_unique<CAssignEvent>(developerId, today));
//   table.AddRecord(defect.get());               // CRecordTable: SerializeToMemory, SetId
//
// Summaries. The found-by summary (reporter, date and version found, reproducibility, standard
// configuration) copies the first entry, but only when UpdateFoundBySummary runs: a caller that
// changes the entries calls it. The workflow fields (who it is assigned to, who fixed, verified,
// closed, estimated and released it, the hours, the resolution, the state) are never set on
// their own: AddEvent rebuilds them from the whole history, and ClearEventFields resets them.
// A history is one sequence (DefectEventList.h): reading keeps the stored sequence, and only a
// new or re-dated event is placed by the history rule.
// The stream carries copies of both kinds; reading rebuilds them and ignores the copies.
//
// Release notes. The workflow's release notes point into the notes of the release event that set
// them. Every operation that deletes or hands out events (Read, DeleteAllEvents,
// DetachAllEvents, the destructor) clears the workflow fields first, so the pointer never
// outlives its event.
//
// Texts are UTF-8. Every text is cut to its field's byte limit where it is set or read, never
// inside a character: summary and reference 255 bytes, the versions 32, the workaround 32,767.
//
// Stream, version 267 (big-endian; P a short string; CS a counted string with a 16-bit length;
// list a notification list block, see SerializableArray.h):
//
//   u16 version | u8 deleted mark | date added | u32 type | u32 resolution | u32 priority |
//   P summary | u8 duplicate | u8 reserved byte | u32 product | u32 entered by |
//   date entered | u32 assigned to | date assigned | u32 fixed by | date fixed |
//   double hours to fix | P version fixed | u8 affects documentation | u8 affects test plan |
//   u32 verified by | date verified | P reserved text | u32 reserved value |
//   u16 event count, then per event its u16 type code and its own stream (DefectEvent.h) |
//   u16 state | u32 component | P reference |
//   u16 entry count, then the entries' streams (ReportedByEntry.h) |
//   u32 severity | CS workaround | date last changed | u32 number | list | u32 disposition |
//   list again (an identical second copy, never read)
//
// Older streams, 256 to 266, are read; each version added to or changed the layout:
//   256  description parts with 8-bit lengths, whole hours to fix as a u32 (FF FF FF FF: none)
//   257  the first description part with a 16-bit length
//   258  the second part with a 16-bit length; 12 bytes in place of the hours (read as 0.0)
//   259  the deleted mark
//   260  the hours as a double
//   261  entered by and the stored entries in place of the reporter's fields; before 261 one
//        entry is made from those fields; up to 261 the first description part goes in front of
//        the first entry's description
//   262  the first description part is gone
//   263  severity
//   264  workaround
//   265  last-change time (before it, the added time stands in)
//   266  number and notification list (before it, the number is the record id being loaded)
//   267  disposition; a 267 stream that ends after the first list has disposition 0
//
// Damage. A version outside 256..267, an event of an unknown kind or a damaged event, more than
// 256 entries or a damaged entry, a count that the bytes left cannot hold, a notification list
// block that cannot be right, or a counted string longer than a stream holds make the defect
// corrupt: the user is told "Defect #<id> is corrupt (probably due to a system crash.) Re-edit it
// to correct the problem." (the id of the record the table is loading; outside a load the
// defect's own) and the defect keeps what was read up to the damage (for a version outside the
// range: nothing of the stream). No count is allocated before the bytes for it are
// known to be there. A stream that merely ends early, between the defect's own values, is no
// damage: the fields not read keep their values.
//
// Only the GUI thread uses defects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Record.h"
#include "core/containers/CountedString.h"
#include "core/containers/SharedBlock.h"
#include "core/containers/ShortText.h"
#include "core/containers/TextFunctions.h"
#include "core/services/IRecordWindows.h"
#include "records/defects/DefectEvent.h"
#include "records/defects/DefectEventList.h"
#include "records/defects/ReportedByEntry.h"
#include "records/defects/SerializableArray.h"

class CSystemRecord;
class CUserRecord;

// The found-by summary of a defect: a copy of its first reported-by entry.
struct FoundBySummary {
    uint32_t foundBy = 0;                     // the reporter's record id
    uint32_t dateFound = kDateNotSet;
    CShortText versionFound;                  // at most 32 bytes
    uint32_t reproducibility = 0;             // an 'rpro' pick-list item id
    uint32_t standardConfiguration = 0;       // a test configuration id, for kind 2 only
};

class CDefectRecord : public CRecord {
public:
    static constexpr uint16_t kStreamVersion = 267;
    static constexpr uint16_t kOldestStreamVersion = 256;

    // The most bytes each text keeps.
    static constexpr size_t kMaxSummaryLength = 255;
    static constexpr size_t kMaxReferenceLength = 255;
    static constexpr size_t kMaxVersionLength = 32;
    static constexpr size_t kMaxWorkaroundLength = 0x7FFF;

    // The most bytes of a column's text and of the status line.
    static constexpr size_t kMaxFieldTextLength = 255;

    // A number that SetId replaces by the record id.
    static constexpr int32_t kNumberFromId = -1;

    // The warnings of a write that failed.
    static constexpr const char* kDatabaseErrorText =
        "An database exception occured while saving the defect.";
    static constexpr const char* kFileErrorFormat =
        "File error #%d occured while saving the defect.";
    static constexpr const char* kMemoryErrorText =
        "A memory error occured while saving the defect.";
    static constexpr const char* kOtherErrorText =
        "Some type of error occured while saving the defect.";

    // A new defect of owner's project (null for none): number 0, every id and flag 0, every text
    // empty, every date not set except the added time (0), state Open, hours to fix and
    // estimated hours not given, no events, no entries, an empty workaround and an empty
    // notification list of 4-byte ids.
    explicit CDefectRecord(IDBDoc* owner);
    // What a stored defect counts for among the numbers in use: its deleted mark and its number,
    // as the reader leaves them in a new defect loaded from record recordId (streams before 266
    // take the id as their number; a damaged stream keeps what was read before the damage).
    // The common stream is walked without building anything; any other is read by the
    // reader, which shows nothing here. For a look at every defect of the file at once.
    struct StoredNumber {
        bool deleted = false;
        int32_t number = 0;
    };
    static StoredNumber ReadStoredNumber(const uint8_t* body, size_t length, uint32_t recordId);

    // A new defect, then the stored stream of length bytes at buffer read into it
    // (ReadGuarded). Used by the table's factory and by Clone. Its entries and events, with
    // their texts, share one block (core/containers/SharedBlock.h).
    CDefectRecord(const uint8_t* buffer, size_t length, IDBDoc* owner);
    // The same, made with new, the defect itself in the block of its parts: one allocation for
    // all of them where the stream allows. The table's load makes its defects so.
    static CDefectRecord* Load(const uint8_t* buffer, size_t length, IDBDoc* owner);

    // Defects made by Load lie in a shared block; any other comes from the heap. Either is
    // deleted as usual.
    static void* operator new(size_t size) { return CSharedBlock::NewObject(size); }
    static void operator delete(void* defect) noexcept { CSharedBlock::DeleteObject(defect); }
    // Clears the workflow fields, then deletes every event, every entry, the workaround and the
    // notification list.
    ~CDefectRecord() override;

    CDefectRecord(const CDefectRecord&) = delete;
    CDefectRecord& operator=(const CDefectRecord&) = delete;

    // ---- Stream -------------------------------------------------------------------------------

    // Writes the stream of version 267. A last-change time that is not set first takes the
    // added time, in the defect too. A write stopped by a failure (of the file, of memory, more
    // than 65,535 events, an event or entry position that holds none) shows one warning box
    // (kDatabaseErrorText, kFileErrorFormat with the file error's cause, kMemoryErrorText or
    // kOtherErrorText) and throws the failure on, so that no half-written defect is stored.
    void Write(CFileStream& file) override;
    // Clears the workflow fields and deletes every event, every entry and the notification list,
    // then reads a stream of version 256 to 267 (see the top of this file). At the end, also
    // after damage, a defect without a notification list gets an empty one. Memory failures are
    // thrown on (std::bad_alloc, or the containers' int 1).
    void Read(CFileStream& file) override;
    // Reads a stored stream into defect. The reader checks every count and length against the
    // bytes left before it uses them, so damage always takes the corrupt path of Read.
    static void ReadGuarded(CDefectRecord& defect, CFileStream& file);
    // The stream Write writes; true. Write's failures are thrown on (a table answers 1005 and
    // stores nothing).
    bool SerializeToMemory(std::vector<uint8_t>& stream) override;

    // Record id := id; a number of kNumberFromId becomes the id as well.
    void SetId(uint32_t id) override;

    // A deep copy made through the stream, of the same project: its entries and events carry
    // the serials of this defect's, pair by pair, so a change log between the two finds nothing.
    // Null when the write failed (its warning was shown). The copy has record id 0.
    std::unique_ptr<CDefectRecord> Clone();

    // Folds other into this defect; true when none of their values conflicted:
    //  1. type, priority, product, component, disposition and severity, in that order: where
    //     other's id is not 0 and differs, this defect takes it when it is smaller (unsigned) or
    //     this one's is 0; the answer becomes false either way. The resolution is not merged.
    //  2. reference: an empty one takes other's; two different ones (without case) answer false.
    //  3. date entered: other's, when set and earlier (unsigned) than this one's, or this one's
    //     is not set, is taken with other's entered-by when that user exists in the project (else
    //     this one's stays); the answer becomes false.
    //  4. workaround: other's, when not empty, is appended after a CR; the whole is cut to
    //     kMaxWorkaroundLength bytes.
    //  5. a copy of every event of other is added; 6. a copy of every entry of other is
    //     appended, up to kMaxReportedByEntries; when they do not all fit the answer is false;
    //  7. every user of other's notification list that this list lacks is appended;
    //  8. UpdateFoundBySummary.
    bool MergeDefect(const CDefectRecord& other);

    // ---- Fields as lists, forms and templates see them -------------------------------------

    // The text of a column for the lists, reports and exports, cut to kMaxFieldTextLength
    // bytes. Columns 1 to 47 (the defect table names them): numbers in decimal (the number 0 as
    // "-"), hours as "%5.2f" (empty while none were given), dates in the short form of the
    // current locale (empty while not set), flags "Yes" or "No" (20 and 21 only once the defect
    // has a date fixed, else empty), pick-list names ("<not set>" for a missing item), people
    // by display name ("Unknown" for nobody or a missing record; released by only once
    // something was released, else empty), the test configuration ("Unknown" without one), the
    // status line (6), the last-change time (37). Long texts 200 to 209 go into longText and
    // leave text empty; without longText they are skipped: 200 the first entry's description,
    // 201 the workaround, 202 the release notes, 203 the last fix's notes, 204 the first
    // entry's steps to reproduce, 205 every comment's notes in history order, each after
    // "\r\r" once the text is not empty, 208 the last closing's notes, 209 the last comment's
    // notes. 206 and 207 are short texts: the first comment's date and its author ("Unknown"
    // when missing). Both outputs are emptied first; false, text empty, for any other id.
    bool GetFieldText(uint16_t fieldId, std::string& text, CCountedString* longText) override;

    // Sets a field from a posted form, a mailed report or an import by its four-character code.
    // text is the value; entryIndex names the reported-by entry the code refers to (1-based;
    // 0 none); with byId pick-list and person values come as decimal record ids, else as names
    // (pick-list names through LookupListItemByName, which may add an item; a reporter's name
    // finds a user or customer of the 'user' table, or adds and announces a new customer) and
    // dates as short-form texts. Names are taken without blanks at either end, so a name of
    // blanks adds nothing.
    //
    // Answers 1 for a code that is not a defect's; 2 for an entryIndex below 0 or beyond the
    // entries; else 3 when text is empty and 0 otherwise. A value that cannot be used (no
    // entry for a code that needs one, an id not above 0, a date or name that names nothing,
    // "Please Select...", a pick-list name the project does not add) leaves the field
    // unchanged and still answers 0, as callers expect; refused, when given, tells them apart:
    // it is set true whenever the field was left unchanged for its value or entry (with the
    // answers 0 and 2), else false.
    //
    // Codes: 'SUMM', 'REFR', 'WORK' set their text, also when empty. 'TYPE', 'PRIO', 'SEVR',
    // 'PROD', 'COMP', 'DISP' and 'DSPO' (the disposition) take an item of their pick list, and
    // nothing for an empty text. 'ENTB' takes the decimal id of who entered it (byId or not),
    // 'ENTD' a date (empty: not set). With an entry: 'DESC', 'STEP', 'HWSW', 'FNDV' set the
    // entry's description, steps, other hardware and version found; 'FNDD' its date; 'REPR' its
    // reproducibility; 'TCFG' its standard test configuration by id (0: the reporter's own
    // computer); 'FNDB' its reporter. The workflow and summary codes 'ASSD', 'ASST', 'DNUM',
    // 'DOCA', 'DUPL', 'ESTB', 'ESTD', 'ESTE', 'ESTW', 'FIXB', 'FIXD', 'FIXN', 'FIXT', 'FIXV',
    // 'MODD', 'NUMR', 'RELH', 'RELN', 'RELV', 'RESO', 'STAT', 'TPLA', 'VERB', 'VERD', 'WRKH' are
    // taken and change nothing: events and the store set those fields.
    //
    // The found-by summary is not updated here: the caller calls UpdateFoundBySummary once the
    // entry's fields are all set.
    virtual int16_t SetDefectFieldByCode(uint32_t fieldCode, const std::string& text,
                                         int32_t entryIndex, bool byId, bool* refused = nullptr);

    // The value of a template placeholder, named by its first four characters: the column or
    // long text of a code of the placeholder table ('DNUM' the number, 'SUMM' the summary, ...,
    // 'CMTA' every comment, 'CMTL' the last one), put into out when it is not empty; 'ASSN' the
    // notes of the last assignment (out unchanged without one); 'FILE' the project file's title;
    // 'PRNM' the project's name. Non-zero when the code is known and, for 'FILE' and 'PRNM',
    // the project has the value; else 0 with out unchanged.
    int16_t GetPlaceholderValue(CTemplateExpander& expander, const std::string& name,
                                CCountedString& out) override;

    // Open the defect window on this defect alone, to edit it or to view it. Nothing without
    // the record-window service, an owner, or a document behind the owner.
    void OpenEditWindow() override;
    void OpenViewWindow() override;

    // ---- Renderings ---------------------------------------------------------------------------

    // The whole defect for a report page, a text file or a web page: its main fields in three
    // columns (the column texts of GetFieldText; the resolution only when there is one), the
    // summary, the release notes and the workaround, then every reported-by entry and the history,
    // each event rendered by itself for the owner's project ("This defect has never been
    // assigned, fixed or closed." without events; a defect without owner renders no event).
    //
    // Printed, captions are report font 1 and the values follow them in font 0, rows one and a
    // half line heights apart, the long texts word-wrapped blocks. The plain text pads the
    // first column's caption and value with blanks to 40 characters and ends lines with CR LF,
    // also inside the long texts. The HTML nests the main table, the entries' table and the
    // history's table in one outer table, every value escaped.
    void Print(ILayoutSink& page, int32_t& top) override;
    void GetPlainText(CFileStream& file) override;
    void GetHtml(CFileStream& file) override;

    // ---- Fields -------------------------------------------------------------------------------

    // The number users see; 0 in a new defect; kNumberFromId until SetId gives the id.
    int32_t GetNumber() const { return number_; }
    void SetNumber(int32_t number) { number_ = number; }

    // Pick-list item ids: 'type', 'reso', 'prio', 'prod', 'comp', 'sevr', 'usta'. The resolution
    // is a workflow field that fixes and closings set.
    uint32_t GetType() const { return type_; }
    void SetType(uint32_t id) { type_ = id; }
    uint32_t GetResolution() const { return workflow_.resolution; }
    void SetResolution(uint32_t id) { workflow_.resolution = id; }
    uint32_t GetPriority() const { return priority_; }
    void SetPriority(uint32_t id) { priority_ = id; }
    uint32_t GetProduct() const { return product_; }
    void SetProduct(uint32_t id) { product_ = id; }
    uint32_t GetComponent() const { return component_; }
    void SetComponent(uint32_t id) { component_ = id; }
    uint32_t GetSeverity() const { return severity_; }
    void SetSeverity(uint32_t id) { severity_ = id; }
    uint32_t GetDisposition() const { return disposition_; }
    void SetDisposition(uint32_t id) { disposition_ = id; }

    // Cut to kMaxSummaryLength / kMaxReferenceLength bytes, up to a NUL.
    const std::string& GetSummary() const { return summary_; }
    void SetSummary(std::string_view text);
    const std::string& GetReference() const { return Rare().reference; }
    void SetReference(std::string_view text);

    uint8_t GetDuplicate() const { return duplicate_; }
    void SetDuplicate(uint8_t flag) { duplicate_ = flag; }

    // Who entered the defect (a user id) and when.
    uint32_t GetEnteredBy() const { return enteredBy_; }
    void SetEnteredBy(uint32_t id) { enteredBy_ = id; }
    uint32_t GetDateEntered() const { return dateEntered_; }
    void SetDateEntered(uint32_t date) { dateEntered_ = date; }

    // Stored and read back, used for nothing else.
    uint8_t GetReservedByte() const { return Rare().reservedByte; }
    const std::string& GetReservedText() const { return Rare().reservedText; }
    uint32_t GetReservedValue() const { return Rare().reservedValue; }

    // The found-by summary (see the top of this file). The setters are for imports that fill it
    // before the defect has an entry; the version is cut to kMaxVersionLength bytes.
    const FoundBySummary& GetFoundBySummary() const { return found_; }
    void SetFoundById(uint32_t id) { found_.foundBy = id; }
    void SetDateFound(uint32_t date) { found_.dateFound = date; }
    void SetVersionFound(std::string_view text);

    // The fields the events set, and the state.
    const DefectWorkflow& GetWorkflow() const { return workflow_; }
    // The assigned-to-me mark follows the events for the logged-in user; another station's
    // word that the defect was assigned to this user sets it before the events are read again.
    void SetAssignedToMe(bool mine) { workflow_.assignedToMe = mine ? 1 : 0; }
    DefectState GetState() const { return workflow_.state; }

    // The workaround, owned by the defect; its text is never null. The setter cuts to
    // kMaxWorkaroundLength bytes.
    CCountedString& GetWorkaround() { return MakeRare().workaround; }
    const CCountedString& GetWorkaround() const { return Rare().workaround; }
    void SetWorkaround(const char* text);

    // The status line: the state's text, then ", assigned to " and the assignee's display name
    // ("Unknown" for a missing record) or, while nobody is assigned and the defect is neither
    // closed nor passed verification, ", not assigned". Cut to kMaxFieldTextLength bytes.
    void GetStatusText(std::string& text) const;

    // True when the description of some reported-by entry contains text, ignoring case.
    bool DescriptionContains(const char* text) const;
    // The same for a search used on many defects, its text folded once.
    bool DescriptionContains(const CFoldedSearch& search) const;

    // ---- Names through the project ------------------------------------------------------------

    // The name of the field's pick-list item in the owner's project; "<not set>" when there is
    // no such item (or no owner).
    void GetTypeName(std::string& text) const;
    void GetResolutionName(std::string& text) const;
    void GetPriorityName(std::string& text) const;
    void GetSeverityName(std::string& text) const;
    void GetProductName(std::string& text) const;
    void GetComponentName(std::string& text) const;
    void GetDispositionName(std::string& text) const;
    // The first entry's reproducibility item name; "<not set>" without an entry, an item or a
    // name.
    void GetReproducedName(std::string& text) const;

    // The first entry's reporter: its record id (0 without an entry or when the record is
    // gone), its date (kDateNotSet without an entry), its record and display name.
    uint32_t GetFoundById() const;
    uint32_t GetDateFound() const;
    CUserRecord* GetFoundByRecord() const;
    void GetFoundByName(std::string& text) const;
    // The version found of the found-by summary.
    const CShortText& GetVersionFound() const { return found_.versionFound; }

    // The people of the defect's fields: their records in the owner's 'user' table (null when
    // nobody is named or the record is missing), and their display names (empty then).
    CUserRecord* GetEnteredByRecord() const;
    CUserRecord* GetAssignedToRecord() const;
    CUserRecord* GetFixedByRecord() const;
    CUserRecord* GetVerifiedByRecord() const;
    CUserRecord* GetClosedByRecord() const;
    CUserRecord* GetEstimatedByRecord() const;
    CUserRecord* GetReleasedByRecord() const;
    void GetEnteredByName(std::string& text) const;
    void GetAssignedToName(std::string& text) const;
    void GetFixedByName(std::string& text) const;
    void GetVerifiedByName(std::string& text) const;
    void GetClosedByName(std::string& text) const;
    void GetEstimatedByName(std::string& text) const;
    void GetReleasedByName(std::string& text) const;

    // The computer of the first entry (CReportedByEntry::GetConfiguration), null without one,
    // and its name (empty then).
    CSystemRecord* GetTestConfigRecord() const;
    void GetTestConfigName(std::string& text) const;

    // The workflow's versions. The setters cut to kMaxVersionLength bytes; the next rebuild
    // from the history sets them again.
    const std::string& GetVersionFixed() const { return workflow_.versionFixed; }
    void SetVersionFixed(std::string_view text);
    const std::string& GetEstimatedVersion() const { return workflow_.estimatedVersion; }
    void SetEstimatedVersion(std::string_view text);
    const std::string& GetVersionReleased() const { return workflow_.versionReleased; }

    // The id fields by column: 3 product, 4 type, 5 priority, 7 resolution, 9 found by (of the
    // summary), 11 reproducibility (of the summary), 15 assigned to, 17 fixed by, 23 verified
    // by, 24 component, 28 entered by, 30 estimated by, 33 severity, 43 disposition. Another
    // column answers 0 / changes nothing.
    uint32_t GetIdField(uint16_t fieldId) const;
    void SetIdField(uint16_t fieldId, uint32_t id);

    // The users to notify of changes (4-byte record ids). Most defects notify nobody, so the
    // list is made when first asked for to change; until then the const one is a shared empty
    // list.
    CSerializableArray& GetNotificationList();
    const CSerializableArray& GetNotificationList() const;
    // The ids of the notification list in its order, whatever its element size.
    std::vector<uint32_t> NotificationIds() const;

    // ---- Events -------------------------------------------------------------------------------

    uint32_t GetEventCount() const { return events_.Count(); }
    // Event n, 1-based; null outside 1..count. It stays the defect's.
    CDefectEvent* GetEvent(uint32_t n) const { return events_.GetEvent(n); }
    // The date of the last event of the history; the date found when there is none.
    uint32_t GetLastEventDate() const;

    // Takes event into the history at its place, then rebuilds the workflow fields and the
    // state from the whole history. Nothing for null. When memory for the list runs out the
    // event is deleted and the failure (int 1) thrown on; the defect is unchanged.
    void AddEvent(std::unique_ptr<CDefectEvent> event);
    // Makes events the whole history, in the given sequence (a history handed over as it stands,
    // such as one a window showed), then rebuilds the workflow fields and the state once. The
    // events there were are deleted. Null entries are passed over. When memory for the list runs
    // out the history stays as it was, events are deleted and the failure (int 1) thrown on.
    void SetEvents(std::vector<std::unique_ptr<CDefectEvent>> events);
    // Takes a sequence of events (another history's copies, a line's events), kept in that
    // sequence and interleaved with this history by their days (CDefectEventList::PlaceSequence);
    // then rebuilds. Nulls are passed over. When memory for the list runs out the history is as
    // it was, the events are deleted and the failure (int 1) thrown on.
    void PlaceSequence(std::vector<std::unique_ptr<CDefectEvent>> sequence);
    // Puts events into the history as it stands, each at its place there (1..count+1, counted
    // before any of them goes in; events of one place keep their order and stand in front of the
    // event that held it), then rebuilds the workflow fields from a new defect's. Nulls are passed
    // over. Room is made first: when memory runs out the history stays as it was, the events are
    // deleted and the failure (int 1) thrown on.
    void InsertEvents(std::vector<std::unique_ptr<CDefectEvent>> events, const std::vector<uint32_t>& places);
    // Takes event out of the history and deletes it, then rebuilds the workflow fields from a new
    // defect's from the events that remain. Nothing for null or an event the history does not
    // hold. Allocates nothing, so it cannot fail.
    void RemoveEvent(const CDefectEvent* event);
    // Rebuilds the workflow fields and the state from a new defect's values and the history as it
    // stands, as a history handed back whole would. Allocates nothing, so it cannot fail.
    void RebuildFromHistory();
    // Takes one event of the history out and puts it back where a new event of its date and
    // serial would go: for an event whose date was changed. The other events keep their
    // sequence. Nothing when the event is not in the history.
    void PlaceEventAgain(const CDefectEvent* event);
    // Copies one event into the workflow fields (AddEvent does it for every event).
    void ApplyEvent(const CDefectEvent& event);
    // Every workflow field back to its value in a new defect, the state Open. The events stay:
    // a caller that changed or removed some hands the rest back with SetEvents.
    void ClearEventFields();
    // Clears the workflow fields and hands every event over to the caller, in history order;
    // the history is then empty.
    std::vector<std::unique_ptr<CDefectEvent>> DetachAllEvents();
    // Clears the workflow fields and deletes every event.
    void DeleteAllEvents();

    // ---- Reported-by entries ------------------------------------------------------------------

    uint16_t GetReportedByCount() const { return static_cast<uint16_t>(entries_.size()); }
    // Entry n, 1-based; null outside 1..count. It stays the defect's.
    CReportedByEntry* GetReportedByEntry(uint32_t n) const;
    // Appends entry and takes it (entry is then null); true. A null entry, or one more than
    // kMaxReportedByEntries (more than the reader takes), is refused: false, and entry stays the
    // caller's.
    bool AddReportedByEntry(std::unique_ptr<CReportedByEntry>&& entry);
    // Deletes entry n; nothing outside 1..count.
    void RemoveReportedByEntry(uint32_t n);
    void RemoveAllReportedByEntries();
    // Copies the first entry into the found-by summary: reporter, date, version found,
    // reproducibility, and the standard configuration when its kind is 2 (else 0). Without
    // entries: 0, not set, empty, 0, 0.
    void UpdateFoundBySummary();
    // Whether one of the entries names person id as its reporter.
    bool NamesReporter(uint32_t personId) const {
        for (const auto& entry : entries_) {
            if (entry != nullptr && entry->GetReporter() == personId) return true;
        }
        return false;
    }

    // Hints for a walk over many defects that reads ahead of itself (CDefectTable::VisitLive):
    // each asks the processor to start loading what NamesReporter, IsDeleted and the found-by
    // summary read, a step at a time, since each step finds its addresses in what the one before
    // loaded. They change nothing.
    //  1. The defect's own fields: the deleted mark, the summary, the entry list's bounds.
    void PrefetchOwnFields() const {
        PrefetchDeletedMark();
        __builtin_prefetch(&found_);
        __builtin_prefetch(&entries_);
    }
    //  2. The entry list.
    void PrefetchEntryList() const {
        if (!entries_.empty()) __builtin_prefetch(entries_.data());
    }
    // For a walk that tests defects against a filter (CDefectTable::VisitAll): first the fields a
    // filter reads, then the summary's text, which lies apart from the defect when it is long.
    void PrefetchFilterFields() const {
        PrefetchDeletedMark();
        __builtin_prefetch(&number_);
        __builtin_prefetch(&workflow_);
        __builtin_prefetch(&severity_);
        __builtin_prefetch(&found_);
    }
    void PrefetchSummaryText() const { __builtin_prefetch(summary_.data()); }
    //  3. The first entries' reporters.
    void PrefetchReporters() const {
        const size_t n = entries_.size() < 4 ? entries_.size() : 4;
        for (size_t i = 0; i < n; ++i) {
            if (entries_[i] != nullptr) entries_[i]->PrefetchReporter();
        }
    }

    // The fields few defects set: the reference, the workaround and the values stored only to be
    // read back.
    // A defect holds them apart, made when one is first set (from the defect's shared block
    // while it is read), so that the many without cost one pointer.
    struct RareFields {
        static void* operator new(size_t size) { return CSharedBlock::NewObject(size); }
        static void operator delete(void* fields) noexcept { CSharedBlock::DeleteObject(fields); }

        RareFields() { workaround.SetText(""); }

        std::string reference;
        std::string reservedText;
        // The workflow's versions as set on their own (imports), until the history sets them.
        std::string versionFixed;
        std::string estimatedVersion;
        // Never without a text.
        CCountedString workaround;
        uint32_t reservedValue = 0;
        uint8_t reservedByte = 0;
    };

protected:
    // The history itself, for kinds built on the defect. Whatever is put into it the defect owns
    // and deletes; AddEvent is the way that keeps the workflow fields in step.
    CDefectEventList& EventList() { return events_; }

private:
    void WriteStream(CFileStream& file);
    void ReadStreamBody(CFileStream& file);
    void ShowCorruptMessage() const;
    void OpenWindow(RecordWindowMode mode);
    // The id of the user or customer a reporter's name names, a new customer of that name added
    // to the 'user' table and announced when nobody bears it; 0 for a text that names nobody
    // and when no customer could be added.
    uint32_t FindOrAddReporter(const std::string& name);
    // The rare fields, or a set of them all empty.
    const RareFields& Rare() const;
    // The rare fields, made empty when the defect has none.
    RareFields& MakeRare();
    // Sets one rare field; a value that is empty where the defect holds none makes nothing.
    template <class Value, class Given>
    void SetRare(Value RareFields::*field, Given&& value);

    // A project holds many defects: the fields are laid by size, without holes.
    std::string summary_;
    CDefectEventList events_;
    DefectWorkflow workflow_;
    FoundBySummary found_;
    // The list lies in the defect's shared block with its entries when it was read.
    std::vector<std::unique_ptr<CReportedByEntry>,
                CSharedBlock::Allocator<std::unique_ptr<CReportedByEntry>>>
        entries_;
    std::unique_ptr<CSerializableArray> notifications_;
    std::unique_ptr<RareFields> rare_;
    int32_t number_ = 0;
    uint32_t type_ = 0;
    uint32_t priority_ = 0;
    uint32_t component_ = 0;
    uint32_t severity_ = 0;
    uint32_t disposition_ = 0;
    uint32_t product_ = 0;
    uint32_t enteredBy_ = 0;
    uint32_t dateEntered_ = kDateNotSet;
    uint8_t duplicate_ = 0;
};

template <class Value, class Given>
void CDefectRecord::SetRare(Value RareFields::*field, Given&& value) {
    if (rare_ == nullptr) {
        if (value == Value{}) return;
        rare_ = std::make_unique<RareFields>();
    }
    (*rare_).*field = std::forward<Given>(value);
}

// The record id of the item of the pick list listCode in document whose name is name, ignoring
// case and blanks at either end. When the list has none and the project adds unknown items
// (IDBDoc::AddsUnknownListItems), the trimmed name is added as a new item and its id answered.
// 0, nothing added, for no document, a name that is empty once trimmed, "Please Select..."
// (a form's no-choice entry), or an item that could not be added.
uint32_t LookupListItemByName(IDBDoc* document, uint32_t listCode, std::string_view name);
