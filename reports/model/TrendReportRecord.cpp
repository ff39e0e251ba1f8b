/*
 * Holds the trend report's definition: its stream form, posted choices, description and the
 * counting it asks for. The choices picked on the form are stored as small numbers that serve both
 * as entries of the text lists and as settings for CountTrend. Writing and reading must agree
 * field by field, and reading also converts the oldest layout to the present meaning of the
 * fields. The run's sequence stays in the base class, which calls Count and then MakeView.
 */
#include "reports/model/TrendReportRecord.h"

#include "core/containers/Dates.h"
#include "core/containers/ValueStream.h"
#include "core/services/IDBDoc.h"
#include "records/defects/StreamReader.h"
#include "reports/model/ReportCounts.h"
#include "core/containers/Messages.h"
#include "reports/model/TabularReportFields.h"
#include "reports/model/TabularReportView.h"

namespace {

// Lists given to IndexedText; the stored choice is the entry number.
constexpr int kReportOnTexts = 21700;
constexpr int kPeriodTexts = 21800;
constexpr int kBreakdownTexts = 21900;
constexpr int kEventTexts = 22700;

}  // namespace

CTrendReportRecord::CTrendReportRecord(IDBDoc* owner) : CTabularReportRecord(owner, ReportType::kTrend) {}

CTrendReportRecord::CTrendReportRecord(const uint8_t* body, size_t length, IDBDoc* owner)
    : CTrendReportRecord(owner) {
    // Without a body the record keeps the values the delegated constructor gave it.
    if (body == nullptr) return;
    CMemoryFile file(body, length);
    Read(file);
}

CTrendReportRecord::~CTrendReportRecord() = default;

// ---- Stream -------------------------------------------------------------------------------------

void CTrendReportRecord::WriteTail(CFileStream& file) {
    // The order from here on is the one ReadTail expects, with choice2_ ahead of choice1_. A
    // changed layout needs another version number, since ReadTail refuses a tail whose version is
    // not kTailVersion.
    WriteShort(file, kTailVersion, false);
    WriteLong(file, GetPeriodStart(), false);
    WriteLong(file, GetPeriodEnd(), false);
    WriteShort(file, period_, false);
    WriteShort(file, choice2_, false);
    WriteShort(file, choice1_, false);
    WriteByte(file, totals_ ? 1 : 0, false);
    storedIds_->Write(&file);
    WriteShort(file, reportOn_, false);
}

void CTrendReportRecord::Read(CFileStream& file) {
    // ReadTail fills this array through the pointer, so it has to exist before the base's reading
    // begins. A fresh one also keeps ids from an earlier read out.
    storedIds_ = std::make_unique<CSerializableArray>(4);
    CReportRecord::Read(file);
}

bool CTrendReportRecord::ReadTail(StreamReader& in) {
    const bool oldest = BaseVersion() == kOldestBaseVersion;
    // The oldest layout has no version number and starts directly with the dates.
    if (!oldest) {
        uint16_t version = 0;
        if (!in.Short(version) || version != kTailVersion) return false;
    }
    uint32_t date = 0;
    // A tail that breaks off answers false, but the fields read up to then keep their new values.
    if (!in.Long(date)) return false;
    SetPeriodStart(date);
    if (!in.Long(date)) return false;
    SetPeriodEnd(date);
    uint8_t totals = 0;
    if (!in.Short(period_) || !in.Short(choice2_) || !in.Short(choice1_) || !in.Byte(totals)) {
        return false;
    }
    totals_ = totals != 0;
    if (oldest) {
        // A selection this layout kept and nothing reads any more.
        CSerializableArray(4).Read(&in.File());
        storedIds_->Read(&in.File());
        // This layout stores no reportOn_; it was folded into choice2_. A stored 1 becomes
        // reportOn_ 1 with choice2_ 0, a stored 3 becomes reportOn_ 2 with choice2_ 2. reportOn_
        // must be derived before the subtraction, or a stored 2 would be taken for 1.
        reportOn_ = choice2_ == 1 ? 1 : 2;
        choice2_ = static_cast<uint16_t>(choice2_ - 1);
        return true;
    }
    storedIds_->Read(&in.File());
    return in.Short(reportOn_);
}

std::unique_ptr<CSharedRecord> CTrendReportRecord::Clone() {
    // The copy is made by way of the stream, so a new field has to be added to both WriteTail and
    // ReadTail to reach it.
    return CloneThroughStream<CTrendReportRecord>();
}

// ---- Forms --------------------------------------------------------------------------------------

int16_t CTrendReportRecord::SetFieldByCode(uint32_t fieldCode, const std::string& text) {
    switch (fieldCode) {
        // The number is the highest choice allowed; a posted value outside 1 to that number is
        // stored as 1.
        case FourCharCode("PERI"): return SetPostedChoice(text, 3, period_);
        case FourCharCode("RPON"): return SetPostedChoice(text, 2, reportOn_);
        case FourCharCode("POP1"): return SetPostedChoice(text, 6, choice1_);
        case FourCharCode("POP2"): return SetPostedChoice(text, 3, choice2_);
        default: return CTabularReportRecord::SetFieldByCode(fieldCode, text);
    }
}

// ---- Descriptions -------------------------------------------------------------------------------

std::string CTrendReportRecord::ReportingOn() const {
    std::string text = IndexedText(kReportOnTexts, reportOn_);
    // The event and breakdown choices are named only for reportOn_ 2; otherwise their stored
    // values do not show in the description.
    if (reportOn_ == 2) {
        text += IndexedText(kEventTexts, choice1_) + " by " + IndexedText(kBreakdownTexts, choice2_);
    }
    return text;
}

std::string CTrendReportRecord::ReportingPeriod() const {
    return "by " + IndexedText(kPeriodTexts, period_) + " " +
           DescribePeriod(GetPeriodStart(), GetPeriodEnd());
}

// ---- Run ----------------------------------------------------------------------------------------

bool CTrendReportRecord::Count(const ReportPeriod& period, uint32_t userId,
                        CReportCountTable& table) {
    // Filled by position, in an order that differs from the stream's: reportOn_ comes second and
    // choice1_ before choice2_.
    const TrendSettings settings{period_, reportOn_, choice1_, choice2_};
    return CountTrend(*Owner(), settings, period, userId, table);
}

std::unique_ptr<CTabularReportView> CTrendReportRecord::MakeView() const {
    // Hands over the report's run clock in place of the view's default system clock, so the view
    // and the resolved period share one clock.
    return std::make_unique<CTrendReportView>(RunClock());
}
