// Byte limits on text fields. The system's texts are UTF-8 and its fields hold so many bytes, so a
// field's limit counts the bytes of the UTF-8 form, not Qt's UTF-16 units: a character that would
// take the text past the limit is refused while typing, and of a paste only the whole characters
// that fit are kept.
//
//   platform::SetTextLimit(*passwordEdit, 32);
#pragma once

#include <cstddef>

#include <QLineEdit>
#include <QString>

namespace platform {

// Limits the field to bytes bytes; 0 removes the limit. The field's present text is cut to the
// limit when it is longer. Replaces any validator the field had.
void SetTextLimit(QLineEdit& edit, size_t bytes);

// The field's limit; 0 when it has none.
size_t TextLimit(const QLineEdit& edit);

// The longest beginning of text whose UTF-8 form has at most bytes bytes, ending on a whole
// character (a surrogate pair is never split).
QString CutToTextLimit(const QString& text, size_t bytes);

}  // namespace platform
