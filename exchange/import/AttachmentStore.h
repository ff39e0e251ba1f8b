// StoreAttachment: puts the contents of a new attachment where the project keeps attachments,
// for the mail import, the report-file import and the record windows.
//
//   CAttachment* attachment = new CAttachment(tempPath);   // storage 0: contents at the path
//   attachment->SetTemporarySource(true);                  // delete tempPath once stored
//   StoreAttachment(document, *attachment);
//   if (attachment->GetStorage() == CAttachment::kNotStored) ... it has no contents ...
//
// Inside the project file the contents become a new 'atch' record and the storage its id. In the
// attachments folder they are copied to a file "%08d.dat" numbered by the attachment-file
// counter ('misc' 5), and the storage becomes kStoredInFolder. The numbered file is created
// only where nothing is: should a file of that name be there already (a counter set back, a
// file left by hand), the next counter value is taken, so a stored attachment is never
// overwritten.
//
// A temporary source is deleted only after its contents were stored: an attachment that could
// not be stored keeps storage 0 and its source, whichever the place. A failed copy to the folder
// says why in an alert; nothing else is shown.
//
// Only the GUI thread uses it.
#pragma once

#include <string>

#include "core/store/DBStatus.h"

class CAttachment;
class CDBDoc;

// Nothing for an attachment whose storage is set already.
void StoreAttachment(CDBDoc& document, CAttachment& attachment);

// Deletes an attachment's stored contents (its folder file or its 'atch' record) for good: for
// contents that no stored defect names. True when there were none (a record gone already among
// them) or they were deleted.
bool DeleteStoredAttachment(CDBDoc& document, const CAttachment& attachment);

// Creates a new, empty numbered file ("%08d.dat" from the attachment-file counter) in folder (with
// its trailing '/'), where no file of that name was: name gets its file name. dbNoError; else,
// name empty, the counter's own failure when it cannot be taken (dbRecordLocked while another
// station holds it), or dbCreateFailed when the folder is empty or cannot be written, or every
// name tried was taken.
DBStatus CreateNumberedAttachmentFile(CDBDoc& document, const std::string& folder, std::string& name);

// The alert of an attachment file that could not be numbered because another station held the
// counter all the while: the folder is not to blame then.
inline constexpr const char* kAttachmentCounterInUseText =
    "Could not create the attachment file because the attachment counter is in use by another user.";
