// The texts and renderings of the events: type names, details texts, printed items, plain text and
// HTML. The stream form and the fields are in DefectEvent.cpp.
#include <charconv>
#include <initializer_list>
#include <string>
#include <string_view>
#include <system_error>

#include "core/containers/Dates.h"
#include "core/containers/Messages.h"
#include "core/services/IDBDoc.h"
#include "core/services/IReports.h"
#include "core/store/FileFormat.h"
#include "platform/DateText.h"
#include "records/defects/DefectEvent.h"
#include "records/defects/HtmlText.h"
#include "records/project/UserRecord.h"

namespace {

// The code UserName passes to FindRecord to pick the table; kResolutionList does the same job in
// GetRecordName.
constexpr uint32_t kUserTable = FourCharCode("user");
constexpr uint32_t kResolutionList = FourCharCode("reso");

// List numbers for the indexed string calls. The first list is indexed by the event's type number,
// the second by the fixed positions below, so a change to either list's order has to be matched
// here or in the type numbers.
constexpr int kTypeNameList = 24600;
constexpr int kFlagTextList = 24700;
constexpr int kYesIndex = 1;
constexpr int kNoIndex = 2;
constexpr int kPassedIndex = 4;
constexpr int kFailedIndex = 5;
constexpr int kVersionNotSetIndex = 11;

// Held in code, while the failed and passed texts come from kFlagTextList. GetResultText falls
// back on it for a result that is neither of those two.
constexpr std::string_view kPassedCustomerToVerifyText =
    "Passed verify, need customer verification";

// Report fonts of the printed rows.
constexpr int16_t kCaptionFont = 1;
constexpr int16_t kValueFont = 0;
// A text item at this x continues the line after the item before it.
constexpr int32_t kContinueLine = -1;
// Where the notes caption of every kind stands, in twips.
constexpr int32_t kNotesX = 720;
// The release notes block stands further in: 20 twips for each of the 15 characters of its
// caption.
constexpr int32_t kReleaseNotesIndent = 300;

// Ends the lines of the plain text; the HTML writer breaks its rows with a bare "\n" instead.
constexpr std::string_view kLineEnd = "\r\n";

// ---- Values -----------------------------------------------------------------------------------

std::string UserName(IDBDoc& document, uint32_t id) {
    std::string name;
    // The cast gives null both when no record comes back and when the record is of another class.
    // In either case the name stays empty, and the renderings show the caption with nothing after
    // it.
    if (auto* user = dynamic_cast<CUserRecord*>(document.FindRecord(kUserTable, id))) {
        user->GetDisplayName(name);
    }
    return name;
}

std::string ResolutionName(IDBDoc& document, uint32_t id) {
    std::string name;
    // The name starts out empty and no result is checked, so a call that writes nothing shows as
    // an empty resolution.
    document.GetRecordName(kResolutionList, id, name);
    return name;
}

// The short date; empty while not set. Day 0 of the calendar is a date like any other here
// (FormatDate takes it for none), except where zeroIsUnset says otherwise.
std::string DateText(uint32_t date, bool zeroIsUnset = false) {
    // The test for kDateNotSet holds for all callers; the one for 0 applies on request. So date 0
    // gives an empty text with zeroIsUnset, and the calendar's first day without it.
    if (date == kDateNotSet || (zeroIsUnset && date == 0)) return {};
    DateFields fields;
    SecondsToDateFields(date, fields);
    // Just year, month and day go on, so two events at different times of one day show the same
    // text.
    return platform::FormatShortDate({fields.year, fields.month, fields.day});
}

// "%5.2lf" whatever the process's numeric locale: two decimals, a point, right-aligned in five
// characters. Hours as large as a double holds still come out whole.
std::string FormatHours(double hours) {
    // The largest double has 309 digits before the point; with a sign, the point and two decimals
    // that makes 313 characters, so 400 hold any finite value.
    char buffer[400];
    const std::to_chars_result result =
        std::to_chars(buffer, buffer + sizeof buffer, hours, std::chars_format::fixed, 2);
    // to_chars writes no terminating zero, so the end of the text has to come from result.ptr. On
    // an error the text starts empty and the padding below turns it into five blanks.
    std::string text(buffer, result.ec == std::errc() ? result.ptr : buffer);
    // 1.5 becomes "1.50", four characters, and gets one blank in front; 12.25 already fills five
    // and stays. The size test also guards the unsigned subtraction, which would wrap for a longer
    // text.
    if (text.size() < 5) text.insert(0, 5 - text.size(), ' ');
    return text;
}

std::string HoursText(double hours) { return hours < 0.0 ? std::string("?") : FormatHours(hours); }

// Any nonzero flag counts as yes, not just 1.
std::string YesNo(uint8_t flag) {
    return IndexedText(kFlagTextList, flag != 0 ? kYesIndex : kNoIndex);
}

// The view points into the event's own notes and copies nothing, so it must not be kept past a
// change to them or the end of the event. GetNotes has to return an object, since its result is
// used without a test.
std::string_view NotesOf(const CDefectEvent& event) {
    const CCountedString* notes = event.GetNotes();
    return {notes->GetText(), static_cast<size_t>(notes->GetLength())};
}

// Appends piece when the text then still fits a details text; a piece that does not fit is left
// out whole, so the history list never shows half a value.
void AppendPiece(std::string& text, std::string_view piece) {
    // A text that lands exactly on kMaxOtherInfoLength still fits. The test is made afresh for
    // each piece, so a short piece can still be added after a longer one was left out.
    if (text.size() + piece.size() <= kMaxOtherInfoLength) text += piece;
}

// ---- Printed rows -----------------------------------------------------------------------------

class EventPrinter {
public:
    // Keeps a reference to the caller's top, so the rows used here move the caller's position too
    // and the next thing printed there starts below them. The line height is read once and holds
    // for the whole event.
    EventPrinter(ILayoutSink& page, int32_t& top)
        : page_(page), top_(top), lineHeight_(page.LineHeight()) {}

