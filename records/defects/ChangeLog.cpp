/*
 * Compares two versions of one defect and builds the text that tells what changed. One string
 * passes through all the steps, each appending its part: the defect's own fields, the reported-by
 * entries, the notification list, then the events. Entries and events are paired by serial number,
 * not by position; a pair collects its differences in a CSection, which stays silent when there
 * are none, while an item found in one version only is written out whole. Ids are compared as
 * numbers and turned into names only for display, mostly through the document. The lines written
 * here end in CR.
 */
#include "records/defects/ChangeLog.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/Record.h"
#include "core/containers/Compare.h"
#include "core/containers/CountedString.h"
#include "core/containers/Dates.h"
#include "core/containers/FileStream.h"
#include "core/containers/LineEnds.h"
#include "core/containers/Messages.h"
#include "core/containers/ValueArray.h"
#include "core/services/IDBDoc.h"
#include "core/store/FileFormat.h"
#include "records/defects/DefectEvent.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/defects/ReportedByEntry.h"
#include "records/project/UserRecord.h"

namespace {

// The first six lists are read through ListItemName; resolutions have a function of their own, and
// the user table is searched record by record.
constexpr uint32_t kTypeList = FourCharCode("type");
constexpr uint32_t kPriorityList = FourCharCode("prio");
constexpr uint32_t kProductList = FourCharCode("prod");
constexpr uint32_t kComponentList = FourCharCode("comp");
constexpr uint32_t kSeverityList = FourCharCode("sevr");
constexpr uint32_t kReproducibilityList = FourCharCode("rpro");
constexpr uint32_t kResolutionList = FourCharCode("reso");
constexpr uint32_t kUserTable = FourCharCode("user");

constexpr int kUnknownUserText = 21304;  // "Unknown"
constexpr int kYesText = 24700;          // "Yes"; "No" follows it

// What the log calls an event, and how it labels the event's user, by event type.
struct EventNames {
    // Goes into the heads, as in "**** Changed Fix dated ... ****".
    const char* kind;
    // Starts the item for a changed user, as in "Fixed by changed from [a] to [b]".
    const char* userLabel;
};

// An unlisted type gives two empty texts rather than null pointers, because the callers append
// both without a test.
EventNames NamesOf(int16_t type) {
    switch (type) {
        case kEventOpen: return {"Found by", "Found by"};
        case kEventAssign: return {"Assignment", "Assigned to"};
        case kEventFix: return {"Fix", "Fixed by"};
        case kEventVerify: return {"Verification", "Verified by"};
        case kEventClose: return {"Closed", "Closed by"};
        case kEventReopen: return {"Re-open", "Re-opened by"};
        case kEventEstimate: return {"Estimate", "Estimated by"};
        case kEventComment: return {"Comment", "Comment by"};
        case kEventReleaseNotes: return {"Release Notes", "Release Notes by"};
        default: return {"", ""};
    }
}

// ---- Value texts ------------------------------------------------------------------------------

std::string ListItemName(IDBDoc* document, uint32_t list, uint32_t id) {
    std::string name;
    GetListItemName(document, list, id, name);
    return name;
}

std::string ResolutionName(IDBDoc* document, uint32_t id) {
    std::string name;
    // With a document the name is asked of the document itself, unlike the names of the other
    // lists; the list function serves here only for the text shown without one.
    if (document != nullptr) {
        document->GetRecordName(kResolutionList, id, name);
    } else {
        GetListItemName(nullptr, kResolutionList, id, name);  // "<not set>"
    }
    return name;
}

// The display name of a user or customer; empty when there is no such record.
std::string UserName(IDBDoc* document, uint32_t id) {
    std::string name;
    if (document == nullptr) return name;
    // The cast gives null both for a missing record and for a record of another class, so either
    // leaves the name empty.
    if (auto* user = dynamic_cast<CUserRecord*>(document->FindRecord(kUserTable, id))) {
        user->GetDisplayName(name);
    }
    return name;
}

// Who entered a defect, as its column shows it: "Unknown" for nobody.
std::string EnteredByName(IDBDoc* document, uint32_t id) {
    std::string name = UserName(document, id);
    // The test is on the text and not on the id, so a user who no longer exists, one with an empty
    // display name and a null document all show as "Unknown" too.
    if (name.empty()) LoadIndexedString(name, kUnknownUserText, 1);
    return name;
}

std::string DateText(uint32_t date) {
    std::string text;
    FormatDateOrNotSet(date, text);
    return text;
}

std::string YesNo(bool set) {
    std::string text;
    // The items of an indexed string are counted from 1 here: 1 is "Yes" and 2 is "No".
    LoadIndexedString(text, kYesText, set ? 1 : 2);
    return text;
}

std::string ResultText(const CVerifyEvent& event) {
    std::string text;
    event.GetResultText(text);
    return text;
}

// Hours as "%5.2lf" writes them in the C locale, whatever locale the process runs in (a desktop
// process takes the user's, whose decimal separator may be a comma). Hours not given (negative)
// show as 0.
std::string HoursText(double hours) {
    // Written as a negated test so that NaN is caught as well: every ordered comparison with NaN
    // is false, and "hours <= 0.0" would let it through.
    if (!(hours > 0.0)) hours = 0.0;
    // The largest double has 309 digits before the point; with the point and two decimals that
    // makes 312 characters, so every finite value fits.
    char buffer[400];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, hours, std::chars_format::fixed, 2);
    std::string text = error == std::errc() ? std::string(buffer, end) : std::string("inf");
    // Pads on the left to the width of 5: 1.5 gives " 1.50", 12.25 gives "12.25", and 100 gives
    // "100.00" with nothing added. A longer text is never cut.
    if (text.size() < 5) text.insert(0, 5 - text.size(), ' ');
    return text;
}

