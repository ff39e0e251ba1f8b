// The defect's fields as the rest of the system reads and sets them: names through the project,
// column texts, form and import codes, template placeholders, and the defect window.
#include <cstdio>
#include <string>
#include <string_view>

#include "core/RecordNames.h"
#include "core/RecordTable.h"
#include "core/containers/CountedString.h"
#include "core/containers/Dates.h"
#include "core/containers/Messages.h"
#include "core/containers/Numbers.h"
#include "core/containers/TextFunctions.h"
#include "core/services/IDBDoc.h"
#include "core/services/Services.h"
#include "core/store/FileFormat.h"
#include "core/store/RecordStore.h"
#include "platform/Utf8.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/FixFlagText.h"
#include "records/project/SystemRecord.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"

namespace {

// The table and pick-list codes handed to the project's FindRecord and GetTable. Each pick-list
// field stores only an item id, so the code chosen here decides which list that id is read
// against.
constexpr uint32_t kUserTable = FourCharCode("user");
constexpr uint32_t kGroupTable = FourCharCode("ugrp");
constexpr uint32_t kTypeList = FourCharCode("type");
constexpr uint32_t kResolutionList = FourCharCode("reso");
constexpr uint32_t kPriorityList = FourCharCode("prio");
constexpr uint32_t kSeverityList = FourCharCode("sevr");
constexpr uint32_t kProductList = FourCharCode("prod");
constexpr uint32_t kComponentList = FourCharCode("comp");
constexpr uint32_t kDispositionList = FourCharCode("usta");
constexpr uint32_t kReproducedList = FourCharCode("rpro");

// String-table texts.
constexpr int kUnknownUser = 21304;          // "Unknown"
constexpr int kUnknownConfiguration = 21305; // "Unknown"
constexpr int kNotSet = 21306;               // "<not set>"
constexpr int kFlagTexts = 24700;            // 1 "Yes", 2 "No"

// The pick-list name that means no choice: a form's first entry.
constexpr std::string_view kPleaseSelect = "Please Select...";

std::string YesNo(bool set) { return IndexedText(kFlagTexts, set ? 1 : 2); }

// The limit is in bytes and the cut falls on a character boundary, so a multi-byte UTF-8 character
// that straddles it is dropped whole instead of leaving half a character at the end.
void CutField(std::string& text) {
    text.resize(platform::CutAtCharBoundary(text, CDefectRecord::kMaxFieldTextLength).size());
}

// The date in the short form; empty while not set.
std::string DateText(uint32_t date) {
    std::string text;
    FormatDate(date, false, text);
    return text;
}

// Hours as the lists show them, right-aligned in five characters; empty while none were given.
std::string HoursText(double hours) {
    // The comparison is negated so that NaN, for which every comparison is false, also gives an
    // empty text. Zero counts as given and shows as " 0.00".
    if (!(hours >= 0.0)) return {};
    char buffer[64];
    // Five characters is a minimum width: 12.5 gives "12.50", 100 gives the six characters
    // "100.00". A value too long for the buffer is cut by snprintf, not written past it.
    std::snprintf(buffer, sizeof buffer, "%5.2f", hours);
    return buffer;
}

// The name of the item id of the pick list listCode; "<not set>" when there is none.
void ListItemName(IDBDoc* document, uint32_t listCode, uint32_t id, std::string& text) {
    // A missing document and an id without a record end the same way, in "<not set>", so callers
    // need not check either.
    CRecord* item = document != nullptr ? document->FindRecord(listCode, id) : nullptr;
    if (item == nullptr) {
        text = IndexedText(kNotSet);
        return;
    }
    item->GetName(text);
    CutField(text);
}

// Id 0 means nobody and is answered without a lookup. The cast gives null for a record that is not
// a user, so callers have only null to handle.
CUserRecord* FindUser(IDBDoc* document, uint32_t id) {
    if (document == nullptr || id == 0) return nullptr;
    return dynamic_cast<CUserRecord*>(document->FindRecord(kUserTable, id));
}

// The display name of person, or empty for none.
void DisplayName(CUserRecord* person, std::string& text) {
    // Cleared first, so that a text left over from an earlier call does not pass for the name when
    // there is no person.
    text.clear();
    if (person != nullptr) person->GetDisplayName(text);
}

// A person's column: the display name, or "Unknown" when that is empty.
std::string PersonText(CUserRecord* person) {
    // Nobody (a null person) and a person with an empty name both read "Unknown". The Get...Name
    // methods below use DisplayName alone and leave the text empty in these cases.
    std::string text;
    DisplayName(person, text);
    if (text.empty()) text = IndexedText(kUnknownUser);
    return text;
}

// The notes of the last event of type in the history; null when there is none.
const CCountedString* LastNotesOf(const CDefectRecord& defect, DefectEventType type) {
    // Counting down with an unsigned index is sound because the loop ends when n reaches 0, before
    // it could wrap. An empty history starts at 0 and never enters the loop.
    for (uint32_t n = defect.GetEventCount(); n >= 1; --n) {
        const CDefectEvent* event = defect.GetEvent(n);
        // Last means last in list order, not latest by date. The search ends at this event even if
        // its notes are empty; it does not fall back to an earlier event that has some.
        if (event != nullptr && event->GetType() == type) return event->GetNotes();
    }
    return nullptr;
}

// First in list order; null when the history holds no event of that type. Indexes run from 1 to
// the count inclusive.
const CDefectEvent* FirstEventOf(const CDefectRecord& defect, DefectEventType type) {
    for (uint32_t n = 1; n <= defect.GetEventCount(); ++n) {
        const CDefectEvent* event = defect.GetEvent(n);
        if (event != nullptr && event->GetType() == type) return event;
    }
    return nullptr;
}

// Without notes longText is left untouched, not emptied. GetFieldText relies on having cleared it
// beforehand.
void AssignNotes(CCountedString* longText, const CCountedString* notes) {
    if (longText != nullptr && notes != nullptr) longText->Assign(notes);
}

// Spaces, tabs and line breaks off both ends.
std::string_view Trimmed(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n\f\v";
    const size_t first = text.find_first_not_of(kBlanks);
    // A text of blanks alone has to leave here: substr would throw with npos as its start.
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(kBlanks);
    // For "  ab " first is 2 and last is 3, which gives length 2 and the text "ab". The result is
    // a view into the caller's text and must not outlive it.
    return text.substr(first, last - first + 1);
}

// A record id given as decimal text; 0 for a text that names none (no digits, zero, negative).
uint32_t IdFromText(const std::string& text) {
    // Starting at 0 makes a text from which no number is stored come out as no id.
    int32_t value = 0;
    ParseLong(text.c_str(), &value);
    // The sign is tested before the cast; otherwise -1 would turn into the id 4294967295.
    return value > 0 ? static_cast<uint32_t>(value) : 0;
}

// The 32-bit code of the first four characters of name; 0 when it is shorter.
uint32_t CodeOf(std::string_view name) {
    // Only the first four characters count, so a longer name that starts with a known code finds
    // the same placeholder. The 0 for a short name matches no code in the table or the switch of
    // GetPlaceholderValue.
    if (name.size() < 4) return 0;
    uint32_t code = 0;
    // The first character ends up in the highest byte: "TYPE" gives 0x54595045. The unsigned char
    // cast keeps a byte above 127 from being sign-extended over the characters already shifted in.
    for (size_t i = 0; i < 4; ++i) code = (code << 8) | static_cast<unsigned char>(name[i]);
    return code;
}

// The parameter takes exactly four characters and the terminating NUL, so a code of another length
// does not compile. Being constexpr, the result can serve as a case label.
constexpr uint32_t C(const char (&text)[5]) { return FourCharCode(text); }

// The placeholders that stand for a column or a long text, in lookup order.
struct Placeholder {
    uint32_t code;
    // The case number in CDefectRecord::GetFieldText that produces the value.
    uint16_t fieldId;
};
// A new row needs a case of the same number in GetFieldText, or GetPlaceholderValue answers 0 for
// it. Codes that are not fields of GetFieldText (ASSN, FILE, PRNM) are handled in
// GetPlaceholderValue after this table has been searched.
constexpr Placeholder kPlaceholders[] = {
    {C("DNUM"), 1},   {C("SUMM"), 2},   {C("TYPE"), 4},   {C("SEVR"), 33},
    {C("PRIO"), 5},   {C("PROD"), 3},   {C("STAT"), 6},   {C("RESO"), 7},
    {C("FNDD"), 8},   {C("FNDB"), 9},   {C("FIXV"), 18},  {C("DUPL"), 10},
    {C("REPR"), 11},  {C("FNDV"), 12},  {C("TCFG"), 13},  {C("ASSD"), 14},
    {C("ASST"), 15},  {C("FIXD"), 16},  {C("FIXB"), 17},  {C("FIXT"), 19},
    {C("DOCA"), 20},  {C("TPLA"), 21},  {C("VERD"), 22},  {C("VERB"), 23},
    {C("COMP"), 24},  {C("REFR"), 25},  {C("NUMR"), 26},  {C("DESC"), 200},
    {C("WRKH"), 34},  {C("RELH"), 35},  {C("RELV"), 36},  {C("RELN"), 202},
    {C("WORK"), 201}, {C("ENTD"), 27},  {C("ENTB"), 28},  {C("ESTB"), 30},
    {C("ESTD"), 29},  {C("ESTW"), 32},  {C("ESTE"), 31},  {C("FIXN"), 203},
    {C("STEP"), 204}, {C("MODD"), 37},  {C("ESTV"), 38},  {C("CLSD"), 40},
    {C("CLSB"), 41},  {C("CLSR"), 42},  {C("CLSN"), 208}, {C("DISP"), 43},
    {C("CMTA"), 205}, {C("CMTL"), 209}, {C("RELB"), 47},  {C("RELD"), 46},
};

// Form codes that name fields the events or the store fill in: taken, nothing set.
constexpr uint32_t kDerivedCodes[] = {
    C("ASSD"), C("ASST"), C("DNUM"), C("DOCA"), C("DUPL"), C("ESTB"), C("ESTD"),
    C("ESTE"), C("ESTW"), C("FIXB"), C("FIXD"), C("FIXN"), C("FIXT"), C("FIXV"),
    C("MODD"), C("NUMR"), C("RELH"), C("RELN"), C("RELV"), C("RESO"), C("STAT"),
    C("TPLA"), C("VERB"), C("VERD"), C("WRKH"),
};

// Lets SetDefectFieldByCode tell a known code that it deliberately leaves alone from one it does
// not know at all, which it answers with 1.
bool IsDerivedCode(uint32_t code) {
    for (uint32_t derived : kDerivedCodes) {
        if (derived == code) return true;
    }
    return false;
}

}  // namespace

