/*
 * Saves, loads, describes and runs one report definition, leaving what differs between report
 * types to virtual hooks. Write puts out the base values and then calls WriteTail; Read mirrors it
 * through ReadBase and goes on to ReadTail only if the base was complete. Both first call
 * EndPendingForm, so that a form in progress is settled before the fields are stored or replaced.
 * Preview and print share one path: CreateReportView calls the type's MakeReportView, and a null
 * view ends the command quietly.
 */
#include "reports/model/ReportRecord.h"

#include <new>
#include <utility>

#include "core/containers/Messages.h"
#include "core/containers/ValueStream.h"
#include "core/services/IDBDoc.h"
#include "core/services/Services.h"
#include "platform/Clock.h"
#include "records/defects/DefectTable.h"
#include "records/defects/StreamReader.h"
#include "reports/view/ReportPageView.h"

// type_ gets its value here and Read ignores the stored type word, so an object is always saved as
// the type it was constructed with.
CReportRecord::CReportRecord(IDBDoc* owner, ReportType type) : CSharedRecord(owner), type_(type) {
    SetKind(1);
}

CReportRecord::~CReportRecord() = default;

void CReportRecord::GetTypeName(std::string& text) const {
    text.clear();
    // The enum number is itself the list index: a trend report, type 4, takes string 4.
    LoadIndexedString(text, kReportTypeNameList, static_cast<int>(type_));
}

// ---- Stream -------------------------------------------------------------------------------------

void CReportRecord::Write(CFileStream& file) {
    // What is written is the form's outcome.
    EndPendingForm();
    // The stream has no field tags, so this order must match ReadBase exactly. A new base value
    // needs a higher version and a version test in the reader, as the deleted mark has.
    WriteShort(file, static_cast<uint16_t>(type_), false);
    WriteShort(file, kBaseVersion, false);
    WriteByte(file, IsDeleted() ? 1 : 0, false);
    std::string text;
    GetName(text);
    WritePString(file, text.c_str(), false);
    GetTitle(text);
    WritePString(file, text.c_str(), false);
    WriteLong(file, GetOwnerId(), false);
    WriteShort(file, static_cast<uint16_t>(GetSharing()), false);
    WriteTail(file);
}

void CReportRecord::Read(CFileStream& file) {
    EndPendingForm();
    // Lowered before the first read and raised only after ReadBase succeeds, so an early return or
    // an exception in the base leaves it false.
    baseWhole_ = false;
    try {
        StreamReader in(file);
        if (!ReadBase(in)) return;
        baseWhole_ = true;
        // The result is not used: a tail cut short keeps the values it did read, and
        // BaseReadWhole() still answers true.
        ReadTail(in);
    } catch (long) {          // a block that cannot be right
    } catch (int) {           // a container out of memory
    } catch (const CFileException&) {
    } catch (const std::bad_alloc&) {
    }
}

bool CReportRecord::ReadBase(StreamReader& in) {
    // The type chose the class that reads; the stored word is not taken again.
    uint16_t type = 0;
    uint16_t version = 0;
    if (!in.Short(type) || !in.Short(version)) return false;
    // Kept before the range check, so BaseVersion() also reports a refused version: a stored 300
    // ends the read but is still what it answers.
    baseVersion_ = version;
    if (version < kOldestBaseVersion || version > kBaseVersion) return false;
    // A version 257 stream goes straight from the version to the name. Taking a byte there would
    // swallow the name's length byte and shift every later value.
    if (version >= kDeletedMarkVersion) {
        uint8_t deleted = 0;
        if (!in.Byte(deleted)) return false;
        SetDeleted(deleted != 0);
    }
    std::string text;
    GetName(text);
    if (!in.ShortString(text, kNameLimit)) return false;
    // Each value is applied as soon as it is read. A stream that ends inside the title therefore
    // leaves the new name beside the old title, owner and sharing.
    SetName(text);
    GetTitle(text);
    if (!in.ShortString(text, kDescriptionLimit)) return false;
    SetTitle(text);
    uint32_t owner = 0;
    if (!in.Long(owner)) return false;
    SetOwnerId(owner);
    int16_t sharing = 0;
    if (!in.Short(sharing)) return false;
    SetSharing(sharing);
    return true;
}

void CReportRecord::WriteTail(CFileStream&) {}

bool CReportRecord::ReadTail(StreamReader&) {
    return true;
}

bool CReportRecord::SerializeToMemory(std::vector<uint8_t>& stream) {
    return SerializeWithWrite(stream);
}

// ---- Fields -------------------------------------------------------------------------------------

bool CReportRecord::GetFieldText(uint16_t column, std::string& text, CCountedString*) {
    // These numbers must agree with the kColumn constants of CReportTable, whose headings and sort
    // order use the same ids.
    switch (column) {
        case 1: GetName(text); return true;
        case 2: GetTitle(text); return true;
        case 3: GetTypeName(text); return true;
        case 4: GetOwnerName(text); return true;
        case 5: GetSharingName(text); return true;
        default: text.clear(); return false;
    }
}

int16_t CReportRecord::SetFieldByCode(uint32_t fieldCode, const std::string& text) {
    // Worked out before the switch because the setters run for an empty text too: an empty TTLE
    // stores an empty title and answers 3. An unknown code answers 1 whatever the text.
    const int16_t result = text.empty() ? 3 : 0;
    switch (fieldCode) {
        case FourCharCode("NAME"): SetName(text); break;
        case FourCharCode("SHAR"): ApplySharingBox(text); break;
        case FourCharCode("TTLE"): SetTitle(text); break;
        default: return 1;
    }
    return result;
}