    // A bold caption at x and its value right after it, on the current row.
    void Value(std::string_view caption, int32_t x, std::string_view value) {
        // The two items must be added in this order with nothing between them, because the value
        // has no x of its own and continues after the item before it. top_ stays put, which lets
        // several values share a row.
        page_.Add(CLayoutText(caption, kCaptionFont, x, top_, lineHeight_));
        page_.Add(CLayoutText(value, kValueFont, kContinueLine, top_, lineHeight_));
    }
    // Value does not move down by itself, so a row ends here; without this call the next values
    // would print over the same line.
    void NextRow() { top_ += lineHeight_; }
    // The fix's first rows stand half a line apart.
    void NextRowWithGap() { top_ += lineHeight_ + lineHeight_ / 2; }

    // Half a line lower, the caption at the notes position and the notes wrapped after it; then
    // one line more. Nothing for empty notes.
    void Notes(std::string_view caption, std::string_view notes, int32_t indent = 0) {
        // Returns before top_ is touched, so an event without notes leaves no gap either.
        if (notes.empty()) return;
        top_ += lineHeight_ / 2;
        page_.Add(CLayoutText(caption, kCaptionFont, kNotesX, top_, lineHeight_));
        // The notes get an x of their own instead of kContinueLine. A caption 700 wide puts them
        // at 720 + 700 = 1420, or at 1720 with the indent of the release notes.
        const int32_t x = kNotesX + page_.TextWidth(caption) + indent;
        page_.Add(CLayoutTextBlock(std::string(notes), kValueFont, x, top_, lineHeight_));
        top_ += lineHeight_;
    }

private:
    ILayoutSink& page_;
    // Belongs to the caller and must outlive the printer.
    int32_t& top_;
    const int16_t lineHeight_;
};

// ---- Plain text -------------------------------------------------------------------------------

class PlainTextWriter {
public:
    // Adds nothing between caption and value, so a caption brings its own colon and blank. An
    // empty value still gives a line with the caption alone.
    void Line(std::string_view caption, std::string_view value) {
        text_ += caption;
        text_ += value;
        text_ += kLineEnd;
    }
    // The caption, the notes with their line ends made CR LF, and a line end; nothing for empty
    // notes.
    void Notes(std::string_view caption, std::string_view notes) {
        if (notes.empty()) return;
        text_ += caption;
        for (size_t i = 0; i < notes.size(); ++i) {
            text_ += notes[i];
            // Adds the LF that a lone CR lacks: "a\rb\r\nc" becomes "a\r\nb\r\nc". The test for
            // the last character comes first, so the look ahead never reads beyond the notes. An
            // LF without a CR passes through unchanged.
            if (notes[i] == '\r' && (i + 1 == notes.size() || notes[i + 1] != '\n')) text_ += '\n';
        }
        text_ += kLineEnd;
    }
    // Lines pile up in text_ until this call, so a rendering has to end with it; without it
    // nothing reaches the file.
    void WriteTo(CFileStream& file) const { file.Write(text_.data(), text_.size()); }

private:
    std::string text_;
};

// ---- HTML -------------------------------------------------------------------------------------

class HtmlTableWriter {
public:
    // Opens the table and its first row, so cells can follow at once. The order is cells, NextRow
    // between rows, then Finish once, which closes what was opened here and does the writing.
    HtmlTableWriter() {
        html_ = "<TABLE BORDER=0 CELLSPACING=0 CELLPADDING=4 WIDTH=100%>\n";
        html_ += kRowStart;
    }

