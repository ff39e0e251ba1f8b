// To-do tasks: CTaskRecord is one item of the project's to-do list, the table 'task' (CTaskTable,
// TaskTable.h) that the workbook window and the web pages show. An item is one of two things:
//
//  - an own task of a user (a reminder or a notification): stored in the project file, with its
//    status, priority, to-do text, description, the date or version it is needed by, the date
//    it was entered and the user it belongs to;
//  - a mirror item (kind kDefectItem) that stands in the list for one defect assigned to the
//    list's user. It lives only in memory: it refers to its defect, has a negative record id
//    (CTaskTable::NextDefectItemId) and is never stored. Its table makes, updates and removes it
//    as the defects change (see CTaskTable).
//
//   CTaskTable tasks(document);
//   tasks.SetStore(&store);
//   auto* task = static_cast<CTaskRecord*>(tasks.CreateRecord());
//   task->SetToDoText("Write the release notes");
//   task->SetUserId(userId);
//   task->SetDateNeeded(ParseDateText("03/01/2000"));
//   if (tasks.AddRecord(task) != dbNoError) delete task;
//
// Where a mirror item answers for its defect. Its priority (GetPriority) is the defect's, its
// user (GetUserRecord) the user the defect is assigned to, and its to-do text (GetToDoText) reads
// "#<number> - <summary>". Its own stored fields stay at their defaults.
//
// Texts are UTF-8; the setters, posted forms and stored streams cut them to their limits in bytes
// (to-do text 255, version needed 32, description 32,767), never inside a character.
//
// Stream, version 1, big-endian (P: a short string, one length byte; CS: a counted string with a
// 16-bit length):
//
//   u16 version | u8 deleted mark | u16 kind | u16 status | u32 priority | P to-do text |
//   P version needed | date needed | date entered | u32 user id | u32 reserved value |
//   u16 audience | CS description
//
// Read takes version 1 only. Another version, a failing file or a stream that ends early stops
// the reader quietly: the fields not read keep their values. Write lets a failure of the file
// pass on, so that a half-written task is never taken for a whole one: the table then stores
// nothing (1005) and Clone gives null. The reserved value is kept from the stream it was read
// from and written back; nothing else uses it.
//
// Only the GUI thread uses tasks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Record.h"
#include "core/containers/CountedString.h"
#include "platform/Clock.h"

class CDefectRecord;
class CUserRecord;

class CTaskRecord : public CRecord {
public:
    static constexpr uint16_t kStreamVersion = 1;

    // Field limits in bytes.
    static constexpr size_t kToDoTextLimit = 255;
    static constexpr size_t kVersionNeededLimit = 32;
    static constexpr size_t kDescriptionLimit = 0x7FFF;

    // Statuses (string list 23400).
    static constexpr int16_t kOnHold = 1;
    static constexpr int16_t kOpen = 2;
    static constexpr int16_t kDone = 3;

    // Kinds (string list 23500). The to-do window gives the tasks it saves its own kind,
    // kReminder when it was opened from the to-do list.
    static constexpr int16_t kDefectItem = 1;
    static constexpr int16_t kReminder = 2;
    static constexpr int16_t kNotification = 3;

    // The audience of every task the system makes: only the task's user sees it in the to-do
    // lists. Any other value lets everybody see it.
    static constexpr int16_t kOwnUserOnly = 3;

    // A new task: status Open, kind 0, priority 1, empty texts, no date needed, date entered
    // now (from clock), user 0, audience kOwnUserOnly, no defect.
    explicit CTaskRecord(IDBDoc* owner, const platform::Clock& clock = platform::SystemClock());
    // A new task as above, then the stored stream of length bytes at body read into it; the
    // table's factory.
    CTaskRecord(IDBDoc* owner, const uint8_t* body, size_t length,
                const platform::Clock& clock = platform::SystemClock());
    ~CTaskRecord() override;

    // ---- Stream form ----------------------------------------------------------------------

    void Write(CFileStream& file) override;
    void Read(CFileStream& file) override;
    // The stream Write writes; true. Write's failures are thrown on. A mirror item has no
    // stored form: false, so that a table refuses to store it (1022).
    bool SerializeToMemory(std::vector<uint8_t>& stream) override;
    // A new task of the same owner read back from this one's stream (id 0 until the caller sets
    // one; a mirror's copy refers to no defect); null when writing or building it failed.
    std::unique_ptr<CTaskRecord> Clone();

    // ---- Fields as the lists and forms see them ---------------------------------------------

