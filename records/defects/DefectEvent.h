// The events of a defect's history: one action on a defect (an assignment, an estimate, a fix, a
// verification, a closing, a re-opening, a comment, or the release of the fix) by one user on one
// date, with a free-text note and the fields the action needs. A defect's state and its workflow
// fields are derived from its events alone; the history that does so keeps the events in order
// and owns them.
//
//   std::unique_ptr<CDefectEvent> event = CreateDefectEvent(typeCode);  // the defect reader
//   event->SetStreamVersion(defectVersion);
//   if (!event->Read(file)) { ... the defect is damaged ... }
//
//   CFixEvent fix(userId, today, "Null check added", 2.5, 1, 0, resolutionId, "4.1");
//   file.WriteShort(fix.GetType()); fix.Write(file);                   // the defect writer
//
// Stream form. Inside a defect's stream every event follows the 16-bit type code that the defect
// writes; an event writes and reads only what follows. Write always produces the newest layout;
// Read follows the layout of the defect stream the event came from (its stream version, which the
// reader sets before it calls Read). Common part, every kind:
//
//   user    u32
//   date    u32 date, FF FF FF FF = not set
//   notes   16-bit length and characters (defect streams from 258); 8-bit length before 258
//
// then the kind's own part:
//
//   fix       hours (8-byte double from 260; 258 and 259 carry 12 bytes that read as 0.0 hours;
//             before 258 a signed 16-bit whole number, -1 = not given), affects documentation
//             (u8), affects test plan (u8), resolution (u32), version fixed (33 bytes)
//   verify    result (u8)
//   close     resolution (u32)
//   estimate  hours (8-byte double), completion date (u32 date), version (33 bytes)
//   release   version released: a short string (length byte, characters)
//
// A 33-byte version field is a length byte, the characters and zeros up to 33 bytes. A length
// byte above 32 (no writer of ours stores one) counts as 32; all 33 bytes are consumed either
// way, so the next field is always read from its place.
//
// Version texts hold at most 32 bytes of UTF-8. A longer text is cut where it is set or read,
// never inside a character (a text that is not UTF-8 is cut at 32 bytes).
//
// Serials. Every event takes a number from one process-wide counter when it is made
// (NextEventSerial). Serials order events of the same date in the history and let two copies of
// one defect match their events; they are never stored, so they order events only within one
// run of the program.
//
// Texts and renderings. An event shows itself four ways: a type name and a one-line details text
// for the history list (GetTypeName, GetOtherInfo), layout items for the printed defect (Print),
// lines for plain text and mail (GetPlainText) and one HTML table (GetHtml). The three renderings
// take the project the event belongs to, which names the people and the resolutions:
//
//   user        the display name of the event's user in the 'user' table; empty when there is
//               none
//   resolution  the name of the 'reso' item; "<not set>" when there is none
//   date        the short date of the current LC_TIME; empty when not set. The estimate's two
//               dates print and write as plain text empty for 0 as well, and so does its
//               completion date in HTML
//   hours       "?" below 0, else "%5.2lf" in the C locale (" 2.50")
//   yes/no      "Yes" or "No"
//   result      "Failed", "Passed" or "Passed verify, need customer verification"
//
// Printed, every caption is a bold line item (report font 1) and the value after it a regular one
// (font 0) that continues the line (x -1), all at the running position, which advances by the
// page's line height per row. Notes that are not empty follow half a line lower: their caption at
// x 720 and a word-wrapped block right after the caption's width (release notes 300 twips further
// in), then one more line. Plain text writes one line per value, "caption value" ending in CR LF,
// then the notes with their lone CRs made CR LF. HTML writes one table whose last row holds the
// notes (an empty row without them); every value passes HtmlEscape once.
//
// Captions and their order belong to each kind and differ between the forms (a release is
// printed "Released by: " but written "Entered by: "); the tests of the renderings hold them.
// The base event (kEventOpen) renders nothing.
//
// Only the GUI thread uses events.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/containers/CountedString.h"
#include "core/containers/SharedBlock.h"
#include "core/containers/Dates.h"
#include "core/containers/FileStream.h"

