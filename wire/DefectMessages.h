// The requests and replies of the defect page: loading it, editing the open defect (its fields, its
// reported-by entries, its notification list), saving or cancelling the edit, adding a defect in one
// exchange, and the event commands that show, add, change and delete one event of a defect's history.
//
// As in SessionMessages.h: a request is its fields after the command byte, a reply its fields after
// the status byte 0, and a request whose session is checked part way through splits Decode into
// DecodeHead and DecodeTail.
#pragma once

#include "wire/ByteStream.h"
#include "wire/SessionMessages.h"
#include "wire/WireFields.h"
#include "wire/WireProtocol.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wire {

// DefectViewMode: a new defect, an edit or a view.
inline constexpr uint8_t kDefectModeAdd = 0;
inline constexpr uint8_t kDefectModeEdit = 1;
inline constexpr uint8_t kDefectModeView = 2;

// The id text of AddNotifyUsers and RemoveNotifyUsers: decimal user ids separated by ",".
inline constexpr size_t kNotifyIdsLimit = 4096;

// The most record ids an event command carries; a longer list is refused.
inline constexpr uint32_t kMaxEventRecords = 0xFFFF;

// The width of the fixed texts of an event: the text, a zero byte, then zero bytes up to this many.
// A text of the full width or more goes cut at a character boundary, keeping its zero byte.
inline constexpr size_t kFixedTextWidth = 256;

// Writes a fixed text: u16 kFixedTextWidth, then the text up to its first zero byte (cut at a
// character boundary to leave room for one), then zero bytes to the full width, so that the
// gateway's fixed buffers read it whole.
void WriteFixedText(ByteSink& sink, std::string_view text);

// Event types that carry fields after the notes.
inline constexpr uint16_t kEventFix = 3;
inline constexpr uint16_t kEventVerify = 4;
inline constexpr uint16_t kEventClose = 5;
inline constexpr uint16_t kEventEstimate = 7;
inline constexpr uint16_t kEventReleaseNotes = 9;

// Loads the defect page. LoadAddDefect travels with the same fields under its own code.
struct LoadEditDefectRequest {
    static constexpr WireCommandCode kCode = WireCommandCode::LoadEditDefect;

    uint32_t cookie = 0;
    uint32_t recordId = 0;    // 0: a new defect
    uint32_t reportedBy = 0;  // 1-based entry whose details are wanted; 0: none
    uint32_t history = 0;     // 1-based event whose details are wanted; 0: none
    uint8_t mode = kDefectModeEdit;

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    friend bool operator==(const LoadEditDefectRequest&, const LoadEditDefectRequest&) = default;
};

// Adds a defect from a form's values (list values as ids). The session is checked after the cookie.
struct AddDefectRequest {
    static constexpr WireCommandCode kCode = WireCommandCode::AddDefect;

    uint32_t cookie = 0;
    TaggedRecord record;

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    bool DecodeHead(ByteSource& source);
    bool DecodeTail(ByteSource& source);
    friend bool operator==(const AddDefectRequest&, const AddDefectRequest&) = default;
};

// The request's cookie, sent back.
struct AddDefectReply {
    uint32_t cookie = 0;

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    friend bool operator==(const AddDefectReply&, const AddDefectReply&) = default;
};

// Ends the edit of the open defect, storing it. No reply fields.
struct SaveEditDefectRequest {
    static constexpr WireCommandCode kCode = WireCommandCode::SaveEditDefect;

    uint32_t cookie = 0;
    uint32_t recordId = 0;  // 0: a new defect
    uint8_t mode = kDefectModeEdit;

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    friend bool operator==(const SaveEditDefectRequest&, const SaveEditDefectRequest&) = default;
};

// Ends the edit of the open defect, dropping its changes. No reply fields.
struct CancelEditDefectRequest {
    static constexpr WireCommandCode kCode = WireCommandCode::CancelEditDefect;

    uint32_t cookie = 0;
    uint32_t recordId = 0;
    uint8_t mode = kDefectModeEdit;

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    friend bool operator==(const CancelEditDefectRequest&, const CancelEditDefectRequest&) = default;
};

// Applies a form's fields to the open defect. The session is checked after every field but the
// record. No reply fields.
struct UpdateDefectRequest {
    static constexpr WireCommandCode kCode = WireCommandCode::UpdateDefect;

