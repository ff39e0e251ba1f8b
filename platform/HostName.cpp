#include "platform/HostName.h"

#include <climits>
#include <unistd.h>

namespace platform {

std::string HostName() {
    // A name that fills the buffer comes back without its terminator, so one more byte stays zero.
    char name[HOST_NAME_MAX + 2] = {};
    if (gethostname(name, HOST_NAME_MAX + 1) != 0 || name[0] == '\0') return "localhost";
    return name;
}

}  // namespace platform
