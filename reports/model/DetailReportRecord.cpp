/*
 * Holds the definition of a detail report, moves it through a stream and a web form, describes it,
 * and gathers the records it prints. The subject steers the choice of records: 0 means defects
 * picked by filterId_, another value means records picked by allItems_ or, when that is off, by
 * the ids in items_. WriteTail and ReadTail must agree field for field, since stored definitions
 * and Clone both go through them. items_ holds ids and not records, so ItemNames and
 * MakeReportView look each one up afresh and pass over those that no longer fit.
 */
#include "reports/model/DetailReportRecord.h"

#include "core/containers/Messages.h"
#include "core/containers/ValueStream.h"
#include "core/services/IDBDoc.h"
#include "records/defects/StreamReader.h"
#include "reports/model/SubjectRecords.h"
#include "reports/view/RecordReportView.h"

namespace {

// RemoveAt takes a count and then a start index counted from 1, so this removes everything; an
// empty array has no element 1 and is left alone.
void Empty(CSerializableArray& array) {
    if (array.Count() > 0) array.RemoveAt(array.Count(), 1);
}

}  // namespace

CDetailReportRecord::CDetailReportRecord(IDBDoc* owner)
    : CReportRecord(owner, ReportType::kDetail) {}

CDetailReportRecord::CDetailReportRecord(const uint8_t* body, size_t length, IDBDoc* owner)
    : CDetailReportRecord(owner) {
    // The delegated constructor has already set the defaults, so a null body leaves them in place.
    if (body == nullptr) return;
    CMemoryFile file(body, length);
    Read(file);
}

CDetailReportRecord::~CDetailReportRecord() = default;

std::vector<uint32_t> CDetailReportRecord::GetItems() const {
    std::vector<uint32_t> ids;
    // Array indexes run from 1 to Count() inclusive.
    for (uint32_t i = 1; i <= items_.Count(); ++i) {
        uint32_t id = 0;
        items_.GetAt(i, &id);
        ids.push_back(id);
    }
    return ids;
}

void CDetailReportRecord::SetItems(const std::vector<uint32_t>& ids) {
    Empty(items_);
    // Appending at the end keeps the caller's order. Zeros and duplicates are stored as given,
    // while the LIST key drops zeros.
    for (uint32_t id : ids) items_.InsertAt(1, CDynamicArray::kEndIndex, &id);
}

// ---- Stream -------------------------------------------------------------------------------------

void CDetailReportRecord::WriteTail(CFileStream& file) {
    WriteShort(file, kDetailVersion, false);
    WriteByte(file, pageBreak_ ? 1 : 0, false);
    WriteShort(file, subject_, false);
    // Just the half that fits the subject is stored: a report on defects does not carry its items
    // through the stream, nor one on another subject its filter.
    if (subject_ == 0) {
        WriteLong(file, filterId_, false);
    } else {
        items_.Write(&file);
        WriteByte(file, allItems_ ? 1 : 0, false);
    }
}

bool CDetailReportRecord::ReadTail(StreamReader& in) {
    // Emptied before the first check, so a refused version leaves no earlier items behind.
    Empty(items_);
    // A base of version 256 has no detail version in its tail. Reading one there would swallow the
    // page break byte and half of the subject, so the oldest version is assumed instead.
    uint16_t version = kOldestDetailVersion;
    if (BaseVersion() > kOldestBaseVersion) {
        if (!in.Short(version)) return false;
        if (version < kOldestDetailVersion || version > kDetailVersion) return false;
    }
    bool pageBreak = false;
    if (!in.Flag(pageBreak)) return false;
    pageBreak_ = pageBreak;
    uint16_t subject = 0;
    if (!in.Short(subject)) return false;
    subject_ = subject;
    if (subject_ == 0) {
        uint32_t filter = 0;
        if (!in.Long(filter)) return false;
        filterId_ = filter;
        return true;
    }
    filterId_ = 0;
    // The array's reader refuses a block that cannot be right before allocating for it.
    items_.Read(&in.File());
    // Version 256 ends after the items block. Its ids are taken as a selection: a stored 7 and 9
    // reports on those two and not on all.
    if (version < kDetailVersion) {
        allItems_ = false;
        return true;
    }
    bool all = false;
    if (!in.Flag(all)) return false;
    allItems_ = all;
    return true;
}

// ---- Fields -------------------------------------------------------------------------------------

int16_t CDetailReportRecord::SetFieldByCode(uint32_t fieldCode, const std::string& text) {
    // Worked out before the switch, so 3 does not mean that nothing changed: an empty PGBK still
    // turns the page break off, and an empty LIST still clears the items.
    const int16_t result = text.empty() ? 3 : 0;
    switch (fieldCode) {
        case FourCharCode("ALLI"): allItems_ = text != "1"; break;
        case FourCharCode("FILT"):
            if (!text.empty()) filterId_ = static_cast<uint32_t>(PostedNumber(text));
            break;
        case FourCharCode("LIST"): {
            Empty(items_);
            size_t start = 0;
            // The bound includes text.size() so that the last piece is read too. For "7,9" the
            // pieces start at 0 and 2, then start becomes 4, past the size of 3, and the loop
            // ends. An empty piece, as in "7,,9", gives 0 and is dropped.
            while (start <= text.size()) {
                size_t end = text.find(',', start);
                if (end == std::string::npos) end = text.size();
                const uint32_t id = static_cast<uint32_t>(PostedNumber(text.substr(start, end - start)));
                if (id != 0) items_.InsertAt(1, CDynamicArray::kEndIndex, &id);
                start = end + 1;
            }
            break;
        }
        case FourCharCode("PGBK"): pageBreak_ = text == "1"; break;
        case FourCharCode("WHAT"): {
            if (text.empty()) break;
            const int32_t value = PostedNumber(text);
            // A subject no run and no page handles is never stored.
            if (value < 1 || value > kLastReportSubject + 1) return 2;
            subject_ = static_cast<uint16_t>(value - 1);
            break;
        }
        default: return CReportRecord::SetFieldByCode(fieldCode, text);
    }
    return result;
}