class IDBDoc;
class ILayoutSink;

// The type code of an event, as the defect stream stores it (signed 16-bit). kEventOpen is the
// type of a bare CDefectEvent and names the state a defect starts in; no stored event carries it.
enum DefectEventType : int16_t {
    kEventOpen = 1,
    kEventAssign = 2,
    kEventFix = 3,
    kEventVerify = 4,
    kEventClose = 5,
    kEventReopen = 6,
    kEventEstimate = 7,
    kEventComment = 8,
    kEventReleaseNotes = 9,
};

// The stream version of an event made in memory (the oldest defect stream layout).
inline constexpr int16_t kEventStreamVersionNew = 256;

// The most bytes a version text of an event holds (fix, estimate, release notes).
inline constexpr size_t kEventVersionLength = 32;

// Hours of a fix or an estimate that were not given.
inline constexpr double kHoursNotGiven = -1.0;

// The most bytes of a details text (GetOtherInfo): what the history list's 256-byte field holds
// with its terminator and one byte to spare.
inline constexpr size_t kMaxOtherInfoLength = 254;

// Results of a verification.
inline constexpr uint8_t kVerifyFailed = 0;
inline constexpr uint8_t kVerifyPassed = 1;
inline constexpr uint8_t kVerifyPassedCustomerToVerify = 2;  // passed, the customer still to verify

// Answers the process-wide event counter, then adds 1 to it. The counter starts at 1 with the
// program. Every event constructor takes one; code that turns a copy of an event into a new
// action gives the copy a fresh one (SetSerial(NextEventSerial())).
uint32_t NextEventSerial();

// The base of every event kind, and by itself an event of type kEventOpen.
class CDefectEvent {
public:
    // User 0, date not set, empty notes, stream version 256, the next serial.
    CDefectEvent();
    // With values. notes is copied; null gives empty notes.
    CDefectEvent(uint32_t user, uint32_t date, const char* notes = nullptr);
    virtual ~CDefectEvent();

    CDefectEvent& operator=(const CDefectEvent&) = delete;

    // Events a defect reads come from the defect's shared block (core/containers/SharedBlock.h);
    // any other comes from the heap. Either is deleted as usual.
    static void* operator new(size_t size) { return CSharedBlock::NewObject(size); }
    static void operator delete(void* event) noexcept { CSharedBlock::DeleteObject(event); }

    // ---- Fields ---------------------------------------------------------------------------

    // The record id of the user or customer who acted (of an assign event: the assignee); 0 for
    // none.
    uint32_t GetUser() const { return user_; }
    void SetUser(uint32_t user) { user_ = user; }

    DefectEventType GetType() const { return type_; }

    // Seconds since 1904; kDateNotSet when not set.
    uint32_t GetDate() const { return date_; }
    void SetDate(uint32_t date) { date_ = date; }

    // The notes, owned by the event; never null, and their text is never null either. The
    // defect's release notes point at the notes of its release event.
    CCountedString* GetNotes() { return &notes_; }
    const CCountedString* GetNotes() const { return &notes_; }
    // Replaces the notes by a copy of text (null: empty), cut to the 32,767 bytes a stream holds
    // without splitting a character.
    void SetNotes(const char* text);

    // The version of the defect stream the event was read from; it selects the layout Read
    // follows. kEventStreamVersionNew for an event made in memory.
    int16_t GetStreamVersion() const { return streamVersion_; }
    void SetStreamVersion(int16_t version) { streamVersion_ = version; }

    // The creation serial (see the top of this file).
    uint32_t GetSerial() const { return serial_; }
    void SetSerial(uint32_t serial) { serial_ = serial; }

    // ---- Stream form ----------------------------------------------------------------------

