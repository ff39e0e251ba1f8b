/*
 * Carries multi-line text both ways between a record and its edit: "a", CR, "b" is shown as two
 * lines, read back with LF and stored with CR again.
 */
#include "ui/records/FormText.h"

#include <QPlainTextEdit>

#include "core/containers/LineEnds.h"
#include "platform/qt/QtText.h"

void ShowRecordText(QPlainTextEdit* edit, const char* text) {
    std::string shown = text != nullptr ? text : "";
    ConvertCRToCRLF(shown);
    edit->setPlainText(platform::ToQString(shown));
}

std::string StoredText(const QPlainTextEdit* edit) {
    const std::string text = platform::FromQString(edit->toPlainText());
    // The edit hands back LF line ends; the record keeps CR.
    std::string out;
    out.reserve(text.size());
    for (char c : text) out += c == '\n' ? '\r' : c;
    ConvertCRLFToCR(out);
    return out;
}
