// ScratchFolder: folders for tables of fault cases that each write and sync a project file many
// times. Hundreds of runs would wait on the disk for minutes, so where a memory file system is at
// hand (/dev/shm) the folders live there, else in a TempDir. Nothing such a table checks may
// depend on where the file is.
//
//   ScratchFolder scratch;
//   const std::string path = scratch.NewFolder() + "/run.knr";
#pragma once

#include <string>

#include "support/TempDir.h"

class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();  // removes every folder made

    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // A new, empty folder inside, for one run.
    std::string NewFolder();

private:
    TempDir disk_;
    std::string path_;  // the folder in memory; empty when there is none
    int made_ = 0;
};
