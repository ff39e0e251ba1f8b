/*
 * Copies filter restrictions between a form's working copy and small panes of radios and value
 * controls. Init ties each radio to a choice code, Load fills the controls and sets the radio, and
 * Store reads them back, taking the checked radio as the sole sign of whether the restriction is
 * in use. A click goes through the base, which settles the radios first and then calls OnChoice,
 * where the pane adjusts its controls and, if the choice changed, has the form refresh its
 * summary. Load sets radios without that reaction. Init must come before Load, because the mode it
 * keeps decides whether controls may be enabled.
 */
#include "ui/records/FilterCriterionPanes.h"

#include <vector>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "core/RecordTable.h"
#include "core/containers/Dates.h"
#include "core/containers/Numbers.h"
#include "document/DBDoc.h"
#include "platform/qt/QtText.h"
#include "records/defects/SerializableArray.h"
#include "records/project/FilterEvaluation.h"
#include "ui/framework/CheckableItemList.h"
#include "ui/framework/DateEdit.h"
#include "ui/records/FilterForm.h"

namespace {

// A field's text cut to limit characters, never inside a surrogate pair.
std::string CutText(const QString& text, int limit) {
    // The limit counts UTF-16 units, so a character stored as a surrogate pair takes two. With
    // limit 31, 30 letters followed by such a character make 32 units; the cut at 31 would keep
    // half the pair, so that half goes too and 30 letters remain.
    QString cut = text.left(limit);
    if (!cut.isEmpty() && cut.back().isHighSurrogate()) cut.chop(1);
    return platform::FromQString(cut);
}

QString Shown(const std::string& text, int limit) {
    // Converted before measuring, so that the limit counts the same UTF-16 units as the field's
    // maximum length and not the bytes of the stored text.
    QString shown = platform::ToQString(text);
    return shown.size() > limit ? shown.left(limit) : shown;
}

int32_t ReadBound(const std::string& text) {
    // Empty has to be told apart before parsing, because a field without a number reads as 0,
    // which is a real bound, while -1 means no bound.
    if (text.empty()) return -1;
    int32_t value = 0;
    ParseLong(text.c_str(), &value);
    return value;
}

QString BoundText(int32_t value) {
    // The counterpart of ReadBound: -1 turns into an empty field and reads back as -1, while 0 is
    // shown as "0" and stays a bound.
    return value < 0 ? QString() : QString::number(value);
}

}  // namespace

// ---- Base ---------------------------------------------------------------------------------------

CFilterCriterionPane::CFilterCriterionPane(QWidget* parent) : CDialogPane(parent) {
    // The pane is the group's QObject parent and so deletes it.
    radios_ = new QButtonGroup(this);
}

CFilterCriterionPane::~CFilterCriterionPane() = default;

// Until this runs the mode is 2, so IsViewOnly answers true and EnableControl enables nothing.
// Every Init therefore calls it first.
void CFilterCriterionPane::SetContext(CDBDoc* document, int16_t mode, CFilterForm* form) {
    document_ = document;
    mode_ = mode;
    form_ = form;
}

void CFilterCriterionPane::OnChoice(int, int) {}

void CFilterCriterionPane::ConnectRadio(int id, int code) {
    auto* radio = GetDlgItem<QAbstractButton>(id);
    if (radio == nullptr) return;
    // Radios with the same parent exclude each other by default, and Qt refuses to uncheck the
    // checked one. Exclusion is left to the group alone, which CheckRadio can suspend.
    radio->setAutoExclusive(false);
    radios_->addButton(radio, id);
    // Tied to clicked, which setChecked does not emit, so CheckRadio can be called from Load
    // without running OnChoice. The radio is settled before OnChoice because handlers may read it
    // back, as the date pane does through Store.
    QObject::connect(radio, &QAbstractButton::clicked, this, [this, id, code] {
        CheckRadio(id);
        OnChoice(code, id);
    });
}

void CFilterCriterionPane::ConnectButton(int id, int code) {
    if (auto* button = GetDlgItem<QAbstractButton>(id)) {
        QObject::connect(button, &QAbstractButton::clicked, this,
                         [this, id, code] { OnChoice(code, id); });
    }
}