// ---- Pick lists by name -------------------------------------------------------------------------

uint32_t LookupListItemByName(IDBDoc* document, uint32_t listCode, std::string_view name) {
    // Blanks around the name are dropped before anything else, so " High " finds "High", and a
    // name of blanks alone counts as no choice. So does the form's first entry, which must not
    // become a list item.
    const std::string_view trimmed = Trimmed(name);
    if (document == nullptr || trimmed.empty() || trimmed == kPleaseSelect) return 0;
    // Existing items are tried first; an item is added only when none has the name.
    if (CRecord* item = FindRecordByName(document->GetTable(listCode), trimmed)) return item->Id();
    // Whether an unknown name may extend the list is the project's decision. When it may not, the
    // 0 makes SetDefectFieldByCode refuse the value.
    if (!document->AddsUnknownListItems()) return 0;
    return document->AddListItem(listCode, trimmed);
}

// ---- Names through the project ------------------------------------------------------------------

void CDefectRecord::GetTypeName(std::string& text) const {
    ListItemName(Owner(), kTypeList, type_, text);
}
void CDefectRecord::GetResolutionName(std::string& text) const {
    // The resolution lives in the workflow fields because fix, close and re-open events set or
    // clear it; the other pick-list names here come from fields of the defect itself.
    ListItemName(Owner(), kResolutionList, workflow_.resolution, text);
}
void CDefectRecord::GetPriorityName(std::string& text) const {
    ListItemName(Owner(), kPriorityList, priority_, text);
}
void CDefectRecord::GetSeverityName(std::string& text) const {
    ListItemName(Owner(), kSeverityList, severity_, text);
}
void CDefectRecord::GetProductName(std::string& text) const {
    ListItemName(Owner(), kProductList, product_, text);
}
void CDefectRecord::GetComponentName(std::string& text) const {
    ListItemName(Owner(), kComponentList, component_, text);
}
void CDefectRecord::GetDispositionName(std::string& text) const {
    ListItemName(Owner(), kDispositionList, disposition_, text);
}

