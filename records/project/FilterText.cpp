// How a filter describes itself to people: the one-line summary, the plain text and the printed
// page. The plain text and the page are built from one list of lines, so they never disagree.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/containers/Dates.h"
#include "core/containers/Messages.h"
#include "core/services/IDBDoc.h"
#include "core/services/IReports.h"
#include "core/store/FileFormat.h"
#include "platform/Utf8.h"
#include "records/project/FilterEvaluation.h"
#include "records/project/FilterRecord.h"
#include "records/project/UserRecord.h"

namespace {

// ---- Summary ------------------------------------------------------------------------------------

constexpr int kSummaryTextList = 24300;
constexpr int kSeparatorIndex = 1;      // " AND "
constexpr int kNothingSelectedIndex = 2;
constexpr size_t kSummaryLimit = 255;

// Pairs a restriction number, as GetMode takes it, with the position of its short name. The two
// numberings are independent: restriction 7 uses text 5 and restriction 5 uses text 6.
struct SummaryPiece {
    int16_t restriction;
    int16_t textIndex;  // in kSummaryTextList
};

// The restrictions in the order the filter window shows them, each with its short name.
constexpr SummaryPiece kSummaryOrder[] = {
    {1, 3},   {2, 4},   {3, 22},  {4, 21},  {7, 5},   {5, 6},   {6, 7},   {8, 8},   {9, 9},
    {10, 10}, {12, 11}, {13, 12}, {14, 13}, {16, 14}, {17, 15}, {18, 16}, {19, 17}, {20, 18},
    {21, 19}, {22, 20}, {11, 23}, {15, 24}, {23, 25}, {24, 26}, {25, 27}, {26, 28}, {27, 29},
    {28, 30}, {29, 31}, {30, 32}, {31, 33}, {32, 34}, {33, 35}, {34, 36}, {35, 37}, {36, 38},
    {37, 39}, {38, 40}, {39, 41}, {40, 42}, {41, 43},
};

// ---- Lines --------------------------------------------------------------------------------------

constexpr uint32_t kUserTable = FourCharCode("user");
// Must stay equal to kTableCode in SystemRecord.cpp, or the lookup in NameOf asks for a table
// other than the one CSystemTable sets up.
constexpr uint32_t kTestConfigTable = FourCharCode("scfg");

// Indents the restriction lines from the captions, which Print puts at 0. An x of -1 in Print
// marks the second item of a line, which shares the top of the item before it.
constexpr int32_t kRestrictionX = 16;
constexpr int16_t kValueFont = 0;
constexpr int16_t kCaptionFont = 1;

// One restriction's line. Its text is label + value; the form says how it is printed.
struct DescriptionLine {
    // Only Print looks at the form. GetPlainText writes label and value one after the other
    // whatever it is, so a new form needs a case in Print and nothing there.
    enum class Form {
        kText,      // one text item
        kContains,  // the label, then the value after it
        kList,      // one word-wrapped block
    };
    Form form;
    std::string label;
    std::string value;
};

using Lines = std::vector<DescriptionLine>;

// The whole sentence goes into the label and the value stays empty, so joining the two gives the
// sentence unchanged.
void AddText(Lines& lines, std::string text) {
    lines.push_back({DescriptionLine::Form::kText, std::move(text), {}});
}

// Mode 0 means the restriction is off. Any other mode gives the same line, even when the text to
// look for is empty.
void AddContains(Lines& lines, const TextRestriction& r, const char* label) {
    if (r.mode == 0) return;
    lines.push_back({DescriptionLine::Form::kContains, label, r.text});
}

// A bound of -1 is an open end and is written as a word. From 5 thru -1 reads "Defect numbers from
// 5 to last".
void AddRange(Lines& lines, const RangeRestriction& r) {
    if (r.mode == 0) return;
    std::string text = "Defect numbers from ";
    text += r.from == -1 ? std::string("first ") : std::to_string(r.from);
    text += " to ";
    text += r.thru == -1 ? std::string("last") : std::to_string(r.thru);
    AddText(lines, std::move(text));
}

// Indexed by the choice less 1, so the order carries the meaning: choice 6 is "Last Week". The
// list must grow with kLastRelativeDate, because missing entries would compile as null pointers
// and then be appended to a string.
constexpr const char* kRelativeDateNames[kLastRelativeDate] = {
    "Today",      "This Week",          "This Month", "This Year",
    "Yesterday",  "Last Week",          "Last Week to Date",
    "Last Month", "Last Month to Date", "Last Year",  "Last Year to Date",
};

// Indexed by the unit less 1, under the same rule as the names above: a count of 3 with unit 2
// gives "last 3 Weeks".
constexpr const char* kPeriodUnitNames[kLastPeriodUnit] = {"Days", "Weeks", "Months", "Years"};

// Gives the formatted date, or openText when the bound was never set, so that the not-set value is
// never formatted as if it were a day.
std::string DateBound(uint32_t date, std::string openText) {
    if (date == kDateNotSet) return openText;
    std::string text;
    FormatDate(date, false, text);
    return text;
}

// A relative choice names itself ("Date found: Last Week", "Date found: last 3 Weeks"), so the
// reader learns what the filter passes on any day; between two dates, and for a choice this
// program does not know, the stored dates show, an open one as its event's first or last.
void AddDate(Lines& lines, const DateRestriction& r, const char* stem, const char* event) {
    // The mode decides whether there is a line at all; the choices below decide only its wording.
    if (r.mode == 0) return;
    std::string text = stem;
    // The range tests here and in the next branch protect the array lookups. A value outside them
    // falls through to the stored dates instead of reading past a table.
    if (r.mode == kDateModeRelative && r.when >= 1 && r.when <= kLastRelativeDate) {
        text += ": ";
        text += kRelativeDateNames[r.when - 1];
    } else if (r.mode == kDateModeLastPeriods && r.periodUnit >= 1 &&
               r.periodUnit <= kLastPeriodUnit) {
        text += ": last ";
        text += std::to_string(r.lastCount);
        text += ' ';
        text += kPeriodUnitNames[r.periodUnit - 1];
    } else {
        // With only the upper bound set, the found date reads "Date found from first defect found
        // to" and then that date.
        text += " from ";
        text += DateBound(r.from, std::string("first ") + event);
        text += " to ";
        text += DateBound(r.thru, std::string("last ") + event);
    }
    AddText(lines, std::move(text));
}

// An empty bound is an open end. From "2.0" with no upper bound, the found version reads "Version
// found from 2.0 to latest version". The versions are shown as stored, without any check of their
// order.
void AddVersion(Lines& lines, const VersionRestriction& r, const char* stem) {
    if (r.mode == 0) return;
    std::string text = stem;
    text += " from ";
    text += r.from.empty() ? std::string("earliest version") : r.from;
    text += " to ";
    text += r.thru.empty() ? std::string("latest version") : r.thru;
    AddText(lines, std::move(text));
}

// Choices other than yes (1) and no (2) restrict nothing and have no line.
void AddFlag(Lines& lines, const FlagRestriction& r, const char* yes, const char* no) {
    if (r.mode == 1) AddText(lines, yes);
    if (r.mode == 2) AddText(lines, no);
}

// Who or what a list's ids name.
enum class ListNames {
    kPickList,    // entries of a pick list: "<not set>" for an id without a record
    kPeople,      // 'user' records by display name; nothing for an id without one
    kTestConfig,  // 'scfg' records by name; nothing for an id without one
};

// The id at a 1-based index of a list of 4-byte (or, from an old stream, 2-byte) ids.
int32_t IdAt(const CSerializableArray& list, uint32_t index) {
    // The bytes are copied out because an element need not be aligned for an integer. The 2-byte
    // form is read as signed and widened, so a stored -1 gives the same id as a 4-byte -1.
    if (list.ElementSize() == 2) {
        int16_t id;
        std::memcpy(&id, list.ElementPtr(index), sizeof id);
        return id;
    }
    int32_t id;
    std::memcpy(&id, list.ElementPtr(index), sizeof id);
    return id;
}

// The name of an id, or false when it names nothing that is shown.
bool NameOf(IDBDoc* document, ListNames names, uint32_t code, uint32_t id, std::string& name) {
    // AddList passes the same string for each id, so it is emptied first and no earlier name can
    // carry over.
    name.clear();
    switch (names) {
        case ListNames::kPickList:
            if (document == nullptr) {
                name = "<not set>";
            } else {
                document->GetRecordName(code, id, name);
            }
            return true;
        case ListNames::kPeople: {
            // The cast gives null both for a missing record and for one that is not a CUserRecord,
            // so either case ends as an id without a name.
            auto* person = document != nullptr
                               ? dynamic_cast<CUserRecord*>(document->FindRecord(kUserTable, id))
                               : nullptr;
            if (person == nullptr) return false;
            person->GetDisplayName(name);
            return true;
        }
        case ListNames::kTestConfig: {
            CRecord* config =
                document != nullptr ? document->FindRecord(kTestConfigTable, id) : nullptr;
            if (config == nullptr) return false;
            config->GetName(name);
            return true;
        }
    }
    return false;
}

// Builds the value by looking up each id in list order. A restriction that is on gets its line
// even when no id yields a name; the label then stands alone. The items pointer must be set
// whenever the mode is not 0, since it is followed without a test.
void AddList(Lines& lines, IDBDoc* document, const ListRestriction& r, const char* label,
             ListNames names, uint32_t code = 0) {
    if (r.mode == 0) return;
    std::string text;
    const CSerializableArray& list = *r.items;
    // IdAt can read only 2-byte and 4-byte elements, so a list of any other element size is
    // treated as having no ids.
    const uint32_t count = list.ElementSize() == 2 || list.ElementSize() == 4 ? list.Count() : 0;
    std::string name;
    for (uint32_t i = 1; i <= count; ++i) {
        if (!NameOf(document, names, code, static_cast<uint32_t>(IdAt(list, i)), name)) continue;
        text += name;
        if (i != count) text += ", ";
    }
    lines.push_back({DescriptionLine::Form::kList, label, std::move(text)});
}

// The order of the calls is the order of the lines in both outputs. Each helper adds nothing when
// its restriction is off, so a filter without restrictions gives an empty list. A new kind of
// restriction needs a call here to show in the plain text or on the page.
Lines DescribeRestrictions(const FilterRestrictions& r, IDBDoc* document) {
    using N = ListNames;
    Lines lines;
    AddRange(lines, r.defectNumber);
    AddContains(lines, r.summary, "Summary contains: ");
    // Each pick list is told apart by its code, which NameOf hands to the document with the id.
    // The document may be null; the ids then show as "<not set>".
    AddList(lines, document, r.product, "Defects found in products: ", N::kPickList,
            FourCharCode("prod"));
    AddList(lines, document, r.component, "Defects found in components: ", N::kPickList,
            FourCharCode("comp"));
    AddList(lines, document, r.status, "Defects with the states: ", N::kPickList,
            FourCharCode("stat"));
    AddList(lines, document, r.resolution, "Defects resolved as: ", N::kPickList,
            FourCharCode("reso"));
    AddList(lines, document, r.type, "Defects of the types: ", N::kPickList,
            FourCharCode("type"));
    AddList(lines, document, r.priority, "Defects of the priorities: ", N::kPickList,
            FourCharCode("prio"));
    AddList(lines, document, r.severity, "Defects of the severities: ", N::kPickList,
            FourCharCode("sevr"));
    AddContains(lines, r.reference, "Reference contains: ");
    AddContains(lines, r.description, "Description contains: ");
    AddDate(lines, r.dateFound, "Date found", "defect found");
    // People and test configurations leave the code at 0, because NameOf looks them up in fixed
    // tables and ignores it.
    AddList(lines, document, r.foundBy, "Defects found by: ", N::kPeople);
    AddDate(lines, r.dateAssigned, "Date assigned", "defect found");
    AddList(lines, document, r.assignedTo, "Defects assigned to: ", N::kPeople);
    AddDate(lines, r.dateFixed, "Date fixed", "defect found");
    AddList(lines, document, r.fixedBy, "Defects fixed by: ", N::kPeople);
    AddFlag(lines, r.affectsDocumentation, "Defect's resolution affects documentation",
            "Defect's resolution does not affect documentation");
    AddFlag(lines, r.affectsTestPlan, "Defect's resolution affects test plans",
            "Defect's resolution does not affect test plans");
    AddList(lines, document, r.reproducible, "Reproducible: ", N::kPickList,
            FourCharCode("rpro"));
    AddFlag(lines, r.duplicate, "Defect is a duplicate", "Defect is a not duplicate");
    AddList(lines, document, r.testConfig, "Defects found on test config: ", N::kTestConfig);
    AddDate(lines, r.dateVerified, "Date verified", "defect found");
    AddList(lines, document, r.verifiedBy, "Defects verified by: ", N::kPeople);
    AddVersion(lines, r.versionFound, "Version found");
    AddVersion(lines, r.versionFixed, "Version fixed");
    AddDate(lines, r.dateEstimated, "Date estimated", "defect estimated");
    AddList(lines, document, r.estimatedBy, "Defects estimated by: ", N::kPeople);
    AddDate(lines, r.dateEntered, "Date entered", "defect entered");
    AddList(lines, document, r.enteredBy, "Defects entered by: ", N::kPeople);
    AddDate(lines, r.dateModified, "Date modified", "defect modified");
    AddFlag(lines, r.hasReleaseNotes, "Defect has release notes",
            "Defect does not have release notes");
    return lines;
}

constexpr const char* kNameCaption = "Name: ";
constexpr const char* kDescriptionCaption = "Description: ";
constexpr const char* kRestrictionsCaption = "Filter Restrictions (Defects to Include): ";

// Writes the two parts back to back without building a joined string, then always a CR LF,
// whatever the platform. Without a second part the middle write has length 0.
void WriteLine(CFileStream& file, std::string_view a, std::string_view b = {}) {
    file.Write(a.data(), a.size());
    file.Write(b.data(), b.size());
    file.Write("\r\n", 2);
}

// A text item holds at most CLayoutText::kMaxLength bytes; cut it without splitting a character.
CLayoutText TextItem(std::string_view text, int16_t font, int32_t x, int32_t y, int16_t height) {
    return CLayoutText(platform::CutAtCharBoundary(text, CLayoutText::kMaxLength), font, x, y,
                       height);
}

}  // namespace

