// Moving the contents of every stored attachment between the project file ('atch' records) and
// the attachments folder (numbered "%08d.dat" files), and renaming that folder. The project's
// Attachment Settings command (CDBDoc::OnAttachmentSettings) runs them after the user changed
// the setting, only while no other user is registered in the file.
//
//   const std::string folder = document.GetAttachmentFolder();
//   AttachmentMoveResult moved = MoveAttachmentsToDatabase(document, folder);
//   if (moved.ran && moved.leftBehind == 0) ... no folder file is left: the folder name may go ...
//
// Safety. A defect's stored description must always name a place that holds its contents. So a
// move first puts each attachment of a defect in its new place, then stores the defect, and only
// once the defect is stored does the old copy go. When the defect cannot be stored, the new
// copies go instead and the defect keeps its old references in memory as in the file. A failure
// on one attachment (or one defect) is shown and the move goes on with the next. Old copies go at
// the end, and only those no attachment names any more: two attachments may share one.
//
// Folder files are reached only through CAttachment::GetFolderFilePath, so a damaged stream can
// never make a move open, create or delete a file outside the folder.
//
// Every defect of the table is moved, deleted-marked ones included, since they keep their
// attachments until they are compacted away. Each stored defect is told to the windows
// (NotifyDefectChanged) and posted once as changed.
//
// Only the GUI thread uses them.
#pragma once

#include <cstdint>
#include <string>

#include "core/store/DBStatus.h"

class CDBDoc;

struct AttachmentMoveResult {
    // False when the move stopped before changing anything (the folder is missing).
    bool ran = false;
    // Attachments that stayed in their old place because a step failed.
    uint32_t leftBehind = 0;
};

// Moves every attachment kept in the folder (a path ending in "/") into new 'atch' records.
// The folder is needed only when an attachment lives there: a missing one then shows
// "Attachments directory %s does not exist. Cannot continue." and nothing changes.
AttachmentMoveResult MoveAttachmentsToDatabase(CDBDoc& document, const std::string& folder);

// Moves every attachment kept in 'atch' records into new files of the folder (a path ending in
// "/"), named from the attachment-file counter ('misc' 5), which is taken for each file; a
// number that cannot be taken fails that attachment, so no name is ever used twice.
AttachmentMoveResult MoveAttachmentsToFolder(CDBDoc& document, const std::string& folder);

// Copies every folder file of the defects from the folder from into the folder to (both paths
// ending in "/"; to is made when missing). dbNoError when every copy is there; else the status
// of the first failure, after the copies made so far were removed.
DBStatus CopyFolderFiles(CDBDoc& document, const std::string& from, const std::string& to);

// Removes the defects' folder files from the folder (a path ending in "/"), after a copy of
// them was stored elsewhere.
void RemoveFolderFiles(CDBDoc& document, const std::string& folder);
