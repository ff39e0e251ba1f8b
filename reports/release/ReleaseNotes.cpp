/*
 * Collects pointers to the release-notes events of the wanted defects, sorts them by version and
 * writes them out in one pass. WriteReleaseNotes drives it: DefectTest settles whether a defect
 * counts, GatherEvents and InRange pick its events, and CReleaseNotesComparator orders them. The
 * list only points at events the defects hold, so the defects must stay in place until the last
 * note is written.
 */
#include "reports/release/ReleaseNotes.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string_view>

#include "core/RecordTable.h"
#include "core/containers/Compare.h"
#include "core/containers/LineEnds.h"
#include "core/services/IDBDoc.h"
#include "core/store/FileFormat.h"
#include "records/defects/DefectEvent.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/project/FilterRecord.h"
#include "reports/model/ReportCounts.h"

// The arguments point at array slots that hold event pointers, hence the double indirection; the
// two lengths are not used.
int CReleaseNotesComparator::Compare(const void* a, const void* b, uint32_t, uint32_t) const {
    const auto* first = *static_cast<const CReleaseNotesEvent* const*>(a);
    const auto* second = *static_cast<const CReleaseNotesEvent* const*>(b);
    return CompareEvents(*first, *second);
}

int CReleaseNotesComparator::CompareEvents(const CReleaseNotesEvent& a,
                                           const CReleaseNotesEvent& b) const {
    const int order = CompareStringsNoCase(a.GetVersion(), b.GetVersion());
    // Negating leaves 0 as it is, so equal versions stay equal in both directions and the stable
    // sort keeps their order.
    return newestFirst_ ? -order : order;
}

namespace {

constexpr uint32_t kFilterTableCode = FourCharCode("dflt");
constexpr std::string_view kHeadingRule = "--------------\r\n";

// What every defect is tested against before its events are looked at: the user's view of the
// defects (deleted ones, own defects only, the group's filter), then the product and the filter.
struct DefectTest {
    DefectTest(IDBDoc& document, uint32_t user) : visible(document, user), userId(user) {}

    const VisibleDefects visible;
    const uint32_t userId;
    int32_t productId = 0;
    const CFilterRecord* filter = nullptr;

    // Stops at the first test that fails, so the filter is asked only about defects the user sees
    // and of the wanted product.
    bool Passes(const CDefectRecord& defect) const {
        if (!visible.Sees(defect)) return false;
        if (productId != 0 && defect.GetProduct() != static_cast<uint32_t>(productId)) return false;
        return filter == nullptr || filter->DefectPassesFilter(defect, userId);
    }
};

bool InRange(const CReleaseNotesEvent& event, const ReleaseNotesOptions& options) {
    const char* version = event.GetVersion();
    // Only a run without limits asks for notes. With a limit, an event without notes is kept too
    // and can still open a version heading.
    if (options.fromVersion.empty() && options.throughVersion.empty()) {
        return event.GetNotes()->GetLength() > 0;
    }
    if (!options.fromVersion.empty() &&
        CompareStringsNoCase(version, options.fromVersion.c_str()) < 0) {
        return false;
    }
    return options.throughVersion.empty() ||
           CompareStringsNoCase(version, options.throughVersion.c_str()) <= 0;
}

// Appends the release-notes events of defect that options keep, in history order.
void GatherEvents(const CDefectRecord& defect, const ReleaseNotesOptions& options,
                  std::vector<const CReleaseNotesEvent*>& events) {
    const uint32_t count = defect.GetEventCount();
    // Events are numbered from 1, so the count itself is a valid number.
    for (uint32_t n = 1; n <= count; ++n) {
        const CDefectEvent* event = defect.GetEvent(n);
        if (event == nullptr || event->GetType() != kEventReleaseNotes) continue;
        const auto* notes = static_cast<const CReleaseNotesEvent*>(event);
        if (InRange(*notes, options)) events.push_back(notes);
    }
}

void Put(CFileStream& file, std::string_view text) {
    if (!text.empty()) file.Write(text.data(), text.size());
}

void PutHeading(CFileStream& file, std::string_view version) {
    Put(file, "version ");
    Put(file, version);
    Put(file, "\r\n");
    Put(file, kHeadingRule);
}

}  // namespace

void WriteReleaseNotes(IDBDoc& document, const ReleaseNotesOptions& options, CFileStream& file,
                       uint32_t userId, const std::vector<CRecord*>* selection) {
    auto* defects = dynamic_cast<CDefectTable*>(document.GetTable(CDefectTable::kTableCode));
    if (defects == nullptr) return;

    DefectTest test(document, userId);
    test.productId = options.productId;
    if (options.filterId != 0) {
        if (CRecordTable* filters = document.GetTable(kFilterTableCode)) {
            auto* filter = dynamic_cast<CFilterRecord*>(
                filters->FindById(static_cast<uint32_t>(options.filterId)));
            // An id that finds no filter leaves the run unfiltered.
            if (filter != nullptr) {
                // Must come before the walk below, which tests the defects against this filter.
                filter->ResolveDateRestrictions(defects->Clock());
                test.filter = filter;
            }
        }
    }

    std::vector<const CReleaseNotesEvent*> events;
    const auto gather = [&](const CDefectRecord& defect) {
        if (test.Passes(defect)) GatherEvents(defect, options, events);
    };
    if (options.selectedOnly != 0 && selection != nullptr) {
        // In the selection's order.
        for (CRecord* record : *selection) {
            // The cast skips null entries and records that are not defects; a selected defect must
            // still pass the test.
            if (const auto* defect = dynamic_cast<const CDefectRecord*>(record)) gather(*defect);
        }
    } else {
        // In table order: one walk, reading ahead as every walk over all defects does.
        defects->VisitAll(gather);
    }
    // Stable: equal versions stay in the order gathered, as an insertion behind its equals would.
    const CReleaseNotesComparator comparator(options.newestFirst != 0);
    std::stable_sort(events.begin(), events.end(), std::cref(comparator));

    if (events.empty()) return;
    // Starting from the first event's own version keeps the loop from opening a second heading for
    // it. Versions "" and "1.0" give notes without a heading, then an empty line and "version
    // 1.0".
    std::string current = events.front()->GetVersion();
    if (!current.empty()) PutHeading(file, current);
    std::string text;
    for (const CReleaseNotesEvent* event : events) {
        const char* version = event->GetVersion();
        // Case is ignored as in the sort, so "1.0a" and "1.0A" share one heading, spelled as in
        // the event that comes first.
        if (CompareStringsNoCase(version, current.c_str()) != 0) {
            current = version;
            Put(file, "\r\n");
            PutHeading(file, current.empty() ? std::string_view("?.?.?") : current);
        }
        const std::string_view notes = event->GetNotes()->View();
        if (!notes.empty()) {
            Put(file, options.notePrefix);
            text.assign(notes);
            // Going through a lone CR first keeps an existing CR LF from being doubled: "a\r\nb\n"
            // becomes "a\rb\r", then "a\r\nb\r\n".
            ConvertLineEndsToCR(text);
            ConvertCRToCRLF(text);
            Put(file, text);
            // The size test must come first: for a text shorter than 2 the subtraction would wrap
            // and compare would throw.
            if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0) Put(file, "\r\n");
        }
        if (options.blankLine != 0) Put(file, "\r\n");
    }
}
