#include "document/AttachmentMoves.h"

#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/FileCopy.h"
#include "core/containers/Messages.h"
#include "core/services/Services.h"
#include "core/store/RecordStore.h"
#include "document/DBDoc.h"
#include "platform/File.h"
#include "platform/PromptService.h"
#include "records/defects/Attachment.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/defects/ProjectInfo.h"
#include "records/defects/ReportedByEntry.h"

namespace {

constexpr uint32_t kMisc = FourCharCode("misc");

std::string Formatted(const char* format, long first, long second = 0) {
    char text[256];
    std::snprintf(text, sizeof text, format, first, second);
    return text;
}

std::string WithoutSlash(const std::string& folder) {
    if (folder.size() > 1 && folder.back() == '/') return folder.substr(0, folder.size() - 1);
    return folder;
}

// Calls visit(defect, attachment) for every attachment of every defect, in table order.
template <typename Visit>
void ForEachAttachment(CDBDoc& document, Visit visit) {
    CDefectTable& defects = document.Defects();
    for (uint32_t n = 1; n <= defects.Count(); ++n) {
        auto* defect = static_cast<CDefectRecord*>(defects.RecordAt(n));
        for (uint32_t e = 1; e <= defect->GetReportedByCount(); ++e) {
            CReportedByEntry* entry = defect->GetReportedByEntry(e);
            for (uint32_t a = 1; a <= entry->GetAttachmentCount(); ++a) {
                visit(*defect, *entry->GetAttachment(a));
            }
        }
    }
}

bool AnyAttachment(CDBDoc& document, bool (CAttachment::*where)() const) {
    bool any = false;
    ForEachAttachment(document, [&](CDefectRecord&, CAttachment& attachment) {
        any = any || (attachment.*where)();
    });
    return any;
}

// The paths of the distinct folder files of the defects in folder, in table order.
std::vector<std::string> FolderFilePaths(CDBDoc& document, const std::string& folder) {
    std::vector<std::string> paths;
    std::set<std::string> seen;
    ForEachAttachment(document, [&](CDefectRecord&, CAttachment& attachment) {
        std::string path;
        if (!attachment.IsStoredInFolder() || !attachment.GetFolderFilePath(folder, path)) return;
        if (seen.insert(path).second) paths.push_back(path);
    });
    return paths;
}

void RemoveQuietly(const std::string& path) {
    try {
        platform::RemoveFile(path);
    } catch (const std::exception&) {
        // A copy that cannot be removed only takes room; its contents live elsewhere now.
    }
}

// One attachment of a defect moved to its new place while the defect is not stored yet: what it
// was, to put back when the defect cannot be stored.
struct PendingMove {
    CAttachment* attachment;
    uint32_t oldStorage;
    std::string oldFolderFile;
    std::string newPlacePath;   // the new folder file (to the folder)
    std::string oldPlacePath;   // the old folder file (to the project file)
    uint32_t newRecord = 0;     // the new 'atch' record (to the project file)
};

// The shared steps of a move: the status window, the walk of the defects, for each defect that
// changed its store (or, when the store fails, the removal of the new copies), and at the end the
// removal of the old copies no attachment names any more. Two attachments may share one copy
// (a duplicated defect's), so an old copy goes only once nobody needs it. moveOne puts one
// attachment in its new place and answers 0 (not one to move), 1 (moved) or 2 (failed, told);
// copyOf names the old-place copy an attachment uses (nothing when it uses none there), and
// oldCopyOf the copy a move left behind, in the same terms.
template <typename MoveOne, typename CopyOf, typename OldCopyOf, typename Commit, typename Undo>
uint32_t MoveEachDefect(CDBDoc& document, const char* storeFailure, MoveOne moveOne,
                        CopyOf copyOf, OldCopyOf oldCopyOf, Commit commit, Undo undo) {
    std::unique_ptr<IStatusWindow> status = ShowStatusWindow("");
    CDefectTable& defects = document.Defects();
    const uint32_t count = defects.Count();
    uint32_t leftBehind = 0;
    std::vector<PendingMove> done;
    for (uint32_t n = 1; n <= count; ++n) {
        auto* defect = static_cast<CDefectRecord*>(defects.RecordAt(n));
        if (status != nullptr) {
            status->SetText(Formatted("Moving attachments of defect %ld of %ld...", long(n),
                                      long(count)));
        }
        std::vector<PendingMove> moved;
        for (uint32_t e = 1; e <= defect->GetReportedByCount(); ++e) {
            CReportedByEntry* entry = defect->GetReportedByEntry(e);
            for (uint32_t a = 1; a <= entry->GetAttachmentCount(); ++a) {
                PendingMove move{entry->GetAttachment(a), 0, {}, {}, {}};
                move.oldStorage = move.attachment->GetStorage();
                move.oldFolderFile = move.attachment->GetFolderFileName();
                switch (moveOne(*defect, move)) {
                    case 0: break;                            // not one to move
                    case 1: moved.push_back(move); break;     // in its new place
                    default: ++leftBehind; break;             // failed, told
                }
            }
        }
        if (moved.empty()) continue;
        const DBStatus stored = defects.UpdateRecord(defect);
        if (stored != dbNoError) {
            for (PendingMove& move : moved) {
                move.attachment->SetStorage(move.oldStorage);
                move.attachment->SetFolderFileName(move.oldFolderFile);
                undo(move);
            }
            leftBehind += uint32_t(moved.size());
            AlertBox(Formatted(storeFailure, long(stored), long(defect->Id())));
            continue;
        }
        document.NotifyDefectChanged(defect, 0);
        document.PostRecordChange(kRecordChangedMessage, FourCharCode("dfct"), defect->Id());
        done.insert(done.end(), moved.begin(), moved.end());
    }
    if (done.empty()) return leftBehind;
    // One walk for every move: the copies some attachment still uses.
    std::set<std::string> stillUsed;
    ForEachAttachment(document, [&](CDefectRecord&, CAttachment& attachment) {
        if (std::optional<std::string> copy = copyOf(attachment)) stillUsed.insert(*std::move(copy));
    });
    for (const PendingMove& move : done) {
        if (stillUsed.count(oldCopyOf(move)) == 0) commit(move);
    }
    return leftBehind;
}

// The first steps of both moves: nothing without an open file, nothing to do without defects, and
// a missing folder stops the move before anything changes, when an attachment to move needs it.
// False when the move ends here, result saying whether it counts as run.
bool MayMove(CDBDoc& document, const std::string& folder, bool (CAttachment::*toMove)() const,
             AttachmentMoveResult& result) {
    CRecordStore* store = document.GetRecordStore();
    if (store == nullptr || !store->IsOpen()) return false;
    result.ran = true;
    if (document.Defects().Count() == 0) return false;
    if (AnyAttachment(document, toMove) && !platform::IsDirectory(WithoutSlash(folder))) {
        AlertBox("Attachments directory " + WithoutSlash(folder) +
                 " does not exist. Cannot continue.");
        result.ran = false;
        return false;
    }
    return true;
}

}  // namespace