bool HoursDiffer(double a, double b) {
    // NaN is unequal even to itself, so without this test an untouched event whose hours are NaN
    // would be logged as changed. Other values are compared exactly, before any rounding for
    // display.
    if (std::isnan(a) && std::isnan(b)) return false;
    return a != b;
}

// Letter case is left out of the comparison, so a text edited from "crash" to "Crash" adds nothing
// to the log. The notes of events do not go through these functions.
bool TextsDiffer(const char* a, const char* b) { return CompareStringsNoCase(a, b) != 0; }

bool TextsDiffer(const std::string& a, const std::string& b) {
    return CompareStringsNoCase(a.c_str(), b.c_str()) != 0;
}

bool TextsDiffer(const CCountedString& a, const CCountedString& b) {
    return CompareStringsNoCase(a.GetText(), b.GetText()) != 0;
}

bool DaysDiffer(uint32_t a, uint32_t b) { return CompareDateTimes(a, b, false) != 0; }

// GetText can answer null for a text, and building a string or string_view from a null pointer is
// undefined behaviour, so a counted text passes through here before it is shown.
const char* TextOf(const CCountedString& text) {
    return text.GetText() != nullptr ? text.GetText() : "";
}

// "[old] to [new]", the tail of most items.
std::string FromTo(std::string_view before, std::string_view after) {
    // An empty value keeps its brackets, so a version filled in for the first time reads "[] to
    // [1.1]".
    std::string text = "[";
    text += before;
    text += "] to [";
    text += after;
    text += "]";
    return text;
}

// A long text's change, each version on lines of its own.
std::string LongTextChange(std::string_view caption, const CCountedString& before,
                           const CCountedString& after) {
    // For a description going from A to B this gives four lines: "Description changed from...",
    // "[A]", " to..." and "[B]". The last has no CR, since CSection puts in the separators.
    std::string text(caption);
    text += " changed from...\r[";
    text += TextOf(before);
    text += "]\r to...\r[";
    text += TextOf(after);
    text += "]";
    return text;
}

// ---- Plain texts of whole items ---------------------------------------------------------------

std::string TakeText(CMemoryFile& file) {
    // The bytes become a string as they are, then CRLF pairs become single CRs, to match the line
    // ends of the text around them.
    std::vector<unsigned char> bytes = file.TakeData();
    std::string text(bytes.begin(), bytes.end());
    ConvertCRLFToCR(text);
    return text;
}

std::string EntryPlainText(const CReportedByEntry& entry) {
    CMemoryFile file;
    entry.GetPlainText(file);
    return TakeText(file);
}

