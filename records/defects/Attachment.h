// CAttachment: the description of one file attached to a reported-by entry of a defect. The
// entry owns its attachments and writes each one inside the defect's stream; the file's contents
// are kept apart from the description, in one of two places the project chooses:
//   - the project file: one record of the 'atch' table per attachment, holding the contents byte
//     for byte; the storage field is that record's id;
//   - the attachments folder beside the project file: one file per attachment, named "%08d.dat"
//     from the project's attachment-file counter; the storage field is kStoredInFolder and the
//     folder file name names the file.
// A new attachment has storage kNotStored: its contents are still at the path it was made from,
// until the code that stores them (the mail import, the record windows) sets the storage.
//
//   CAttachment attachment(dropped);                  // kind 2, name, size and times of the file
//   std::vector<uint8_t> contents;
//   if (attachment.LoadFolderFile(contents) == 0) {   // reads the file at the path
//       uint32_t id = 0;
//       if (store.AddRecord(kAttachmentTable, contents.data(), contents.size(), &id) == 0) {
//           attachment.SetStorage(id);
//       }
//   }
//   ...
//   attachment.WriteContents(target, contents.data(), contents.size());  // extract again
//
// Kinds. Kind 2 is a plain file. Kind 1 holds a MacBinary block, as older programs stored files
// that came with a resource fork: a 128-byte header, the data fork, then the resource fork. The
// header gives the data fork's length as a big-endian 32-bit value at offset 83 and the
// resource fork's at offset 87. Writing such a block out gives the data fork alone when it is
// all there is to the file; otherwise the block is written whole, header and all.
//
// Folder file names. A folder file name is a name inside the attachments folder and nothing
// else: it becomes a path (GetFolderFilePath) only when IsFolderFileName accepts it, so that a
// damaged or forged stream can never make the program open, create or delete a file anywhere
// else. A name it refuses counts as a missing file; it is still kept, and written back as read.
//
// Texts are UTF-8; a text cut to its field's byte limit is cut at a character boundary.
//
// Stream (inside a reported-by entry; big-endian; see core/containers/ValueStream.h):
//   version      16 bits; 2 is written, 1 and 2 are read
//   kind         16 bits
//   flags        16 bits
//   name         short string
//   type         32 bits (four-character code)
//   creator      32 bits (four-character code)
//   created      32-bit date
//   modified     32-bit date
//   size         32 bits
//   storage      32 bits
//   folder file name   short string; version 2 only (version 1 reads it as empty)
// The temporary-source flag and the path live in memory only.
//
// Only the GUI thread uses attachments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/containers/FileStream.h"
#include "core/store/FileFormat.h"

// The table of the project file whose records hold attachments' contents.
inline constexpr uint32_t kAttachmentTable = FourCharCode("atch");

// Whether name is a folder file name as the program makes them: 8 to 10 decimal digits followed
// by ".dat" and nothing else (no folder, no "..").
bool IsFolderFileName(std::string_view name);

class CAttachment {
public:
    static constexpr uint16_t kStreamVersion = 2;

    // Kinds.
    static constexpr int16_t kMacBinary = 1;
    static constexpr int16_t kPlainFile = 2;

    // Storage values besides an 'atch' record id.
    static constexpr uint32_t kNotStored = 0;               // the contents are at the path
    static constexpr uint32_t kStoredInFolder = 0xFFFFFFFF;  // a file of the attachments folder

    // The most bytes each text keeps.
    static constexpr size_t kMaxNameLength = 65;
    static constexpr size_t kMaxFolderFileNameLength = 63;

    // The four-character code of an unknown type or creator.
    static constexpr uint32_t kUnknownCode = FourCharCode("????");

    // MacBinary header layout.
    static constexpr size_t kMacBinaryHeaderSize = 128;
    static constexpr size_t kDataForkLengthOffset = 83;
    static constexpr size_t kResourceForkLengthOffset = 87;

    // Kind 1, flags 0, empty name, type and creator kUnknownCode, times 0, size 0, not stored,
    // no path and no folder file name, not a temporary source.
    CAttachment();

    // An attachment for the file at path, not stored yet: kind 2; the size and the times from
    // the file's status, converted to dates (seconds since 1904) in the system's time zone;
    // created is the file's birth time where the file system keeps one, else its modification
    // time. The name is the file's name without its folder, cut to kMaxNameLength bytes, when
    // the file can be opened for reading, else empty. A file whose status cannot be read, or
    // whose size does not fit 32 bits, gives size 0, times 0 and an empty name. The path is
    // kept as given.
    explicit CAttachment(const std::string& path);

    // A copy of every field, path, storage and folder file name included: the copy refers to
    // the same stored contents.
    std::unique_ptr<CAttachment> Clone() const;