void CFilterCriterionPane::CheckRadio(int id) {
    // Not exclusive while the radios are set, so that a choice of none clears all of them.
    radios_->setExclusive(false);
    // Compares every radio with id, so an id that matches none, such as 0, unchecks them all. An
    // exclusive group would refuse to uncheck its last checked radio.
    for (QAbstractButton* radio : radios_->buttons()) radio->setChecked(radios_->id(radio) == id);
    radios_->setExclusive(true);
}

int CFilterCriterionPane::CheckedRadio() const {
    // The group itself answers -1 when nothing is checked; 0 is used here instead. No radio has
    // that id, so each Store then takes the same branch as for its first radio.
    return radios_->checkedButton() != nullptr ? radios_->checkedId() : 0;
}

void CFilterCriterionPane::EnableControl(int id, bool enable) {
    // The mode is tested here and not by the callers, so Load and OnChoice can ask for a control
    // freely without undoing the DisableAll that Init ran for view mode.
    if (QWidget* control = GetDlgItem(id)) control->setEnabled(enable && !IsViewOnly());
}

void CFilterCriterionPane::DisableAll() {
    // Goes through all the ids of the pane's template, so a control added there is covered in view
    // mode without a change here.
    for (int id : Controls().Ids()) {
        if (QWidget* control = GetDlgItem(id)) control->setEnabled(false);
    }
}

void CFilterCriterionPane::UpdateSummary() {
    if (form_ != nullptr) form_->UpdateRestrictionSummary();
}

QLineEdit* CFilterCriterionPane::Edit(int id) const { return GetDlgItem<QLineEdit>(id); }

std::string CFilterCriterionPane::LimitedText(int id) const {
    const QLineEdit* edit = Edit(id);
    return edit != nullptr ? CutText(edit->text(), kTextLimit) : std::string();
}

// ---- Number range -------------------------------------------------------------------------------

CNumberRangePane::CNumberRangePane(QWidget* parent) : CFilterCriterionPane(parent) {}

void CNumberRangePane::Init(CDBDoc* document, int16_t mode, CFilterForm* form) {
    SetContext(document, mode, form);
    ConnectRadio(kIdOff, kChoiceFirst);
    ConnectRadio(kIdOn, kChoiceSecond);
    // The fields are used directly, so the pane's controls must have been created before Init.
    for (int id : {kIdFrom, kIdTo}) Edit(id)->setMaxLength(kTextLimit);
    if (IsViewOnly()) DisableAll();
}

void CNumberRangePane::ShowBounds(bool on) {
    for (int id : {kIdFrom, kIdTo}) {
        // Only switching off clears the fields. Clicking the "on" radio again keeps what the user
        // has typed.
        if (!on) Edit(id)->clear();
        EnableControl(id, on);
    }
}

// Any choice other than 0 counts as on and is stored back as 1. For example, Load(1, 5, -1) shows
// "5" and an empty field, and Store returns 1, 5, -1; Load(0, 5, 9) shows two empty fields, and
// Store returns 0, -1, -1.
void CNumberRangePane::Load(int16_t choice, int32_t from, int32_t to) {
    const bool on = choice != 0;
    ShowBounds(on);
    if (on) {
        Edit(kIdFrom)->setText(BoundText(from));
        Edit(kIdTo)->setText(BoundText(to));
    }
    CheckRadio(on ? kIdOn : kIdOff);
}

void CNumberRangePane::Store(int16_t& choice, int32_t& from, int32_t& to) const {
    if (CheckedRadio() != kIdOn) {
        choice = 0;
        from = -1;
        to = -1;
        return;
    }
    choice = 1;
    from = ReadBound(LimitedText(kIdFrom));
    to = ReadBound(LimitedText(kIdTo));
}

void CNumberRangePane::OnChoice(int code, int) {
    if (code != kChoiceFirst && code != kChoiceSecond) return;
    ShowBounds(code == kChoiceSecond);
    UpdateSummary();
}

// ---- Text contains ------------------------------------------------------------------------------

CTextContainsPane::CTextContainsPane(QWidget* parent) : CFilterCriterionPane(parent) {}

