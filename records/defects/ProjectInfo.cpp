#include "records/defects/ProjectInfo.h"

#include <new>

#include "core/containers/Dates.h"
#include "core/containers/FileStream.h"
#include "core/containers/ValueStream.h"
#include "platform/Utf8.h"

namespace {

// The stream versions that added the created time with the mirrored word, the attachment
// storage, and the assignment rules.
constexpr uint16_t kCreatedTimeVersion = 257;
constexpr uint16_t kAttachmentsVersion = 341;
constexpr uint16_t kAssignmentVersion = 355;

void Assign(std::string& field, std::string_view text, size_t limit) {
    text = text.substr(0, text.find('\0'));
    field.assign(platform::CutAtCharBoundary(text, limit));
}

// Reads the fields of one stream in order and stops for good at the first one the stream no
// longer holds whole: the value functions read missing bytes as zeros, which would clear every
// field after the end of a cut stream.
class FieldReader {
public:
    explicit FieldReader(CFileStream& file) : file_(file) {}

    bool Byte(uint8_t& value) { return Holds(1) && ReadByte(file_, &value, true) != 0; }
    bool Short(uint16_t& value) { return Holds(2) && ReadShort(file_, &value, true) != 0; }
    bool Long(uint32_t& value) { return Holds(4) && ReadLong(file_, &value, true) != 0; }
    bool Long(int32_t& value) { return Holds(4) && ReadLong(file_, &value, true) != 0; }
    bool Date(uint32_t& value) { return Holds(4) && ReadDate(file_, &value, true) != 0; }
    bool Flag(bool& flag) {
        uint8_t value = 0;
        if (!Byte(value)) return false;
        flag = value != 0;
        return true;
    }
    // A short string of any stored length, cut to the field's limit, so that an over-long one
    // still leaves the file at the next field.
    bool Text(std::string& field, size_t limit) {
        uint8_t length = 0;
        if (!Byte(length)) return false;
        if (!Holds(length)) return false;
        file_.Seek(-1, CFileStream::kCurrent);
        char buffer[256];
        if (ReadPString(file_, buffer, 255, true) == 0) return Stop();
        Assign(field, buffer, limit);
        return true;
    }

private:
    bool Holds(uint64_t count) {
        const uint64_t length = file_.GetLength();
        const uint64_t position = file_.GetPosition();
        if (position > length || length - position < count) stopped_ = true;
        return !stopped_;
    }
    bool Stop() {
        stopped_ = true;
        return false;
    }

    CFileStream& file_;
    bool stopped_ = false;
};

}  // namespace

CProjectInfo::CProjectInfo(IDBDoc* owner, const platform::Clock& clock)
    : CRecord(owner), clock_(clock) {}

CProjectInfo::~CProjectInfo() = default;

void CProjectInfo::Write(CFileStream& file) {
    streamVersion_ = kStreamVersion;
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
    try {
        FieldReader reader(file);
        uint16_t version = 0;
        if (!reader.Short(version)) return;
        if (version < kOldestStreamVersion || version > kStreamVersion) return;
        streamVersion_ = version;

        if (!reader.Text(name_, kNameLimit)) return;
        if (!reader.Text(description_, kDescriptionLimit)) return;

        if (version < kCreatedTimeVersion) {
            GetNowSeconds(&created_, clock_);
            return;
        }
        if (!reader.Date(created_)) return;
        if (!reader.Long(mirroredProjectWord_)) return;

        if (version < kAttachmentsVersion) return;
        if (!reader.Flag(attachmentsInDatabase_)) return;
        if (!reader.Text(attachmentsFolder_, kFolderLimit)) return;

        if (version < kAssignmentVersion) return;
        if (!reader.Short(newDefectAssignment_)) return;
        if (!reader.Short(afterEventAssignment_)) return;
        if (!reader.Long(newDefectAssignee_)) return;
        if (!reader.Long(afterEventAssignee_)) return;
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