    // One cell: format with each "%s" replaced by the next value, escaped.
    void Cell(std::string_view format, std::initializer_list<std::string_view> values) {
        // The format goes out as it is, tags included, and just the values are escaped. The views
        // may point at temporary strings in the caller's argument list: those live until the call
        // ends, and their text is copied into html_ before that.
        auto value = values.begin();
        size_t start = 0;
        // The search runs over the format and not over the growing output, so a "%s" inside a
        // user's value is left as text. Each round copies the part before the mark, adds a value
        // and resumes two characters on, behind the mark.
        for (size_t at = format.find("%s"); at != std::string_view::npos;
             at = format.find("%s", start)) {
            html_ += format.substr(start, at - start);
            // A mark without a value left is replaced by nothing, and values beyond the last mark
            // are ignored.
            if (value != values.end()) html_ += Escaped(*value++);
            start = at + 2;
        }
        html_ += format.substr(start);
    }
    void NextRow() {
        html_ += "</TR>\n";
        html_ += kRowStart;
    }

    // The notes row (empty without notes) and the end of the table, written out.
    void Finish(std::string_view notesCellStart, std::string_view notes, CFileStream& file) {
        // This row is opened even without notes, so the table then ends with an empty row.
        NextRow();
        if (!notes.empty()) {
            // The caller's text opens the cell and sets its COLSPAN, which should equal the number
            // of columns above; the closing tag is added here.
            html_ += notesCellStart;
            html_ += Escaped(notes);
            html_ += "</TD>";
        }
        html_ += "</TR>\n</TABLE>\n";
        file.Write(html_.data(), html_.size());
    }

private:
    // Works on a copy, because HtmlEscape changes its argument in place and the view may show the
    // event's own data.
    static std::string Escaped(std::string_view value) {
        std::string text(value);
        HtmlEscape(text);
        return text;
    }

    static constexpr std::string_view kRowStart = "<TR BGCOLOR=#FFFFFF>";
    std::string html_;
};

}  // namespace

// ---- Type names and details -------------------------------------------------------------------

void CDefectEvent::GetTypeName(std::string& text) const {
    // The type number is the index itself, so a new event kind needs its name at that position of
    // the list.
    LoadIndexedString(text, kTypeNameList, GetType());
}

// Clearing matters: a caller that reuses one string would otherwise see the details of the event
// before.
void CDefectEvent::GetOtherInfo(std::string& text) const { text.clear(); }