    // Columns 1 to 7 (see CTaskTable); false with an empty text for any other id.
    bool GetFieldText(uint16_t fieldId, std::string& text, CCountedString* longText) override;
    // Form codes: 'TODO' the to-do text, 'BYVR' the version needed, 'DESC' the description;
    // 'PRIO' the priority as a decimal number; 'DONE' status Done for a text beginning with
    // "1", else Open; 'BYDT' the date needed and 'DATE' the date entered, each a date text
    // (ParseDateText) or refused. Answers 3 for an empty text (the field is set all the same),
    // 0 for any other, 2 for a text that is no date (the date is kept, an empty text
    // included), and 1 for a code not in the list.
    int16_t SetFieldByCode(uint32_t fieldCode, const std::string& text) override;
    // The task form has one check box, done or not: a Done task becomes Open before the posted
    // fields apply, whatever the page. On Hold stays, since the box cannot show it.
    void ClearFormFlags(int16_t formPage) override;

    // ---- Renderings ---------------------------------------------------------------------------

    // A mirror item renders its defect, whole. An own task writes "To Do: " and its text; the
    // priority and the date entered; the status, the date needed and the version needed (a TAB
    // between the items of one line); then the description, its lines ending in CR LF. Printed,
    // the same fields as labels in report font 1 with their values in font 0, the second and
    // third items of a line at 3960 and 7920 twips, the description a word-wrapped block. Tasks
    // have no HTML form of their own.
    void Print(ILayoutSink& page, int32_t& top) override;
    void GetPlainText(CFileStream& file) override;

    // ---- Accessors --------------------------------------------------------------------------

    int16_t GetStatus() const { return status_; }
    void SetStatus(int16_t status) { status_ = status; }
    int16_t GetKind() const { return kind_; }
    void SetKind(int16_t kind) { kind_ = kind; }

    // The priority, a 'prio' pick-list item id; a mirror item's is its defect's.
    uint32_t GetPriority() const;
    void SetPriority(uint32_t id) { priority_ = id; }

    // The to-do text; a mirror item's is "#", the defect's number ("-" for 0), " - " and its
    // summary.
    void GetToDoText(std::string& text) const;
    void SetToDoText(std::string_view text);                        // 255
    void GetVersionNeeded(std::string& text) const { text = versionNeeded_; }
    void SetVersionNeeded(std::string_view text);                   // 32
    // The description, owned by the task; lines end in CR.
    const CCountedString& GetDescription() const { return description_; }
    void SetDescription(std::string_view text);                     // 32,767

    // Dates in seconds since 1904; kDateNotSet when not set.
    uint32_t GetDateNeeded() const { return dateNeeded_; }
    void SetDateNeeded(uint32_t date) { dateNeeded_ = date; }
    uint32_t GetDateEntered() const { return dateEntered_; }
    void SetDateEntered(uint32_t date) { dateEntered_ = date; }

    // The id of the 'user' record the task belongs to; 0 for none (and in a mirror item).
    uint32_t GetUserId() const { return userId_; }
    void SetUserId(uint32_t id) { userId_ = id; }
    uint32_t GetReservedValue() const { return reservedValue_; }
    int16_t GetAudience() const { return audience_; }
    void SetAudience(int16_t audience) { audience_ = audience; }

    // The texts of the status and the kind; empty for a value outside the lists.
    void GetStatusText(std::string& text) const;
    void GetKindText(std::string& text) const;
    // The name of the priority's pick-list item, or "<not set>" when there is none.
    void GetPriorityText(std::string& text) const;
    // The person the task belongs to: a mirror item's defect's assignee, an own task's user.
    // Null when there is none, no owner, or the 'user' table lacks the record.
    CUserRecord* GetUserRecord() const;
    // That person's display name; empty without one.
    void GetUserName(std::string& text) const;

    // ---- Mirror items -------------------------------------------------------------------------

    // Whether the item stands for a defect.
    bool IsDefectItem() const { return defect_ != nullptr; }
    // The defect a mirror item stands for; null for an own task. Not owned.
    CDefectRecord* GetMirroredDefect() const { return defect_; }
    // Makes the item a mirror of defect: kind kDefectItem and the reference (null makes it an
    // own task again, its kind kept). The table sets the id.
    void SetMirroredDefect(CDefectRecord* defect);

private:
    int16_t status_ = kOpen;
    int16_t kind_ = 0;
    uint32_t priority_ = 1;
    std::string toDoText_;
    CCountedString description_;
    uint32_t dateNeeded_ = kDateNotSet;
    uint32_t dateEntered_ = kDateNotSet;
    std::string versionNeeded_;
    uint32_t userId_ = 0;
    uint32_t reservedValue_ = 0;
    int16_t audience_ = kOwnUserOnly;
    CDefectRecord* defect_ = nullptr;
};
