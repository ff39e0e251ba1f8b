// The criterion panes of the filter window (FilterFrame.h): each edits one restriction of the
// filter the window shows, whether it is in use and with which values. The form makes the pane
// of the kind the chosen restriction needs inside its "Restrictions" group, initialises it,
// loads the restriction from its working copy and later stores it back:
//
//   auto* pane = new CNumberRangePane(form);        // a child of the form
//   pane->CreateById(CNumberRangePane::kTemplateId, nullptr);
//   pane->InitialUpdate();
//   pane->Init(document, mode, form);
//   pane->Load(range.mode, range.from, range.thru);
//   ...
//   pane->Store(range.mode, range.from, range.thru);
//
// Every kind's first radio, "Don't Restrict" (the yes/no kind's "Don't care"), switches the
// restriction off and empties and disables the kind's value controls (the item list hides its
// list); the other radios switch it on and enable their own controls. Radios and buttons reach
// OnChoice with a code: 100 the first radio, 101 the second, 102 the yes/no kind's third, 104 and
// 105 the list's "All" and "None" and the date kind's third and fourth radios. A click that
// changes what is in use tells the form (CFilterForm::UpdateRestrictionSummary).
//
// In view mode (2) the pane is read-only: every control stays disabled whatever Load shows.
//
// Texts are kept to 31 characters, as the window always kept them. Numbers are read as their
// leading decimal integer, clamped to 32 bits; an empty number field stands for no bound (-1).
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/qt/DialogPane.h"

class CDBDoc;
class CFilterForm;
class CRecordTable;
class CSerializableArray;
class CCheckableItemList;
class CDateEdit;
class QButtonGroup;
class QComboBox;
class QLineEdit;

class CFilterCriterionPane : public platform::CDialogPane {
public:
    static constexpr int kChoiceFirst = 100;
    static constexpr int kChoiceSecond = 101;
    static constexpr int kChoiceThird = 102;
    static constexpr int kChoiceAll = 104;
    static constexpr int kChoiceNone = 105;
    // The longest text a pane's text field keeps.
    static constexpr int kTextLimit = 31;

    explicit CFilterCriterionPane(QWidget* parent = nullptr);
    ~CFilterCriterionPane() override;

    // Keeps the document, the form's mode and the form (none of them owned).
    virtual void SetContext(CDBDoc* document, int16_t mode, CFilterForm* form);
    // A radio or button of the pane was clicked; the base does nothing.
    virtual void OnChoice(int code, int data);

    CDBDoc* Document() const { return document_; }
    int16_t Mode() const { return mode_; }
    CFilterForm* Form() const { return form_; }
    bool IsViewOnly() const { return mode_ == 2; }

protected:
    // Ties the radio of id to code: a click checks it (alone among the pane's radios) and calls
    // OnChoice(code, id). Buttons the same, without the checking.
    void ConnectRadio(int id, int code);
    void ConnectButton(int id, int code);
    // Checks the radio of id alone; an id of none of them clears every radio.
    void CheckRadio(int id);
    // The id of the checked radio; 0 when none is.
    int CheckedRadio() const;
    // Enables the control of id, never in view mode.
    void EnableControl(int id, bool enable);
    // Disables every control (view mode).
    void DisableAll();
    // Tells the form that what is in use may have changed.
    void UpdateSummary();
    QLineEdit* Edit(int id) const;
    // The field's text, at most kTextLimit characters.
    std::string LimitedText(int id) const;

private:
    CDBDoc* document_ = nullptr;
    int16_t mode_ = 2;
    CFilterForm* form_ = nullptr;
    QButtonGroup* radios_ = nullptr;
};

// A range of numbers (template 212): "Don't Restrict", or "From" 1210 "to" 1211.
class CNumberRangePane : public CFilterCriterionPane {
public:
    static constexpr int kTemplateId = 212;
    static constexpr int kIdOff = 1212;
    static constexpr int kIdOn = 1213;
    static constexpr int kIdFrom = 1210;
    static constexpr int kIdTo = 1211;

    explicit CNumberRangePane(QWidget* parent = nullptr);
    void Init(CDBDoc* document, int16_t mode, CFilterForm* form);
    // A negative bound shows an empty field.
    void Load(int16_t choice, int32_t from, int32_t to);
    // Off: 0, -1, -1. On: 1 and each field's leading number (0 without one, clamped to 32 bits),
    // -1 for an empty field.
    void Store(int16_t& choice, int32_t& from, int32_t& to) const;
    void OnChoice(int code, int data) override;

private:
    void ShowBounds(bool on);
};

// A text the field must contain (template 214): "Don't Restrict", or "Contains" 1217.
class CTextContainsPane : public CFilterCriterionPane {
public:
    static constexpr int kTemplateId = 214;
    static constexpr int kIdOff = 1218;
    static constexpr int kIdOn = 1216;
    static constexpr int kIdText = 1217;

    explicit CTextContainsPane(QWidget* parent = nullptr);
    void Init(CDBDoc* document, int16_t mode, CFilterForm* form);
    void Load(int16_t choice, const std::string& text);
    // Off: 0 and an empty text; on: 1 and the field's text (31 characters).
    void Store(int16_t& choice, std::string& text) const;
    void OnChoice(int code, int data) override;
};