void CDefectRecord::GetReproducedName(std::string& text) const {
    // Read from the first reported-by entry, not from a field of the defect. Unlike ListItemName,
    // an item whose name is empty also shows as "<not set>".
    text.clear();
    const CReportedByEntry* entry = GetReportedByEntry(1);
    CRecord* item = entry != nullptr && Owner() != nullptr
                        ? Owner()->FindRecord(kReproducedList, entry->GetReproduced())
                        : nullptr;
    if (item != nullptr) item->GetName(text);
    if (text.empty()) text = IndexedText(kNotSet);
    CutField(text);
}

// Goes through the user record, so a reporter id without a user in the project gives 0.
// GetIdField(9) returns the stored id without that check.
uint32_t CDefectRecord::GetFoundById() const {
    const CRecord* reporter = GetFoundByRecord();
    return reporter != nullptr ? reporter->Id() : 0;
}

// The first reported-by entry speaks for the whole defect here, as it does for the reporter, the
// test configuration and the reproduced column. A defect without entries has no date found.
uint32_t CDefectRecord::GetDateFound() const {
    const CReportedByEntry* entry = GetReportedByEntry(1);
    return entry != nullptr ? entry->GetDateFound() : kDateNotSet;
}

CUserRecord* CDefectRecord::GetFoundByRecord() const {
    const CReportedByEntry* entry = GetReportedByEntry(1);
    return entry != nullptr ? FindUser(Owner(), entry->GetReporter()) : nullptr;
}

