// Report definitions: the stored records of the table 'rprt' that name a report, give it a title,
// an owner and a sharing level, and carry the settings of one of four report types. Running a
// definition for a user gives a page view (reports/view) that is previewed, printed, saved as
// text or written as HTML.
//
//   CDetailReportRecord report(&document);            // a type (DetailReportRecord.h)
//   report.SetName("Open defects");
//   report.SetTitle("Open defects of the week");
//   report.SetFieldByCode(FourCharCode("WHAT"), "1");  // on defects
//   reports.AddRecord(&report) ...                      // CReportTable (ReportTable.h)
//   std::unique_ptr<CReportPageView> view = report.CreateReportView(userId);
//   if (view) view->WriteHtml(file);
//
// CReportRecord is the base of the four types. It is a CSharedRecord: the name (32 bytes) and
// the owner and sharing of the base, its description serving as the report's title (255 bytes).
// It adds the type (set by each type's constructor, never changed), the period start and end
// (used by the distribution and trend types, which store them in their tails) and the owns-view
// flag that a preview is opened with.
//
// Stream, big-endian (P: a short string, one length byte), then the type's tail:
//
//   u16 type | u16 version (258) | u8 deleted mark (258) | P name | P title | u32 owner |
//   u16 sharing | tail
//
// The version written is always 258. A version of 256 or 257 (older stations) has no deleted
// mark, and the tails of version 256 carry no version word of their own. Reading keeps the
// version read (BaseVersion) for the tail reader.
//
// Reading is checked value by value (StreamReader): a stream cut short, a version outside
// 256..258, a count larger than the bytes left, ends the read where it failed; the fields not
// read keep the values they had (a definition built from a stream: the constructor's). A type
// reads its tail only when the base was read whole with an accepted version (BaseReadWhole), so a
// definition from a damaged record lists, runs and deletes safely. A name longer than 32 bytes is
// read whole and cut at a character boundary.
//
// Writing lets every failure of the file pass on (Write throws): a table then stores nothing
// (1005) and Clone gives null, so a half-written definition is never taken for a whole one.
//
// Running. CreateReportView never throws: a definition that cannot run (a subject no table holds,
// a missing table, a damaged stream) gives no view. The run reads "now" and today's date from the
// clock of the document's defect table (CDefectTable::Clock), so that a test's clock reaches the
// printed date as it reaches the filters' relative dates.
//
// Sharing and web forms, as every shared record: ClearFormFlags makes the definition Private and
// remembers its sharing; SHAR then gives Public (Shared when it was Shared before the form), or
// Private with result 3 for an empty text. Only the owner changes sharing: a caller applying a
// form for anybody else puts SharingBeforeForm() back.
//
// Only the GUI thread uses definitions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/containers/FileStream.h"
#include "core/services/IRecordWindows.h"
#include "core/services/IReports.h"
#include "core/store/FileFormat.h"
#include "records/project/FilterRecord.h"
#include "reports/view/ReportPageView.h"

class CDefectTable;
class CUserRecord;
class StreamReader;
namespace platform {
class Clock;
}

// The report types: 1 detail, 2 distribution, 3 list, 4 trend.
using ReportType = ReportKind;

// What a detail or list report is on. Users and customers are both records of the 'user' table.
enum class ReportSubject : uint16_t {
    kDefects = 0,
    kUsers = 1,
    kUserGroups = 2,
    kTestConfigs = 3,
    kCustomers = 4,
};
inline constexpr uint16_t kLastReportSubject = 4;

// The string lists of the definitions' texts.
inline constexpr int kReportTypeNameList = 21400;     // index = type
inline constexpr int kDetailSubjectNameList = 21500;  // index = subject + 1
inline constexpr int kListSubjectNameList = 21600;    // index = subject + 1
inline constexpr int kAllItemsCaptionList = 22800;    // "All Users" at 2 x subject - 1
inline constexpr int kYesNoNoneList = 24700;          // 1 "Yes", 2 "No", 3 "None"

class CReportRecord : public CSharedRecord {
public:
    static constexpr uint16_t kOldestBaseVersion = 256;
    static constexpr uint16_t kBaseVersion = 258;
    // The first base version that stores the deleted mark.
    static constexpr uint16_t kDeletedMarkVersion = 258;
    static constexpr uint32_t kTableCode = FourCharCode("rprt");
    // Horizontal position of "Type of Report: " in the printed description, twips.
    static constexpr int32_t kTypeLabelX = 3960;

    ~CReportRecord() override;

    // ---- Fields -----------------------------------------------------------------------------

    ReportType GetType() const { return type_; }
    // 256 on construction; after a read, the base version that was read.
    uint16_t BaseVersion() const { return baseVersion_; }
    // Whether the last read took the whole base with an accepted version (true for a definition
    // that was never read).
    bool BaseReadWhole() const { return baseWhole_; }

    void GetTitle(std::string& text) const { GetDescription(text); }
    void SetTitle(std::string_view text) { SetDescription(text); }