    // Reads the event in the layout of its stream version. False when the stream is damaged: a
    // notes length of 0x8000 or more or beyond the bytes left, the data ending inside the event,
    // or a file failure. Fields read before the damage keep what was read, the rest keep their
    // values; no length is allocated before it is checked against the bytes left.
    virtual bool Read(CFileStream& file);
    // Writes the event in the newest layout. Every failure is thrown on, so that it ends the
    // defect's write.
    virtual void Write(CFileStream& file) const;

    // ---- Dialogs --------------------------------------------------------------------------

    // Runs the kind's event dialog over the event for owner's project: editable (mode 1), where a
    // saved dialog writes the user's entries into the event, or read-only (mode 2), which never
    // changes the event. Answers kEventDialogOk, kEventDialogCancel, kEventDialogSaveAndAssign
    // or kEventDialogSaveAndRelease (core/services/IRecordWindows.h). Without the record windows
    // service, an owner or a project document behind it, nothing is shown and the answer is
    // kEventDialogCancel. The base has no dialog and answers kEventDialogCancel.
    virtual int OpenEditDialog(IDBDoc* owner);
    virtual int OpenViewDialog(IDBDoc* owner);

    // ---- Copies, posted fields, options ---------------------------------------------------

    // A copy of the same kind with every field, the notes copied, and this event's serial, so
    // the copy sorts where this one does. The counter still advances by one.
    virtual std::unique_ptr<CDefectEvent> Clone() const;

    // Sets the field that tag names from a posted form or an import. Every kind takes
    // 'EDAT' (the date, in the short date form of the current locale), 'ENAM' (the user: the
    // text's leading decimal number, 0 when none) and 'NOTE' (the notes); the kinds add theirs.
    // Answers 0 set, 1 the tag is not one of this kind's (nothing changed), 2 the text is not a
    // date (the date is kept), 3 the text was empty (the field is set to 0, 0.0, failed or
    // empty nevertheless; an empty date is not a date and answers 2).
    virtual int16_t SetFieldByCode(uint32_t tag, const std::string& text);

    // Clears the kind's check-box options before a form applies: a fix clears both of its
    // affects flags, a verification sets its result to failed. The others have none.
    virtual void ResetOptions();

    // ---- Texts and renderings (see the top of this file) ----------------------------------

    // The name of the type: "Open", "Assigned", "Fixed", "Verified", "Closed", "Re-opened",
    // "Estimated", "Comment", "Released"; empty for a code without a name.
    void GetTypeName(std::string& text) const;
    // Replaces text by the details the history list shows beside the type, date and user; the
    // kinds without details (assign, close, re-open, comment, the base) give an empty text. The
    // text is built of pieces, and a piece that would take it past kMaxOtherInfoLength bytes is
    // left out whole (only absurd hours are that long).
    virtual void GetOtherInfo(std::string& text) const;

    // Appends the event's items to page at top, in twips, and advances top past them.
    virtual void Print(IDBDoc& document, ILayoutSink& page, int32_t& top) const;
    // Writes the event's lines, each ending in CR LF. A failure of the file is thrown on.
    virtual void GetPlainText(IDBDoc& document, CFileStream& file) const;
    // Writes the event's table. A failure of the file is thrown on.
    virtual void GetHtml(IDBDoc& document, CFileStream& file) const;

protected:
    explicit CDefectEvent(DefectEventType type);
    CDefectEvent(DefectEventType type, uint32_t user, uint32_t date, const char* notes);
    // A copy with the same serial; takes no serial from the counter.
    CDefectEvent(const CDefectEvent& other) = default;

    // A copy of the same kind with the same serial, taking no serial (Clone advances the counter
    // itself). Every kind overrides it.
    virtual std::unique_ptr<CDefectEvent> Copy() const;

    // The dialog of the event's type in mode 1 or 2, as OpenEditDialog describes it.
    int RunDialog(IDBDoc* owner, int mode);

    // The result a kind's own tags start from: 3 for an empty text, else 0.
    static int16_t StartResult(const std::string& text) { return text.empty() ? 3 : 0; }

private:
    // A defect holds several events and a project many defects: the fields are laid by size,
    // without holes, and the kinds' own fields follow in what is left after them.
    uint32_t user_ = 0;
    uint32_t date_ = kDateNotSet;
    CCountedString notes_;
    uint32_t serial_ = 0;
    DefectEventType type_ = kEventOpen;
    int16_t streamVersion_ = kEventStreamVersionNew;
};