void CDefectRecord::GetFoundByName(std::string& text) const {
    DisplayName(GetFoundByRecord(), text);
}

// This and the getters that follow look the user up on every call and keep no pointer. They give
// null when the id is 0, when the defect has no document, and when no such user exists.
CUserRecord* CDefectRecord::GetEnteredByRecord() const { return FindUser(Owner(), enteredBy_); }
CUserRecord* CDefectRecord::GetAssignedToRecord() const {
    return FindUser(Owner(), workflow_.assignedTo);
}
CUserRecord* CDefectRecord::GetFixedByRecord() const {
    return FindUser(Owner(), workflow_.fixedBy);
}
CUserRecord* CDefectRecord::GetVerifiedByRecord() const {
    return FindUser(Owner(), workflow_.verifiedBy);
}
CUserRecord* CDefectRecord::GetClosedByRecord() const {
    return FindUser(Owner(), workflow_.closedBy);
}
CUserRecord* CDefectRecord::GetEstimatedByRecord() const {
    return FindUser(Owner(), workflow_.estimatedBy);
}
CUserRecord* CDefectRecord::GetReleasedByRecord() const {
    return FindUser(Owner(), workflow_.releasedBy);
}

// The name stays empty when there is no such user. A caller that wants "Unknown" has to put it in
// itself, as GetStatusText does.
void CDefectRecord::GetEnteredByName(std::string& text) const {
    DisplayName(GetEnteredByRecord(), text);
}
void CDefectRecord::GetAssignedToName(std::string& text) const {
    DisplayName(GetAssignedToRecord(), text);
}
void CDefectRecord::GetFixedByName(std::string& text) const {
    DisplayName(GetFixedByRecord(), text);
}
void CDefectRecord::GetVerifiedByName(std::string& text) const {
    DisplayName(GetVerifiedByRecord(), text);
}
void CDefectRecord::GetClosedByName(std::string& text) const {
    DisplayName(GetClosedByRecord(), text);
}
void CDefectRecord::GetEstimatedByName(std::string& text) const {
    DisplayName(GetEstimatedByRecord(), text);
}
void CDefectRecord::GetReleasedByName(std::string& text) const {
    DisplayName(GetReleasedByRecord(), text);
}

CSystemRecord* CDefectRecord::GetTestConfigRecord() const {
    const CReportedByEntry* entry = GetReportedByEntry(1);
    return entry != nullptr ? entry->GetConfiguration() : nullptr;
}

void CDefectRecord::GetTestConfigName(std::string& text) const {
    text.clear();
    // Without a configuration the text stays empty; "Unknown" is added only for the column, in
    // GetFieldText case 13.
    if (CSystemRecord* configuration = GetTestConfigRecord()) configuration->GetName(text);
    CutField(text);
}

void CDefectRecord::SetVersionFixed(std::string_view text) {
    // Kept by the defect until the history sets it again.
    SetRare(&RareFields::versionFixed,
            std::string(platform::CutAtCharBoundary(text.substr(0, text.find('\0')),
                                                    kMaxVersionLength)));
    // The workflow version only points at its text, so it is set after SetRare and from the string
    // kept in Rare(). Pointed at the temporary built above, it would dangle as soon as this
    // statement is done.
    workflow_.versionFixed = WorkflowVersion(Rare().versionFixed);
}

// Works as SetVersionFixed does: the text ends at its first NUL, is cut to kMaxVersionLength at a
// character boundary and stored, and only then does the workflow field refer to it. A later
// estimate event replaces that reference.
void CDefectRecord::SetEstimatedVersion(std::string_view text) {
    SetRare(&RareFields::estimatedVersion,
            std::string(platform::CutAtCharBoundary(text.substr(0, text.find('\0')),
                                                    kMaxVersionLength)));
    workflow_.estimatedVersion = WorkflowVersion(Rare().estimatedVersion);
}

// Field ids are the case numbers of GetFieldText. The stored id is returned whether or not its
// record still exists; 0 means either none or a field that holds no id.
uint32_t CDefectRecord::GetIdField(uint16_t fieldId) const {
    switch (fieldId) {
        case 3: return product_;
        case 4: return type_;
        case 5: return priority_;
        case 7: return workflow_.resolution;
        case 9: return found_.foundBy;
        case 11: return found_.reproducibility;
        case 15: return workflow_.assignedTo;
        case 17: return workflow_.fixedBy;
        case 23: return workflow_.verifiedBy;
        case 24: return component_;
        case 28: return enteredBy_;
        case 30: return workflow_.estimatedBy;
        case 33: return severity_;
        case 43: return disposition_;
        default: return 0;
    }
}