void CFixEvent::GetOtherInfo(std::string& text) const {
    text.clear();
    AppendPiece(text, "Effort: ");
    if (hours_ < 0.0) {
        AppendPiece(text, "??");
        return;
    }
    AppendPiece(text, FormatHours(hours_) + " hours");
    // Each piece brings its leading blank, and " and" needs both flags. With 12.25 hours and both
    // set the text is "Effort: 12.25 hours Affects Docs and Test Plans"; with the second alone it
    // ends in "Affects Test Plans".
    if (affectsDocumentation_ != 0 || affectsTestPlan_ != 0) AppendPiece(text, " Affects");
    if (affectsDocumentation_ != 0) AppendPiece(text, " Docs");
    if (affectsDocumentation_ != 0 && affectsTestPlan_ != 0) AppendPiece(text, " and");
    if (affectsTestPlan_ != 0) AppendPiece(text, " Test Plans");
}

void CVerifyEvent::GetResultText(std::string& text) const {
    switch (result_) {
        case kVerifyFailed: text = IndexedText(kFlagTextList, kFailedIndex); break;
        case kVerifyPassed: text = IndexedText(kFlagTextList, kPassedIndex); break;
        // Takes in any other value, so a result added later would show this text until it gets a
        // case of its own.
        default: text = kPassedCustomerToVerifyText; break;
    }
}

void CVerifyEvent::GetOtherInfo(std::string& text) const {
    std::string result;
    GetResultText(result);
    text.clear();
    // Goes through AppendPiece, so a result text too long for the details leaves them empty
    // instead of cut off.
    AppendPiece(text, result);
}

void CEstimateEvent::GetOtherInfo(std::string& text) const {
    text.clear();
    auto part = [&text](std::string_view caption, const std::string& value) {
        // Separator, caption and value form one piece, so a part that does not fit takes its comma
        // along. The comma depends on text being nonempty, not on the part's place: 12.5 hours and
        // version 2.1 without a date give "Hours: 12.50, Version: 2.1".
        AppendPiece(text, (text.empty() ? std::string() : std::string(", ")) +
                              std::string(caption) + value);
    };
    if (hours_ >= 0.0) part("Hours: ", FormatHours(hours_));
    // Tested here because DateText would return an empty text for an unset date and leave a bare
    // "Date: ".
    if (completionDate_ != kDateNotSet) part("Date: ", DateText(completionDate_));
    if (!version_.empty()) part("Version: ", version_);
}

void CReleaseNotesEvent::GetOtherInfo(std::string& text) const {
    text.clear();
    AppendPiece(text, "Version Released: ");
    AppendPiece(text,
                version_.empty() ? IndexedText(kFlagTextList, kVersionNotSetIndex) : version_);
}

// ---- The base: nothing to show ------------------------------------------------------------------

void CDefectEvent::Print(IDBDoc&, ILayoutSink&, int32_t&) const {}
void CDefectEvent::GetPlainText(IDBDoc&, CFileStream&) const {}
void CDefectEvent::GetHtml(IDBDoc&, CFileStream&) const {}

// ---- Assign -----------------------------------------------------------------------------------

void CAssignEvent::Print(IDBDoc& document, ILayoutSink& page, int32_t& top) const {
    EventPrinter printer(page, top);
    printer.Value("Assigned to: ", 0, UserName(document, GetUser()));
    // Column positions are in twips, 1440 to the inch: 3960 is 2.75 inches, and the third column
    // used by other kinds, 7920, is 5.5.
    printer.Value("Date Assigned: ", 3960, DateText(GetDate()));
    printer.NextRow();
    printer.Notes("Notes: ", NotesOf(*this));
}

void CAssignEvent::GetPlainText(IDBDoc& document, CFileStream& file) const {
    PlainTextWriter text;
    text.Line("Assigned to: ", UserName(document, GetUser()));
    text.Line("Date Assigned: ", DateText(GetDate()));
    text.Notes("Comments: ", NotesOf(*this));
    // The event goes out in a single write, after all its lines are gathered.
    text.WriteTo(file);
}

void CAssignEvent::GetHtml(IDBDoc& document, CFileStream& file) const {
    HtmlTableWriter html;
    html.Cell("<TD><B>Assigned to:</B> %s</TD>", {UserName(document, GetUser())});
    html.Cell("<TD><B>Date Assigned:</B> %s</TD>", {DateText(GetDate())});
    // COLSPAN=2 spans the two cells above; a cell added to that row needs a higher number here.
    html.Finish("<TD COLSPAN=2><B>Comments:</B> ", NotesOf(*this), file);
}

