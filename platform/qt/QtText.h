// The desktop's one pair of converters between the texts the system stores and Qt's strings.
//
// Everything the system writes is UTF-8. A stored text that is not valid UTF-8 comes from an
// older project file, whose texts were Windows-1252: ToQString reads it byte by byte in that
// code page, so that such a text shows as it was typed instead of as replacement marks.
// FromQString always gives UTF-8.
//
//   label->setText(ToQString(record.GetSummary()));
//   record.SetSummary(FromQString(edit->text()));
#pragma once

#include <string>
#include <string_view>

#include <QString>

namespace platform {

// bytes as UTF-8 when they are valid UTF-8 (the empty text is), else each byte as the
// Windows-1252 character it stands for. The five bytes Windows-1252 leaves unassigned (0x81,
// 0x8D, 0x8F, 0x90, 0x9D) become the control characters of the same value, as Windows reads them.
QString ToQString(std::string_view bytes);

// text in UTF-8. A lone surrogate, which UTF-8 cannot carry, becomes "?".
std::string FromQString(const QString& text);

}  // namespace platform