void CTextContainsPane::Init(CDBDoc* document, int16_t mode, CFilterForm* form) {
    SetContext(document, mode, form);
    ConnectRadio(kIdOff, kChoiceFirst);
    ConnectRadio(kIdOn, kChoiceSecond);
    Edit(kIdText)->setMaxLength(kTextLimit);
    if (IsViewOnly()) DisableAll();
}

void CTextContainsPane::Load(int16_t choice, const std::string& text) {
    const bool on = choice != 0;
    // When off, the text passed in is not shown, so a leftover value in the restriction is dropped
    // at the next Store.
    Edit(kIdText)->setText(on ? Shown(text, kTextLimit) : QString());
    EnableControl(kIdText, on);
    CheckRadio(on ? kIdOn : kIdOff);
}

void CTextContainsPane::Store(int16_t& choice, std::string& text) const {
    // Also taken when no radio is checked: the restriction then counts as off.
    if (CheckedRadio() != kIdOn) {
        choice = 0;
        text.clear();
        return;
    }
    choice = 1;
    text = LimitedText(kIdText);
}

void CTextContainsPane::OnChoice(int code, int) {
    if (code != kChoiceFirst && code != kChoiceSecond) return;
    const bool on = code == kChoiceSecond;
    if (!on) Edit(kIdText)->clear();
    EnableControl(kIdText, on);
    UpdateSummary();
}

// ---- Item list ----------------------------------------------------------------------------------

CItemListPane::CItemListPane(QWidget* parent) : CFilterCriterionPane(parent) {}

CCheckableItemList* CItemListPane::List() const {
    return dynamic_cast<CCheckableItemList*>(GetDlgItem(kIdList));
}

void CItemListPane::Init(CDBDoc* document, int16_t mode, CFilterForm* form,
                         CRecordTable* collection, bool showNotSet, const char* notSetText,
                         bool showCurrentUser, const char* currentUserText, bool ownsCollection) {
    SetContext(document, mode, form);
    ConnectRadio(kIdOff, kChoiceFirst);
    ConnectRadio(kIdOn, kChoiceSecond);
    ConnectButton(kIdAll, kChoiceAll);
    ConnectButton(kIdNone, kChoiceNone);
    CCheckableItemList* list = List();
    if (list != nullptr) {
        list->RemoveAll();
        // Added before the records are filled in, which puts this entry at the top of the list.
        // Its value is a marker and not a record id.
        if (showCurrentUser) {
            list->AddItem(currentUserText != nullptr ? currentUserText : "", true, kCurrentUser);
        }
        list->FillFromRecords(collection, true, showNotSet, notSetText);
    }
    // The list remembers its source; an owned collection goes now, so it must forget it.
    if (ownsCollection) {
        if (list != nullptr) list->FillFromRecords(nullptr, true, false);
        delete collection;
    }
    if (IsViewOnly()) DisableAll();
}

void CItemListPane::ShowList(bool show) {
    for (int id : {kIdList, kIdAll, kIdNone}) {
        // Only visibility changes here. Controls disabled by DisableAll stay disabled when shown,
        // so view mode holds without going through EnableControl.
        if (QWidget* control = GetDlgItem(id)) control->setVisible(show);
    }
}

void CItemListPane::Load(int16_t choice, const CSerializableArray& ids) {
    const bool on = choice != 0;
    ShowList(on);
    if (on) {
        std::vector<uint32_t> values;
        // The array counts from 1, so the loop runs up to and including Count().
        for (uint32_t n = 1; n <= ids.Count(); ++n) {
            uint32_t id = 0;
            ids.GetAt(n, &id);
            values.push_back(id);
        }
        if (CCheckableItemList* list = List()) list->CheckRecords(values);
    }
    // Checked without the reaction of a click, which would clear the ticks just loaded.
    CheckRadio(on ? kIdOn : kIdOff);
}