// ---- Comment ----------------------------------------------------------------------------------

void CCommentEvent::Print(IDBDoc& document, ILayoutSink& page, int32_t& top) const {
    EventPrinter printer(page, top);
    printer.Value("Comment by: ", 0, UserName(document, GetUser()));
    printer.Value("Date Entered: ", 3960, DateText(GetDate()));
    printer.NextRow();
    printer.Notes("Comments: ", NotesOf(*this));
}

void CCommentEvent::GetPlainText(IDBDoc& document, CFileStream& file) const {
    PlainTextWriter text;
    text.Line("Comment by: ", UserName(document, GetUser()));
    text.Line("Date Commented: ", DateText(GetDate()));
    text.Notes("Comments: ", NotesOf(*this));
    text.WriteTo(file);
}

void CCommentEvent::GetHtml(IDBDoc& document, CFileStream& file) const {
    HtmlTableWriter html;
    html.Cell("<TD><B>Comment by:</B> %s</TD>", {UserName(document, GetUser())});
    html.Cell("<TD><B>Date Commented:</B> %s</TD>", {DateText(GetDate())});
    html.Finish("<TD COLSPAN=2><B>Comments:</B> ", NotesOf(*this), file);
}

// ---- Release notes ----------------------------------------------------------------------------

void CReleaseNotesEvent::Print(IDBDoc& document, ILayoutSink& page, int32_t& top) const {
    EventPrinter printer(page, top);
    printer.Value("Released by: ", 0, UserName(document, GetUser()));
    printer.Value("Date Released: ", 3960, DateText(GetDate()));
    printer.Value("Version Released: ", 7200, version_);
    printer.NextRow();
    // The notes start at 720 plus the caption's width plus 300.
    printer.Notes("Release Notes: ", NotesOf(*this), kReleaseNotesIndent);
}

void CReleaseNotesEvent::GetPlainText(IDBDoc& document, CFileStream& file) const {
    PlainTextWriter text;
    text.Line("Entered by: ", UserName(document, GetUser()));
    text.Line("Date Released: ", DateText(GetDate()));
    text.Line("Version Released: ", version_);
    text.Notes("Release Notes: ", NotesOf(*this));
    text.WriteTo(file);
}

void CReleaseNotesEvent::GetHtml(IDBDoc& document, CFileStream& file) const {
    HtmlTableWriter html;
    html.Cell("<TD><B>Entered by:</B> %s</TD>", {UserName(document, GetUser())});
    html.Cell("<TD><B>Date Released:</B> %s</TD>", {DateText(GetDate())});
    html.Cell("<TD><B>Version Released:</B> %s</TD>", {version_});
    html.Finish("<TD COLSPAN=3><B>Release Notes:</B> ", NotesOf(*this), file);
}

// ---- Estimate ---------------------------------------------------------------------------------

void CEstimateEvent::Print(IDBDoc& document, ILayoutSink& page, int32_t& top) const {
    EventPrinter printer(page, top);
    printer.Value("Estimated by: ", 0, UserName(document, GetUser()));
    // The estimate passes true here, so a date of 0 prints as empty and not as the calendar's
    // first day.
    printer.Value("Date Estimated: ", 3960, DateText(GetDate(), true));
    printer.NextRow();
    printer.Value("Estimated Effort: ", 0, HoursText(hours_));
    printer.Value("Estimated completion date: ", 3960, DateText(completionDate_, true));
    printer.Value("or version: ", 7920, version_);
    printer.NextRow();
    printer.Notes("Assumptions: ", NotesOf(*this));
}

void CEstimateEvent::GetPlainText(IDBDoc& document, CFileStream& file) const {
    PlainTextWriter text;
    text.Line("Estimated by: ", UserName(document, GetUser()));
    text.Line("Date Estimated: ", DateText(GetDate(), true));
    text.Line("Estimated Effort: ", HoursText(hours_));
    text.Line("Estimated completion date: ",
              DateText(completionDate_, true) + "  or version: " + version_);
    text.Notes("Estimate Notes: ", NotesOf(*this));
    text.WriteTo(file);
}

