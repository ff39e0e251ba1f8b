// CTargetFile: the path a newly built project file is renamed over (Create, Backup, recovery).
//
// A new file is built under a temporary name in the target's folder and renamed over the target
// only once complete. An existing file at the target may be a project file another station has
// open; replacing it would leave that station writing into an unlinked file, each write reported
// as a success and every one lost. So the existing file is claimed first: opened and locked
// EXCLUSIVELY on its presence byte (lock byte 129), which every station holds shared for as long
// as it has the file open. The claim fails while any station has the file open, and while it is
// held no station gets past its Open of the file (it cannot take its shared presence lock, and
// answers 1024). Held from the check until after the rename, it closes the window in which a
// station could open the old file after the check and before the rename.
//
//   CTargetFile target;
//   if (!target.Claim(path, &ownFile)) return dbCreateFailed;
//   ... build the new file at building ...
//   if (!target.ReplaceWith(building)) ... refused: remove building ...
//   target.Release();
//
// A missing target cannot be locked: the rename then refuses to replace a file that appeared
// there since (it is claimed first, as an existing one would have been).
#pragma once

#include <string>

#include "platform/File.h"

class CTargetFile {
public:
    CTargetFile() = default;
    ~CTargetFile() { Release(); }

    CTargetFile(const CTargetFile&) = delete;
    CTargetFile& operator=(const CTargetFile&) = delete;

    // Claims path for replacement, letting go of any claim held before. True when no file is
    // at path, or when the existing file is held locked. False (nothing held) when the file at
    // path is own (same device and inode: the open project, or the file being copied), cannot
    // be opened for reading and writing, or another station has it open.
    bool Claim(const std::string& path, const platform::File* own = nullptr);

    // Renames builtPath over the claimed path, then lets go of the claim. Answers false, with
    // nothing renamed, when the path no longer names the claimed file (or a file appeared where
    // there was none) and the file found there now cannot be claimed. A failed rename throws
    // platform::FileException. Only after a Claim that answered true.
    bool ReplaceWith(const std::string& builtPath);

    // Lets go of the claim (closing the target, and with it the lock).
    void Release();

    // Whether an existing file is held locked.
    bool HoldsFile() const { return existing_.IsOpen(); }

private:
    // Whether path still names what the claim saw: the locked file, or no file at all.
    bool StillClaimed() const;

    std::string path_;
    const platform::File* own_ = nullptr;
    platform::File existing_;
};

// Removes the file at path; a failure (it is gone already, say) is not one: the caller is
// cleaning up after another failure.
void RemoveFileQuietly(const std::string& path);
