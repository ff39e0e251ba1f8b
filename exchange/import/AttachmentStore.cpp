/*
 * Moves an attachment's contents from the path it was given to the project's own storage, either a
 * record in the project file or a numbered file in the attachments folder. The storage value
 * drives everything: it is set only after the contents are in place, so a failure leaves the
 * attachment unstored and StoreAttachment can be called again. Deleting reads the same value to
 * find which place to clear. The folder way first reserves a name by creating an empty file, then
 * copies over it.
 */
#include "exchange/import/AttachmentStore.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "core/FileCopy.h"
#include "core/containers/Messages.h"
#include "core/store/RecordStore.h"
#include "document/DBDoc.h"
#include "exchange/import/ImportedDefect.h"
#include "platform/File.h"
#include "records/defects/Attachment.h"

namespace {

constexpr const char* kCreateFailedText =
    "Could not create the attachment file. Do you have permission to write to the attachments folder?";
constexpr const char* kNoMemoryText = "Could not allocate memory to save the attachment.";
constexpr const char* kSourceMissingText = "Could not open the file to copy it to the attachments folder.";

// How many occupied names in a row are passed over before the store gives up: far more than a
// counter set back by hand would meet, few enough that a folder full of planted names ends.
constexpr int kMaxNameTries = 100;

// For clean-up where a file that cannot be removed must not hide the result already reached.
void RemoveQuietly(const std::string& path) {
    try {
        platform::RemoveFile(path);
    } catch (const platform::FileException&) {
    }
}

bool StoreInProjectFile(CDBDoc& document, CAttachment& attachment) {
    CRecordStore* store = document.GetRecordStore();
    if (store == nullptr) return false;
    std::vector<uint8_t> contents;
    if (attachment.LoadFolderFile(contents) != 0) return false;
    uint32_t id = 0;
    if (store->AddRecord(kAttachmentTable, contents.data(), uint32_t(contents.size()), &id) != dbNoError) {
        LeaveFailedAdd(document, kAttachmentTable, contents.data(), contents.size());
        return false;
    }
    // Storage holds either a record id or one of these two marks, so a record with such an id
    // could not be told from an attachment that is unstored or in the folder.
    if (id == CAttachment::kNotStored || id == CAttachment::kStoredInFolder) return false;
    attachment.SetStorage(id);
    return true;
}

}  // namespace

DBStatus CreateNumberedAttachmentFile(CDBDoc& document, const std::string& folder, std::string& name) {
    name.clear();
    if (folder.empty()) return dbCreateFailed;
    // Each try takes a fresh counter value, so a taken name is skipped for good: with 00000007.dat
    // present, a counter giving 7 and then 8 ends at 00000008.dat.
    for (int tries = 0; tries < kMaxNameTries; ++tries) {
        uint32_t value = 0;
        const DBStatus counted = document.IncrementCounter(FourCharCode("misc"), kMiscAttachmentCounter, value);
        // A locked counter keeps its own status so that the caller can show a different alert;
        // other counter failures become dbCreateFailed.
        if (counted != dbNoError) return counted == dbRecordLocked ? counted : dbCreateFailed;
        // Eight digits are a minimum: 42 gives "00000042", while the largest value, 4294967295,
        // takes ten digits and still fits with its terminator.
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%08u", value);
        name = std::string(buffer) + ".dat";
        try {
            // CreateNew tests and creates in one step, so two stations cannot both get the same
            // name. The file is closed at once and stays behind empty to hold the name.
            platform::File::Open(folder + name, platform::OpenMode::CreateNew);
            return dbNoError;
        } catch (const platform::FileException& e) {
            // Only a taken name is worth another try; other errors, such as a missing folder or no
            // permission, would meet the next name too and just use up counter values.
            if (e.Errno() != EEXIST) {
                name.clear();
                return dbCreateFailed;
            }
        }
    }
    name.clear();
    return dbCreateFailed;
}

namespace {

bool StoreInFolder(CDBDoc& document, CAttachment& attachment) {
    // The source is looked at first, so that a missing one takes no counter value.
    if (!platform::FileExists(attachment.GetPath())) {
        AlertBox(kSourceMissingText);
        return false;
    }
    const std::string folder = document.GetAttachmentFolder();
    std::string name;
    DBStatus status = CreateNumberedAttachmentFile(document, folder, name);
    if (status == dbNoError) {
        // The numbered file goes with a copy that fails, whether it answers or throws.
        try {
            status = CopyFileContents(attachment.GetPath(), folder + name);
        } catch (...) {
            RemoveQuietly(folder + name);
            throw;
        }
        if (status != dbNoError) RemoveQuietly(folder + name);
    }
    switch (status) {
        case dbNoError:
            // Name and mark are set together, only once the copy is complete, so the attachment
            // does not point to a file that was removed above.
            attachment.SetFolderFileName(name);
            attachment.SetStorage(CAttachment::kStoredInFolder);
            return true;
        case dbOutOfMemory:
            AlertBox(kNoMemoryText);
            return false;
        case dbFileNotFound:
            AlertBox(kSourceMissingText);
            return false;
        case dbRecordLocked:
            AlertBox(kAttachmentCounterInUseText);
            return false;
        default:
            AlertBox(kCreateFailedText);
            return false;
    }
}

}  // namespace

bool DeleteStoredAttachment(CDBDoc& document, const CAttachment& attachment) {
    if (attachment.IsStoredInFolder()) {
        std::string path;
        if (!attachment.GetFolderFilePath(document.GetAttachmentFolder(), path)) return false;
        return std::remove(path.c_str()) == 0;
    }
    if (attachment.IsStoredInProjectFile()) {
        // A record gone already (its defect took it along when deleted) is deleted.
        CRecordStore* store = document.GetRecordStore();
        if (store == nullptr) return false;
        const DBStatus status = store->DeleteRecord(kAttachmentTable, attachment.GetStorage());
        return status == dbNoError || status == dbNoSuchRecord;
    }
    // Contents that were never stored leave nothing to delete, which counts as success.
    return true;
}

void StoreAttachment(CDBDoc& document, CAttachment& attachment) {
    if (attachment.GetStorage() != CAttachment::kNotStored) return;
    const bool stored = document.AttachmentsInDatabase() ? StoreInProjectFile(document, attachment)
                                                         : StoreInFolder(document, attachment);
    // The source goes only after storing succeeded, since until then it is the only copy. Clearing
    // the flag records that no temporary file is left to delete.
    if (stored && attachment.IsTemporarySource()) {
        RemoveQuietly(attachment.GetPath());
        attachment.SetTemporarySource(false);
    }
}