void CEstimateEvent::GetHtml(IDBDoc& document, CFileStream& file) const {
    HtmlTableWriter html;
    html.Cell("<TD><B>Estimated by:</B> %s</TD>", {UserName(document, GetUser())});
    html.Cell("<TD><B>Date Estimated:</B> %s</TD>", {DateText(GetDate())});
    html.NextRow();
    html.Cell("<TD><B>Estimated Effort:</B> %s</TD>", {HoursText(hours_)});
    // One cell with two marks: the values fill them in list order, so the date has to come before
    // the version.
    html.Cell("<TD><B>Estimated completion date:</B> %s or version: %s</TD>",
              {DateText(completionDate_, true), version_});
    html.Finish("<TD COLSPAN=2><B>Notes:</B> ", NotesOf(*this), file);
}

// ---- Fix --------------------------------------------------------------------------------------

void CFixEvent::Print(IDBDoc& document, ILayoutSink& page, int32_t& top) const {
    // With a line height of 240 the three rows stand at top, top + 360 and top + 720. The last
    // NextRow leads to top + 960, where an event without notes ends; notes start at 1080 and leave
    // top at 1320.
    EventPrinter printer(page, top);
    printer.Value("Fixed by: ", 0, UserName(document, GetUser()));
    printer.Value("Date Fixed: ", 3960, DateText(GetDate()));
    printer.NextRowWithGap();
    printer.Value("Version: ", 720, version_);
    printer.Value("Resolution: ", 3960, ResolutionName(document, resolution_));
    printer.Value("Hours to Fix: ", 7920, HoursText(hours_));
    printer.NextRowWithGap();
    printer.Value("Affects Documentation: ", 720, YesNo(affectsDocumentation_));
    printer.Value("Affects Test Plan: ", 3960, YesNo(affectsTestPlan_));
    printer.NextRow();
    printer.Notes("Notes: ", NotesOf(*this));
}

void CFixEvent::GetPlainText(IDBDoc& document, CFileStream& file) const {
    PlainTextWriter text;
    text.Line("Fixed by: ", UserName(document, GetUser()));
    text.Line("Date Fixed: ", DateText(GetDate()));
    text.Line("Version: ", version_);
    text.Line("Resolution: ", ResolutionName(document, resolution_));
    text.Line("Hours to Fix: ", HoursText(hours_));
    text.Line("Affects Documentation: ", YesNo(affectsDocumentation_));
    text.Line("Affects Test Plan: ", YesNo(affectsTestPlan_));
    text.Notes("Notes: ", NotesOf(*this));
    text.WriteTo(file);
}

void CFixEvent::GetHtml(IDBDoc& document, CFileStream& file) const {
    HtmlTableWriter html;
    html.Cell("<TD><B>Fixed by:</B> %s</TD>", {UserName(document, GetUser())});
    // The middle row has three cells, so this date and the test plan flag below each span two
    // columns to fill the same width.
    html.Cell("<TD COLSPAN=2><B>Date Fixed:</B> %s</TD>", {DateText(GetDate())});
    html.NextRow();
    html.Cell("<TD><B>Version:</B> %s</TD>", {version_});
    html.Cell("<TD><B>Resolution:</B> %s</TD>", {ResolutionName(document, resolution_)});
    html.Cell("<TD><B>Hours to Fix:</B> %s</TD>", {HoursText(hours_)});
    html.NextRow();
    html.Cell("<TD><B>Affects Documentation:</B> %s</TD>", {YesNo(affectsDocumentation_)});
    html.Cell("<TD COLSPAN=2><B>Affects Test Plan:</B> %s</TD>", {YesNo(affectsTestPlan_)});
    html.Finish("<TD COLSPAN=3><B>Notes:</B> ", NotesOf(*this), file);
}

// ---- Verify -----------------------------------------------------------------------------------

void CVerifyEvent::Print(IDBDoc& document, ILayoutSink& page, int32_t& top) const {
    std::string result;
    // Fetched through GetResultText, as in the details text, so all renderings word a result
    // alike.
    GetResultText(result);
    EventPrinter printer(page, top);
    printer.Value("Verified by: ", 0, UserName(document, GetUser()));
    printer.Value("Date Verified: ", 3960, DateText(GetDate()));
    printer.Value("Result: ", 7920, result);
    printer.NextRow();
    printer.Notes("Notes: ", NotesOf(*this));
}