// Without a project an event cannot name its user or resolution: it gives no text.
std::string EventPlainText(IDBDoc* document, const CDefectEvent& event) {
    CMemoryFile file;
    // With a null document the file stays empty, but the caller still writes the item's head,
    // followed by an empty line.
    if (document != nullptr) event.GetPlainText(*document, file);
    return TakeText(file);
}

// ---- Sections ---------------------------------------------------------------------------------

// The items found for one entry or event that both versions hold, under their head.
class CSection {
public:
    // The caller's head must end in a CR, because Add puts no separator before the first item.
    explicit CSection(std::string head) : text_(std::move(head)) {}

    void Add(std::string_view item) {
        // The CR goes before every item but the first. With the closing CRs of AppendTo, a head
        // and the items A and B become the head's line, "A", "B" and an empty line.
        if (items_ > 0) text_ += '\r';
        text_ += item;
        ++items_;
    }

    // Appends the section, closed, to out; nothing when no item was found.
    void AppendTo(std::string& out) const {
        // The count is tested and not the text, which holds the head from the start. This lets
        // callers open a section before they know whether anything differs.
        if (items_ == 0) return;
        // The first CR ends the last item's line; the second leaves an empty line before whatever
        // follows.
        out += text_;
        out += '\r';
        out += '\r';
    }

private:
    // The head, then the items added so far with their separators.
    std::string text_;
    // Decides both whether Add needs a separator and whether AppendTo writes anything.
    int items_ = 0;
};

// The head of a deleted or added item, its plain text, and a CR.
void AppendWholeItem(std::string& out, std::string_view head, const std::string& plainText) {
    // Nothing is tested for emptiness here: an item that was added or deleted is a change in
    // itself, even when its plain text is empty. The head brings its own CR, so the plain text
    // starts on the next line.
    out += head;
    out += plainText;
    out += '\r';
}

// ---- 1. Defect fields -------------------------------------------------------------------------

void AppendFieldLine(std::string& out, std::string_view caption, std::string_view before,
                     std::string_view after) {
    // A priority going from Low to High gives the line "Priority: [Low] to [High]".
    out += caption;
    out += ": ";
    out += FromTo(before, after);
    out += '\r';
}

// Writes straight into the log, without a head or a section, so the order of the tests below is
// the order of the lines.
void CompareFields(IDBDoc* document, const CDefectRecord& before, const CDefectRecord& after,
                   std::string& out) {
    auto listLine = [&](std::string_view caption, uint32_t list, uint32_t a, uint32_t b) {
        // The ids decide whether there is a line, not the names. Renaming a list item is therefore
        // no change to the defect, while a move between two items of the same name is one.
        if (a == b) return;
        AppendFieldLine(out, caption, ListItemName(document, list, a),
                        ListItemName(document, list, b));
    };
    listLine("Type", kTypeList, before.GetType(), after.GetType());
    listLine("Priority", kPriorityList, before.GetPriority(), after.GetPriority());
    listLine("Product", kProductList, before.GetProduct(), after.GetProduct());
    listLine("Component", kComponentList, before.GetComponent(), after.GetComponent());
    if (TextsDiffer(before.GetReference(), after.GetReference())) {
        AppendFieldLine(out, "Reference", before.GetReference(), after.GetReference());
    }
    listLine("Severity", kSeverityList, before.GetSeverity(), after.GetSeverity());
    // The ids are compared first, as for the lists, and the names are looked up only when they
    // differ.
    if (before.GetEnteredBy() != after.GetEnteredBy()) {
        AppendFieldLine(out, "Entered by", EnteredByName(document, before.GetEnteredBy()),
                        EnteredByName(document, after.GetEnteredBy()));
    }
    if (DaysDiffer(before.GetDateEntered(), after.GetDateEntered())) {
        AppendFieldLine(out, "Date Entered", DateText(before.GetDateEntered()),
                        DateText(after.GetDateEntered()));
    }
    if (TextsDiffer(before.GetSummary(), after.GetSummary())) {
        AppendFieldLine(out, "Summary", before.GetSummary(), after.GetSummary());
    }
    // The workaround is a counted text like an entry's description, but it takes the one-line form
    // of the other fields and not LongTextChange. Line ends within it are kept as they are.
    if (TextsDiffer(before.GetWorkaround(), after.GetWorkaround())) {
        AppendFieldLine(out, "Workaround", TextOf(before.GetWorkaround()),
                        TextOf(after.GetWorkaround()));
    }
}

