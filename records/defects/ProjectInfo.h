// The project information: one record per project, 'misc' record 2, holding the project's name
// and description, the time the project was created, where the attached files of defects are
// kept, and the two rules that assign defects automatically. The project document makes, loads
// and stores it; the name is what templates show for "PRNM".
//
//   CProjectInfo info(document);
//   info.SetName("Payroll");
//   info.SetAttachmentsFolder("Payroll Files");
//   info.SetAttachmentsInDatabase(false);     // numbered files in that folder
//   std::vector<uint8_t> body;
//   info.SerializeToMemory(body);             // throws when the stream cannot be written whole
//
// Texts are UTF-8. The name and the attachment folder name keep at most 63 bytes, the
// description 255; every cut, by a setter or by a stored stream, ends on a character boundary.
// The description's lines end in a single CR.
//
// Assignment rules. When a defect is added (NewDefectAssignment): 0 leave it unassigned, 1 assign
// it to the user who entered it, 2 assign it to NewDefectAssignee. After a defect is fixed,
// estimated, verified or re-opened (AfterEventAssignment): 0 leave it unassigned, 1 keep its
// assignment, 2 assign it to the user who entered the event, 3 assign it to AfterEventAssignee.
//
// Stream, version 384, big-endian (P: a short string, one length byte):
//
//   u16 version | P name | P description | date created (from 257) |
//   u32 mirrored project word (from 257) |
//   u8 attachments in database, P attachment folder (from 341) |
//   u16 new-defect assignment, u16 after-event assignment, u32 new-defect assignee,
//   u32 after-event assignee, u8 reserved (from 355)
//
// Write stores a created time of 0 as now, and keeps it. Read takes versions 256 to 384; a
// version-256 stream has no created time, so reading one sets it to now. A field a version lacks
// keeps its value. A stream of another version changes nothing at all; a stream that ends early
// stops the reader quietly at the first field it no longer holds whole, the fields from there on
// keeping their values. A stored name or folder name longer than 63 bytes is read whole and cut,
// so the fields after it still read right. Write lets a failure of the file pass on, so that a
// half-written record is never stored.
//
// Only the GUI thread uses the project information.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/Record.h"
#include "platform/Clock.h"

class CProjectInfo : public CRecord {
public:
    static constexpr uint16_t kStreamVersion = 384;
    static constexpr uint16_t kOldestStreamVersion = 256;

    // Field limits in bytes.
    static constexpr size_t kNameLimit = 63;
    static constexpr size_t kDescriptionLimit = 255;
    static constexpr size_t kFolderLimit = 63;

    // Every field 0 or empty, except the attachments-in-database flag, which is set. The clock
    // gives "now" to Read and Write; it must outlive the record.
    explicit CProjectInfo(IDBDoc* owner,
                          const platform::Clock& clock = platform::SystemClock());
    ~CProjectInfo() override;

    // ---- Stream form ----------------------------------------------------------------------

    void Write(CFileStream& file) override;
    void Read(CFileStream& file) override;
    bool SerializeToMemory(std::vector<uint8_t>& stream) override;

    // ---- Fields ---------------------------------------------------------------------------

    // The project name.
    void GetName(std::string& text) override;
    // Keeps text up to its first NUL, cut to kNameLimit bytes.
    void SetName(std::string_view text);

    // Lines end in CR.
    const std::string& Description() const { return description_; }
    // Keeps text up to its first NUL, cut to kDescriptionLimit bytes.
    void SetDescription(std::string_view text);

    // The version of the stream last read or written; 0 before either.
    uint16_t StreamVersion() const { return streamVersion_; }

    // When the project was created, a date in seconds since 1904; 0 until it is set.
    uint32_t CreatedTime() const { return created_; }

    // A word the project document keeps for itself: it takes it when the project opens and
    // puts it back before every store.
    int32_t MirroredProjectWord() const { return mirroredProjectWord_; }
    void SetMirroredProjectWord(int32_t word) { mirroredProjectWord_ = word; }

    // True: attachments are 'atch' records of the project file; false: numbered files in the
    // attachment folder.
    bool AttachmentsInDatabase() const { return attachmentsInDatabase_; }
    void SetAttachmentsInDatabase(bool set) { attachmentsInDatabase_ = set; }

    // The folder's name, under the directory of the project file.
    const std::string& AttachmentsFolder() const { return attachmentsFolder_; }
    // Keeps text up to its first NUL, cut to kFolderLimit bytes.
    void SetAttachmentsFolder(std::string_view text);

    // The assignment rules (see above) and their users' record ids.
    uint16_t NewDefectAssignment() const { return newDefectAssignment_; }
    void SetNewDefectAssignment(uint16_t rule) { newDefectAssignment_ = rule; }
    uint16_t AfterEventAssignment() const { return afterEventAssignment_; }
    void SetAfterEventAssignment(uint16_t rule) { afterEventAssignment_ = rule; }
    uint32_t NewDefectAssignee() const { return newDefectAssignee_; }
    void SetNewDefectAssignee(uint32_t userId) { newDefectAssignee_ = userId; }
    uint32_t AfterEventAssignee() const { return afterEventAssignee_; }
    void SetAfterEventAssignee(uint32_t userId) { afterEventAssignee_ = userId; }

    // Kept from the stream and written back; nothing else uses it.
    uint8_t ReservedByte() const { return reserved_; }

private:
    const platform::Clock& clock_;
    std::string name_;
    std::string description_;
    uint16_t streamVersion_ = 0;
    uint32_t created_ = 0;
    int32_t mirroredProjectWord_ = 0;
    bool attachmentsInDatabase_ = true;
    std::string attachmentsFolder_;
    uint16_t newDefectAssignment_ = 0;
    uint16_t afterEventAssignment_ = 0;
    uint32_t newDefectAssignee_ = 0;
    uint32_t afterEventAssignee_ = 0;
    uint8_t reserved_ = 0;
};
