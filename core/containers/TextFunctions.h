// Small functions on NUL-terminated byte texts. Case folding knows only the ASCII letters; other
// bytes compare as they are. A null text counts as an empty one unless a function says otherwise.
#pragma once

#include <cstddef>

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

// Whether search occurs in text; with caseSensitive clear both are compared folded to lower case.
// False for a null or empty search text and for one longer than the text. The search text may
// have any length.
bool ContainsText(const char* text, const char* search, bool caseSensitive);