// Takes the same field ids as GetIdField and ignores others; keep the two switches in step. Only
// the id changes, not the date or flags beside it, and no event is recorded, so a rebuild
// overwrites a workflow id as soon as an event sets that field.
void CDefectRecord::SetIdField(uint16_t fieldId, uint32_t id) {
    switch (fieldId) {
        case 3: product_ = id; break;
        case 4: type_ = id; break;
        case 5: priority_ = id; break;
        case 7: workflow_.resolution = id; break;
        case 9: found_.foundBy = id; break;
        case 11: found_.reproducibility = id; break;
        case 15: workflow_.assignedTo = id; break;
        case 17: workflow_.fixedBy = id; break;
        case 23: workflow_.verifiedBy = id; break;
        case 24: component_ = id; break;
        case 28: enteredBy_ = id; break;
        case 30: workflow_.estimatedBy = id; break;
        case 33: severity_ = id; break;
        case 43: disposition_ = id; break;
        default: break;
    }
}

void CDefectRecord::GetStatusText(std::string& text) const {
    std::string name;
    // The name is looked up only when somebody is assigned. An id without a usable name still
    // yields "Unknown", so the text never ends in a bare ", assigned to ".
    if (workflow_.assignedTo != 0) {
        GetAssignedToName(name);
        if (name.empty()) name = IndexedText(kUnknownUser);
    }
    text = DefectStatusText(workflow_.state, workflow_.assignedTo, name);
    CutField(text);
}

bool CDefectRecord::DescriptionContains(const char* text) const {
    // Null is taken as an empty search text. A caller that tests many defects can build one
    // CFoldedSearch and use the other overload, which saves preparing the text again for each
    // defect.
    return DescriptionContains(CFoldedSearch(text ? text : ""));
}

bool CDefectRecord::DescriptionContains(const CFoldedSearch& search) const {
    // One matching entry is enough and ends the search. A defect without entries contains nothing,
    // not even an empty search text.
    for (const auto& entry : entries_) {
        const CCountedString& description = entry->GetDescription();
        const std::string_view text(description.GetText(), static_cast<size_t>(description.GetLength()));
        if (search.FoundBeforeNul(text)) return true;
    }
    return false;
}

// ---- Column texts -------------------------------------------------------------------------------

