// Small functions on NUL-terminated byte texts. Case folding knows only the ASCII letters; other
// bytes compare as they are. A null text counts as an empty one unless a function says otherwise.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Copies source into destination, a buffer of size bytes: whole with its terminator when it has
// at most size - 1 characters, else its first size - 1 characters, terminated. Nothing for a
// size of 0.
void CopyBounded(const char* source, char* destination, size_t size);

// Appends source to destination (a buffer of size bytes) only when the two lengths together are
// at most size - 2, so that at least one spare byte stays before the end of the buffer; else the
// destination is left unchanged. Answers destination.
char* AppendBounded(char* destination, const char* source, size_t size);

// Whether a and b are equal: byte for byte when caseSensitive is set, else with A-Z equal to a-z.
bool StringsEqual(const char* a, const char* b, bool caseSensitive);

// Removes trailing, then leading spaces (character 32 only) in place; a text of spaces only
// becomes empty. Nothing for null or empty.
void TrimSpaces(char* text);

// The text without the blanks (spaces and tabs) at its ends; empty for a text of blanks only.
std::string_view TrimBlanks(std::string_view text);

// Whether search occurs in text; with caseSensitive clear both are compared folded to lower case.
// False for a null or empty search text and for one longer than the text. The search text may
// have any length.
bool ContainsText(const char* text, const char* search, bool caseSensitive);

// Looks for one search text in many texts, A-Z equal to a-z, with the answers ContainsText gives
// with caseSensitive clear: nothing is found for an empty search text or in a text shorter than
// it. The search text is folded once here; each text is given with its length, so none is
// measured again, and its bytes are taken whole (an inner NUL is a byte like any other).
class CFoldedSearch {
public:
    explicit CFoldedSearch(std::string_view search);

    // Where the search text first starts in text; npos when it does not occur.
    size_t Find(std::string_view text) const;
    bool FoundIn(std::string_view text) const { return Find(text) != std::string_view::npos; }
    // Whether it occurs in text before text's first NUL, as ContainsText would answer for the
    // terminated text; the length given only spares measuring it.
    bool FoundBeforeNul(std::string_view text) const;

private:
    std::string folded_;  // the search text with A-Z as a-z
    char lower_ = 0;      // its first byte in both cases (the same byte when it is no letter)
    char upper_ = 0;
    bool holdsNul_ = false;  // then it never occurs in a terminated text
};
