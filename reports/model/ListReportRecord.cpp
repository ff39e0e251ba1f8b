/*
 * Defines a list report: a grid with a row for each record of one subject and a column for each
 * chosen field. fields_ stores row numbers of the subject's field table, and Columns turns them
 * into real columns each time they are needed. The run and the description both go through
 * Columns, so they agree on which fields appear. For defects the first two columns also decide the
 * sort order, which makes the order of fields_ matter beyond the layout. Stored definitions and
 * Clone rely on WriteTail and ReadTail keeping the same layout.
 */
#include "reports/model/ListReportRecord.h"

#include "core/containers/ValueStream.h"
#include "core/services/IDBDoc.h"
#include "records/defects/DefectTable.h"
#include "records/defects/StreamReader.h"
#include "reports/model/SubjectRecords.h"

namespace {

// The count comes first and the start index, counted from 1, second. The guard skips an empty
// array, where index 1 does not exist.
void Empty(CSerializableArray& array) {
    if (array.Count() > 0) array.RemoveAt(array.Count(), 1);
}

// The long texts of a defect, which the web page offers beside the columns.
constexpr uint32_t kFirstLongTextField = 200;
constexpr uint32_t kLastLongTextField = 209;

}  // namespace

std::span<const ListReportField> ListReportFields(uint16_t subject) {
    // There is no default case: a subject outside 0 to 4 falls through to the empty span, and
    // Columns then yields nothing. The tables are constants, so a returned span stays valid.
    switch (static_cast<ReportSubject>(subject)) {
        case ReportSubject::kDefects: return kDefectListFields;
        case ReportSubject::kUsers: return kUserListFields;
        case ReportSubject::kUserGroups: return kUserGroupListFields;
        case ReportSubject::kTestConfigs: return kTestConfigListFields;
        case ReportSubject::kCustomers: return kCustomerListFields;
    }
    return {};
}

CListReportRecord::CListReportRecord(IDBDoc* owner) : CReportRecord(owner, ReportType::kList) {}

CListReportRecord::CListReportRecord(const uint8_t* body, size_t length, IDBDoc* owner)
    : CListReportRecord(owner) {
    // With a null body the record stays as the delegated constructor left it: on defects, without
    // a filter, grid lines or fields.
    if (body == nullptr) return;
    CMemoryFile file(body, length);
    Read(file);
}

CListReportRecord::~CListReportRecord() = default;

std::vector<uint32_t> CListReportRecord::GetFields() const {
    std::vector<uint32_t> values;
    for (uint32_t i = 1; i <= fields_.Count(); ++i) {
        uint32_t value = 0;
        fields_.GetAt(i, &value);
        values.push_back(value);
    }
    return values;
}

void CListReportRecord::SetFields(const std::vector<uint32_t>& values) {
    Empty(fields_);
    // Values are not checked against the subject, which may be set later; Columns leaves out those
    // that do not fit. Order is kept because it sets the columns and the sort.
    for (uint32_t value : values) fields_.InsertAt(1, CDynamicArray::kEndIndex, &value);
}

void CListReportRecord::ClearFields() {
    Empty(fields_);
}

// Translates each stored value by the current subject's table, so the same fields_ can give
// different columns after SetSubject.
std::vector<ReportColumn> CListReportRecord::Columns() const {
    std::vector<ReportColumn> columns;
    const std::span<const ListReportField> table = ListReportFields(subject_);
    CRecordTable* defects =
        subject_ == 0 && Owner() != nullptr ? Owner()->GetTable(CDefectTable::kTableCode) : nullptr;
    for (uint32_t value : GetFields()) {
        if (subject_ == 0) {
            // For defects, 1 to 47 are rows of the table and 200 to 209 are long texts, so 47 and
            // 205 pass while 0 and 100 are skipped. Long texts have no row, so the table may be
            // indexed just when column is true.
            const bool column = value >= 1 && value <= table.size();
            const bool longText = value >= kFirstLongTextField && value <= kLastLongTextField;
            if (!column && !longText) continue;
            std::string heading;
            if (defects != nullptr) {
                defects->GetFieldName(static_cast<uint16_t>(value), heading);
            } else if (column) {
                heading = table[value - 1].heading;
            }
            // A defect row number is also its field id, so the value is used as it is, with the
            // flags that the rows of kDefectListFields share.
            columns.push_back({static_cast<uint16_t>(value), 0, 0x81, heading});
        } else if (value >= 1 && value <= table.size()) {
            // Here the row and the field id can differ: for users, value 5 is at index 4, "e-mail
            // Type", whose field id is 8.
            const ListReportField& field = table[value - 1];
            columns.push_back({field.fieldId, 0, field.flags, field.heading});
        }
    }
    return columns;
}

// ---- Stream -------------------------------------------------------------------------------------

void CListReportRecord::WriteTail(CFileStream& file) {
    WriteShort(file, kListVersion, false);
    WriteShort(file, subject_, false);
    // Written for each subject, so a filter survives a change to another subject and back.
    WriteLong(file, filterId_, false);
    WriteByte(file, gridLines_ ? 1 : 0, false);
    fields_.Write(&file);
}

bool CListReportRecord::ReadTail(StreamReader& in) {
    // Done first, so that a tail refused for its version leaves no fields.
    Empty(fields_);
    // With a base of version 256 the tail starts at the subject; a version read there would take
    // the subject's two bytes.
    if (BaseVersion() > kOldestBaseVersion) {
        uint16_t version = 0;
        if (!in.Short(version) || version != kListVersion) return false;
    }
    uint16_t subject = 0;
    uint32_t filter = 0;
    bool grid = false;
    // Each member is set as soon as its value has been read, so a tail that breaks off keeps what
    // came before and leaves the later members as they were.
    if (!in.Short(subject)) return false;
    subject_ = subject;
    if (!in.Long(filter)) return false;
    filterId_ = filter;
    if (!in.Flag(grid)) return false;
    gridLines_ = grid;
    // The array's reader refuses a block that cannot be right before allocating for it.
    fields_.Read(&in.File());
    return true;
}