bool CDefectRecord::GetFieldText(uint16_t fieldId, std::string& text, CCountedString* longText) {
    // Both outputs are emptied before the field is looked at, so nothing from an earlier call
    // survives, even for an unknown field. Columns answer in text; fields 200 to 205, 208 and 209
    // answer in longText and leave text empty.
    text.clear();
    if (longText != nullptr) longText->SetText("");
    IDBDoc* document = Owner();
    const CReportedByEntry* first = GetReportedByEntry(1);
    switch (fieldId) {
        // A defect whose number is still 0 shows a dash instead of "0".
        case 1: text = number_ == 0 ? "-" : std::to_string(number_); break;
        case 2: text = summary_; break;
        case 3: GetProductName(text); break;
        case 4: GetTypeName(text); break;
        case 5: GetPriorityName(text); break;
        case 6: GetStatusText(text); break;
        case 7: GetResolutionName(text); break;
        case 8: text = DateText(GetDateFound()); break;
        case 9: text = PersonText(GetFoundByRecord()); break;
        case 10: text = YesNo(duplicate_ != 0); break;
        case 11: GetReproducedName(text); break;
        case 12: text = found_.versionFound; break;
        case 13:
            GetTestConfigName(text);
            if (text.empty()) text = IndexedText(kUnknownConfiguration);
            break;
        case 14: text = DateText(workflow_.dateAssigned); break;
        case 15: text = PersonText(GetAssignedToRecord()); break;
        case 16: text = DateText(workflow_.dateFixed); break;
        case 17: text = PersonText(GetFixedByRecord()); break;
        case 18: text = workflow_.versionFixed; break;
        case 19: text = HoursText(workflow_.hoursToFix); break;
        case kAffectsDocField:
            // Before a fix has a date the column stays empty, since "No" would claim that somebody
            // had judged it. FixFlagText goes by a fix event in the history instead, so it also
            // answers for a fix without a date.
            if (workflow_.dateFixed != kDateNotSet) {
                text = YesNo(workflow_.affectsDocumentation != 0);
            }
            break;
        case kAffectsTestPlanField:
            if (workflow_.dateFixed != kDateNotSet) text = YesNo(workflow_.affectsTestPlan != 0);
            break;
        case 22: text = DateText(workflow_.dateVerified); break;
        case 23: text = PersonText(GetVerifiedByRecord()); break;
        case 24: GetComponentName(text); break;
        case 25: text = GetReference(); break;
        case 26: text = std::to_string(entries_.size()); break;
        case 27: text = DateText(dateEntered_); break;
        case 28: text = PersonText(GetEnteredByRecord()); break;
        case 29: text = DateText(workflow_.dateEstimated); break;
        case 30: text = PersonText(GetEstimatedByRecord()); break;
        case 31: text = HoursText(workflow_.estimatedHours); break;
        case 32: text = DateText(workflow_.estimatedCompletionDate); break;
        case 33: GetSeverityName(text); break;
        case 34: text = YesNo(Rare().workaround.GetLength() > 0); break;
        case 35: text = YesNo(workflow_.released != 0); break;
        case 36: text = workflow_.versionReleased; break;
        case 37: text = GetCreationText(); break;
        case 38: text = workflow_.estimatedVersion; break;
        case 39:
            if (CUserRecord* reporter = FindUser(document, found_.foundBy)) {
                reporter->GetCompany(text);
            }
            break;
        case 40: text = DateText(workflow_.dateClosed); break;
        case 41: text = PersonText(GetClosedByRecord()); break;
        case 42: ListItemName(document, kResolutionList, workflow_.closeResolution, text); break;
        case 43: GetDispositionName(text); break;
        case 44:
            if (CUserRecord* reporter = FindUser(document, found_.foundBy)) {
                const uint32_t groupId = reporter->GetGroupId();
                // A user was found, which FindUser allows only with a document, so document needs
                // no check of its own. Group 0 means no group and leaves the text empty.
                CRecord* group =
                    groupId != 0 ? document->FindRecord(kGroupTable, groupId) : nullptr;
                if (group != nullptr) group->GetName(text);
            }
            break;
        case 45: {
            // "Yes" as soon as one reported-by entry has an attachment; a defect without entries
            // gives "No".
            bool attached = false;
            for (const auto& entry : entries_) {
                attached = attached || entry->GetAttachmentCount() > 0;
            }
            text = YesNo(attached);
            break;
        }
        case 46: text = DateText(workflow_.dateReleased); break;
        case 47: {
            // PersonText would say "Unknown" for a defect that was never released. The column is
            // therefore filled only when something of a release is there: a date, a user, notes or
            // a version. A release with a version but no user does show "Unknown".
            const bool releaseNotes = workflow_.releaseNotes != nullptr &&
                                      workflow_.releaseNotes->GetLength() > 0;
            if (workflow_.dateReleased != kDateNotSet || workflow_.releasedBy != 0 ||
                releaseNotes || !workflow_.versionReleased.empty()) {
                text = PersonText(GetReleasedByRecord());
            }
            break;
        }
        case 200:
            // A caller that passes no longText gets an empty text and still true: the field is
            // known, there was just nowhere to put it.
            if (first != nullptr && longText != nullptr) longText->Assign(&first->GetDescription());
            break;
        case 201:
            if (longText != nullptr) longText->Assign(&Rare().workaround);
            break;
        case 202: AssignNotes(longText, workflow_.releaseNotes); break;
        case 203: AssignNotes(longText, LastNotesOf(*this, kEventFix)); break;
        case 204:
            if (first != nullptr && longText != nullptr) {
                longText->Assign(&first->GetStepsToReproduce());
            }
            break;
        case 205:
            if (longText != nullptr) {
                for (uint32_t n = 1; n <= GetEventCount(); ++n) {
                    const CDefectEvent* event = GetEvent(n);
                    if (event == nullptr || event->GetType() != kEventComment) continue;
                    // The separator goes in only when something is already there, so the text does
                    // not begin with one. An empty comment in between still adds its own: "a", ""
                    // and "b" give "a", four carriage returns, "b".
                    if (longText->GetLength() > 0) longText->Append("\r\r");
                    longText->AppendString(*event->GetNotes());
                }
            }
            break;
        case 206:
            if (const CDefectEvent* comment = FirstEventOf(*this, kEventComment)) {
                text = DateText(comment->GetDate());
            }
            break;
        case 207: {
            // Stands when there is no comment, or when its author is not among the project's
            // users.
            text = IndexedText(kUnknownUser);
            const CDefectEvent* comment = FirstEventOf(*this, kEventComment);
            if (CUserRecord* author = comment != nullptr ? FindUser(document, comment->GetUser())
                                                         : nullptr) {
                author->GetDisplayName(text);
            }
            break;
        }
        case 208: AssignNotes(longText, LastNotesOf(*this, kEventClose)); break;
        case 209: AssignNotes(longText, LastNotesOf(*this, kEventComment)); break;
        // False means that the field id is unknown; a known field with nothing to show returns
        // true with empty outputs.
        default: return false;
    }
    // Limits the column text only. Long texts are handed over at full length.
    CutField(text);
    return true;
}

std::string FixFlagText(const CDefectRecord& defect, uint16_t fieldId) {
    // Fields other than the two flags, and a history without a fix event, give an empty text, so
    // that a flag's initial 0 does not read as "No".
    if ((fieldId != kAffectsDocField && fieldId != kAffectsTestPlanField) || FirstEventOf(defect, kEventFix) == nullptr) {
        return {};
    }
    const DefectWorkflow& workflow = defect.GetWorkflow();
    return YesNo((fieldId == kAffectsDocField ? workflow.affectsDocumentation : workflow.affectsTestPlan) != 0);
}

