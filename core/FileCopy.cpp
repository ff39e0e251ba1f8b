/*
 * Copies a file block by block through one heap buffer, turning each platform::FileException into
 * a DBStatus.
 */
#include "core/FileCopy.h"

#include <memory>
#include <new>

#include "platform/File.h"

namespace {

// Large enough that a multi-megabyte attachment goes in a few hundred calls.
constexpr size_t kCopyBlock = 64 * 1024;

}  // namespace

DBStatus CopyFileContents(const std::string& source, const std::string& target) {
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kCopyBlock]);
    if (buffer == nullptr) return dbOutOfMemory;

    platform::File in;
    try {
        in = platform::File::Open(source, platform::OpenMode::ReadOnly);
    } catch (const platform::FileException&) {
        return dbFileNotFound;
    }

    // The source is opened first, so a missing source leaves an existing target untouched.
    platform::File out;
    try {
        out = platform::File::Open(target, platform::OpenMode::CreateOrReplace);
    } catch (const platform::FileException&) {
        return dbCreateFailed;
    }

    try {
        uint64_t offset = 0;
        for (;;) {
            const size_t got = in.ReadAt(offset, buffer.get(), kCopyBlock);
            // Only a read of zero bytes ends the loop; a short read just moves offset on by what
            // it got.
            if (got == 0) break;
            out.WriteAt(offset, buffer.get(), got);
            offset += got;
        }
        out.Close();
    } catch (const platform::FileException&) {
        // The handle is let go before the removal, since some platforms refuse to remove an open
        // file.
        out = platform::File();
        try {
            platform::RemoveFile(target);
        } catch (const platform::FileException&) {
        }
        return dbCreateFailed;
    }
    return dbNoError;
}
