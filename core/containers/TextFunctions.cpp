/*
 * Copies, compares, trims and searches byte texts, with FoldAscii as the one case rule behind
 * StringsEqual, ContainsText and CFoldedSearch. CFoldedSearch does its preparation in the
 * constructor: it folds the search text and notes both forms of its first byte, which Find then
 * uses for each text it is given. FoundBeforeNul narrows Find's answer to what a terminated text
 * would show.
 */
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
    // memmove, since source may overlap destination.
    std::memmove(destination, source, length);
    destination[length] = '\0';
}

char* AppendBounded(char* destination, const char* source, size_t size) {
    if (!destination || size < 2) return destination;
    source = OrEmpty(source);
    size_t have = strnlen(destination, size);
    size_t add = std::strlen(source);
    // Written as subtractions so that no sum can overflow; size is at least 2 here. With size 10
    // and 5 characters present, 3 more fit and 4 are refused. A destination without a terminator
    // gives have == size and is refused too.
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
    // At least one text has ended here, so they are equal only when both stand at their
    // terminator.
    return *a == *b;
}

void TrimSpaces(char* text) {
    if (!text || !*text) return;
    size_t end = std::strlen(text);
    while (end > 0 && text[end - 1] == ' ') --end;
    size_t begin = 0;
    while (begin < end && text[begin] == ' ') ++begin;
    // For "  ab " end is 4 and begin is 2, so two characters move to the front. A text of spaces
    // only has end 0 already, which leaves nothing to move.
    std::memmove(text, text + begin, end - begin);
    text[end - begin] = '\0';
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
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

CFoldedSearch::CFoldedSearch(std::string_view search) : folded_(search) {
    for (char& c : folded_) c = FoldAscii(c);
    holdsNul_ = folded_.find('\0') != std::string::npos;
    if (folded_.empty()) return;
    lower_ = folded_[0];
    upper_ = lower_ >= 'a' && lower_ <= 'z' ? static_cast<char>(lower_ - 'a' + 'A') : lower_;
}

// Walks two chains of candidates, one for each case of the first byte, and tries the nearer one
// first, so the first match found is the leftmost. For "ab" in "xAcaB" the candidates are 1
// (upper) and 3 (lower): 1 fails on 'c', then 3 matches. A chain that has run out stands at end.
size_t CFoldedSearch::Find(std::string_view text) const {
    const size_t length = folded_.size();
    if (length == 0 || text.size() < length) return std::string_view::npos;
    const char* const begin = text.data();
    // Past the last place a match can start; memchr finds the candidates for the first byte, the
    // rest is compared folded.
    const char* const end = begin + (text.size() - length + 1);
    const auto next = [end](const char* from, char c) {
        const void* found = std::memchr(from, c, static_cast<size_t>(end - from));
        return found ? static_cast<const char*>(found) : end;
    };
    const char* nextLower = next(begin, lower_);
    const char* nextUpper = upper_ == lower_ ? end : next(begin, upper_);
    while (nextLower != end || nextUpper != end) {
        const char* const start = nextLower < nextUpper ? nextLower : nextUpper;
        size_t i = 1;
        while (i < length && FoldAscii(start[i]) == folded_[i]) ++i;
        if (i == length) return static_cast<size_t>(start - begin);
        if (start == nextLower) nextLower = next(start + 1, lower_);
        else nextUpper = next(start + 1, upper_);
    }
    return std::string_view::npos;
}

bool CFoldedSearch::FoundBeforeNul(std::string_view text) const {
    if (holdsNul_) return false;
    const size_t at = Find(text);
    // Looking at the first match is enough: a NUL before it also lies before every later one. The
    // match itself holds no NUL, as the search text has none.
    return at != std::string_view::npos && std::memchr(text.data(), '\0', at) == nullptr;
}