// The defect was assigned to the event's user.
class CAssignEvent : public CDefectEvent {
public:
    CAssignEvent();
    CAssignEvent(uint32_t user, uint32_t date, const char* notes = nullptr);

    int OpenEditDialog(IDBDoc* owner) override;
    int OpenViewDialog(IDBDoc* owner) override;

    void Print(IDBDoc& document, ILayoutSink& page, int32_t& top) const override;
    void GetPlainText(IDBDoc& document, CFileStream& file) const override;
    void GetHtml(IDBDoc& document, CFileStream& file) const override;

protected:
    CAssignEvent(const CAssignEvent& other) = default;
    std::unique_ptr<CDefectEvent> Copy() const override;
};

// The defect was fixed. Tags: 'ADOC' and 'APLN' (the flags: 1 when the text starts with '1',
// else 0), 'FIXT' (the hours, a decimal number with a point; 0.0 when there is none, or for a
// text that names no finite number), 'FIXV' (the version), 'RESO' (the resolution: the text's
// leading decimal number).
//
// Details: "Effort: ??" without hours; else "Effort: " with the hours and " hours", then, when a
// flag is set, " Affects" with " Docs", " and" (both set) and " Test Plans" as they are set:
// "Effort:  2.00 hours Affects Docs and Test Plans".
class CFixEvent : public CDefectEvent {
public:
    // Hours not given, both flags 0, resolution 0, empty version.
    CFixEvent();
    // version is cut to kEventVersionLength bytes.
    CFixEvent(uint32_t user, uint32_t date, const char* notes, double hours,
              uint8_t affectsDocumentation, uint8_t affectsTestPlan, uint32_t resolution,
              std::string_view version);

    // Hours it took; kHoursNotGiven when not given.
    double GetHours() const { return hours_; }
    void SetHours(double hours) { hours_ = hours; }
    uint8_t GetAffectsDocumentation() const { return affectsDocumentation_; }
    void SetAffectsDocumentation(uint8_t flag) { affectsDocumentation_ = flag; }
    uint8_t GetAffectsTestPlan() const { return affectsTestPlan_; }
    void SetAffectsTestPlan(uint8_t flag) { affectsTestPlan_ = flag; }
    // The record id of a 'reso' pick-list item; 0 for none.
    uint32_t GetResolution() const { return resolution_; }
    void SetResolution(uint32_t resolution) { resolution_ = resolution; }
    // The version the fix is in, terminated.
    const char* GetVersion() const { return version_.c_str(); }
    // The same as the string the event holds, which lives as long as the event.
    const std::string& VersionText() const { return version_; }
    // Cut to kEventVersionLength bytes, never inside a character.
    void SetVersion(std::string_view version);

    bool Read(CFileStream& file) override;
    void Write(CFileStream& file) const override;
    int OpenEditDialog(IDBDoc* owner) override;
    int OpenViewDialog(IDBDoc* owner) override;
    int16_t SetFieldByCode(uint32_t tag, const std::string& text) override;
    void ResetOptions() override;

    void GetOtherInfo(std::string& text) const override;
    void Print(IDBDoc& document, ILayoutSink& page, int32_t& top) const override;
    void GetPlainText(IDBDoc& document, CFileStream& file) const override;
    void GetHtml(IDBDoc& document, CFileStream& file) const override;

protected:
    CFixEvent(const CFixEvent& other) = default;
    std::unique_ptr<CDefectEvent> Copy() const override;

private:
    double hours_ = kHoursNotGiven;
    uint8_t affectsDocumentation_ = 0;
    uint8_t affectsTestPlan_ = 0;
    uint32_t resolution_ = 0;
    std::string version_;
};