// Joins the short names of the active restrictions in table order. Only whole names go in, so the
// result is never cut inside a word.
void CFilterRecord::GetRestrictionSummary(std::string& text) const {
    text.clear();
    std::string separator;
    LoadIndexedString(separator, kSummaryTextList, kSeparatorIndex);
    std::string name;
    for (const SummaryPiece& piece : kSummaryOrder) {
        if (GetMode(piece.restriction) == 0) continue;
        // A name that cannot be loaded is passed over before any separator is added, so it leaves
        // no doubled separator behind.
        if (!LoadIndexedString(name, kSummaryTextList, piece.textIndex)) continue;
        const size_t added = (text.empty() ? 0 : separator.size()) + name.size();
        // The first name that does not fit ends the summary, even if a shorter one later would.
        // After 240 bytes, a 5-byte separator and a 10-byte name make exactly 255 and still fit;
        // an 11-byte name stops the loop.
        if (text.size() + added > kSummaryLimit) break;
        if (!text.empty()) text += separator;
        text += name;
    }
    // Reached with no text when no restriction is active, and also when none of the active ones
    // had a loadable name.
    if (text.empty()) LoadIndexedString(text, kSummaryTextList, kNothingSelectedIndex);
}

// Writes name, description and restrictions caption, then one line for each entry. The captions
// are written even when their values are empty.
void CFilterRecord::GetPlainText(CFileStream& file) {
    std::string name, description;
    GetName(name);
    GetDescription(description);
    WriteLine(file, kNameCaption, name);
    WriteLine(file, kDescriptionCaption, description);
    WriteLine(file, kRestrictionsCaption);
    for (const DescriptionLine& line : DescribeRestrictions(Restrictions(), Owner())) {
        WriteLine(file, line.label, line.value);
    }
}

