#include "records/defects/Attachment.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "core/containers/Dates.h"
#include "core/containers/ValueStream.h"
#include "platform/File.h"
#include "platform/Utf8.h"

namespace {

constexpr std::string_view kFolderFileExtension = ".dat";
constexpr size_t kFewestFolderFileDigits = 8;
constexpr size_t kMostFolderFileDigits = 10;  // every 32-bit counter value

uint64_t BytesLeft(const CFileStream& file) {
    const uint64_t length = file.GetLength();
    const uint64_t position = file.GetPosition();
    return position < length ? length - position : 0;
}

// The value functions read missing bytes as zeros; an attachment that ends early is damage,
// so every field is first checked against what the stream still holds.
bool ReadField(CFileStream& file, uint16_t& value) {
    return BytesLeft(file) >= 2 && ReadShort(file, &value, false) == 1;
}

bool ReadField(CFileStream& file, int16_t& value) {
    return BytesLeft(file) >= 2 && ReadShort(file, &value, false) == 1;
}

bool ReadField(CFileStream& file, uint32_t& value) {
    return BytesLeft(file) >= 4 && ReadLong(file, &value, false) == 1;
}

bool ReadDateField(CFileStream& file, uint32_t& value) {
    return BytesLeft(file) >= 4 && ReadDate(file, &value, false) == 1;
}

// A short string, cut to most bytes at a character boundary, its NULs made spaces. The whole
// stored string is consumed, so the stream stands at the next field either way.
bool ReadShortText(CFileStream& file, size_t most, std::string& out) {
    uint8_t length = 0;
    if (BytesLeft(file) < 1 || ReadByte(file, &length, false) != 1) return false;
    if (BytesLeft(file) < length) return false;
    char characters[255];
    if (ReadBytes(file, characters, length, false) != 1) return false;
    std::replace(characters, characters + length, '\0', ' ');
    out = std::string(platform::CutAtCharBoundary(std::string_view(characters, length), most));
    return true;
}

// WritePString of the whole text, embedded NULs included.
void WriteShortText(CFileStream& file, const std::string& text) {
    const size_t length = std::min<size_t>(text.size(), 255);
    WriteByte(file, static_cast<uint8_t>(length), false);
    WriteBytes(file, text.data(), length, false);
}

uint32_t BigEndian32(const uint8_t* bytes) {
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
           uint32_t{bytes[3]};
}

// A Unix time as a date in the system's time zone; 0 for a time no date can name.
uint32_t UnixTimeToDate(int64_t unixSeconds) {
    if (unixSeconds <= 0 || unixSeconds > std::numeric_limits<uint32_t>::max()) return 0;
    uint32_t date = static_cast<uint32_t>(unixSeconds);
    Seconds1970To1904(date);
    return date == kDateNotSet ? 0 : date;
}

}  // namespace