// The fix was verified. Tag: 'VPAS' (the result: '1' first gives passed, '2' passed with the
// customer still to verify, anything else failed). Details: the result text.
class CVerifyEvent : public CDefectEvent {
public:
    // Result passed.
    CVerifyEvent();
    CVerifyEvent(uint32_t user, uint32_t date, const char* notes, uint8_t result);

    // kVerifyFailed, kVerifyPassed or kVerifyPassedCustomerToVerify.
    uint8_t GetResult() const { return result_; }
    void SetResult(uint8_t result) { result_ = result; }
    // "Failed", "Passed", or for any other result "Passed verify, need customer verification".
    void GetResultText(std::string& text) const;

    bool Read(CFileStream& file) override;
    void Write(CFileStream& file) const override;
    int OpenEditDialog(IDBDoc* owner) override;
    int OpenViewDialog(IDBDoc* owner) override;
    int16_t SetFieldByCode(uint32_t tag, const std::string& text) override;
    void ResetOptions() override;

    void GetOtherInfo(std::string& text) const override;
    void Print(IDBDoc& document, ILayoutSink& page, int32_t& top) const override;
    void GetPlainText(IDBDoc& document, CFileStream& file) const override;
    void GetHtml(IDBDoc& document, CFileStream& file) const override;

protected:
    CVerifyEvent(const CVerifyEvent& other) = default;
    std::unique_ptr<CDefectEvent> Copy() const override;

private:
    uint8_t result_ = kVerifyPassed;
};

// The defect was closed. Tag: 'RESO' (the resolution: the text's leading decimal number).
class CCloseEvent : public CDefectEvent {
public:
    // Resolution 0.
    CCloseEvent();
    CCloseEvent(uint32_t user, uint32_t date, const char* notes, uint32_t resolution);

    // The record id of a 'reso' pick-list item; 0 for none.
    uint32_t GetResolution() const { return resolution_; }
    void SetResolution(uint32_t resolution) { resolution_ = resolution; }

    bool Read(CFileStream& file) override;
    void Write(CFileStream& file) const override;
    int OpenEditDialog(IDBDoc* owner) override;
    int OpenViewDialog(IDBDoc* owner) override;
    int16_t SetFieldByCode(uint32_t tag, const std::string& text) override;

    void Print(IDBDoc& document, ILayoutSink& page, int32_t& top) const override;
    void GetPlainText(IDBDoc& document, CFileStream& file) const override;
    void GetHtml(IDBDoc& document, CFileStream& file) const override;

protected:
    CCloseEvent(const CCloseEvent& other) = default;
    std::unique_ptr<CDefectEvent> Copy() const override;

private:
    uint32_t resolution_ = 0;
};

// The defect was re-opened.
class CReopenEvent : public CDefectEvent {
public:
    CReopenEvent();
    CReopenEvent(uint32_t user, uint32_t date, const char* notes = nullptr);

    int OpenEditDialog(IDBDoc* owner) override;
    int OpenViewDialog(IDBDoc* owner) override;

    void Print(IDBDoc& document, ILayoutSink& page, int32_t& top) const override;
    void GetPlainText(IDBDoc& document, CFileStream& file) const override;
    void GetHtml(IDBDoc& document, CFileStream& file) const override;

protected:
    CReopenEvent(const CReopenEvent& other) = default;
    std::unique_ptr<CDefectEvent> Copy() const override;
};

// The work on the defect was estimated. Tags: 'ESTD' (the completion date, as 'EDAT'), 'ESTE'
// (the hours, as a fix's 'FIXT'), 'ESTV' (the version).
//
// Details: the parts given, joined by ", ": "Hours: " and the hours (0 or more), "Date: " and the
// completion date (set), "Version: " and the version (not empty); empty when none is.
class CEstimateEvent : public CDefectEvent {
public:
    // Hours not given, completion date not set, empty version.
    CEstimateEvent();
    // version is cut to kEventVersionLength bytes.
    CEstimateEvent(uint32_t user, uint32_t date, const char* notes, double hours,
                   uint32_t completionDate, std::string_view version);

