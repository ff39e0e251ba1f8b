/*
 * Converts between the field's text and a date number, with kDateNotSet standing for an empty
 * field in both directions and ParseDateText judging any other text.
 */
#include "ui/framework/DateEdit.h"

#include <string>

#include "core/containers/Dates.h"
#include "platform/qt/QtText.h"

CDateEdit::CDateEdit(QWidget* parent) : QLineEdit(parent) {}

void CDateEdit::SetDate(uint32_t date) {
    std::string text;
    if (date != kDateNotSet) FormatDate(date, false, text);
    setText(platform::ToQString(text));
}

uint32_t CDateEdit::GetDate() const {
    const std::string text = platform::FromQString(this->text());
    if (text.empty()) return kDateNotSet;
    return ParseDateText(text);
}
