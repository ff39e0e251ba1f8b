#include "core/containers/TextFunctions.h"

#include <cstring>

namespace {

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

const char* OrEmpty(const char* text) { return text ? text : ""; }

}  // namespace

void CopyBounded(const char* source, char* destination, size_t size) {
    if (!destination || size == 0) return;
    source = OrEmpty(source);
    size_t length = strnlen(source, size - 1);
    std::memmove(destination, source, length);
    destination[length] = '\0';
}

char* AppendBounded(char* destination, const char* source, size_t size) {
    if (!destination || size < 2) return destination;
    source = OrEmpty(source);
    size_t have = strnlen(destination, size);
    size_t add = std::strlen(source);
    if (have > size - 2 || add > size - 2 - have) return destination;
    std::memmove(destination + have, source, add);
    destination[have + add] = '\0';
    return destination;
}

bool StringsEqual(const char* a, const char* b, bool caseSensitive) {
    a = OrEmpty(a);
    b = OrEmpty(b);
    if (caseSensitive) return std::strcmp(a, b) == 0;
    for (; *a && *b; ++a, ++b) {
        if (FoldAscii(*a) != FoldAscii(*b)) return false;
    }
    return *a == *b;
}

void TrimSpaces(char* text) {
    if (!text || !*text) return;
    size_t end = std::strlen(text);
    while (end > 0 && text[end - 1] == ' ') --end;
    size_t begin = 0;
    while (begin < end && text[begin] == ' ') ++begin;
    std::memmove(text, text + begin, end - begin);
    text[end - begin] = '\0';
}

bool ContainsText(const char* text, const char* search, bool caseSensitive) {
    if (!text || !search || !*search) return false;
    size_t textLength = std::strlen(text);
    size_t searchLength = std::strlen(search);
    if (searchLength > textLength) return false;
    if (caseSensitive) return std::strstr(text, search) != nullptr;
    for (size_t start = 0; start + searchLength <= textLength; ++start) {
        size_t i = 0;
        while (i < searchLength && FoldAscii(text[start + i]) == FoldAscii(search[i])) ++i;
        if (i == searchLength) return true;
    }
    return false;
}
