/*
 * Moves the posted body and the page through raw descriptors, looping because one read or write
 * may carry only part.
 */
#include "gateway/CgiContext.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

std::optional<std::string> CProcessCgiContext::GetEnvironment(std::string_view name) const {
    // The copy supplies the terminating zero getenv needs; a string_view may lack one.
    const char* value = getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

size_t CProcessCgiContext::ReadInput(char* buffer, size_t count) {
    size_t total = 0;
    while (total < count) {
        const ssize_t n = ::read(STDIN_FILENO, buffer + total, count - total);
        if (n < 0 && errno == EINTR) continue;
        // An error after 100 bytes still answers 100, just like an early end.
        if (n <= 0) break;
        total += static_cast<size_t>(n);
    }
    return total;
}

void CProcessCgiContext::WriteOutput(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // the web server went away; nobody is left to read the page
        // With 4 of 10 bytes taken, the last 6 go next.
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}