void CDetailReportRecord::ClearFormFlags(int16_t formPage) {
    CReportRecord::ClearFormFlags(formPage);
    // PGBK switches this on just when it is posted as "1", so after this call a form that leaves
    // the key out ends with page break off.
    pageBreak_ = false;
}

void CDetailReportRecord::ClearSelection() {
    Empty(items_);
    // Set along with the emptied list: with allItems_ off, an empty list would select no records
    // at all.
    allItems_ = true;
}

std::unique_ptr<CSharedRecord> CDetailReportRecord::Clone() {
    return CloneThroughStream<CDetailReportRecord>();
}

// ---- Descriptions -------------------------------------------------------------------------------

std::string CDetailReportRecord::ItemNames() {
    std::string names;
    if (allItems_) {
        if (subject_ >= 1 && subject_ <= kLastReportSubject) {
            // The captions for subjects 1 to 4 sit at the odd places 1, 3, 5 and 7 of the list.
            // The range check above keeps subject 0 from asking for place -1.
            LoadIndexedString(names, kAllItemsCaptionList, 2 * subject_ - 1);
        }
        return names;
    }
    CRecordTable* table = nullptr;
    try {
        // A subject without a table arrives as a thrown long. Catching it here lets the rest of
        // the description go on with an empty names line.
        table = &SubjectTable(Owner(), subject_);
    } catch (long) {
        return names;
    }
    for (uint32_t id : GetItems()) {
        CRecord* record = table->FindById(id);
        // An id can outlast its record, so this check comes before the record is dereferenced.
        if (!IsOfSubject(record, subject_)) continue;
        if (!names.empty()) names += ", ";
        names += SubjectRecordName(*record);
    }
    return names;
}

void CDetailReportRecord::Print(ILayoutSink& page, int32_t& top) {
    CReportRecord::Print(page, top);
    const std::string kind = SubjectName(kDetailSubjectNameList, subject_);
    PrintLine(page, top, "Reporting on: ", kind);
    const int16_t line = page.LineHeight();
    if (subject_ != 0) {
        page.Add(CLayoutText(kind + " reported on include: ", 1, 0, top, line));
        top += line;
        page.Add(CLayoutTextBlock(ItemNames(), 0, 0, top, line));
        top += line;
    } else {
        PrintLine(page, top, "Defects are filtered using: ", ReportFilterName(Owner(), filterId_));
    }
    PrintLine(page, top, "Page break after each item: ", YesNo(pageBreak_));
}

// Gives the same lines in the same order as Print, so a change to one belongs in the other.
void CDetailReportRecord::GetPlainText(CFileStream& file) {
    CReportRecord::GetPlainText(file);
    const std::string kind = SubjectName(kDetailSubjectNameList, subject_);
    WriteLine(file, "Reporting on: ", kind);
    if (subject_ != 0) {
        WriteLine(file, kind, " reported on include: ");
        WriteLine(file, ItemNames(), "");
    } else {
        WriteLine(file, "Defects are filtered using: ", ReportFilterName(Owner(), filterId_));
    }
    WriteLine(file, "Page break after each item: ", YesNo(pageBreak_));
}

// ---- Running ------------------------------------------------------------------------------------

std::unique_ptr<CReportPageView> CDetailReportRecord::MakeReportView(uint32_t userId) {
    // Looked up for defects as well, and not caught here as in ItemNames, so a subject without a
    // table ends the run before any records are gathered.
    CRecordTable& source = SubjectTable(Owner(), subject_);
    std::vector<CRecord*> records;
    if (subject_ == 0) {
        std::unique_ptr<CObjectList> defects = CollectReportDefects(*this, filterId_, userId);
        for (uint32_t i = 1; i <= defects->Count(); ++i) {
            // The pointers outlive the list, which is destroyed at the end of this block, so the
            // list must not be the owner of the records.
            records.push_back(static_cast<CRecord*>(defects->GetValueAt(i)));
        }
    } else if (allItems_) {
        records = LiveSubjectRecords(source, subject_);
    } else {
        // Records follow the order of the ids, and an id listed twice is printed twice.
        for (uint32_t id : GetItems()) {
            CRecord* record = source.FindById(id);
            if (IsOfSubject(record, subject_)) records.push_back(record);
        }
    }
    std::string title;
    GetTitle(title);
    auto view = std::make_unique<CDetailReportView>(RunClock());
    view->SetRecords(Owner(), std::move(records), title);
    view->SetPageBreak(pageBreak_);
    return view;
}