// ---- 2, 3. Reported-by entries ----------------------------------------------------------------

const CReportedByEntry* FindEntry(const CDefectRecord& defect, uint32_t serial) {
    // Entries are numbered from 1, and a number may give null. The search goes by serial, so an
    // entry keeps its identity when others before it are deleted and its number shifts. A null
    // answer is what CompareEntries takes to mean deleted or added.
    for (uint32_t n = 1; n <= defect.GetReportedByCount(); ++n) {
        const CReportedByEntry* entry = defect.GetReportedByEntry(n);
        if (entry != nullptr && entry->GetSerial() == serial) return entry;
    }
    return nullptr;
}

void CompareEntry(IDBDoc* document, const CReportedByEntry& before, const CReportedByEntry& after,
                  std::string& out) {
    // The head carries the old date even when the date itself was changed, so a reader can find
    // the entry as it stood before; the new date then appears in the first item.
    CSection section("**** Changed reported by dated " + DateText(before.GetDateFound()) +
                     " ****\r");
    if (DaysDiffer(before.GetDateFound(), after.GetDateFound())) {
        section.Add("Date found changed from " +
                    FromTo(DateText(before.GetDateFound()), DateText(after.GetDateFound())));
    }
    // The reporters' ids are compared, but the names come from the entries themselves, so this
    // item needs no document.
    if (before.GetReporter() != after.GetReporter()) {
        std::string a, b;
        before.GetReporterName(a);
        after.GetReporterName(b);
        section.Add("Found by changed from " + FromTo(a, b));
    }
    if (TextsDiffer(before.VersionFound(), after.VersionFound())) {
        section.Add("Version found in changed from " +
                    FromTo(before.VersionFound(), after.VersionFound()));
    }
    if (TextsDiffer(before.GetDescription(), after.GetDescription())) {
        section.Add(LongTextChange("Description", before.GetDescription(),
                                   after.GetDescription()));
    }
    // The CR at the end of this item leaves an empty line before the next item, or a second empty
    // line at the end of the section when it is the last one.
    if (before.GetReproduced() != after.GetReproduced()) {
        // The only item that ends in a CR of its own.
        section.Add("Reproduced changed from " +
                    FromTo(ListItemName(document, kReproducibilityList, before.GetReproduced()),
                           ListItemName(document, kReproducibilityList, after.GetReproduced())) +
                    "\r");
    }
    if (TextsDiffer(before.GetStepsToReproduce(), after.GetStepsToReproduce())) {
        section.Add(LongTextChange("Steps to Reproduce", before.GetStepsToReproduce(),
                                   after.GetStepsToReproduce()));
    }
    if (TextsDiffer(before.GetOtherHardware(), after.GetOtherHardware())) {
        section.Add(LongTextChange("Other Hardware and Software", before.GetOtherHardware(),
                                   after.GetOtherHardware()));
    }
    const uint32_t countBefore = before.GetAttachmentCount();
    const uint32_t countAfter = after.GetAttachmentCount();
    // Attachments are compared by number alone, so replacing one by another gives no item. Going
    // from 3 to 1 gives "Removed 2 attachments". The two branches also keep the unsigned
    // subtraction from wrapping below 0.
    if (countAfter < countBefore) {
        section.Add("Removed " + std::to_string(countBefore - countAfter) + " attachments");
    } else if (countAfter > countBefore) {
        section.Add("Added " + std::to_string(countAfter - countBefore) + " attachments");
    }
    section.AppendTo(out);
}

