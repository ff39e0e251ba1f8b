// Filters: a filter is a stored, named set of restrictions on defects. Every defect list, report,
// notification rule, web page and user group that shows a chosen part of the defects names one.
// Filters live in the table 'dflt' of the project file.
//
//   CFilterRecord filter(document);                     // reset: every restriction off
//   filter.SetName("Open crashes");
//   filter.SetFilterFieldByCode(FourCharCode("BUTN"), "2", 4);     // status: on
//   filter.SetFilterFieldByCode(FourCharCode("LIST"), "1,6", 4);   // Open, Re-opened
//   filter.SetFilterFieldByCode(FourCharCode("BUTN"), "3", 9);     // date found: relative
//   filter.SetFilterFieldByCode(FourCharCode("WHEN"), "6", 9);     // Last Week
//   const FilterRestrictions& r = filter.Restrictions();           // what the test reads
//
// CSharedRecord is the base of a record that has a name, a description, an owner (a 'user'
// record) and a sharing level: 1 Public, 2 Shared, 3 Private.
//
// Sharing and web forms. A browser posts nothing for a cleared check box, so ClearFormFlags makes
// the record Private before a posted form applies, and remembers the sharing it found
// (SharingBeforeForm). A ticked sharing box ('SHAR', any non-empty text) then gives Shared when
// the record was Shared before the form (or is Shared, with no form pending), else Public; an
// empty one leaves it Private. Only the owner may change the sharing: the caller that applies a
// form for anybody else puts SharingBeforeForm() back with SetSharing.
//
// Restrictions. Every restriction starts with a 16-bit mode, 0 meaning not in use. The 41
// numbered ones (FilterRestriction) are what forms, summaries and reports address; one more, date
// assigned, has no number: programs set it, forms never do. By kind:
//   range    defect number, estimated effort, hours to fix: from and thru, -1 open; mode 0..1
//   text     the defect's text must contain it (255 bytes); mode 0..1
//   list     record ids (4 bytes each; -1 stands for the person the filter is tested for);
//            mode 0..1
//   date     from and thru dates (kDateNotSet open), when (1..11, a relative period), last
//            count (0..9999), period unit (1 days, 2 weeks, 3 months, 4 years); mode 0 off,
//            1 between the dates, 2 the relative period, 3 the last count periods. Each also
//            keeps a resolved start and end, work values that evaluation fills from the clock;
//            kDateNotSet (open) until then, never stored.
//   version  from and thru texts (32 bytes), empty open; mode 0..1
//   flag     the mode is the choice: 0 any, 1 yes, 2 no (customer or user: 1 users only,
//            2 customers only)
//
// Stream, version 265, big-endian (P: a short string, one length byte; list: the serializable
// array's block, u32 element size 4, u32 count, count u32 ids; date: u16 mode, u32 from, u32 thru;
// rel: u16 when, u16 last count, u16 period unit). The column gives the first version that holds
// the item.
//
//   u16 version | u8 deleted mark (257) | u16 kind | P name | P description | u32 owner |
//   u16 sharing |
//   1 defect number: u16 mode, u32 from, u32 thru | 2 summary: u16 mode, P text |
//   3 product, 4 status, 7 resolution, 5 type, 6 priority: u16 mode, list each |
//   8 description: u16 mode, P text | 9 date found: date | 10 found by: u16 mode, list |
//   date assigned: date | 12 assigned to: u16 mode, list | 13 date fixed: date |
//   14 fixed by: u16 mode, list | 16 affects documentation: u16 | 17 affects test plan: u16 |
//   20 reproducible: u16 mode, list (before 258 one u16 alone: 1 is {1}, 2 is {4}, both on) |
//   21 duplicate: u16 | 22 test config: u16 mode, list | 18 date verified: date |
//   19 verified by: u16 mode, list | 11 version found: u16 mode, P from, P thru |
//   24 reference: u16 mode, P text (259) | 23 component: u16 mode, list (259) |
//   15 version fixed: u16 mode, P from, P thru |
//   25 date entered: date, 26 entered by: u16 mode, list, 27 date estimated: date,
//   28 estimated by: u16 mode, list (259) | 29 severity: u16 mode, list (260) |
//   rel of date found, date assigned, date fixed, date verified, date entered and date
//   estimated, in that order (261) | 30 date modified: date (262) |
//   31 has release notes: u16 (263) |
//   32 customer or user: u16, 33 date closed: date, rel, 34 closed by: u16 mode, list (264) |
//   35 found-by group, 36 disposition: u16 mode, list each, 37 has attachments: u16,
//   40 estimated date: date, rel, 41 estimated version: u16 mode, P from, P thru,
//   38 estimated effort, 39 hours to fix: u16 mode, u32 from, u32 thru each (265) |
//   rel of date modified (265, when the body holds 6 more bytes)
//
// The trailer with the relative choices of date modified came after the body of version 265 was
// fixed. A reader of that version stops after hours to fix, so older stations read these bodies
// unchanged; a body without it (one they wrote) reads as when 1, last count 1, period unit 1.
//
// Reading. Read resets the filter, then reads versions 256 to 265; items a version lacks keep
// their reset values. Texts longer than their field are read whole and cut without splitting a
// UTF-8 character. A body that cannot be read whole (one cut short, a list block that cannot be
// right, a version outside 256..265) ends the read where it failed, nothing allocated for the
// bad block, and marks the filter damaged (IsDamaged): evaluation lets no defect pass a damaged
// filter, so a damaged group filter hides defects rather than revealing them.
//
// Writing. Write lets a failure of the file pass on, so that a half-written filter is never
// taken for a whole one: SerializeToMemory throws, a table then stores nothing (1005) and Clone
// gives null.
//
// Only the GUI thread uses filters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Record.h"
#include "core/containers/Dates.h"
#include "core/services/IRecordWindows.h"
#include "records/defects/SerializableArray.h"