// Items ticked in a list (template 215): "Don't Restrict", or "Select" with the list 1223 and
// its buttons "All" 1224 and "None" 1225. Values are record ids: 0 the not-set or "Unknown"
// entry, -1 (0xFFFFFFFF) "Current User".
class CItemListPane : public CFilterCriterionPane {
public:
    static constexpr int kTemplateId = 215;
    static constexpr int kIdOff = 1226;
    static constexpr int kIdOn = 1227;
    static constexpr int kIdList = 1223;
    static constexpr int kIdAll = 1224;
    static constexpr int kIdNone = 1225;
    static constexpr uint32_t kCurrentUser = 0xFFFFFFFF;

    explicit CItemListPane(QWidget* parent = nullptr);
    // Fills the list, every entry ticked: the current-user entry first when asked, then the
    // not-set entry when asked, then the collection's records not marked deleted, in its order.
    // With ownsCollection the pane deletes the collection once filled (the records stay).
    void Init(CDBDoc* document, int16_t mode, CFilterForm* form, CRecordTable* collection,
              bool showNotSet, const char* notSetText, bool showCurrentUser,
              const char* currentUserText, bool ownsCollection);
    // On: the list and its buttons shown, exactly the entries of ids ticked. Off: hidden.
    void Load(int16_t choice, const CSerializableArray& ids);
    // Off: 0 and no ids; on: 1 and the ticked entries' values in list order.
    void Store(int16_t& choice, CSerializableArray& ids) const;
    void OnChoice(int code, int data) override;

    CCheckableItemList* List() const;

private:
    void ShowList(bool show);
};

// A range of texts, such as versions (template 216): "Don't Restrict", or "From" 1230
// "through" 1231.
class CTextRangePane : public CFilterCriterionPane {
public:
    static constexpr int kTemplateId = 216;
    static constexpr int kIdOff = 1228;
    static constexpr int kIdOn = 1229;
    static constexpr int kIdFrom = 1230;
    static constexpr int kIdTo = 1231;

    explicit CTextRangePane(QWidget* parent = nullptr);
    void Init(CDBDoc* document, int16_t mode, CFilterForm* form);
    void Load(int16_t choice, const std::string& from, const std::string& to);
    void Store(int16_t& choice, std::string& from, std::string& to) const;
    void OnChoice(int code, int data) override;

private:
    void ShowBounds(bool on);
};

// A three-way choice (template 217): radios 1232, 1233 and 1234 for choices 0, 1 and 2.
class CYesNoPane : public CFilterCriterionPane {
public:
    static constexpr int kTemplateId = 217;
    static constexpr int kIdFirst = 1232;
    static constexpr int kIdSecond = 1233;
    static constexpr int kIdThird = 1234;

    explicit CYesNoPane(QWidget* parent = nullptr);
    void Init(CDBDoc* document, int16_t mode, CFilterForm* form, const char* first,
              const char* second, const char* third);
    // Checks the radio of choice; another value checks none.
    void Load(int16_t choice);
    // The checked radio's position; 0 when none is checked.
    void Store(int16_t& choice) const;
    void OnChoice(int code, int data) override;
};

// A date restriction (template 218): "Don't Restrict" 1234; "From" 1235 with the dates 1236
// "through" 1237; radio 1238 with the relative period list 1022 ("Today" .. "Last Year to
// Date", kinds 1..11); "in the last" 1239 with the count 1385 and the unit list 1023 ("Days" ..
// "Years", units 1..4). Beside the lists, 1386 and 1387 show an example of the dates the chosen
// period stands for today, "(example: <start> - <end>)", "?" for an open end.
class CDateRestrictionPane : public CFilterCriterionPane {
public:
    static constexpr int kTemplateId = 218;
    static constexpr int kIdOff = 1234;
    static constexpr int kIdBetween = 1235;
    static constexpr int kIdFrom = 1236;
    static constexpr int kIdTo = 1237;
    static constexpr int kIdRelative = 1238;
    static constexpr int kIdRelativeList = 1022;
    static constexpr int kIdLast = 1239;
    static constexpr int kIdCount = 1385;
    static constexpr int kIdUnitList = 1023;
    static constexpr int kIdRelativeExample = 1386;
    static constexpr int kIdLastExample = 1387;
    // The largest "in the last" count.
    static constexpr int16_t kMostCount = 32767;

    explicit CDateRestrictionPane(QWidget* parent = nullptr);
    void Init(CDBDoc* document, int16_t mode, CFilterForm* form);
    // Choice 0 off, 1 between from and to, 2 the relative kind, 3 the last count units; the
    // controls of the other choices are reset and disabled. Another choice changes nothing.
    void Load(int16_t choice, uint32_t from, uint32_t to, int16_t kind, int16_t count,
              int16_t unit);
    // Writes only the fields of the checked radio: off 0 and both dates open; between 1 and
    // the dates; relative 2 and the kind; last 3, the count (1..32767) and the unit.
    void Store(int16_t& choice, uint32_t& from, uint32_t& to, int16_t& kind, int16_t& count,
               int16_t& unit) const;
    void OnChoice(int code, int data) override;
    // Shows the example for what the pane holds now.
    void UpdateExample();

    CDateEdit* FromDate() const;
    CDateEdit* ToDate() const;
    QComboBox* RelativeList() const;
    QComboBox* UnitList() const;

private:
    // The controls as the choice leaves them: lists and count reset, only its own enabled.
    void ResetFor(int radio);
};