void CompareEntries(IDBDoc* document, const CDefectRecord& before, const CDefectRecord& after,
                    std::string& out) {
    // This pass follows the old version and settles every entry it holds: changed or untouched
    // when the serial is still there, deleted when not. With the serials 1, 2, 3 before and 2, 3,
    // 4 after, it writes 1 as deleted and compares 2 and 3; the pass below adds 4. Added entries
    // therefore always come last.
    for (uint32_t n = 1; n <= before.GetReportedByCount(); ++n) {
        const CReportedByEntry* entry = before.GetReportedByEntry(n);
        if (entry == nullptr) continue;
        if (const CReportedByEntry* match = FindEntry(after, entry->GetSerial())) {
            CompareEntry(document, *entry, *match, out);
        } else {
            AppendWholeItem(out,
                            "**** Deleted reported by dated " + DateText(entry->GetDateFound()) +
                                " ****\r",
                            EntryPlainText(*entry));
        }
    }
    for (uint32_t n = 1; n <= after.GetReportedByCount(); ++n) {
        const CReportedByEntry* entry = after.GetReportedByEntry(n);
        // An entry that the old version holds was compared above; without this test it would be
        // listed again as added.
        if (entry == nullptr || FindEntry(before, entry->GetSerial()) != nullptr) continue;
        AppendWholeItem(out,
                        "**** Added reported by dated " + DateText(entry->GetDateFound()) +
                            " ****\r",
                        EntryPlainText(*entry));
    }
}

// ---- 4. Notification list ---------------------------------------------------------------------

// The ids of from that other lacks, in from's order.
std::vector<uint32_t> Missing(const std::vector<uint32_t>& from,
                              const std::vector<uint32_t>& other) {
    // With 5, 7, 9 in from and 7 in other, the result is 5, 9. An id that stands twice in from and
    // not in other is kept twice, and so counted twice in the line.
    std::vector<uint32_t> missing;
    for (uint32_t id : from) {
        bool found = false;
        for (uint32_t o : other) found = found || o == id;
        if (!found) missing.push_back(id);
    }
    return missing;
}

// One line naming the users of ids. A user that no longer exists is counted but not named; when
// it is the last one, the name before it keeps its separator.
void AppendNamesLine(IDBDoc* document, const std::vector<uint32_t>& ids, std::string_view verb,
                     std::string& out) {
    // Without this test an untouched list would still produce a line, and BuildChangeHistory would
    // report a change that never happened.
    if (ids.empty()) return;
    out += std::to_string(ids.size());
    out += " name";
    if (ids.size() > 1) out += 's';
    out += ' ';
    out += verb;
    out += " the notification list: ";
    for (size_t i = 0; i < ids.size(); ++i) {
        // A null document is treated like a missing record: the count at the start of the line
        // still holds, but no names follow it.
        CRecord* record = document != nullptr ? document->FindRecord(kUserTable, ids[i]) : nullptr;
        auto* user = dynamic_cast<CUserRecord*>(record);
        if (user == nullptr) continue;
        std::string name;
        user->GetDisplayName(name);
        out += name;
        if (i + 1 < ids.size()) out += ", ";
    }
    out += '\r';
}

void CompareNotificationLists(IDBDoc* document, const CDefectRecord& before,
                              const CDefectRecord& after, std::string& out) {
    // The lists are compared as sets of ids, so the same users in another order give no line.
    const std::vector<uint32_t> idsBefore = before.NotificationIds();
    const std::vector<uint32_t> idsAfter = after.NotificationIds();
    // The swapped arguments make the difference between the two calls. With 3, 4 before and 4, 8
    // after, the first finds 8 as added and the second 3 as removed.
    AppendNamesLine(document, Missing(idsAfter, idsBefore), "added", out);
    AppendNamesLine(document, Missing(idsBefore, idsAfter), "removed", out);
}

// ---- 5, 6. Events -----------------------------------------------------------------------------

const CDefectEvent* FindEvent(const CDefectRecord& defect, uint32_t serial) {
    // Searches as FindEntry does, with null events skipped and the first event of that serial
    // taken.
    for (uint32_t n = 1; n <= defect.GetEventCount(); ++n) {
        const CDefectEvent* event = defect.GetEvent(n);
        if (event != nullptr && event->GetSerial() == serial) return event;
    }
    return nullptr;
}