class CDefectRecord;
class CUserRecord;

// A record with a name, a description, an owner and a sharing level.
class CSharedRecord : public CRecord {
public:
    static constexpr int16_t kSharingPublic = 1;
    static constexpr int16_t kSharingShared = 2;
    static constexpr int16_t kSharingPrivate = 3;

    // Limits in bytes.
    static constexpr size_t kNameLimit = 32;
    static constexpr size_t kDescriptionLimit = 255;

    // Empty name and description, kind 0, no owner, Public.
    explicit CSharedRecord(IDBDoc* owner);
    ~CSharedRecord() override;

    // A new record of the same kind and fields, without an id; the base makes none (null).
    virtual std::unique_ptr<CSharedRecord> Clone();
    // Works out the resolved bounds of the record's date restrictions from clock before a run
    // of tests; the base has none and does nothing.
    virtual void ResolveDateRestrictions(const platform::Clock& clock);
    // The same on the machine's clock.
    void ResolveDateRestrictions() { ResolveDateRestrictions(platform::SystemClock()); }

    // The name.
    void GetName(std::string& text) override;
    void SetName(std::string_view text);                   // 32
    void GetDescription(std::string& text) const { text = description_; }
    void SetDescription(std::string_view text);            // 255

    // 1 for every record this system makes.
    int16_t GetKind() const { return kind_; }
    void SetKind(int16_t kind) { kind_ = kind; }

    // The record id of the 'user' record of the person who made it; 0 none.
    uint32_t GetOwnerId() const { return ownerId_; }
    void SetOwnerId(uint32_t id) { ownerId_ = id; }
    // The owner's record from the document's 'user' table; null without a document, a table or
    // such a record.
    CUserRecord* GetOwnerRecord();
    // The owner's display name; empty without an owner record.
    void GetOwnerText(std::string& text);

    int16_t GetSharing() const { return sharing_; }
    // Sets the sharing and ends a pending form (see ClearFormFlags).
    void SetSharing(int16_t sharing);
    // "Public", "Shared" or "Private"; empty for a stored value outside 1..3.
    void GetSharingText(std::string& text) const;
    // Whether user userId reaches the record: not marked deleted, and public or the user's own.
    // Another user's shared record is as closed as a private one.
    bool IsOpenTo(uint32_t userId) const {
        return !IsDeleted() && (sharing_ == kSharingPublic || ownerId_ == userId);
    }

    // Makes the record Private for every page. The first call begins a pending form and
    // remembers the sharing the record had; further pages of the same form keep that memory.
    // The form ends with SetSharing, or when the record is written or read.
    void ClearFormFlags(int16_t formPage) override;
    // The sharing the record had when the pending form began, or its sharing when none is
    // pending.
    int16_t SharingBeforeForm() const { return formPending_ ? sharingBeforeForm_ : sharing_; }
    bool IsFormPending() const { return formPending_; }
    // The posted sharing box: an empty text gives Private; any other Shared when the record was
    // Shared before the form, else Public.
    void ApplySharingBox(const std::string& text);

protected:
    void EndPendingForm() { formPending_ = false; }

private:
    std::string name_;
    std::string description_;
    int16_t kind_ = 0;
    uint32_t ownerId_ = 0;
    int16_t sharing_ = kSharingPublic;
    int16_t sharingBeforeForm_ = kSharingPublic;
    bool formPending_ = false;
};

