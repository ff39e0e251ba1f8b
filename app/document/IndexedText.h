// IndexedText: one of the system's indexed message texts as a string, for the document's commands
// that build captions, prompts and status lines from them.
//
//   ShowStatusText(IndexedText(kLoginMarksList, 2));
#pragma once

#include <string>

#include "core/containers/Messages.h"

// The text at index of list, or empty when the list has none there.
inline std::string IndexedText(int list, int index) {
    std::string text;
    LoadIndexedString(text, list, index);
    return text;
}