AttachmentMoveResult MoveAttachmentsToDatabase(CDBDoc& document, const std::string& folder) {
    static constexpr const char* kDiskError =
        "A disk-related error #%ld occured while importing an attachment for defect %ld";
    AttachmentMoveResult result;
    CRecordStore* store = document.GetRecordStore();
    if (!MayMove(document, folder, &CAttachment::IsStoredInFolder, result)) return result;
    result.leftBehind = MoveEachDefect(
        document, kDiskError,
        [&](CDefectRecord& defect, PendingMove& move) {
            CAttachment& attachment = *move.attachment;
            if (!attachment.IsStoredInFolder()) return 0;
            DBStatus added = dbFileNotFound;
            uint32_t id = 0;
            if (attachment.GetFolderFilePath(folder, move.oldPlacePath)) {
                added = store->AddRecordFromFile(kAttachmentTable, move.oldPlacePath, &id);
            }
            if (added != dbNoError) {
                if (added == dbOutOfMemory) {
                    AlertBox("Could not allocate memory to importing the attachment.");
                } else if (added == dbFileNotFound) {
                    AlertBox(Formatted("Could not find one of the attachment files for defect %ld",
                                       long(defect.Id())));
                } else {
                    AlertBox(Formatted(kDiskError, long(added), long(defect.Id())));
                }
                return 2;
            }
            move.newRecord = id;
            attachment.SetFolderFileName("");
            attachment.SetStorage(id);
            return 1;
        },
        [](const CAttachment& attachment) -> std::optional<std::string> {
            if (!attachment.IsStoredInFolder()) return std::nullopt;
            return attachment.GetFolderFileName();
        },
        [](const PendingMove& move) { return move.oldFolderFile; },
        [](const PendingMove& move) { RemoveQuietly(move.oldPlacePath); },
        [&](const PendingMove& move) { store->DeleteRecord(kAttachmentTable, move.newRecord); });
    return result;
}

