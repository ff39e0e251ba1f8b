// Fitting a text into a list cell or a heading: what is drawn when a column is too narrow.
//
//   auto measure = [&](std::string_view s) { return metrics.horizontalAdvance(...); };
//   std::optional<std::string> shown = FitText("abcdefgh", 40, measure);  // "abcd..." at 6 px
//
// The room is the cell's width less 8 pixels (2 of margin and 2 of inset each side). While the
// text is wider than the room its last character goes; once any went, one more goes to make room
// for "...". The ellipsis itself is not measured again: the text is drawn clipped to its cell.
// Characters are whole UTF-8 sequences, never single bytes of one.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QPainter;
class QRect;

// Width of a text in pixels, as the control measures it.
using TextMeasure = std::function<int(std::string_view)>;

// A guess at the width of the text's first `bytes` bytes, which may be wrong.
using PrefixWidthGuess = std::function<int(size_t bytes)>;

// The text to draw in a cell `width` pixels wide, or nothing when the room is negative.
std::optional<std::string> FitText(std::string_view text, int width, const TextMeasure& measure);
// The same text, found with fewer measurements when the guesses are near: they choose where
// measuring starts, never the answer.
std::optional<std::string> FitText(std::string_view text, int width, const TextMeasure& measure,
                                   const PrefixWidthGuess& guess);

// Alignment in a cell: 0 left, 2 centred, anything else right.
enum FitAlignment { kFitLeft = 0, kFitRight = 1, kFitCentre = 2 };

// A column's format as an alignment: 130 right-aligns, every other format is left.
inline int AlignmentOfFormat(int format) { return format == 130 ? kFitRight : kFitLeft; }

// Draws text fitted into the cell, single line, vertically centred, without mnemonic
// processing, inside the cell's 2-pixel insets. Measures with the painter's font.
void DrawFittedText(QPainter& painter, const QRect& cell, std::string_view text, int alignment);
