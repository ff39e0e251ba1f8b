// CRecord is the base of every stored record kind: defects, pick-list items, users and
// customers, user groups, filters, test configurations, to-do tasks, reports, project
// information and the rest. It holds what every record has (its id, its owner project, the
// marks and times the lists show, who holds it open) and declares the operations each kind
// fills in: its stream form, its fields as texts, its three renderings (printed, plain text,
// HTML) and its windows.
//
// Stream form. Write puts the record's stored stream on a file, following the record stream
// convention of core/containers/ValueStream.h; Read (reached through ReadStream) reads it back.
// SerializeToMemory hands a table the bytes to store; a kind that stores itself says so by
// overriding it, usually with SerializeWithWrite.
//
// Lists. A list window that shows the record as a row enters itself in the record's child list
// (AddChild) and leaves when it drops the row (RemoveChild), so that the record's deletion
// reaches exactly the windows that show it. The list holds the windows; it owns none of them.
//
// Owner. A record belongs to one open project, the document that made it, seen through the
// IDBDoc seam (core/services/IDBDoc.h). The record only keeps the pointer for the kinds and
// windows that need the project; the base never uses it, and it may be null (a record made by a
// tool or a test).
//
// Only the GUI thread uses records.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/ViewNotifier.h"
#include "core/containers/Dates.h"
#include "core/containers/FileStream.h"
#include "core/containers/ObjectList.h"

class CCountedString;
class IDBDoc;

// What the record kinds throw, as a long, when memory for a record runs out, and what a record's
// stored block reader throws for a block that cannot be right: the four-character code 'nilP'.
// A table turns it into dbOutOfMemory.
inline constexpr long kRecordMemoryFailure = 0x6E696C50;
class CTemplateExpander;
class ILayoutSink;
class IRecordListFrame;

class CRecord : public CViewNotifier {
public:
    // What the base GetName gives.
    static constexpr const char* kNameNotSet = "--Not Set--";

    // Id 0, an empty child list, added and last-change time not set (kDateNotSet), every mark
    // and flag clear, no editor.
    explicit CRecord(IDBDoc* owner);
    // Frees the child list, not the windows in it.
    ~CRecord() override;

    // ---- Stream form ----------------------------------------------------------------------

    // Writes the record's stored stream. The base writes nothing.
    virtual void Write(CFileStream& file);
    // Reads the stored stream into the record. The base reads nothing.
    virtual void Read(CFileStream& file);
    // Reads a stored stream into an existing record (a reload); the base calls Read.
    virtual void ReadStream(CFileStream& file);
    // Replaces stream with the record's stored stream and answers true; false when the kind has
    // no stream (the base), stream then left empty. Memory and file failures are thrown.
    virtual bool SerializeToMemory(std::vector<uint8_t>& stream);

    // ---- Identity and fields --------------------------------------------------------------

    // The record id in its table of the project file; 0 while the record is not stored.
    uint32_t Id() const { return id_; }
    virtual void SetId(uint32_t id);
    // How many times, in this process, a record's id was changed from one id to another (giving
    // a record its first id does not count), and how many times an id was taken away (set to
    // 0, as a copy made ready to be stored as a new record has it). A table that maps ids to
    // its records trusts its map only while these stand still, since a record cannot tell its
    // table of a new id.
    static uint64_t IdChanges();
    static uint64_t IdsTakenAway();

    // Puts the text of the field fieldId as the lists show it into text, or, for long texts,
    // into longText when one is given. True when the record has such a field; the base has
    // none.
    virtual bool GetFieldText(uint16_t fieldId, std::string& text, CCountedString* longText);
    // Sets the field named by a four-character code from a posted form or an import: 0 set,
    // 1 the code is not one of this kind's, 2 the value was refused, 3 the text was empty (the
    // field is set to the empty value). The base answers 1.
    virtual int16_t SetFieldByCode(uint32_t fieldCode, const std::string& text);
    // Clears the check-box fields of one web form page before its posted fields apply (a
    // browser posts nothing for a cleared check box). The base does nothing.
    virtual void ClearFormFlags(int16_t formPage);
    // The record's display name; the base gives kNameNotSet.
    virtual void GetName(std::string& text);
    // Fills out with the value of a template placeholder (its upper-cased name) and answers
    // non-zero, or answers 0 when the kind has no such placeholder (the base has none).
    virtual int16_t GetPlaceholderValue(CTemplateExpander& expander, const std::string& name,
                                        CCountedString& out);