// The caller passes in the first free position, and top comes back one line height further for
// each of the three captions and each restriction, ready for whatever is printed next.
void CFilterRecord::Print(ILayoutSink& page, int32_t& top) {
    const int16_t height = page.LineHeight();
    std::string name, description;
    GetName(name);
    GetDescription(description);

    page.Add(TextItem(kNameCaption, kCaptionFont, 0, top, height));
    page.Add(TextItem(name, kValueFont, -1, top, height));
    top += height;
    page.Add(TextItem(kDescriptionCaption, kCaptionFont, 0, top, height));
    page.Add(TextItem(description, kValueFont, -1, top, height));
    top += height;
    page.Add(TextItem(kRestrictionsCaption, kCaptionFont, 0, top, height));
    top += height;

    for (const DescriptionLine& line : DescribeRestrictions(Restrictions(), Owner())) {
        switch (line.form) {
            case DescriptionLine::Form::kText:
                // The value is empty for this form, so this is the sentence AddText stored, cut by
                // TextItem if it is too long.
                page.Add(TextItem(line.label + line.value, kValueFont, kRestrictionX, top, height));
                break;
            case DescriptionLine::Form::kContains:
                // Two items give label and value a length limit each, so the label takes nothing
                // from the room for the searched text.
                page.Add(TextItem(line.label, kValueFont, kRestrictionX, top, height));
                page.Add(TextItem(line.value, kValueFont, -1, top, height));
                break;
            case DescriptionLine::Form::kList:
                // A list of names can be long, so it goes into a block and does not pass through
                // TextItem, which would cut it.
                page.Add(CLayoutTextBlock(line.label + line.value, kValueFont, kRestrictionX, top,
                                          height));
                break;
        }
        top += height;
    }
}