bool IsFolderFileName(std::string_view name) {
    if (!name.ends_with(kFolderFileExtension)) return false;
    const std::string_view digits = name.substr(0, name.size() - kFolderFileExtension.size());
    if (digits.size() < kFewestFolderFileDigits || digits.size() > kMostFolderFileDigits) {
        return false;
    }
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

CAttachment::CAttachment() = default;

CAttachment::CAttachment(const std::string& path) : kind_(kPlainFile), path_(path) {
    platform::FileStatus status;
    if (!platform::GetFileStatus(path, status) ||
        status.size > std::numeric_limits<uint32_t>::max()) {
        return;
    }
    size_ = static_cast<uint32_t>(status.size);
    modified_ = UnixTimeToDate(status.modifiedTime);
    created_ = status.birthTime != 0 ? UnixTimeToDate(status.birthTime) : modified_;
    try {
        const platform::File file = platform::File::Open(path, platform::OpenMode::ReadOnly);
        SetName(platform::FileTitle(path));
    } catch (const platform::FileException&) {
        // A file that cannot be read keeps an empty name.
    }
}

std::unique_ptr<CAttachment> CAttachment::Clone() const {
    return std::make_unique<CAttachment>(*this);
}

void CAttachment::Write(CFileStream& file) const {
    WriteShort(file, kStreamVersion, false);
    WriteShort(file, static_cast<uint16_t>(kind_), false);
    WriteShort(file, static_cast<uint16_t>(flags_), false);
    WriteShortText(file, name_);
    WriteLong(file, fileType_, false);
    WriteLong(file, creator_, false);
    WriteDate(file, created_, false);
    WriteDate(file, modified_, false);
    WriteLong(file, size_, false);
    WriteLong(file, storage_, false);
    WriteShortText(file, folderFileName_);
}

bool CAttachment::Read(CFileStream& file) {
    path_.clear();
    uint16_t version = 0;
    if (!ReadField(file, version) || version < 1 || version > kStreamVersion) return false;

    // Read into a copy, so that a damaged stream leaves this attachment as it was.
    CAttachment read(*this);
    read.folderFileName_.clear();
    if (!ReadField(file, read.kind_) || !ReadField(file, read.flags_) ||
        !ReadShortText(file, kMaxNameLength, read.name_) || !ReadField(file, read.fileType_) ||
        !ReadField(file, read.creator_) || !ReadDateField(file, read.created_) ||
        !ReadDateField(file, read.modified_) || !ReadField(file, read.size_) ||
        !ReadField(file, read.storage_)) {
        return false;
    }
    if (version >= 2 && !ReadShortText(file, kMaxFolderFileNameLength, read.folderFileName_)) {
        return false;
    }
    *this = std::move(read);
    return true;
}

int CAttachment::WriteContents(const std::string& path, const uint8_t* contents,
                               size_t length) const {
    if (contents == nullptr && length > 0) return 1;
    const uint8_t* start = contents;
    size_t count = length;
    if (kind_ == kMacBinary && length >= kMacBinaryHeaderSize) {
        const uint32_t dataFork = BigEndian32(contents + kDataForkLengthOffset);
        const uint32_t resourceFork = BigEndian32(contents + kResourceForkLengthOffset);
        // The header is only believed when the block holds the fork it claims.
        if (resourceFork == 0 && dataFork > 0 && dataFork <= length - kMacBinaryHeaderSize) {
            start = contents + kMacBinaryHeaderSize;
            count = dataFork;
        }
    }
    try {
        CDiskFile file(path, CDiskFile::kCreate);
        if (count > 0) file.Write(start, count);
        file.Close();
    } catch (const CFileException&) {
        return 1;
    }
    return 0;
}

int CAttachment::LoadFolderFile(std::vector<uint8_t>& contents) const {
    contents = std::vector<uint8_t>();
    try {
        CDiskFile file(path_, CDiskFile::kReadShared);
        // A size read from a damaged stream can be anything: ask the file before allocating it.
        if (file.GetLength() < size_) return 1;
        std::vector<uint8_t> block(size_);
        if (file.ReadUpTo(block.data(), block.size()) != block.size()) return 1;
        contents = std::move(block);
    } catch (const CFileException&) {
        return 1;
    } catch (const std::bad_alloc&) {
        return 1;
    }
    return 0;
}

bool CAttachment::GetFolderFilePath(const std::string& folder, std::string& path) const {
    path.clear();
    if (folder.empty() || !IsFolderFileName(folderFileName_)) return false;
    path = folder;
    if (path.back() != '/') path += '/';
    path += folderFileName_;
    return true;
}

void CAttachment::SetName(std::string_view name) {
    name_ = std::string(platform::CutAtCharBoundary(name, kMaxNameLength));
}

void CAttachment::SetFolderFileName(std::string_view name) {
    folderFileName_ = std::string(platform::CutAtCharBoundary(name, kMaxFolderFileNameLength));
}
