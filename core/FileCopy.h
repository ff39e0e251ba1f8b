// Copying one file's bytes into another, for the attachments: storing a new attachment in the
// project's attachments folder, and extracting a stored one to a file the user chose.
//
//   DBStatus status = CopyFileContents("/tmp/KNM1234", folder + "00000012.dat");
//   if (status == dbCreateFailed) ... the folder cannot be written ...
//
// The target is created, or emptied when it exists. A copy that fails once the target was
// created removes the target, so that no half-written file is ever taken for a whole one.
//
// Only the GUI thread uses it.
#pragma once

#include <string>

#include "core/store/DBStatus.h"

// dbNoError when every byte of source is in target; dbFileNotFound (1017) when the source cannot
// be opened; dbCreateFailed (1004) when the target cannot be created, or a read or write fails
// during the copy (the target is removed then); dbOutOfMemory (1005) when no copy buffer can be
// had.
DBStatus CopyFileContents(const std::string& source, const std::string& target);
