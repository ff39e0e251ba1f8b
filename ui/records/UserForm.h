// CUserForm: the pane of the user window (UserFrame.h), over what every person's form shows
// (PersonForm.h): the Mail page in a multi-user file (which defect notices the user receives and
// the filter they must pass), and the Statistics page with the user's part in every live defect.
// A user window sets the record's limits as input limits, so what is typed is what is stored.
//
// GUI thread only.
#pragma once

#include <array>
#include <string>

#include "ui/records/PersonForm.h"

class CFilterPopup;
class QCheckBox;

class CUserForm : public CPersonForm {
public:
    static constexpr int kTemplateId = 148;
    // Mail page.
    static constexpr int kMailTemplate = 254;
    static constexpr int kIdMailAssigned = 1034;
    static constexpr int kIdMailChanged = 1036;
    static constexpr int kIdMailAdded = 1035;
    static constexpr int kIdMailNotOwn = 1022;
    static constexpr int kIdMailOnlyAssigned = 1023;
    static constexpr int kIdMailFilter = 1400;
    // Statistics page: 1056 last logged in, then reported, assigned, fixed, verified, closed,
    // re-opened, last reported and hours fixing.
    static constexpr int kStatisticsTemplate = 152;
    static constexpr int kIdStatisticsFirst = 1056;
    static constexpr int kIdStatisticsLast = 1064;

    // multiUser: whether the file has log-ins as the window is made, which decides the Mail page
    // for the window's life.
    explicit CUserForm(bool multiUser);
    ~CUserForm() override;

    // Compares every shown value with the record; false without a record.
    bool IsModified() override;

    QCheckBox* MailBox(int id) const;
    CFilterPopup* MailFilter() const;

protected:
    void OnInitialUpdate() override;
    void AddKindPages() override;
    void LoadKindFields(CUserRecord& person) override;
    void StoreKindFields(CUserRecord& person) override;
    void ClearKindFields() override;
    void DisableKindFields() override;
    int HelpContext(int16_t mode) const override;
    int TitleEntry() const override { return 6; }

private:
    // Whether the Mail page was made: the file was multi-user when the window was.
    bool HasMailPage() const;
    void ShowStatistics(const std::array<std::string, 9>& texts);

    bool multiUser_;
};