// Both events must belong to the same serial, a the old version and b the new. Each difference
// becomes one item of the section that CompareEvent opened, which writes the head and decides
// whether anything is printed.
void CompareFix(IDBDoc* document, const CFixEvent& a, const CFixEvent& b, CSection& section) {
    if (HoursDiffer(a.GetHours(), b.GetHours())) {
        section.Add("Hours to fix changed from " + FromTo(HoursText(a.GetHours()),
                                                          HoursText(b.GetHours())));
    }
    if (TextsDiffer(a.GetVersion(), b.GetVersion())) {
        section.Add("Version fixed in changed from " + FromTo(a.GetVersion(), b.GetVersion()));
    }
    if (a.GetResolution() != b.GetResolution()) {
        section.Add("Close resolution changed from " +
                    FromTo(ResolutionName(document, a.GetResolution()),
                           ResolutionName(document, b.GetResolution())));
    }
    if (CompareBools(a.GetAffectsDocumentation(), b.GetAffectsDocumentation()) != 0) {
        // The test against 0 makes every nonzero flag value show as "Yes".
        section.Add("Affects documentation changed from " +
                    FromTo(YesNo(a.GetAffectsDocumentation() != 0),
                           YesNo(b.GetAffectsDocumentation() != 0)));
    }
    if (CompareBools(a.GetAffectsTestPlan(), b.GetAffectsTestPlan()) != 0) {
        section.Add("Affects test plan changed from " +
                    FromTo(YesNo(a.GetAffectsTestPlan() != 0), YesNo(b.GetAffectsTestPlan() != 0)));
    }
}

// Needs no document, since a date, hours and a version text hold no ids to look up.
void CompareEstimate(const CEstimateEvent& a, const CEstimateEvent& b, CSection& section) {
    if (DaysDiffer(a.GetCompletionDate(), b.GetCompletionDate())) {
        section.Add("Estimated fix date changed from " +
                    FromTo(DateText(a.GetCompletionDate()), DateText(b.GetCompletionDate())));
    }
    if (HoursDiffer(a.GetHours(), b.GetHours())) {
        section.Add("Estimated effort changed from " +
                    FromTo(HoursText(a.GetHours()), HoursText(b.GetHours())));
    }
    if (TextsDiffer(a.GetVersion(), b.GetVersion())) {
        section.Add("Estimated version fixed in changed from " +
                    FromTo(a.GetVersion(), b.GetVersion()));
    }
}

// The values of the before event's kind. A serial names one event, so both are of one kind; should
// they not be, there are no kind values to compare.
void CompareKindValues(IDBDoc* document, const CDefectEvent& a, const CDefectEvent& b,
                       CSection& section) {
    switch (a.GetType()) {
        case kEventFix: {
            // The type number does not prove the class of the object, so both casts are checked
            // before use. Only the type of a is switched on; if b is of another class its cast
            // gives null and nothing is added.
            auto* fa = dynamic_cast<const CFixEvent*>(&a);
            auto* fb = dynamic_cast<const CFixEvent*>(&b);
            if (fa != nullptr && fb != nullptr) CompareFix(document, *fa, *fb, section);
            break;
        }
        case kEventVerify: {
            auto* va = dynamic_cast<const CVerifyEvent*>(&a);
            auto* vb = dynamic_cast<const CVerifyEvent*>(&b);
            // The results are compared as stored values, and their texts are fetched only when
            // they differ.
            if (va != nullptr && vb != nullptr && va->GetResult() != vb->GetResult()) {
                section.Add("Verification changed from " +
                            FromTo(ResultText(*va), ResultText(*vb)));
            }
            break;
        }
        case kEventClose: {
            auto* ca = dynamic_cast<const CCloseEvent*>(&a);
            auto* cb = dynamic_cast<const CCloseEvent*>(&b);
            if (ca != nullptr && cb != nullptr && ca->GetResolution() != cb->GetResolution()) {
                section.Add("Close resolution changed from " +
                            FromTo(ResolutionName(document, ca->GetResolution()),
                                   ResolutionName(document, cb->GetResolution())));
            }
            break;
        }
        case kEventEstimate: {
            auto* ea = dynamic_cast<const CEstimateEvent*>(&a);
            auto* eb = dynamic_cast<const CEstimateEvent*>(&b);
            if (ea != nullptr && eb != nullptr) CompareEstimate(*ea, *eb, section);
            break;
        }
        case kEventReleaseNotes: {
            auto* ra = dynamic_cast<const CReleaseNotesEvent*>(&a);
            auto* rb = dynamic_cast<const CReleaseNotesEvent*>(&b);
            if (ra != nullptr && rb != nullptr && TextsDiffer(ra->GetVersion(), rb->GetVersion())) {
                section.Add("Release Notes version changed from " +
                            FromTo(ra->GetVersion(), rb->GetVersion()));
            }
            break;
        }
        // Open, assign, re-open and comment events end here: their date, user and notes have
        // already been compared by CompareEvent.
        default:
            break;
    }
}

