// The floor of the gateway benchmark: the least a CGI program behind the same web server can do
// for a list page. It writes the header the gateway writes (the content type and an Expires five
// minutes ahead) and a fixed page of the length the query asks for, and ends; it connects to
// nothing and reads no file.
//
//   /cgi-bin/floor?bytes=12345     a page of 12,345 bytes (at most kMostBytes; 0 when missing)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

constexpr long kMostBytes = 16L * 1024 * 1024;
constexpr time_t kExpiresAfterSeconds = 300;

long RequestedBytes() {
    const char* query = std::getenv("QUERY_STRING");
    if (query == nullptr) return 0;
    const char* value = std::strstr(query, "bytes=");
    if (value == nullptr) return 0;
    const long bytes = std::strtol(value + 6, nullptr, 10);
    return bytes < 0 ? 0 : (bytes > kMostBytes ? kMostBytes : bytes);
}

// A page of exactly `bytes` bytes: an HTML frame filled with table rows, cut at the length.
std::string FixedPage(size_t bytes) {
    static const char kHead[] = "<!DOCTYPE html>\n<html><head><title>Floor</title></head><body>\n";
    static const char kRow[] = "<tr><td>0</td><td>A fixed row of the floor page</td></tr>\n";
    static const char kTail[] = "</body></html>\n";
    std::string page = kHead;
    while (page.size() + sizeof kTail - 1 < bytes) page += kRow;
    page.resize(bytes > sizeof kTail - 1 ? bytes - (sizeof kTail - 1) : 0);
    page += kTail;
    page.resize(bytes);
    return page;
}

}  // namespace

int main() {
    const std::string page = FixedPage(static_cast<size_t>(RequestedBytes()));
    const time_t expires = std::time(nullptr) + kExpiresAfterSeconds;
    struct tm fields {};
    gmtime_r(&expires, &fields);
    char date[64];
    std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S GMT", &fields);
    std::string output = std::string("Content-Type: text/html\r\nExpires: ") + date + "\r\n\r\n";
    output += page;
    std::fwrite(output.data(), 1, output.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