void CReportRecord::ClearFormFlags(int16_t formPage) {
    CSharedRecord::ClearFormFlags(formPage);
}

// ---- Descriptions -------------------------------------------------------------------------------

void CReportRecord::PrintLine(ILayoutSink& page, int32_t& top, std::string_view label,
                              std::string_view value) {
    // Both texts take the same top, which moves on only after the second. With a line height of
    // 240 and top at 1000, label and value sit at 1000 and the next line starts at 1240.
    const int16_t line = page.LineHeight();
    page.Add(CLayoutText(label, 1, 0, top, line));
    page.Add(CLayoutText(value, 0, -1, top, line));
    top += line;
}

void CReportRecord::WriteLine(CFileStream& file, std::string_view label, std::string_view value) {
    std::string line;
    // The 2 is for CR LF: "Title: " with a value of 12 bytes makes 7 + 12 + 2 = 21, written in one
    // call.
    line.reserve(label.size() + value.size() + 2);
    line.append(label).append(value).append("\r\n");
    file.Write(line.data(), line.size());
}

std::string CReportRecord::YesNo(bool flag) {
    std::string text;
    // The list counts from 1, and its third entry, "None", is never picked here.
    LoadIndexedString(text, kYesNoNoneList, flag ? 1 : 2);
    return text;
}

void CReportRecord::Print(ILayoutSink& page, int32_t& top) {
    const int16_t line = page.LineHeight();
    std::string name, type, title;
    GetName(name);
    GetTypeName(type);
    GetTitle(title);
    // Name and type share one line, so the four texts are added by hand and top advances once for
    // them; PrintLine then adds the title's line. The type label starts at 3960 twips, 2.75
    // inches.
    page.Add(CLayoutText("Name: ", 1, 0, top, line));
    page.Add(CLayoutText(name, 0, -1, top, line));
    page.Add(CLayoutText("Type of Report: ", 1, kTypeLabelX, top, line));
    page.Add(CLayoutText(type, 0, -1, top, line));
    top += line;
    PrintLine(page, top, "Title: ", title);
}

void CReportRecord::GetPlainText(CFileStream& file) {
    std::string text;
    GetName(text);
    WriteLine(file, "Name: ", text);
    GetTypeName(text);
    WriteLine(file, "Type of Report: ", text);
    GetTitle(text);
    WriteLine(file, "Title: ", text);
}

// ---- Copies, windows, runs ----------------------------------------------------------------------

std::unique_ptr<CSharedRecord> CReportRecord::Clone() {
    // The base cannot know which class to build; a type overrides this, for which
    // CloneThroughStream is provided.
    return nullptr;
}

void CReportRecord::OpenEditWindow() {
    ::OpenRecordWindow(Owner(), RecordWindowKind::kReport, RecordWindowMode::kEdit, {this}, 1, 1);
}

void CReportRecord::OpenViewWindow() {
    ::OpenRecordWindow(Owner(), RecordWindowKind::kReport, RecordWindowMode::kView, {this}, 1, 1);
}

void CReportRecord::ShowPreview(bool ownsView) {
    // Kept only for OwnsView() to report; PreviewReport does not consult it.
    ownsView_ = ownsView;
    PreviewReport();
}

std::unique_ptr<CReportPageView> CReportRecord::MakeReportView(uint32_t) {
    return nullptr;
}

// MakeReportView may throw or answer null, and callers see both as null, so one null test is
// enough for them.
std::unique_ptr<CReportPageView> CReportRecord::CreateReportView(uint32_t userId) {
    try {
        return MakeReportView(userId);
    } catch (...) {
        // A definition that cannot run (a damaged one, a subject no table holds, no memory)
        // shows nothing rather than ending the command that ran it.
        return nullptr;
    }
}

void CReportRecord::PreviewReport() {
    // Without an owner the run is made for user 0, which restricts nothing.
    const uint32_t user = Owner() != nullptr ? Owner()->GetCurrentUserId() : 0;
    std::unique_ptr<CReportPageView> view = CreateReportView(user);
    if (view == nullptr) return;
    std::string name;
    GetName(name);
    CDBDoc* document = Owner() != nullptr ? Owner()->Document() : nullptr;
    // The view this run made has no other owner: a preview that did not own it would leave it
    // to nobody.
    view.release()->PrintPreview(document, name, true);
}

void CReportRecord::PrintReport() {
    const uint32_t user = Owner() != nullptr ? Owner()->GetCurrentUserId() : 0;
    // Unlike in PreviewReport, the pointer is not released: the view is destroyed on return, so
    // Print must have finished with it by then.
    std::unique_ptr<CReportPageView> view = CreateReportView(user);
    if (view == nullptr) return;
    // No set-up printer stops nothing, as in the list windows and the preview: the print dialog
    // offers one (a PDF file among them) and the view lays itself out for the one chosen.
    view->Print();
}

const platform::Clock& CReportRecord::RunClock() const {
    if (CDefectTable* defects = DefectTable()) return defects->Clock();
    return platform::SystemClock();
}

CDefectTable* CReportRecord::DefectTable() const {
    if (Owner() == nullptr) return nullptr;
    // The cast gives null both for a missing table and for a table of another class, so callers
    // test only once.
    return dynamic_cast<CDefectTable*>(Owner()->GetTable(CDefectTable::kTableCode));
}
