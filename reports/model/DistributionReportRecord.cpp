/*
 * Defines a distribution report: what to count defects by, how that choice is stored, posted and
 * worded, and which view shows the result. reportOn_ selects one of three ways of counting, and
 * choice1_, choice2_ or choice3_ refines the way with the same number. The other two choices are
 * kept and stored all the same, so switching back finds them unchanged. The period and the totals
 * flag come from the tabular base but travel in this class's tail.
 */
#include "reports/model/DistributionReportRecord.h"

#include "core/containers/Dates.h"
#include "core/containers/ValueStream.h"
#include "core/services/IDBDoc.h"
#include "records/defects/SerializableArray.h"
#include "records/defects/StreamReader.h"
#include "reports/model/ReportCounts.h"
#include "core/containers/Messages.h"
#include "reports/model/TabularReportFields.h"
#include "reports/model/TabularReportView.h"

namespace {

// These are text lists whose rows count from 1. ReportingOn uses the stored choices directly as
// row numbers, so reordering a list changes what existing definitions say.
constexpr int kReportingOnParts = 22300;
constexpr int kRoleTexts = 22000;
constexpr int kFieldTexts = 22100;
constexpr int kBreakdownTexts = 22200;

}  // namespace

CDistributionReportRecord::CDistributionReportRecord(IDBDoc* owner)
    : CTabularReportRecord(owner, ReportType::kDistribution) {}

CDistributionReportRecord::CDistributionReportRecord(const uint8_t* body, size_t length,
                                                     IDBDoc* owner)
    : CDistributionReportRecord(owner) {
    // The members already hold their defaults here, so a null body gives a report by person with
    // each choice at 1.
    if (body == nullptr) return;
    CMemoryFile file(body, length);
    Read(file);
}

CDistributionReportRecord::~CDistributionReportRecord() = default;

// ---- Stream -------------------------------------------------------------------------------------

void CDistributionReportRecord::WriteTail(CFileStream& file) {
    // The newest layout is written whatever version was read, and it has a fixed length of 19
    // bytes: five 2-byte values, two 4-byte dates, the version's 2 bytes counted among the five,
    // and 1 byte for the totals.
    WriteShort(file, kTailVersion, false);
    WriteLong(file, GetPeriodStart(), false);
    WriteLong(file, GetPeriodEnd(), false);
    WriteByte(file, totals_ ? 1 : 0, false);
    WriteShort(file, reportOn_, false);
    WriteShort(file, choice1_, false);
    WriteShort(file, choice2_, false);
    WriteShort(file, choice3_, false);
}

bool CDistributionReportRecord::ReadTail(StreamReader& in) {
    uint32_t date = 0;
    uint8_t totals = 0;
    // The oldest tail carries no version of its own, so the base version has to decide before
    // anything is read; otherwise the first half of the start date would be taken for a version.
    // This layout also puts the totals after the choices and has no third choice, so choice3_
    // keeps its value.
    if (BaseVersion() == kOldestBaseVersion) {
        if (!in.Long(date)) return false;
        SetPeriodStart(date);
        if (!in.Long(date)) return false;
        SetPeriodEnd(date);
        if (!in.Short(choice1_) || !in.Short(choice2_) || !in.Byte(totals)) return false;
        totals_ = totals != 0;
        reportOn_ = 1;
        // Two selections this layout kept and nothing reads any more.
        for (int n = 0; n < 2; ++n) CSerializableArray(4).Read(&in.File());
        return true;
    }
    uint16_t version = 0;
    if (!in.Short(version) || version < kOldestTailVersion || version > kTailVersion) return false;
    if (!in.Long(date)) return false;
    SetPeriodStart(date);
    if (!in.Long(date)) return false;
    SetPeriodEnd(date);
    if (!in.Byte(totals)) return false;
    totals_ = totals != 0;
    // The calls run from left to right and stop at the first failure, so their order is the stored
    // order and must match WriteTail.
    if (!in.Short(reportOn_) || !in.Short(choice1_) || !in.Short(choice2_) ||
        !in.Short(choice3_)) {
        return false;
    }
    // Test configurations were the sixth field before the list grew.
    if (version == kOldestTailVersion && reportOn_ == 2) choice2_ = 6;
    return true;
}

std::unique_ptr<CSharedRecord> CDistributionReportRecord::Clone() {
    // The copy is made by way of the stream, so a new member has to be added to both WriteTail and
    // ReadTail to reach it.
    return CloneThroughStream<CDistributionReportRecord>();
}

// ---- Forms --------------------------------------------------------------------------------------

int16_t CDistributionReportRecord::SetFieldByCode(uint32_t fieldCode, const std::string& text) {
    // The numbers are the highest choice each key accepts. A value outside the range is stored as
    // 1 and not refused: RPON "4" gives a report by person.
    switch (fieldCode) {
        case FourCharCode("RPON"): return SetPostedChoice(text, 3, reportOn_);
        case FourCharCode("POP1"): return SetPostedChoice(text, 6, choice1_);
        case FourCharCode("POP2"): return SetPostedChoice(text, 8, choice2_);
        case FourCharCode("POP3"): return SetPostedChoice(text, 4, choice3_);
        default: return CTabularReportRecord::SetFieldByCode(fieldCode, text);
    }
}

// ---- Descriptions -------------------------------------------------------------------------------

std::string CDistributionReportRecord::ReportingOn() const {
    // The fixed parts wrap or precede the chosen text. With reportOn_ 2 and choice2_ 2 the result
    // is part 4 followed by row 2 of the field texts; an unknown reportOn_ gives an empty string.
    switch (reportOn_) {
        case 1:
            return IndexedText(kReportingOnParts, 1) + IndexedText(kRoleTexts, choice1_) +
                   IndexedText(kReportingOnParts, 2);
        case 2: return IndexedText(kReportingOnParts, 4) + IndexedText(kFieldTexts, choice2_);
        case 3: return IndexedText(kReportingOnParts, 5) + IndexedText(kBreakdownTexts, choice3_);
        default: return {};
    }
}

// ---- Run ----------------------------------------------------------------------------------------

bool CDistributionReportRecord::Count(const ReportPeriod& period, uint32_t userId,
                        CReportCountTable& table) {
    // Filled by position, so the order here must follow the members of DistributionSettings.
    // Owner() is dereferenced next, so a run needs a document.
    const DistributionSettings settings{reportOn_, choice1_, choice2_, choice3_};
    return CountDistribution(*Owner(), settings, period, userId, table);
}

std::unique_ptr<CTabularReportView> CDistributionReportRecord::MakeView() const {
    // The view is created without any counts; those go into the table that Count is handed.
    return std::make_unique<CDistributionReportView>(RunClock());
}
