// CTargetFile: claiming the file a new project file replaces.
#include "core/store/TargetFile.h"

#include "core/store/FileFormat.h"

namespace {

// Tries of a claim whose path is renamed over or removed between the open and the lock. Each
// retry follows another station's complete replacement of the file: a few are plenty.
constexpr int kMostClaimTries = 4;

bool SameFile(const std::string& path, const platform::FileIdentity& identity) {
    try {
        return platform::IdentityOf(path) == identity;
    } catch (const platform::FileException&) {
        return false;
    }
}

}  // namespace

bool CTargetFile::Claim(const std::string& path, const platform::File* own) {
    Release();
    path_ = path;
    own_ = own;
    for (int attempt = 0; attempt < kMostClaimTries; ++attempt) {
        if (!platform::FileExists(path)) return true;
        platform::File existing;
        try {
            existing = platform::File::Open(path, platform::OpenMode::ReadWrite);
        } catch (const platform::FileException& e) {
            if (e.Cause() == platform::FileError::NotFound) continue;  // removed meanwhile
            return false;  // a folder, a file this process may not write, ...
        }
        try {
            if (own != nullptr && own->IsOpen() && existing.Identity() == own->Identity()) {
                return false;
            }
            if (!existing.TryLock(LockByteOffset(kPresenceLockIndex), 1,
                                  platform::LockKind::Exclusive)) {
                return false;
            }
            // Between the open and the lock another file may have been renamed over the path;
            // the lock on the file it replaced would guard nothing.
            if (SameFile(path, existing.Identity())) {
                existing_ = std::move(existing);
                return true;
            }
        } catch (const platform::FileException&) {
            return false;
        }
    }
    return false;
}

bool CTargetFile::StillClaimed() const {
    if (existing_.IsOpen()) {
        try {
            return SameFile(path_, existing_.Identity());
        } catch (const platform::FileException&) {
            return false;
        }
    }
    return !platform::FileExists(path_);
}

bool CTargetFile::ReplaceWith(const std::string& builtPath) {
    // A file that took the target's place meanwhile (a station's Create there, say) is claimed
    // as the first one was, or refused.
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (!StillClaimed() && !Claim(path_, own_)) return false;
        if (HoldsFile()) {
            platform::RenameFile(builtPath, path_);
            Release();
            return true;
        }
        // Nothing was there to lock: the rename itself refuses a file that appeared since.
        if (platform::RenameFileNoReplace(builtPath, path_)) {
            Release();
            return true;
        }
    }
    return false;
}

void CTargetFile::Release() { existing_.Close(); }

void RemoveFileQuietly(const std::string& path) {
    try {
        platform::RemoveFile(path);
    } catch (...) {
    }
}