void CItemListPane::Store(int16_t& choice, CSerializableArray& ids) const {
    // Emptied before the radio is looked at: switched off, no old ids remain, and switched on, the
    // ticked values do not pile up behind the earlier ones. The removal starts at index 1, the
    // first element, and is skipped for an empty array.
    if (ids.Count() > 0) ids.RemoveAt(ids.Count(), 1);
    // The radio decides, not the ticks. Switching off merely hides the list, so entries may still
    // be ticked behind it and must not be stored.
    if (CheckedRadio() != kIdOn) {
        choice = 0;
        return;
    }
    choice = 1;
    std::vector<uint32_t> values;
    if (const CCheckableItemList* list = List()) list->GetCheckedValues(values);
    for (uint32_t value : values) ids.InsertAt(1, CDynamicArray::kEndIndex, &value);
}

void CItemListPane::OnChoice(int code, int) {
    CCheckableItemList* list = List();
    switch (code) {
        case kChoiceFirst:
            ShowList(false);
            UpdateSummary();
            break;
        case kChoiceSecond:
            // The user starts from an empty selection.
            if (list != nullptr) list->UncheckAll();
            ShowList(true);
            UpdateSummary();
            break;
        // "All" and "None" change which entries are ticked but not whether the restriction is in
        // use, so the form is not told.
        case kChoiceAll:
            if (list != nullptr) list->CheckAll();
            break;
        case kChoiceNone:
            if (list != nullptr) list->UncheckAll();
            break;
        default: break;
    }
}

// ---- Text range ---------------------------------------------------------------------------------

CTextRangePane::CTextRangePane(QWidget* parent) : CFilterCriterionPane(parent) {}

void CTextRangePane::Init(CDBDoc* document, int16_t mode, CFilterForm* form) {
    SetContext(document, mode, form);
    ConnectRadio(kIdOff, kChoiceFirst);
    ConnectRadio(kIdOn, kChoiceSecond);
    for (int id : {kIdFrom, kIdTo}) Edit(id)->setMaxLength(kTextLimit);
    if (IsViewOnly()) DisableAll();
}

void CTextRangePane::ShowBounds(bool on) {
    for (int id : {kIdFrom, kIdTo}) {
        if (!on) Edit(id)->clear();
        EnableControl(id, on);
    }
}

void CTextRangePane::Load(int16_t choice, const std::string& from, const std::string& to) {
    const bool on = choice != 0;
    // Runs before the texts are set, so that switching off leaves both fields empty and switching
    // on only has to fill them.
    ShowBounds(on);
    if (on) {
        Edit(kIdFrom)->setText(Shown(from, kTextLimit));
        Edit(kIdTo)->setText(Shown(to, kTextLimit));
    }
    CheckRadio(on ? kIdOn : kIdOff);
}

void CTextRangePane::Store(int16_t& choice, std::string& from, std::string& to) const {
    if (CheckedRadio() != kIdOn) {
        choice = 0;
        from.clear();
        to.clear();
        return;
    }
    choice = 1;
    from = LimitedText(kIdFrom);
    to = LimitedText(kIdTo);
}

void CTextRangePane::OnChoice(int code, int) {
    if (code != kChoiceFirst && code != kChoiceSecond) return;
    ShowBounds(code == kChoiceSecond);
    UpdateSummary();
}

// ---- Yes or no ----------------------------------------------------------------------------------

CYesNoPane::CYesNoPane(QWidget* parent) : CFilterCriterionPane(parent) {}

void CYesNoPane::Init(CDBDoc* document, int16_t mode, CFilterForm* form, const char* first,
                      const char* second, const char* third) {
    SetContext(document, mode, form);
    const std::pair<int, const char*> radios[] = {
        {kIdFirst, first}, {kIdSecond, second}, {kIdThird, third}};
    // The codes are handed out in order, 100, 101 and 102, so the three choice constants must stay
    // consecutive; OnChoice tests them as a range.
    int code = kChoiceFirst;
    for (const auto& [id, text] : radios) {
        if (auto* radio = GetDlgItem<QAbstractButton>(id))
            radio->setText(platform::ToQString(text != nullptr ? text : ""));
        ConnectRadio(id, code++);
    }
    if (IsViewOnly()) DisableAll();
}

void CYesNoPane::Load(int16_t choice) {
    constexpr int kIds[] = {kIdFirst, kIdSecond, kIdThird};
    // The range is tested before the array is indexed. A choice such as 5 becomes id 0, which
    // clears all radios, and Store then returns 0.
    CheckRadio(choice >= 0 && choice <= 2 ? kIds[choice] : 0);
}