// ---- Fields -------------------------------------------------------------------------------------

int16_t CListReportRecord::SetFieldByCode(uint32_t fieldCode, const std::string& text) {
    // An empty text answers 3 even though it takes effect: FILT goes to 0, GRID goes off and WHAT
    // goes back to defects.
    const int16_t result = text.empty() ? 3 : 0;
    switch (fieldCode) {
        case FourCharCode("FILT"): filterId_ = static_cast<uint32_t>(PostedNumber(text)); break;
        case FourCharCode("GRID"): gridLines_ = text == "1"; break;
        case FourCharCode("WHAT"): {
            const int32_t value = PostedNumber(text);
            // A subject no run and no page handles is never stored.
            if (value < 0 || value > kLastReportSubject + 1) return 2;
            // Both 0 and 1 mean defects; without the test, 0 would become -1 and wrap to 65535.
            // "3" stores 2, user groups, and "6" has already been answered with 2.
            subject_ = static_cast<uint16_t>(value != 0 ? value - 1 : 0);
            break;
        }
        // Caught here so that it does not reach the base. None of the keys handled here changes
        // fields_; SetFields and ClearFields do.
        case FourCharCode("AVAL"): break;
        default: return CReportRecord::SetFieldByCode(fieldCode, text);
    }
    return result;
}

void CListReportRecord::ClearFormFlags(int16_t formPage) {
    CReportRecord::ClearFormFlags(formPage);
    // GRID turns the lines on just for "1", so once this has run, a form without that key leaves
    // them off.
    gridLines_ = false;
}

std::unique_ptr<CSharedRecord> CListReportRecord::Clone() {
    // Whatever the tail does not carry is missing from the copy, so a new member needs a place in
    // the stream.
    return CloneThroughStream<CListReportRecord>();
}

// ---- Descriptions -------------------------------------------------------------------------------

std::string CListReportRecord::FieldHeadings() const {
    std::string headings;
    for (const ReportColumn& column : Columns()) {
        if (!headings.empty()) headings += ", ";
        headings += column.caption;
    }
    return headings;
}

// GetPlainText repeats these lines in the same order and should change along with this. The filter
// line appears for defects alone, since other subjects are not filtered.
void CListReportRecord::Print(ILayoutSink& page, int32_t& top) {
    CReportRecord::Print(page, top);
    const std::string kind = SubjectName(kListSubjectNameList, subject_);
    PrintLine(page, top, "Reporting on: ", kind);
    if (subject_ == 0) {
        PrintLine(page, top, "Defects are filtered using: ", ReportFilterName(Owner(), filterId_));
    }
    const int16_t line = page.LineHeight();
    page.Add(CLayoutText(kind + " fields included in the report: ", 1, 0, top, line));
    top += line;
    page.Add(CLayoutTextBlock(FieldHeadings(), 0, 0, top, line));
    top += line;
    PrintLine(page, top, "Print grid lines: ", YesNo(gridLines_));
}

void CListReportRecord::GetPlainText(CFileStream& file) {
    CReportRecord::GetPlainText(file);
    const std::string kind = SubjectName(kListSubjectNameList, subject_);
    WriteLine(file, "Reporting on: ", kind);
    if (subject_ == 0) {
        WriteLine(file, "Defects are filtered using: ", ReportFilterName(Owner(), filterId_));
    }
    WriteLine(file, kind, " fields included in the report: ");
    WriteLine(file, FieldHeadings(), "");
    WriteLine(file, "Print grid lines: ", YesNo(gridLines_));
}

// ---- Running ------------------------------------------------------------------------------------

std::unique_ptr<CReportPageView> CListReportRecord::MakeReportView(uint32_t userId) {
    CRecordTable& source = SubjectTable(Owner(), subject_);
    // Built before the records, because the defect branch takes its sort fields from the result.
    // Values that Columns dropped therefore cannot become sort fields.
    std::vector<ReportColumn> columns = Columns();
    std::vector<CRecord*> records;
    if (subject_ == 0) {
        std::unique_ptr<CObjectList> chosen = CollectReportDefects(*this, filterId_, userId);
        auto& defects = static_cast<CDefectTable&>(source);
        // Without columns there is nothing to sort by, so the defects stay in the order they were
        // collected.
        if (columns.empty()) {
            for (uint32_t i = 1; i <= chosen->Count(); ++i) {
                records.push_back(static_cast<CRecord*>(chosen->GetValueAt(i)));
            }
        } else {
            // With fields 4 and 2 the defects are sorted by type and then by summary; with a
            // single column there is no second sort field.
            const int16_t second = columns.size() > 1 ? static_cast<int16_t>(columns[1].fieldId)
                                                      : CRecordTable::kNoSortField;
            std::unique_ptr<CDefectTable> sorted = defects.MakeView(
                *chosen, columns[0].fieldId, second, CRecordTable::kSortAscending);
            // The sorted view is gone after this block while its record pointers are kept, so the
            // records must belong to the table behind it.
            for (uint32_t i = 1; i <= sorted->Count(); ++i) records.push_back(sorted->RecordAt(i));
        }
    } else {
        records = LiveSubjectRecords(source, subject_);
    }
    std::string title;
    GetTitle(title);
    auto view = std::make_unique<CListReportView>(RunClock());
    // Records and columns are moved into the view and must not be used after this line.
    view->SetRecords(Owner(), std::move(records), std::move(columns), title);
    view->SetGridLines(gridLines_);
    return view;
}