    // ---- Lists that show the record -------------------------------------------------------

    // The list windows showing the record (IRecordListFrame pointers).
    virtual CObjectList& GetChildList();
    // Leaves the window out of the child list; nothing when it is not there.
    virtual void RemoveChild(IRecordListFrame* frame);
    // Enters the window in the child list; nothing for null or a window listed already.
    virtual void AddChild(IRecordListFrame* frame);

    // ---- Windows, notices and renderings ----------------------------------------------------

    // Open the record's view or edit window; the base does nothing.
    virtual void OpenEditWindow();
    virtual void OpenViewWindow();
    // Called by the table after the record was written back or deleted. The base does
    // nothing; a kind that has listeners broadcasts kNotifyRecordChanged or
    // kNotifyRecordDeleted with itself as sender.
    virtual void NotifyChanged();
    virtual void NotifyDeleted();
    // Appends the record's layout items to a report page at the running vertical position top
    // (twips), advancing it. The base prints nothing.
    virtual void Print(ILayoutSink& page, int32_t& top);
    // Writes the record as plain text (lines ending in CR LF) or as HTML. The base writes
    // nothing.
    virtual void GetPlainText(CFileStream& file);
    virtual void GetHtml(CFileStream& file);

    // ---- Times --------------------------------------------------------------------------------

    // Dates in seconds since 1904; kDateNotSet when not set.
    uint32_t AddedTime() const { return addedTime_; }
    void SetAddedTime(uint32_t date) { addedTime_ = date; }
    uint32_t LastChangeTime() const { return lastChangeTime_; }
    void SetLastChangeTime(uint32_t date) { lastChangeTime_ = date; }
    // Last-change time := now, whenever a record window or a gateway command saves the record.
    void SetCreationTimeNow(const platform::Clock& clock = platform::SystemClock());
    // The last-change time as "<short date> <time without seconds>" ("02/29/2000 1:30 PM" in
    // the C locale); empty while it is not set.
    std::string GetCreationText() const;

    // ---- Marks and flags ------------------------------------------------------------------

    IDBDoc* Owner() const { return owner_; }

    // Set while a delete is under way, and kept by a record marked deleted instead of removed.
    // Finders, statistics and lists skip a record that carries it.
    bool IsDeleted() const { return deleted_; }
    void SetDeleted(bool deleted) { deleted_ = deleted; }
    // Asks the processor to start loading the deleted mark, for a walk over many records that
    // reads ahead of itself. A hint: it changes nothing.
    void PrefetchDeletedMark() const { __builtin_prefetch(&deleted_); }
    // Set by the project document on a record another station added / changed since.
    bool IsNew() const { return newMark_; }
    void SetNew(bool mark) { newMark_ = mark; }
    bool IsChanged() const { return changedMark_; }
    void SetChanged(bool mark) { changedMark_ = mark; }

    // While a record window or a web session edits the record: the flag, and the window or
    // session holding it (an identity only; the record never calls it). Closing clears both.
    bool IsOpenForEditing() const { return openForEditing_; }
    const void* Editor() const { return editor_; }
    void SetOpenForEditing(const void* editor) {
        openForEditing_ = editor != nullptr;
        editor_ = editor;
    }

protected:
    // A SerializeToMemory for kinds that store exactly what Write writes: runs Write on a
    // memory file and hands its bytes over; true.
    bool SerializeWithWrite(std::vector<uint8_t>& stream);

private:
    // The marks first, where they fill what the base leaves after its own flag; a project holds
    // many records, so the fields are laid without holes. The child list is made when the first
    // window enters it: most records are never shown in a list window.
    bool newMark_ = false;
    bool deleted_ = false;
    bool openForEditing_ = false;
    bool changedMark_ = false;
    uint32_t id_ = 0;
    uint32_t addedTime_ = kDateNotSet;
    uint32_t lastChangeTime_ = kDateNotSet;
    IDBDoc* owner_;
    const void* editor_ = nullptr;
    std::unique_ptr<CObjectList> children_;
};