void CYesNoPane::Store(int16_t& choice) const {
    switch (CheckedRadio()) {
        case kIdSecond: choice = 1; break;
        case kIdThird: choice = 2; break;
        default: choice = 0; break;
    }
}

void CYesNoPane::OnChoice(int code, int) {
    if (code >= kChoiceFirst && code <= kChoiceThird) UpdateSummary();
}

// ---- Date ---------------------------------------------------------------------------------------

CDateRestrictionPane::CDateRestrictionPane(QWidget* parent) : CFilterCriterionPane(parent) {}

CDateEdit* CDateRestrictionPane::FromDate() const {
    return dynamic_cast<CDateEdit*>(GetDlgItem(kIdFrom));
}
CDateEdit* CDateRestrictionPane::ToDate() const {
    return dynamic_cast<CDateEdit*>(GetDlgItem(kIdTo));
}
QComboBox* CDateRestrictionPane::RelativeList() const {
    return GetDlgItem<QComboBox>(kIdRelativeList);
}
QComboBox* CDateRestrictionPane::UnitList() const { return GetDlgItem<QComboBox>(kIdUnitList); }

void CDateRestrictionPane::Init(CDBDoc* document, int16_t mode, CFilterForm* form) {
    SetContext(document, mode, form);
    ConnectRadio(kIdOff, kChoiceFirst);
    ConnectRadio(kIdBetween, kChoiceSecond);
    // This pane has four radios, so the third and fourth borrow the codes that the item list uses
    // for its buttons. OnChoice must map them back in the same way.
    ConnectRadio(kIdRelative, kChoiceAll);
    ConnectRadio(kIdLast, kChoiceNone);
    Edit(kIdCount)->setMaxLength(kTextLimit);
    for (QComboBox* list : {RelativeList(), UnitList()}) {
        QObject::connect(list, &QComboBox::currentIndexChanged, this, [this] { UpdateExample(); });
    }
    // editingFinished comes on Enter or when the field loses focus, so the example does not follow
    // each keystroke. It is not emitted by setText, so loading a count needs no signal blocker.
    QObject::connect(Edit(kIdCount), &QLineEdit::editingFinished, this,
                     [this] { UpdateExample(); });
    if (IsViewOnly()) DisableAll();
}

void CDateRestrictionPane::ResetFor(int radio) {
    // Resetting the lists would otherwise run UpdateExample halfway through, when Load has not yet
    // checked the new radio and the example would be worked out for the old choice.
    const QSignalBlocker relative(RelativeList());
    const QSignalBlocker unit(UnitList());
    RelativeList()->setCurrentIndex(0);
    Edit(kIdCount)->setText(QStringLiteral("1"));
    UnitList()->setCurrentIndex(0);
    const bool between = radio == kIdBetween;
    // The dates survive a repeated click on the "between" radio; the other three choices clear
    // them.
    if (!between) {
        FromDate()->SetDate(kDateNotSet);
        ToDate()->SetDate(kDateNotSet);
    }
    EnableControl(kIdFrom, between);
    EnableControl(kIdTo, between);
    EnableControl(kIdRelativeList, radio == kIdRelative);
    EnableControl(kIdCount, radio == kIdLast);
    EnableControl(kIdUnitList, radio == kIdLast);
}

void CDateRestrictionPane::Load(int16_t choice, uint32_t from, uint32_t to, int16_t kind,
                                int16_t count, int16_t unit) {
    constexpr int kRadios[] = {kIdOff, kIdBetween, kIdRelative, kIdLast};
    // Tested before kRadios is indexed. The controls and radios keep their state, and only the
    // example is refreshed.
    if (choice < 0 || choice > 3) {
        UpdateExample();
        return;
    }
    const int radio = kRadios[choice];
    ResetFor(radio);
    if (choice == 1) {
        FromDate()->SetDate(from);
        ToDate()->SetDate(to);
    } else if (choice == 2) {
        const QSignalBlocker blocker(RelativeList());
        // Kinds count from 1 and list rows from 0, so kind 3 selects row 2. A kind outside the
        // list leaves the first row that ResetFor selected; units work the same way below.
        if (kind >= 1 && kind <= RelativeList()->count()) RelativeList()->setCurrentIndex(kind - 1);
    } else if (choice == 3) {
        const QSignalBlocker blocker(UnitList());
        Edit(kIdCount)->setText(QString::number(count));
        if (unit >= 1 && unit <= UnitList()->count()) UnitList()->setCurrentIndex(unit - 1);
    }
    // Comes after the values and before the example, because UpdateExample finds out through Store
    // which radio is checked.
    CheckRadio(radio);
    UpdateExample();
}