// ---- Form and import codes ----------------------------------------------------------------------

int16_t CDefectRecord::SetDefectFieldByCode(uint32_t fieldCode, const std::string& text,
                                            int32_t entryIndex, bool byId, bool* refused) {
    // Results: 0 taken, 1 unknown code, 2 no such reported-by entry, 3 taken with an empty text. A
    // value that could not be used also returns 0, so only refused tells it from success.
    if (refused != nullptr) *refused = false;
    CReportedByEntry* entry = nullptr;
    // Index 0 means that no entry is addressed, which is enough for the defect's own fields, and
    // leaves entry null. A positive index is 1-based and must name an existing entry; the lookup
    // happens inside the condition.
    if (entryIndex < 0 || (entryIndex > 0 && (entry = GetReportedByEntry(entryIndex)) == nullptr)) {
        if (refused != nullptr) *refused = true;
        return 2;
    }
    IDBDoc* document = Owner();
    // Cleared by the lambdas and cases below when a value cannot be used, and evaluated once after
    // the switch.
    bool usable = true;

    // A pick-list value: its decimal id, or the id of the item of that name.
    auto listItem = [&](uint32_t listCode) -> uint32_t {
        return byId ? IdFromText(text) : LookupListItemByName(document, listCode, text);
    };
    auto setItem = [&](uint32_t listCode, uint32_t& field) {
        // An empty text leaves the field as it is and is not a refusal; the call then returns 3.
        if (text.empty()) return;
        const uint32_t id = listItem(listCode);
        // The field is written only with a real id, so an unknown name does not wipe the choice
        // already there.
        if (id == 0) usable = false; else field = id;
    };
    auto date = [&](uint32_t& field) {
        const uint32_t parsed = ParseDateText(text);
        // An unreadable date leaves the field's present value alone.
        if (parsed == kDateNotSet) usable = false; else field = parsed;
    };

    switch (fieldCode) {
        case C("TYPE"): setItem(kTypeList, type_); break;
        case C("PRIO"): setItem(kPriorityList, priority_); break;
        case C("SEVR"): setItem(kSeverityList, severity_); break;
        case C("PROD"): setItem(kProductList, product_); break;
        case C("COMP"): setItem(kComponentList, component_); break;
        case C("DISP"):
        case C("DSPO"): setItem(kDispositionList, disposition_); break;
        // These setters are called with an empty text too, where setItem would skip the field.
        case C("SUMM"): SetSummary(text); break;
        case C("REFR"): SetReference(text); break;
        case C("WORK"): SetWorkaround(text.c_str()); break;
        case C("ENTB"): {
            // The text is read as a user id whatever byId says; one that yields no positive id is
            // refused and the present user stays.
            const uint32_t id = IdFromText(text);
            if (id == 0) usable = false; else enteredBy_ = id;
            break;
        }
        case C("ENTD"):
            // An empty text is a valid way to take the date away, so it must not reach the date
            // parser's refusal.
            if (text.empty()) dateEntered_ = kDateNotSet; else date(dateEntered_);
            break;
        case C("DESC"):
        case C("STEP"):
        case C("HWSW"):
        case C("FNDV"):
        case C("FNDD"):
        case C("REPR"):
        case C("TCFG"):
        case C("FNDB"):
            // These codes describe one reported-by entry. With entryIndex 0 there is none to write
            // to, so the value is refused, not applied to the first entry.
            if (entry == nullptr) {
                usable = false;
                break;
            }
            switch (fieldCode) {
                case C("DESC"): entry->SetDescription(text.c_str()); break;
                case C("STEP"): entry->SetStepsToReproduce(text.c_str()); break;
                case C("HWSW"): entry->SetOtherHardware(text.c_str()); break;
                case C("FNDV"): entry->SetVersionFound(text); break;
                case C("FNDD"): {
                    // The date is parsed into a copy that starts as the present one. If parsing
                    // fails, the copy is unchanged and the entry gets its own date back.
                    uint32_t found = entry->GetDateFound();
                    date(found);
                    entry->SetDateFound(found);
                    break;
                }
                case C("REPR"): {
                    // Here an empty text is refused, unlike in setItem: an empty REPR returns 0
                    // with refused set, an empty TYPE returns 3.
                    const uint32_t id = text.empty() ? 0 : listItem(kReproducedList);
                    if (id == 0) usable = false; else entry->SetReproduced(id);
                    break;
                }
                case C("TCFG"): {
                    if (text.empty()) {
                        usable = false;
                        break;
                    }
                    // The number chooses the kind as well: "12" selects the standard configuration
                    // with id 12, while "0" or a text without a number selects the reporter's own
                    // and stores 0 as the standard id.
                    const uint32_t id = IdFromText(text);
                    entry->SetConfigurationKind(id != 0 ? CReportedByEntry::kStandardConfiguration
                                                        : CReportedByEntry::kReporterConfiguration);
                    entry->SetStandardConfiguration(id);
                    break;
                }
                case C("FNDB"): {
                    // By name this may add a new user to the project, as FindOrAddReporter does
                    // for an unknown one; by id it never does.
                    const uint32_t id = byId ? IdFromText(text) : FindOrAddReporter(text);
                    if (id == 0) usable = false; else entry->SetReporter(id);
                    break;
                }
                default: break;
            }
            break;
        default:
            // A derived code is accepted without changing anything, so a form that sends such
            // fields back is not answered as if they were unknown.
            if (!IsDerivedCode(fieldCode)) return 1;
            break;
    }
    // Tested before the empty text, so an empty value that a field refuses returns 0 with refused
    // set, not 3.
    if (!usable) {
        if (refused != nullptr) *refused = true;
        return 0;
    }
    return text.empty() ? 3 : 0;
}