    // Dates in seconds since 1904; kDateNotSet (-1) not set.
    uint32_t GetPeriodStart() const { return periodStart_; }
    void SetPeriodStart(uint32_t date) { periodStart_ = date; }
    uint32_t GetPeriodEnd() const { return periodEnd_; }
    void SetPeriodEnd(uint32_t date) { periodEnd_ = date; }

    // Kept by ShowPreview; not stored.
    bool OwnsView() const { return ownsView_; }

    // The owner's user record; null when the table or the user is missing.
    CUserRecord* GetOwner() { return GetOwnerRecord(); }
    // The display texts of columns 3, 5 and 4.
    void GetTypeName(std::string& text) const;
    void GetSharingName(std::string& text) const { GetSharingText(text); }
    void GetOwnerName(std::string& text) { GetOwnerText(text); }

    // ---- Stream -----------------------------------------------------------------------------

    // The base part, then the type's tail (WriteTail). Failures of the file are thrown.
    void Write(CFileStream& file) override;
    // The base part, then the tail when the base was read whole (ReadTail). Never throws.
    void Read(CFileStream& file) override;
    bool SerializeToMemory(std::vector<uint8_t>& stream) override;

    // ---- Fields as lists and forms show them ------------------------------------------------

    // Columns 1 name, 2 title, 3 type, 4 owner (empty when the owner is gone), 5 access; false
    // with an empty text for any other column.
    bool GetFieldText(uint16_t column, std::string& text, CCountedString* longText) override;
    // NAME, SHAR, TTLE: 0 set, 3 the text was empty (still applied); 1 any other code. The
    // types take their own keys first and hand the rest here.
    int16_t SetFieldByCode(uint32_t fieldCode, const std::string& text) override;
    // Sharing Private (see the top); the types then clear their own check boxes.
    void ClearFormFlags(int16_t formPage) override;

    // ---- Descriptions -------------------------------------------------------------------------

    // "Name: ", "Type of Report: " at kTypeLabelX, then "Title: "; the types add their lines.
    void Print(ILayoutSink& page, int32_t& top) override;
    // "Name: ", "Type of Report: ", "Title: ", each ending in CR LF; the types add theirs.
    void GetPlainText(CFileStream& file) override;

    // ---- Copies, windows, runs ------------------------------------------------------------------

    // A deep copy through the stream, without an id; null in the base and when the write fails.
    std::unique_ptr<CSharedRecord> Clone() override;
    // The report definition window in edit or view mode on this definition alone. Nothing
    // without the record windows.
    void OpenEditWindow() override;
    void OpenViewWindow() override;

    // Keeps the owns-view flag, then PreviewReport.
    virtual void ShowPreview(bool ownsView);
    // Runs the report for user userId (0: nobody, nothing restricted) and answers the new view
    // the caller owns, or null. Never throws.
    std::unique_ptr<CReportPageView> CreateReportView(uint32_t userId);

    // Runs for the desktop's user and opens the preview of the view, titled with the name. The
    // preview owns the view: nobody else holds it.
    void PreviewReport();
    // Runs for the desktop's user and prints the view through the print dialog, printer set up
    // or not (the dialog offers a PDF file). The view is freed in every case.
    void PrintReport();

    // The clock runs read: the document's defect table's, else the system's.
    const platform::Clock& RunClock() const;
    // The document's defect table; null without one.
    CDefectTable* DefectTable() const;

protected:
    // Type type, both period dates not set, no owner, Public, empty name and title.
    CReportRecord(IDBDoc* owner, ReportType type);

    // The type's tail after the base part; the base writes none.
    virtual void WriteTail(CFileStream& file);
    // The type's tail, read only after a whole base; the base reads none. A reader stops at the
    // first value that is not there (false), keeping what it read.
    virtual bool ReadTail(StreamReader& in);
    // The run behind CreateReportView; the base makes none. May throw: CreateReportView turns
    // every failure into no view.
    virtual std::unique_ptr<CReportPageView> MakeReportView(uint32_t userId);

    // A copy of this definition made by T's stream constructor (body, length, owner).
    template <class T>
    std::unique_ptr<CSharedRecord> CloneThroughStream();

    // Appends one description line to page: label in font 1 at x 0, value in font 0 after it;
    // top advances by one line.
    static void PrintLine(ILayoutSink& page, int32_t& top, std::string_view label,
                          std::string_view value);
    // Writes label, value and CR LF.
    static void WriteLine(CFileStream& file, std::string_view label, std::string_view value);
    // "Yes" or "No".
    static std::string YesNo(bool flag);

private:
    bool ReadBase(StreamReader& in);

    ReportType type_;
    uint16_t baseVersion_ = kOldestBaseVersion;
    bool baseWhole_ = true;
    uint32_t periodStart_ = kDateNotSet;
    uint32_t periodEnd_ = kDateNotSet;
    bool ownsView_ = false;
};

template <class T>
std::unique_ptr<CSharedRecord> CReportRecord::CloneThroughStream() {
    try {
        CMemoryFile file;
        Write(file);
        const std::vector<unsigned char> bytes = file.TakeData();
        return std::make_unique<T>(bytes.data(), bytes.size(), Owner());
    } catch (...) {
        // A write that failed leaves no copy: the caller sees none, as for no memory.
        return nullptr;
    }
}
