/*
 * Rewrites line ends in one left-to-right pass. The growing conversion builds a second string; the
 * shrinking ones compact in place, which works because the write position never passes the read
 * position.
 */
#include "core/containers/LineEnds.h"

#include <cstring>

void ConvertCRToCRLF(std::string& text) {
    if (text.find('\r') == std::string::npos) return;
    std::string converted;
    converted.reserve(text.size() + text.size() / 8);
    for (size_t i = 0; i < text.size(); ++i) {
        converted.push_back(text[i]);
        // A CR at the very end counts as lone: "a\r" becomes "a\r\n".
        if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) {
            converted.push_back('\n');
        }
    }
    text.swap(converted);
}

void ConvertCRLFToCR(std::string& text) {
    size_t to = 0;
    for (size_t from = 0; from < text.size(); ++from) {
        text[to++] = text[from];
        if (text[from] == '\r' && from + 1 < text.size() && text[from + 1] == '\n') ++from;
    }
    text.resize(to);
}

void ConvertCRLFToCR(char* text) {
    if (text == nullptr) return;
    char* to = text;
    for (const char* from = text; *from != '\0'; ++from) {
        *to++ = *from;
        // Reading from[1] stays inside the text: from[0] is not the terminator, so from[1] is at
        // worst that.
        if (from[0] == '\r' && from[1] == '\n') ++from;
    }
    *to = '\0';
}

void ConvertLineEndsToCR(std::string& text) {
    size_t to = 0;
    for (size_t from = 0; from < text.size(); ++from) {
        if (text[from] == '\n') {
            text[to++] = '\r';
            continue;
        }
        text[to++] = text[from];
        // Skips the pair's LF, which the next turn would otherwise store as a second CR.
        if (text[from] == '\r' && from + 1 < text.size() && text[from + 1] == '\n') ++from;
    }
    text.resize(to);
}