    // ---- Stream -------------------------------------------------------------------------------

    // Writes the stream of version 2. Failures are thrown (CFileException, std::bad_alloc), so
    // that they end the write of the defect that holds the attachment.
    void Write(CFileStream& file) const;

    // Empties the path, then reads one attachment's stream. A name longer than kMaxNameLength
    // bytes, or a folder file name longer than kMaxFolderFileNameLength, is cut; a NUL in
    // either reads as a space.
    // Answers false when the stream is damaged: its version is neither 1 nor 2, or it ends
    // before the attachment does. The attachment then keeps every other value it had, and the
    // caller should take the stream that holds it for corrupt, since where the next value
    // begins is unknown. File failures are thrown.
    bool Read(CFileStream& file);

    // ---- Contents -----------------------------------------------------------------------------

    // Creates (or empties) the file at path and writes the contents into it. A kind-1 block
    // whose header gives a data fork above 0 bytes, a resource fork of 0 bytes, and which holds
    // the header and the whole data fork, gives the data fork alone; any other block is written
    // whole. 0 on success; 1 when the file cannot be created or written (a file that failed
    // half-way is left as far as it got).
    int WriteContents(const std::string& path, const uint8_t* contents, size_t length) const;

    // Reads the attachment's size in bytes from the file at the path into contents. 0 on
    // success, with contents holding exactly that many bytes; 1, with contents empty, when the
    // file cannot be opened or read, holds fewer bytes than the size, or memory for them cannot
    // be had.
    int LoadFolderFile(std::vector<uint8_t>& contents) const;

    // The path of the attachment's file in the attachments folder at folder (with or without a
    // trailing "/"). False, with path empty, when the folder file name is not one the program
    // makes (IsFolderFileName), which counts as a missing file, or when folder is empty.
    bool GetFolderFilePath(const std::string& folder, std::string& path) const;

    // ---- Fields -------------------------------------------------------------------------------

    // The file at the path is a temporary copy, which the code that stores the contents
    // deletes afterwards. Never written to the stream.
    bool IsTemporarySource() const { return temporarySource_; }
    void SetTemporarySource(bool temporary) { temporarySource_ = temporary; }

    int16_t GetKind() const { return kind_; }
    void SetKind(int16_t kind) { kind_ = kind; }
    // Stored with the attachment; 0 in every attachment the program makes.
    int16_t GetFlags() const { return flags_; }
    void SetFlags(int16_t flags) { flags_ = flags; }

    // The file's name as the user sees it. The setter cuts it to kMaxNameLength bytes.
    const std::string& GetName() const { return name_; }
    void SetName(std::string_view name);

    // Four-character codes of the file's type and creator.
    uint32_t GetFileType() const { return fileType_; }
    void SetFileType(uint32_t type) { fileType_ = type; }
    uint32_t GetCreator() const { return creator_; }
    void SetCreator(uint32_t creator) { creator_ = creator; }

    // Dates in seconds since 1904, local time.
    uint32_t GetCreatedDate() const { return created_; }
    void SetCreatedDate(uint32_t date) { created_ = date; }
    uint32_t GetModifiedDate() const { return modified_; }
    void SetModifiedDate(uint32_t date) { modified_ = date; }

    // The length of the contents in bytes.
    uint32_t GetSize() const { return size_; }
    void SetSize(uint32_t size) { size_ = size; }

    // kNotStored, kStoredInFolder, or the id of the 'atch' record that holds the contents.
    uint32_t GetStorage() const { return storage_; }
    void SetStorage(uint32_t storage) { storage_ = storage; }
    bool IsStoredInFolder() const { return storage_ == kStoredInFolder; }
    bool IsStoredInProjectFile() const {
        return storage_ != kNotStored && storage_ != kStoredInFolder;
    }

    // The file the attachment was made from, or one to read its contents from. Memory only.
    const std::string& GetPath() const { return path_; }
    void SetPath(const std::string& path) { path_ = path; }

    // The name of the contents' file in the attachments folder; empty unless stored there. The
    // setter cuts it to kMaxFolderFileNameLength bytes; it checks nothing else, so that a name
    // read from a stream is kept as it was (see IsFolderFileName).
    const std::string& GetFolderFileName() const { return folderFileName_; }
    void SetFolderFileName(std::string_view name);

private:
    bool temporarySource_ = false;
    int16_t kind_ = kMacBinary;
    int16_t flags_ = 0;
    std::string name_;
    uint32_t fileType_ = kUnknownCode;
    uint32_t creator_ = kUnknownCode;
    uint32_t created_ = 0;
    uint32_t modified_ = 0;
    uint32_t size_ = 0;
    uint32_t storage_ = kNotStored;
    std::string path_;
    std::string folderFileName_;
};