// The numbers of a filter's restrictions, as forms, summaries and reports address them.
enum class FilterRestriction : int16_t {
    kDefectNumber = 1,
    kSummary = 2,
    kProduct = 3,
    kStatus = 4,
    kType = 5,
    kPriority = 6,
    kResolution = 7,
    kDescription = 8,
    kDateFound = 9,
    kFoundBy = 10,
    kVersionFound = 11,
    kAssignedTo = 12,
    kDateFixed = 13,
    kFixedBy = 14,
    kVersionFixed = 15,
    kAffectsDocumentation = 16,
    kAffectsTestPlan = 17,
    kDateVerified = 18,
    kVerifiedBy = 19,
    kReproducible = 20,
    kDuplicate = 21,
    kTestConfig = 22,
    kComponent = 23,
    kReference = 24,
    kDateEntered = 25,
    kEnteredBy = 26,
    kDateEstimated = 27,
    kEstimatedBy = 28,
    kSeverity = 29,
    kDateModified = 30,
    kHasReleaseNotes = 31,
    kCustomerOrUser = 32,
    kDateClosed = 33,
    kClosedBy = 34,
    kFoundByGroup = 35,
    kDisposition = 36,
    kHasAttachments = 37,
    kEstimatedEffort = 38,
    kHoursToFix = 39,
    kEstimatedDate = 40,
    kEstimatedVersion = 41,
};

inline constexpr int16_t kFirstFilterRestriction = 1;
inline constexpr int16_t kLastFilterRestriction = 41;

enum class FilterRestrictionKind { kNone, kRange, kText, kList, kDate, kVersion, kFlag };

struct RangeRestriction {
    int16_t mode = 0;
    int32_t from = -1;  // -1 open
    int32_t thru = -1;
};

struct TextRestriction {
    int16_t mode = 0;
    std::string text;  // 255
};

struct ListRestriction {
    int16_t mode = 0;
    // Never null; 4-byte ids, in the order they were given, duplicates kept.
    std::unique_ptr<CSerializableArray> items = std::make_unique<CSerializableArray>(4);
};

// Relative choices of a date restriction.
inline constexpr int16_t kLastRelativeDate = 11;   // when: 1 "Today" .. 11 "Last Year to Date"
inline constexpr int16_t kLastPeriodUnit = 4;      // 1 days, 2 weeks, 3 months, 4 years
inline constexpr int16_t kMostLastCount = 9999;

struct DateRestriction {
    int16_t mode = 0;
    uint32_t from = kDateNotSet;  // kDateNotSet open
    uint32_t thru = kDateNotSet;
    int16_t when = 1;
    int16_t lastCount = 1;
    int16_t periodUnit = 1;
    // Filled by ResolveDateRestrictions; kDateNotSet (open) until then.
    uint32_t resolvedStart = kDateNotSet;
    uint32_t resolvedEnd = kDateNotSet;
};

struct VersionRestriction {
    int16_t mode = 0;
    std::string from;  // 32, empty open
    std::string thru;
};

struct FlagRestriction {
    int16_t mode = 0;  // 0 any, 1 yes, 2 no
};

// Every restriction of a filter, by name; the comment gives its number.
struct FilterRestrictions {
    RangeRestriction defectNumber;          // 1
    TextRestriction summary;                // 2
    ListRestriction product;                // 3  'prod' ids
    ListRestriction status;                 // 4  defect states
    ListRestriction type;                   // 5  'type'
    ListRestriction priority;               // 6  'prio'
    ListRestriction resolution;             // 7  'reso'
    TextRestriction description;            // 8
    DateRestriction dateFound;              // 9
    ListRestriction foundBy;                // 10 users and customers
    VersionRestriction versionFound;        // 11
    ListRestriction assignedTo;             // 12 users
    DateRestriction dateFixed;              // 13
    ListRestriction fixedBy;                // 14
    VersionRestriction versionFixed;        // 15
    FlagRestriction affectsDocumentation;   // 16
    FlagRestriction affectsTestPlan;        // 17
    DateRestriction dateVerified;           // 18
    ListRestriction verifiedBy;             // 19
    ListRestriction reproducible;           // 20 'rpro'
    FlagRestriction duplicate;              // 21
    ListRestriction testConfig;             // 22 'scfg' ids
    ListRestriction component;              // 23 'comp'
    TextRestriction reference;              // 24
    DateRestriction dateEntered;            // 25
    ListRestriction enteredBy;              // 26
    DateRestriction dateEstimated;          // 27
    ListRestriction estimatedBy;            // 28
    ListRestriction severity;               // 29 'sevr'
    DateRestriction dateModified;           // 30
    FlagRestriction hasReleaseNotes;        // 31
    FlagRestriction customerOrUser;         // 32 1 users only, 2 customers only
    DateRestriction dateClosed;             // 33
    ListRestriction closedBy;               // 34
    ListRestriction foundByGroup;           // 35 'ugrp' ids
    ListRestriction disposition;            // 36 'usta'
    FlagRestriction hasAttachments;         // 37
    RangeRestriction estimatedEffort;       // 38 hours
    RangeRestriction hoursToFix;            // 39 hours
    DateRestriction estimatedDate;          // 40
    VersionRestriction estimatedVersion;    // 41
    DateRestriction dateAssigned;           // no number
};