// Fields that belong to the other choices keep the caller's values, so the caller must initialise
// them if it reads them all, as UpdateExample does.
void CDateRestrictionPane::Store(int16_t& choice, uint32_t& from, uint32_t& to, int16_t& kind,
                                 int16_t& count, int16_t& unit) const {
    switch (CheckedRadio()) {
        case kIdBetween:
            choice = 1;
            from = FromDate()->GetDate();
            to = ToDate()->GetDate();
            break;
        case kIdRelative:
            choice = 2;
            // With no row selected currentIndex is -1 and the kind becomes 0, which Load treats as
            // out of range and shows as the first row.
            kind = static_cast<int16_t>(RelativeList()->currentIndex() + 1);
            break;
        case kIdLast: {
            choice = 3;
            int32_t value = 0;
            ParseLong(LimitedText(kIdCount).c_str(), &value);
            // Clamped while still 32 bits wide, so that the cast below cannot change the value:
            // "0" is stored as 1, "12" as 12 and "40000" as 32767.
            if (value < 1) value = 1;
            if (value > kMostCount) value = kMostCount;
            count = static_cast<int16_t>(value);
            unit = static_cast<int16_t>(UnitList()->currentIndex() + 1);
            break;
        }
        default:
            choice = 0;
            from = kDateNotSet;
            to = kDateNotSet;
            break;
    }
}

void CDateRestrictionPane::OnChoice(int code, int) {
    int radio = 0;
    switch (code) {
        case kChoiceFirst: radio = kIdOff; break;
        case kChoiceSecond: radio = kIdBetween; break;
        case kChoiceAll: radio = kIdRelative; break;
        case kChoiceNone: radio = kIdLast; break;
        default: return;
    }
    // The controls are reset first, so the example is worked out from the new choice's starting
    // values and not from those left by the previous one.
    ResetFor(radio);
    UpdateExample();
    UpdateSummary();
}

void CDateRestrictionPane::UpdateExample() {
    auto* relative = GetDlgItem<QLabel>(kIdRelativeExample);
    auto* last = GetDlgItem<QLabel>(kIdLastExample);
    if (relative == nullptr || last == nullptr) return;
    // Both labels are emptied before the choice is known, so the example of a choice just left
    // does not linger, and choices 0 and 1 end with none.
    relative->clear();
    last->clear();
    int16_t choice = 0;
    uint32_t from = kDateNotSet;
    uint32_t to = kDateNotSet;
    // Store fills only the fields of the checked radio. Choice 2 leaves count and unit at these
    // starting values and choice 3 leaves kind, so the call below gets no unset argument.
    int16_t kind = 1;
    int16_t count = 1;
    int16_t unit = 1;
    Store(choice, from, to, kind, count, unit);
    if (choice != 2 && choice != 3) return;
    uint32_t start = kDateNotSet;
    uint32_t end = kDateNotSet;
    // With a document the period is worked out by that document's clock; a pane without one falls
    // back on the function's default.
    if (Document() != nullptr) {
        ResolveRelativeDateRange(choice, start, end, from, to, kind, count, unit,
                                 Document()->Clock());
    } else {
        ResolveRelativeDateRange(choice, start, end, from, to, kind, count, unit);
    }
    auto text = [](uint32_t date) {
        if (date == kDateNotSet) return std::string("?");
        std::string out;
        FormatDate(date, false, out);
        return out;
    };
    const QString example =
        platform::ToQString("(example: " + text(start) + " - " + text(end) + ")");
    (choice == 2 ? relative : last)->setText(example);
}