uint32_t CDefectRecord::FindOrAddReporter(const std::string& name) {
    std::string firstName;
    std::string lastName;
    if (!SplitPersonName(Trimmed(name), firstName, lastName)) return 0;
    // The new string is built before the assignment because the trimmed view points into firstName
    // itself.
    firstName = std::string(Trimmed(firstName));
    lastName = std::string(Trimmed(lastName));
    if (firstName.empty() && lastName.empty()) return 0;

    IDBDoc* document = Owner();
    auto* people = dynamic_cast<CUserTable*>(document != nullptr ? document->GetTable(kUserTable)
                                                                 : nullptr);
    // Covers both a defect without a document and a user table that is not there or is of another
    // type. Past this line document is not null.
    if (people == nullptr) return 0;
    // An existing user of that name is reused, so reports from the same person do not each add a
    // user.
    if (CUserRecord* found = FindUserByName(people, firstName, lastName)) return found->Id();

    auto* customer = static_cast<CUserRecord*>(people->CreateRecord());
    customer->SetFirstName(firstName);
    customer->SetLastName(lastName);
    customer->SetCustomer(true);
    // When the table does not take the record, it still belongs to this method and is deleted
    // here. After success the table holds it and it must not be deleted.
    if (people->AddRecord(customer) != dbNoError) {
        delete customer;
        return 0;
    }
    // Sent only once the record is in the table, so that whoever is told can find the new user
    // there.
    document->NotifyUserAdded(customer);
    return customer->Id();
}

// ---- Template placeholders ----------------------------------------------------------------------

int16_t CDefectRecord::GetPlaceholderValue(CTemplateExpander& /*expander*/,
                                           const std::string& name, CCountedString& out) {
    const uint32_t code = CodeOf(name);
    for (const Placeholder& placeholder : kPlaceholders) {
        if (placeholder.code != code) continue;
        std::string text;
        // out serves as the long text, so long fields land in it directly, and it has been emptied
        // by the time the column text is examined.
        if (!GetFieldText(placeholder.fieldId, text, &out)) return 0;
        // Only a non-empty column text is copied. For a long field text is empty, and copying it
        // would wipe what GetFieldText has just put into out. A field without a value leaves out
        // empty and still answers 1.
        if (!text.empty()) out.SetFromCString(text);
        return 1;
    }
    IDBDoc* document = Owner();
    switch (code) {
        case C("ASSN"):
            // The notes of the last assign event. When there are none, out keeps what the caller
            // passed in, and the placeholder still counts as known.
            if (const CCountedString* notes = LastNotesOf(*this, kEventAssign)) out.Assign(notes);
            return 1;
        case C("FILE"): {
            CRecordStore* store = document != nullptr ? document->GetRecordStore() : nullptr;
            // Without a record store there is no file title to give, so the placeholder is
            // answered with 0, like an unknown one.
            if (store == nullptr) return 0;
            out.SetFromCString(store->GetFileTitle());
            return 1;
        }
        case C("PRNM"): {
            std::string projectName;
            if (document == nullptr || !document->GetProjectName(projectName)) return 0;
            out.SetFromCString(projectName);
            return 1;
        }
        default:
            return 0;
    }
}

// ---- Windows ------------------------------------------------------------------------------------

void CDefectRecord::OpenWindow(RecordWindowMode mode) {
    ::OpenRecordWindow(Owner(), RecordWindowKind::kDefect, mode, {this});
}

void CDefectRecord::OpenEditWindow() { OpenWindow(RecordWindowMode::kEdit); }

void CDefectRecord::OpenViewWindow() { OpenWindow(RecordWindowMode::kView); }