AttachmentMoveResult MoveAttachmentsToFolder(CDBDoc& document, const std::string& folder) {
    static constexpr const char* kDiskError =
        "A disk-related error #%ld occured while saving an attachment for defect %ld";
    AttachmentMoveResult result;
    CRecordStore* store = document.GetRecordStore();
    if (!MayMove(document, folder, &CAttachment::IsStoredInProjectFile, result)) return result;
    result.leftBehind = MoveEachDefect(
        document, kDiskError,
        [&](CDefectRecord& defect, PendingMove& move) {
            CAttachment& attachment = *move.attachment;
            if (!attachment.IsStoredInProjectFile()) return 0;
            uint32_t number = 0;
            DBStatus saved =
                document.IncrementCounter(kMisc, kMiscAttachmentCounter, number);
            if (saved == dbNoError) {
                char name[24];
                std::snprintf(name, sizeof name, "%08u.dat", unsigned(number));
                attachment.SetFolderFileName(name);
                saved = attachment.GetFolderFilePath(folder, move.newPlacePath)
                            ? store->ExtractRecordToFile(kAttachmentTable, move.oldStorage,
                                                         move.newPlacePath)
                            : dbCreateFailed;
            }
            if (saved != dbNoError) {
                attachment.SetFolderFileName(move.oldFolderFile);
                switch (saved) {
                    case dbCreateFailed:
                        AlertBox("Could not create the attachment file. Do you have permission to "
                                 "write to the attachments folder?");
                        break;
                    case dbOutOfMemory:
                        AlertBox("Could not allocate memory to save the attachment.");
                        break;
                    case dbNoSuchRecord:
                        AlertBox(Formatted("Could not find one of the attachment records for "
                                           "defect %ld",
                                           long(defect.Id())));
                        break;
                    default: AlertBox(Formatted(kDiskError, long(saved), long(defect.Id())));
                }
                return 2;
            }
            attachment.SetStorage(CAttachment::kStoredInFolder);
            return 1;
        },
        [](const CAttachment& attachment) -> std::optional<std::string> {
            return std::to_string(attachment.GetStorage());
        },
        [](const PendingMove& move) { return std::to_string(move.oldStorage); },
        [&](const PendingMove& move) { store->DeleteRecord(kAttachmentTable, move.oldStorage); },
        [](const PendingMove& move) { RemoveQuietly(move.newPlacePath); });
    return result;
}

DBStatus CopyFolderFiles(CDBDoc& document, const std::string& from, const std::string& to) {
    std::vector<std::string> copied;
    DBStatus result = dbNoError;
    bool madeFolder = false;
    ForEachAttachment(document, [&](CDefectRecord&, CAttachment& attachment) {
        std::string source;
        std::string target;
        if (result != dbNoError || !attachment.IsStoredInFolder() ||
            !attachment.GetFolderFilePath(from, source) ||
            !attachment.GetFolderFilePath(to, target)) {
            return;
        }
        if (!madeFolder && !platform::MakeDirectory(WithoutSlash(to))) {
            result = dbCreateFailed;
            return;
        }
        madeFolder = true;
        const DBStatus status = CopyFileContents(source, target);
        // A file missing from the old folder is missing from the new one alike.
        if (status == dbFileNotFound) return;
        if (status != dbNoError) {
            result = status;
            return;
        }
        copied.push_back(target);
    });
    if (result != dbNoError) {
        for (const std::string& path : copied) RemoveQuietly(path);
    }
    return result;
}

void RemoveFolderFiles(CDBDoc& document, const std::string& folder) {
    for (const std::string& path : FolderFilePaths(document, folder)) RemoveQuietly(path);
}

// ---- The command ------------------------------------------------------------------------------

