// CDateEdit: an edit field holding one date in the user's short date form.
//
//   auto* due = new CDateEdit(dialog);
//   due->SetDate(record.GetDueDate());      // kDateNotSet shows an empty field
//   uint32_t date = due->GetDate();         // kDateNotSet when empty or not a date
//
// Dates are the system's: seconds since 1 January 1904, kDateNotSet (-1) when not set. What the
// caller does with a text that is not a date is its own business.
#pragma once

#include <cstdint>

#include <QLineEdit>

class CDateEdit : public QLineEdit {
public:
    explicit CDateEdit(QWidget* parent = nullptr);

    void SetDate(uint32_t date);
    uint32_t GetDate() const;
};
