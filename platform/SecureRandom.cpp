#include "platform/SecureRandom.h"

#include <sys/random.h>

#include <cerrno>

namespace platform {

bool SecureRandomBytes(void* buffer, size_t size) {
    unsigned char* bytes = static_cast<unsigned char*>(buffer);
    size_t filled = 0;
    // A large request can come back short when a signal arrives; a short one never does, but the
    // loop serves both.
    while (filled < size) {
        const ssize_t got = getrandom(bytes + filled, size - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) {  // never seen; reported rather than looped on
            errno = EIO;
            return false;
        }
        filled += static_cast<size_t>(got);
    }
    return true;
}

bool SecureRandomUint32(uint32_t* value) {
    uint32_t drawn = 0;
    if (!SecureRandomBytes(&drawn, sizeof drawn)) return false;
    *value = drawn;
    return true;
}

}  // namespace platform