void CVerifyEvent::GetPlainText(IDBDoc& document, CFileStream& file) const {
    std::string result;
    GetResultText(result);
    PlainTextWriter text;
    text.Line("Verified by: ", UserName(document, GetUser()));
    text.Line("Date Verified: ", DateText(GetDate()));
    text.Line("Result: ", result);
    text.Notes("Notes: ", NotesOf(*this));
    text.WriteTo(file);
}

void CVerifyEvent::GetHtml(IDBDoc& document, CFileStream& file) const {
    std::string result;
    GetResultText(result);
    HtmlTableWriter html;
    html.Cell("<TD><B>Verified by:</B> %s</TD>", {UserName(document, GetUser())});
    html.Cell("<TD><B>Date Verified:</B> %s</TD>", {DateText(GetDate())});
    html.Cell("<TD><B>Result:</B> %s</TD>", {result});
    html.Finish("<TD COLSPAN=3><B>Notes:</B> ", NotesOf(*this), file);
}

// ---- Close ------------------------------------------------------------------------------------

void CCloseEvent::Print(IDBDoc& document, ILayoutSink& page, int32_t& top) const {
    EventPrinter printer(page, top);
    printer.Value("Closed by: ", 0, UserName(document, GetUser()));
    printer.Value("Date Closed: ", 3960, DateText(GetDate()));
    // The event stores the resolution as an id; its name is looked up at each rendering, so a
    // renamed resolution shows its new name.
    printer.Value("Resolution: ", 7920, ResolutionName(document, resolution_));
    printer.NextRow();
    printer.Notes("Notes: ", NotesOf(*this));
}

void CCloseEvent::GetPlainText(IDBDoc& document, CFileStream& file) const {
    PlainTextWriter text;
    text.Line("Closed by: ", UserName(document, GetUser()));
    text.Line("Date Closed: ", DateText(GetDate()));
    text.Line("Resolution: ", ResolutionName(document, resolution_));
    text.Notes("Notes: ", NotesOf(*this));
    text.WriteTo(file);
}

void CCloseEvent::GetHtml(IDBDoc& document, CFileStream& file) const {
    HtmlTableWriter html;
    html.Cell("<TD><B>Closed by:</B> %s</TD>", {UserName(document, GetUser())});
    html.Cell("<TD><B>Date Closed:</B> %s</TD>", {DateText(GetDate())});
    html.Cell("<TD><B>Resolution:</B> %s</TD>", {ResolutionName(document, resolution_)});
    html.Finish("<TD COLSPAN=3><B>Comments:</B> ", NotesOf(*this), file);
}

// ---- Re-open ----------------------------------------------------------------------------------

void CReopenEvent::Print(IDBDoc& document, ILayoutSink& page, int32_t& top) const {
    EventPrinter printer(page, top);
    printer.Value("Re-opened by: ", 0, UserName(document, GetUser()));
    printer.Value("Date Re-opened: ", 3960, DateText(GetDate()));
    printer.NextRow();
    printer.Notes("Notes: ", NotesOf(*this));
}

void CReopenEvent::GetPlainText(IDBDoc& document, CFileStream& file) const {
    PlainTextWriter text;
    text.Line("Re-opened by:", UserName(document, GetUser()));
    text.Line("Date Re-opened:", DateText(GetDate()));
    text.Notes("Notes: ", NotesOf(*this));
    text.WriteTo(file);
}

void CReopenEvent::GetHtml(IDBDoc& document, CFileStream& file) const {
    HtmlTableWriter html;
    // The name passes through the escaping in Cell, so it must be handed over as plain text.
    html.Cell("<TD><B>Re-opened by:</B> %s</TD>", {UserName(document, GetUser())});
    html.Cell("<TD><B>Date Re-opened:</B> %s</TD>", {DateText(GetDate())});
    html.Finish("<TD COLSPAN=2><B>Notes:</B> ", NotesOf(*this), file);
}