void CompareEvent(IDBDoc* document, const CDefectEvent& a, const CDefectEvent& b,
                  std::string& out) {
    const EventNames names = NamesOf(a.GetType());
    // The first literal is made a std::string because two character pointers cannot be added. The
    // kind and the date are those of the old version, as in the head of a changed entry.
    CSection section(std::string("**** Changed ") + names.kind + " dated " +
                     DateText(a.GetDate()) + " ****\r");
    if (DaysDiffer(a.GetDate(), b.GetDate())) {
        section.Add("Date changed from " + FromTo(DateText(a.GetDate()), DateText(b.GetDate())));
    }
    // A user without a record shows as empty brackets here, not as "Unknown", because the name
    // comes from UserName and not from EnteredByName.
    if (a.GetUser() != b.GetUser()) {
        section.Add(std::string(names.userLabel) + " changed from " +
                    FromTo(UserName(document, a.GetUser()), UserName(document, b.GetUser())));
    }
    // Notes are compared with their own IsEqual and not with TextsDiffer. Both pointers are used
    // without a test, so every event must have a notes object, even one without text.
    if (!a.GetNotes()->IsEqual(b.GetNotes())) {
        section.Add(LongTextChange("Notes", *a.GetNotes(), *b.GetNotes()));
    }
    // The values of the kind come last, so every changed event lists its date, user and notes
    // first, whatever its type.
    CompareKindValues(document, a, b, section);
    section.AppendTo(out);
}

std::string EventHead(std::string_view what, const CDefectEvent& event) {
    // For a fix event and "Deleted" this gives "**** Deleted Fix dated ", the date and " ****".
    // The closing CR is part of the head because AppendWholeItem puts nothing between head and
    // plain text.
    std::string head = "**** ";
    head += what;
    head += ' ';
    head += NamesOf(event.GetType()).kind;
    head += " dated ";
    head += DateText(event.GetDate());
    head += " ****\r";
    return head;
}

void CompareEvents(IDBDoc* document, const CDefectRecord& before, const CDefectRecord& after,
                   std::string& out) {
    // Works in two passes like CompareEntries: changed and deleted events in the old order, then
    // added ones in the new order. An event replaced by one with a new serial therefore shows as a
    // deletion and an addition, not as a change.
    for (uint32_t n = 1; n <= before.GetEventCount(); ++n) {
        const CDefectEvent* event = before.GetEvent(n);
        if (event == nullptr) continue;
        if (const CDefectEvent* match = FindEvent(after, event->GetSerial())) {
            CompareEvent(document, *event, *match, out);
        } else {
            AppendWholeItem(out, EventHead("Deleted", *event), EventPlainText(document, *event));
        }
    }
    for (uint32_t n = 1; n <= after.GetEventCount(); ++n) {
        const CDefectEvent* event = after.GetEvent(n);
        // Events that both versions hold were dealt with in the first pass, so only those with a
        // serial unknown to the old version go on.
        if (event == nullptr || FindEvent(before, event->GetSerial()) != nullptr) continue;
        AppendWholeItem(out, EventHead("Added", *event), EventPlainText(document, *event));
    }
}

}  // namespace

// The document may be null. User names then come out empty, or as "Unknown" for whoever entered
// the defect, and added or deleted events show their heads alone.
bool BuildChangeHistory(IDBDoc* document, const CDefectRecord& before, const CDefectRecord& after,
                        std::string& out) {
    // The steps below only append, so text left over from the caller would stay in the log and
    // make the answer true without any change.
    out.clear();
    CompareFields(document, before, after, out);
    CompareEntries(document, before, after, out);
    CompareNotificationLists(document, before, after, out);
    CompareEvents(document, before, after, out);
    // Each step writes nothing when it finds no difference, so an empty text means that none of
    // the comparisons found one.
    return !out.empty();
}