class CFilterRecord : public CSharedRecord {
public:
    static constexpr uint16_t kStreamVersion = 265;
    static constexpr uint16_t kOldestStreamVersion = 256;

    // Limits in bytes.
    static constexpr size_t kTextLimit = 255;
    static constexpr size_t kVersionLimit = 32;
    // The largest bound a form gives a range restriction.
    static constexpr int32_t kMostRangeBound = 999999;

    // A reset filter (kind 1, every restriction off).
    explicit CFilterRecord(IDBDoc* owner);
    // A filter read from a stored body (length bytes at body; the body stays the caller's); the
    // table's factory. A null body gives a reset filter.
    CFilterRecord(const uint8_t* body, size_t length, IDBDoc* owner);
    ~CFilterRecord() override;

    // ---- Restrictions -----------------------------------------------------------------------

    // Kind 1, every restriction off with its reset values, every list empty, the resolved bounds
    // open, the damaged mark clear. Name, description, owner and sharing stay.
    void Reset();
    // No owner, Public, then Reset: a new filter.
    void Clear();
    // Takes every restriction of other (modes, bounds, texts, relative choices, list items) and
    // its damaged mark; name, description, kind, owner and sharing stay.
    void CopyRestrictions(const CFilterRecord& other);

    FilterRestrictions& Restrictions() { return restrictions_; }
    const FilterRestrictions& Restrictions() const { return restrictions_; }

    // The kind of a restriction number; kNone outside 1..41.
    static FilterRestrictionKind KindOf(int16_t number);
    // The restriction of that number when it is of that kind, else null.
    RangeRestriction* GetRange(int16_t number);
    TextRestriction* GetText(int16_t number);
    ListRestriction* GetList(int16_t number);
    DateRestriction* GetDate(int16_t number);
    VersionRestriction* GetVersion(int16_t number);
    FlagRestriction* GetFlag(int16_t number);
    // The mode of the restriction of that number; 0 outside 1..41.
    int16_t GetMode(int16_t number) const;

    // Set when the last Read could not read its body whole; cleared by Reset. A damaged filter
    // passes no defect.
    bool IsDamaged() const { return damaged_; }

    // ---- Evaluation (FilterEvaluation.cpp) --------------------------------------------------

    // Sets the resolved start and end of every date restriction in use (mode not 0) from its
    // mode and choices, reading clock at most once, so that all of them see the same moment;
    // restrictions not in use keep theirs. Run it once before a run of DefectPassesFilter, and
    // again when the day may have changed since.
    using CSharedRecord::ResolveDateRestrictions;
    void ResolveDateRestrictions(const platform::Clock& clock) override;
    // The same with the moment asked of localNow (local seconds since 1904, kDateNotSet when
    // unknown), only when a restriction in use needs it: whoever resolves many filters at once
    // reads the clock once for all of them.
    void ResolveDateRestrictionsAt(const std::function<uint32_t()>& localNow);

    // Whether defect satisfies every restriction in use, tested for the person userId (0 none):
    // a list entry -1 of a person list stands for that person. Date restrictions compare their
    // resolved bounds, unsigned: a date not set is later than every date, and an unresolved
    // restriction is open. A damaged filter passes no defect. Reads the defect in place,
    // changes nothing and allocates nothing.
    bool DefectPassesFilter(const CDefectRecord& defect, uint32_t userId) const;

    // ---- Stream form --------------------------------------------------------------------------

