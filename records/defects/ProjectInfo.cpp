/*
 * Keeps a project's information record and turns it into a stream and back. Write and Read go
 * through the fields in the same order, so a change to one needs the matching change in the other.
 * Read leaves at each version threshold where an older stream ends.
 */
#include "records/defects/ProjectInfo.h"

#include <new>

#include "core/containers/Dates.h"
#include "core/containers/FileStream.h"
#include "core/containers/ValueStream.h"
#include "platform/Utf8.h"
#include "records/defects/StreamReader.h"

namespace {

// The stream versions that added the created time with the mirrored word, the attachment
// storage, and the assignment rules.
constexpr uint16_t kCreatedTimeVersion = 257;
constexpr uint16_t kAttachmentsVersion = 341;
constexpr uint16_t kAssignmentVersion = 355;

// The cut at the first NUL comes before the limit, so the limit counts only text that can be kept.
// A plain ASCII name of 70 bytes keeps its first 63.
void Assign(std::string& field, std::string_view text, size_t limit) {
    text = text.substr(0, text.find('\0'));
    field.assign(platform::CutAtCharBoundary(text, limit));
}

}  // namespace

CProjectInfo::CProjectInfo(IDBDoc* owner, const platform::Clock& clock)
    : CRecord(owner), clock_(clock) {}

CProjectInfo::~CProjectInfo() = default;

void CProjectInfo::Write(CFileStream& file) {
    streamVersion_ = kStreamVersion;
    // Only a time of 0 is filled in, so later writes repeat the time the first one chose.
    if (created_ == 0) GetNowSeconds(&created_, clock_);
    WriteShort(file, kStreamVersion, false);
    WritePString(file, name_.c_str(), false);
    WritePString(file, description_.c_str(), false);
    WriteDate(file, created_, false);
    WriteLong(file, static_cast<uint32_t>(mirroredProjectWord_), false);
    WriteByte(file, attachmentsInDatabase_ ? 1 : 0, false);
    WritePString(file, attachmentsFolder_.c_str(), false);
    WriteShort(file, newDefectAssignment_, false);
    WriteShort(file, afterEventAssignment_, false);
    WriteLong(file, newDefectAssignee_, false);
    WriteLong(file, afterEventAssignee_, false);
    WriteByte(file, reserved_, false);
}

void CProjectInfo::Read(CFileStream& file) {
    // A failure of the file or a lack of memory ends the reading without a throw, and the fields
    // read so far stay.
    try {
        StreamReader reader(file);
        uint16_t version = 0;
        if (!reader.Short(version)) return;
        if (version < kOldestStreamVersion || version > kStreamVersion) return;
        // Set only after the range check, so a refused stream leaves the earlier number in place.
        streamVersion_ = version;

        if (!reader.ShortString(name_, kNameLimit)) return;
        if (!reader.ShortString(description_, kDescriptionLimit)) return;

        if (version < kCreatedTimeVersion) {
            GetNowSeconds(&created_, clock_);
            return;
        }
        if (!reader.Date(created_)) return;
        if (!reader.Long(mirroredProjectWord_)) return;

        // Versions 257 to 340 end here: a stream of version 300 has a created time but no
        // attachment fields.
        if (version < kAttachmentsVersion) return;
        if (!reader.Flag(attachmentsInDatabase_)) return;
        if (!reader.ShortString(attachmentsFolder_, kFolderLimit)) return;

        // Versions 341 to 354 end here and leave the assignment rules as they were.
        if (version < kAssignmentVersion) return;
        if (!reader.Short(newDefectAssignment_)) return;
        if (!reader.Short(afterEventAssignment_)) return;
        if (!reader.Long(newDefectAssignee_)) return;
        if (!reader.Long(afterEventAssignee_)) return;
        // Nothing follows this byte, so its result needs no check.
        reader.Byte(reserved_);
    } catch (const CFileException&) {
    } catch (const std::bad_alloc&) {
    }
}

bool CProjectInfo::SerializeToMemory(std::vector<uint8_t>& stream) {
    return SerializeWithWrite(stream);
}

void CProjectInfo::GetName(std::string& text) {
    text = name_;
}

void CProjectInfo::SetName(std::string_view text) {
    Assign(name_, text, kNameLimit);
}

void CProjectInfo::SetDescription(std::string_view text) {
    Assign(description_, text, kDescriptionLimit);
}

void CProjectInfo::SetAttachmentsFolder(std::string_view text) {
    Assign(attachmentsFolder_, text, kFolderLimit);
}