    uint32_t cookie = 0;
    uint32_t recordId = 0;
    uint8_t mode = kDefectModeEdit;
    uint32_t table = kDefectTableCode;
    uint32_t reportedBy = 0;  // the entry that the entry fields go to; 0: none
    uint16_t formPage = 0;
    TaggedRecord record;

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    bool DecodeHead(ByteSource& source);
    bool DecodeTail(ByteSource& source);
    friend bool operator==(const UpdateDefectRequest&, const UpdateDefectRequest&) = default;
};

// Answered with EntryNumberReply: the new entry's number.
struct AddReportedByRequest {
    static constexpr WireCommandCode kCode = WireCommandCode::AddReportedBy;

    uint32_t cookie = 0;
    uint32_t recordId = 0;
    uint32_t unused = 0;

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    friend bool operator==(const AddReportedByRequest&, const AddReportedByRequest&) = default;
};

// Answered with EntryNumberReply: the entry to show next.
struct RemoveReportedByRequest {
    static constexpr WireCommandCode kCode = WireCommandCode::RemoveReportedBy;

    uint32_t cookie = 0;
    uint32_t recordId = 0;
    uint32_t entry = 0;  // 1-based

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    friend bool operator==(const RemoveReportedByRequest&, const RemoveReportedByRequest&) = default;
};

struct EntryNumberReply {
    uint32_t entry = 0;

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    friend bool operator==(const EntryNumberReply&, const EntryNumberReply&) = default;
};

// Adds users to the open defect's notification list. No reply fields.
struct AddNotifyUsersRequest {
    static constexpr WireCommandCode kCode = WireCommandCode::AddNotifyUsers;

    uint32_t cookie = 0;
    std::string userIds;  // "5,12,7"

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    friend bool operator==(const AddNotifyUsersRequest&, const AddNotifyUsersRequest&) = default;
};

// Removes users from the open defect's notification list. No reply fields.
struct RemoveNotifyUsersRequest {
    static constexpr WireCommandCode kCode = WireCommandCode::RemoveNotifyUsers;

    uint32_t cookie = 0;
    std::string userIds;

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    friend bool operator==(const RemoveNotifyUsersRequest&, const RemoveNotifyUsersRequest&) = default;
};

// The fields of one event: its user, date and notes, then the fields of its type. The type does not
// travel in the block: it must be set before Decode, and only its fields are written and read.
//
// The date and the fields shown as fixed texts (FIXV, FIXT, ESTE, ESTD, ESTV, VERS) travel
// kFixedTextWidth bytes wide and are read up to their first zero byte. The notes travel whole;
// every other text goes cut to kReplyTextLimit.
struct DefectEventFields {
    uint16_t eventType = 0;

    OptionList user;   // ENAM
    std::string date;  // EDAT
    std::string notes; // NOTE

    // Fix.
    std::string fixVersion;  // FIXV
    OptionList resolution;   // RESO, also of a close
    std::string fixHours;    // FIXT
    uint16_t affectsDocumentation = 0;  // ADOC
    uint16_t affectsTestPlan = 0;       // APLN

    // Verify: 0 failed, 1 passed, 2 passed but needs customer verification.
    uint16_t verifyResult = 0;  // VPAS

    // Estimate.
    std::string estimatedEffort;   // ESTE
    std::string estimatedDate;     // ESTD
    std::string estimatedVersion;  // ESTV

    // Release notes.
    std::string releasedVersion;  // VERS

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    friend bool operator==(const DefectEventFields&, const DefectEventFields&) = default;
};

// The defect page, in the order it travels. The details of one reported-by entry travel only when
// the request asked for an entry, and one event (its type, then its fields) only when it asked for
// an event: withEntry and withEvent say so, and must be set before Decode.
//
// Description, steps, other hardware and software and workaround travel whole; every other text
// goes cut to kReplyTextLimit.
struct LoadEditDefectReply {
    struct Entry {
        OptionList foundBy;         // FNDB
        std::string foundDate;      // FNDD
        std::string foundVersion;   // FNDV
        std::string description;    // DESC
        OptionList reproducibility; // REPR
        std::string steps;          // STEP
        OptionList testConfig;      // TCFG
        std::string hardware;       // HWSW

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    bool withEntry = false;
    bool withEvent = false;

    // The record page header: who may open which list, and who holds the defect when it is in use.
    uint16_t listPermissions = 0;
    uint8_t inUse = 0;
    std::string holder;