    void Write(CFileStream& file) override;
    void Read(CFileStream& file) override;
    bool SerializeToMemory(std::vector<uint8_t>& stream) override;
    // A new filter of the same document read back from this one's stream, with this one's
    // damaged mark and no id; null when writing or building it failed.
    std::unique_ptr<CSharedRecord> Clone() override;
    std::unique_ptr<CFilterRecord> CloneFilter();

    // ---- Fields as the lists and forms see them ---------------------------------------------

    // Columns 1 the name, 2 the description, 3 the owner's display name, 4 the sharing text;
    // false with an empty text for any other column.
    bool GetFieldText(uint16_t fieldId, std::string& text, CCountedString* longText) override;
    // Applies one posted form value to restriction number (1..41); answers 2, nothing changed,
    // for another number, else 3 for an empty text and 0 for any other (the change is made
    // either way). A number below is the text's leading decimal integer (0 without one), taken
    // as 16 bits where the field has 16.
    //   'NAME', 'DESC'  name (32), description (255), whatever the number
    //   'SHAR'          the sharing box (ApplySharingBox), whatever the number
    //   'BUTN'          mode := number - 1; outside the kind's modes gives 0
    //   'FROM', 'THRU'  range: the bound; an empty text opens it (-1), a number outside
    //                   0..999999 gives 0. Date: the date the text names; an empty text opens
    //                   it, a text that names no date keeps it. Version: the text (32)
    //   'CONT'          text: the text (255)
    //   'LIST'          list: the numbers of the text's comma-separated pieces in order (empty
    //                   pieces skipped, duplicates kept); an empty text empties the list
    //   'LAST'          date: last count; outside 0..9999 gives 0
    //   'PERI'          date: period unit; outside 1..4 gives 1
    //   'WHEN'          date: when; outside 1..11 gives 1
    // A code that does not apply to the restriction's kind, or that is none of these, changes
    // nothing. Date assigned has no number and is never set here.
    int16_t SetFilterFieldByCode(uint32_t fieldCode, const std::string& text, int16_t number);

    // ---- Descriptions for people (FilterText.cpp) -------------------------------------------

    // The restrictions in use on one line, by their short names joined with " AND "
    // ("Defect Number AND Status"), in the order the filter window shows them; "Nothing
    // Selected" when none is. At most 255 bytes: the names that would not fit are left off
    // from the first one on, so the text ends on a whole name. Date assigned has no short name.
    void GetRestrictionSummary(std::string& text) const;

    // Writes the filter as plain text, lines ending in CR LF:
    //   Name: <name>
    //   Description: <description>
    //   Filter Restrictions (Defects to Include):
    // then one line for each restriction in use that has one (those numbered 32 and above have
    // none), for example
    //   Defect numbers from first  to 500          (an open bound: "first ", "last")
    //   Summary contains: <text>
    //   Defects with the states: Open, Fixed       (a list: its names in list order)
    //   Date found from 01/02/2000 to last defect found
    //   Date found: Last Week                      (a relative period)
    //   Date found: last 3 Weeks                   (the last periods)
    //   Version found from earliest version to 2.0
    //   Defect is a duplicate
    // A list line names each id of its list: a pick-list entry by its name, "<not set>" when it
    // has no record; a person by display name and a test configuration by name, nothing when
    // the id names no record (such as -1, the person the filter is tested for). Every name but
    // the one of the list's last entry is followed by ", ". Failures of the file pass to the
    // caller.
    void GetPlainText(CFileStream& file) override;

    // Appends the same lines to page at top, one line height apart, advancing top: the three
    // headings in report font 1 at x 0, the name and description after their headings (x -1)
    // in font 0; every restriction line in font 0 at x 16: a contains line as its label and its
    // text after it (x -1), a list line as one word-wrapped block, any other line as one text.
    void Print(ILayoutSink& page, int32_t& top) override;

    // ---- Windows and notices ----------------------------------------------------------------

    // Open the filter window on this filter alone, in edit (kEdit) or view (kView) mode. Nothing
    // without the record-window service, an owner, or a document behind the owner.
    void OpenEditWindow() override;
    void OpenViewWindow() override;
    // Broadcast kNotifyRecordChanged / kNotifyRecordDeleted with the filter as sender.
    void NotifyChanged() override;
    void NotifyDeleted() override;

private:
    // False when the body could not be read whole.
    bool ReadBody(CFileStream& file);
    void OpenWindow(RecordWindowMode mode);

    FilterRestrictions restrictions_;
    bool damaged_ = false;
};
