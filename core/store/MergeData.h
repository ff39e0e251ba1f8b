// CMergeData: copying single records from another project file into the open project, or storing
// a byte range of another file as a new record. This is what the "Merge Data From File" dialog
// does, without the dialog: the dialog hands over the texts of its fields and shows the answer's
// message in a plain box with an OK button, then selects the field the answer names.
//
//   CMergeData merge(project.Store());
//   CMergeData::Result result = merge.SetFile("/p/Old.knr");
//   if (result.Ok()) result = merge.AddRecord("dfct", "42");
//   if (!result.Ok()) ShowBox(result.message), Select(result.select);
//
// The source file is only ever read: it is opened read-only, nothing is purged, registered or
// written in it, and each read runs under a shared lock of its write-lock byte, so that no
// station writes while it lasts. While a source is set it counts as open here for the other
// stations (it holds the presence byte shared), so no compaction replaces it meanwhile.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/store/DBStatus.h"
#include "core/store/FileFormat.h"
#include "platform/Clock.h"
#include "platform/File.h"

class CRecordStore;

class CMergeData {
public:
    // The dialog's fields an answer may select.
    enum class Field { None, TableId, RecordId, Offset, Length };

    struct Result {
        std::string message;  // the text to show; empty on success
        Field select = Field::None;
        // The id of the record stored (on success), so the caller can read it in.
        uint32_t recordId = 0;
        bool Ok() const { return message.empty(); }
    };

    // Record ids above this are refused.
    static constexpr uint32_t kHighestRecordId = 999999;

    // target: the open project's store, which receives the records. Reads of the source wait
    // for its write lock on clock, at most waitLimitTicks.
    explicit CMergeData(CRecordStore& target, platform::Clock& clock = platform::SystemClock(),
                        uint64_t waitLimitTicks = 18000);
    ~CMergeData();

    CMergeData(const CMergeData&) = delete;
    CMergeData& operator=(const CMergeData&) = delete;

    // Makes the project file at path the source. "Cannot open the project file." when it
    // cannot be opened, is not a readable project file (magic, version 336 to 358, a sound
    // directory), is the target's own file, or is a single-user file another station holds;
    // the source set before then stays.
    Result SetFile(const std::string& path);
    // Whether a source is set: the dialog's fields and its "Add" work only then.
    bool HasFile() const { return source_.IsOpen(); }
    // What the dialog's "File:" field shows: the source's path, or "(no file selected)".
    std::string FileText() const;
    // Lets the source go.
    void CloseFile();

    // Copies record recordIdText (decimal) of table tableIdText from the source into the target
    // under the same id; an existing record there is replaced unless the copy is shorter.
    // "Record is out of range." (selecting the record id) for an id above 999999 (a negative
    // one read unsigned), "Could not load record. May not exist in database." when the source
    // has no such sound record, "Could not add record to new database." when the target refuses.
    Result AddRecord(std::string_view tableIdText, std::string_view recordIdText);

    // Stores lengthText (hexadecimal) bytes of the source file from offsetText (hexadecimal) as
    // a new record of table tableIdText in the target. "Offset is out of range." for an offset
    // below 0 or not below the file's length; "Length is out of range." for a length below 0 or
    // one that runs past the end of the file; "Could not allocate %d bytes"; "File Exception"
    // when the bytes cannot be read; "Error adding record: %d" with the target's status. On
    // success the record id field is selected for the next copy.
    Result AddByteRange(std::string_view tableIdText, std::string_view offsetText,
                        std::string_view lengthText);

    // The table code of a "Table ID:" text: its first four characters, the first most
    // significant; a shorter text is filled up with spaces ("dfc" is 'dfc ').
    static uint32_t TableCodeOf(std::string_view text);

private:
    // Waits for a shared lock of file's write-lock byte, so that no station writes while it is
    // held; false when the wait limit passes.
    bool LockWriteByteShared(platform::File& file);
    // Reads a sound record of the source; answers the status.
    DBStatus ReadSourceRecord(uint32_t tableCode, uint32_t recordId, std::vector<uint8_t>& body);

    CRecordStore& target_;
    platform::Clock& clock_;
    uint64_t waitLimit_;
    platform::File source_;
};