    // Hours estimated; kHoursNotGiven when not given.
    double GetHours() const { return hours_; }
    void SetHours(double hours) { hours_ = hours; }
    // The date the work should be done by; kDateNotSet when not set.
    uint32_t GetCompletionDate() const { return completionDate_; }
    void SetCompletionDate(uint32_t date) { completionDate_ = date; }
    // The version the fix is expected in, terminated.
    const char* GetVersion() const { return version_.c_str(); }
    // The same as the string the event holds, which lives as long as the event.
    const std::string& VersionText() const { return version_; }
    // Cut to kEventVersionLength bytes, never inside a character.
    void SetVersion(std::string_view version);

    bool Read(CFileStream& file) override;
    void Write(CFileStream& file) const override;
    int OpenEditDialog(IDBDoc* owner) override;
    int OpenViewDialog(IDBDoc* owner) override;
    int16_t SetFieldByCode(uint32_t tag, const std::string& text) override;

    void GetOtherInfo(std::string& text) const override;
    void Print(IDBDoc& document, ILayoutSink& page, int32_t& top) const override;
    void GetPlainText(IDBDoc& document, CFileStream& file) const override;
    void GetHtml(IDBDoc& document, CFileStream& file) const override;

protected:
    CEstimateEvent(const CEstimateEvent& other) = default;
    std::unique_ptr<CDefectEvent> Copy() const override;

private:
    double hours_ = kHoursNotGiven;
    uint32_t completionDate_ = kDateNotSet;
    std::string version_;
};

// A comment on the defect.
class CCommentEvent : public CDefectEvent {
public:
    CCommentEvent();
    CCommentEvent(uint32_t user, uint32_t date, const char* notes = nullptr);

    int OpenEditDialog(IDBDoc* owner) override;
    int OpenViewDialog(IDBDoc* owner) override;

    void Print(IDBDoc& document, ILayoutSink& page, int32_t& top) const override;
    void GetPlainText(IDBDoc& document, CFileStream& file) const override;
    void GetHtml(IDBDoc& document, CFileStream& file) const override;

protected:
    CCommentEvent(const CCommentEvent& other) = default;
    std::unique_ptr<CDefectEvent> Copy() const override;
};

// The fix or feature was released; the notes are the release notes. Tag: 'VERS' (the version).
// Details: "Version Released: " and the version, or "not set" for an empty one.
class CReleaseNotesEvent : public CDefectEvent {
public:
    // Empty version.
    CReleaseNotesEvent();
    // version is cut to kEventVersionLength bytes.
    CReleaseNotesEvent(uint32_t user, uint32_t date, const char* notes, std::string_view version);

    // The version released, terminated.
    const char* GetVersion() const { return version_.c_str(); }
    // The same as the string the event holds, which lives as long as the event.
    const std::string& VersionText() const { return version_; }
    // Cut to kEventVersionLength bytes, never inside a character.
    void SetVersion(std::string_view version);

    bool Read(CFileStream& file) override;
    void Write(CFileStream& file) const override;
    int OpenEditDialog(IDBDoc* owner) override;
    int OpenViewDialog(IDBDoc* owner) override;
    int16_t SetFieldByCode(uint32_t tag, const std::string& text) override;

    void GetOtherInfo(std::string& text) const override;
    void Print(IDBDoc& document, ILayoutSink& page, int32_t& top) const override;
    void GetPlainText(IDBDoc& document, CFileStream& file) const override;
    void GetHtml(IDBDoc& document, CFileStream& file) const override;

protected:
    CReleaseNotesEvent(const CReleaseNotesEvent& other) = default;
    std::unique_ptr<CDefectEvent> Copy() const override;

private:
    std::string version_;
};

// A new event of a stored type code, built without values: kEventAssign .. kEventReleaseNotes.
// Null for any other code, kEventOpen included.
std::unique_ptr<CDefectEvent> CreateDefectEvent(int16_t type);
// The bytes of the object CreateDefectEvent makes for type; 0 for a type it makes nothing for.
size_t DefectEventObjectSize(int16_t type);