namespace {

// Stores the attachment settings of the project information over a fresh read of it, so that an
// edit another station stored meanwhile is kept; the fields left empty stay as stored.
DBStatus StoreAttachmentSettings(CDBDoc& document, std::optional<bool> inDatabase,
                                 std::optional<std::string> folderName) {
    return document.UpdateProjectInfo([&](CProjectInfo& info) {
        if (inDatabase) info.SetAttachmentsInDatabase(*inDatabase);
        if (folderName) info.SetAttachmentsFolder(*folderName);
    });
}

bool Stored(DBStatus status) {
    if (status == dbNoError) return true;
    AlertBox(CDBDoc::SettingsStoreFailureText(status));
    return false;
}

}  // namespace

// The settings in the file always name the place that holds the attachments, so they are never
// stored ahead of the files: a new folder name is stored once the folder files are copied there
// (and the old copies go only then), the place "in the project file" once the folder files are
// moved, and the place "in the folder" last, after the records were moved.
void CDBDoc::OnAttachmentSettings() {
    if (store_ == nullptr || !store_->IsOpen()) return;
    if (OthersRegistered()) {
        AlertBox("Cannot change attachment settings until all other users log out.");
        return;
    }
    IRecordWindows* windows = Services().recordWindows;
    if (windows == nullptr) return;
    const AttachmentSettingsChoice was{GetAttachmentFolderName(), !AttachmentsInDatabase()};
    AttachmentSettingsChoice choice = was;
    if (!windows->RunAttachmentSettingsDialog(*this, choice)) return;
    const bool placeChanged = choice.inFolder != was.inFolder;
    const bool nameChanged = choice.folderName != was.folderName;
    if (!placeChanged && !nameChanged) return;
    if (nameChanged && AttachmentFolderOf(choice.folderName).empty()) {
        AlertBox("The directory name must be a plain name inside the project file's folder.");
        return;
    }
    const bool anyDefects = defects_->Count() != 0;
    const std::string oldFolder = GetAttachmentFolder();
    const std::string newFolder = AttachmentFolderOf(choice.folderName);

    if (placeChanged && !choice.inFolder) {
        const AttachmentMoveResult moved = MoveAttachmentsToDatabase(*this, oldFolder);
        if (!moved.ran) return;
        // The old name stays while a folder file still needs it.
        const bool takeName =
            nameChanged && !AnyAttachment(*this, &CAttachment::IsStoredInFolder);
        if (!Stored(StoreAttachmentSettings(
                *this, true, takeName ? std::optional<std::string>(choice.folderName)
                                      : std::nullopt))) {
            return;
        }
        if (anyDefects) {
            platform::Ask("Attachments are now stored in the database.",
                          std::string(kApplicationTitle), platform::PromptIcon::Information,
                          platform::PromptButtons::Ok, platform::PromptAnswer::Ok);
        }
        return;
    }

    // Two names of one folder (a link): its files are already where the new name leads.
    const bool sameFolder = !oldFolder.empty() && platform::IsDirectory(WithoutSlash(oldFolder)) &&
                            platform::IsDirectory(WithoutSlash(newFolder)) &&
                            platform::IdentityOf(WithoutSlash(oldFolder)) ==
                                platform::IdentityOf(WithoutSlash(newFolder));
    if (nameChanged && sameFolder) {
        if (!Stored(StoreAttachmentSettings(*this, std::nullopt, choice.folderName))) return;
    } else if (nameChanged) {
        const DBStatus copied = CopyFolderFiles(*this, oldFolder, newFolder);
        if (copied != dbNoError) {
            AlertBox(Formatted("Error %ld occured while copying the attachment files.",
                               long(copied)));
            return;
        }
        if (!Stored(StoreAttachmentSettings(*this, std::nullopt, choice.folderName))) {
            RemoveFolderFiles(*this, newFolder);
            return;
        }
        RemoveFolderFiles(*this, oldFolder);
    }
    if (!placeChanged) return;
    const AttachmentMoveResult moved = MoveAttachmentsToFolder(*this, newFolder);
    if (!moved.ran || !Stored(StoreAttachmentSettings(*this, false, std::nullopt))) return;
    if (anyDefects &&
        platform::Ask("Attachments are now in the attachment folder. Compact the project file to "
                      "reclaim space?",
                      std::string(kApplicationTitle), platform::PromptIcon::Question,
                      platform::PromptButtons::YesNo,
                      platform::PromptAnswer::Yes) == platform::PromptAnswer::Yes) {
        OnCompactProject();
    }
}