    std::string number;   // DNUM
    std::string summary;  // SUMM
    std::string status;   // STAT
    OptionList disposition;  // DSPO
    OptionList enteredBy;    // ENTB
    std::string enteredDate; // ENTD
    std::string reference;   // REFR
    OptionList type;         // TYPE
    OptionList priority;     // PRIO
    OptionList product;      // PROD
    OptionList component;    // COMP
    OptionList severity;     // SEVR
    uint16_t eventButtons = 0;
    std::vector<std::string> reportedBy;  // one line per entry
    Entry entry;
    std::vector<std::string> history;  // one line per event
    DefectEventFields event;
    std::string workaround;        // WORK
    FlaggedOptionList available;   // AVAL
    FlaggedOptionList notified;    // NTFY

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    // The fields after the record page header alone, for replies that carry the page elsewhere
    // (the to-do page of a mirror item). With entryWhenReported the entry's details are read
    // exactly when there are reported-by lines, and withEntry says whether they were.
    void EncodeFields(ByteSink& sink) const;
    bool DecodeFields(ByteSource& source, bool entryWhenReported);
    friend bool operator==(const LoadEditDefectReply&, const LoadEditDefectReply&) = default;
};

// Shows one event. Record id 0 names the session's open defect.
struct EditDefectActionRequest {
    static constexpr WireCommandCode kCode = WireCommandCode::EditDefectAction;

    uint32_t cookie = 0;
    uint32_t recordId = 0;
    uint32_t reportedBy = 0;  // 0: none
    uint32_t event = 0;       // 1-based

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    friend bool operator==(const EditDefectActionRequest&, const EditDefectActionRequest&) = default;
};

// The event's type travels in front of its fields.
struct EditDefectActionReply {
    uint16_t listPermissions = 0;
    DefectEventFields fields;

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    friend bool operator==(const EditDefectActionReply&, const EditDefectActionReply&) = default;
};

// Answered with DeleteDefectActionReply.
struct DeleteDefectActionRequest {
    static constexpr WireCommandCode kCode = WireCommandCode::DeleteDefectAction;

    uint32_t cookie = 0;
    uint32_t recordId = 0;
    uint32_t event = 0;  // 1-based

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    friend bool operator==(const DeleteDefectActionRequest&, const DeleteDefectActionRequest&) = default;
};

// One byte 0 after the status.
struct DeleteDefectActionReply {
    uint8_t done = 0;

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    friend bool operator==(const DeleteDefectActionReply&, const DeleteDefectActionReply&) = default;
};

// Stores a new event into one or more defects, or changes an existing one. The session is checked
// after the cookie and the event type, before the count of record ids; a count above
// kMaxEventRecords is refused. No reply fields.
struct SaveDefectActionRequest {
    static constexpr WireCommandCode kCode = WireCommandCode::SaveDefectAction;

    uint32_t cookie = 0;
    uint16_t eventType = 0;
    std::vector<uint32_t> recordIds;
    uint32_t event = 0;  // 1-based; 0: a new event
    uint8_t mode = 0;
    uint16_t store = 0;  // not 0: each defect that takes a new event is stored at once
    TaggedRecord record;

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    bool DecodeHead(ByteSource& source);
    bool DecodeTail(ByteSource& source);
    friend bool operator==(const SaveDefectActionRequest&, const SaveDefectActionRequest&) = default;
};

// Fetches what the page of a new event needs. Checked as SaveDefectActionRequest is.
struct AddDefectActionRequest {
    static constexpr WireCommandCode kCode = WireCommandCode::AddDefectAction;

    uint32_t cookie = 0;
    uint16_t eventType = 0;
    std::vector<uint32_t> recordIds;

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    bool DecodeHead(ByteSource& source);
    bool DecodeTail(ByteSource& source);
    friend bool operator==(const AddDefectActionRequest&, const AddDefectActionRequest&) = default;
};

// The request's record ids sent back, then the new event's fields; their type is the request's and
// must be set in fields before Decode. A count above kMaxEventRecords is refused.
struct AddDefectActionReply {
    uint16_t listPermissions = 0;
    std::vector<uint32_t> recordIds;
    DefectEventFields fields;

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    friend bool operator==(const AddDefectActionReply&, const AddDefectActionReply&) = default;
};

}  // namespace wire
