// The hostile defect is added to a finished web test project by a document attached to its file,
// through the tables' adds and the defect-number counter, as a station stores new records.
#include "support/HostileDefectProject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "core/containers/Dates.h"
#include "core/containers/DynamicArray.h"
#include "core/store/DBStatus.h"
#include "core/store/FileFormat.h"
#include "document/DBDoc.h"
#include "records/defects/DefectEvent.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/defects/ListItem.h"
#include "records/defects/ReportedByEntry.h"
#include "records/defects/SerializableArray.h"
#include "records/project/SystemRecord.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "support/WebTestProject.h"
#include "tools/demo/ProjectMaker.h"

namespace {

// These codes select by kind: kTypeList and kProductList name the list asked of GetPickList, and
// kMisc goes with kMiscDefectNumberCounter to reach the counter that numbers defects.
constexpr uint32_t kMisc = FourCharCode("misc");
constexpr uint32_t kTypeList = FourCharCode("type");
constexpr uint32_t kProductList = FourCharCode("prod");
// Past every default type of a new project.
constexpr int32_t kHostileTypeOrder = 1000;
// Seconds after a day's start: the stored times of day that a page shows only as a date.
constexpr uint32_t kTimeOfDay = 14 * 3600 + 35 * 60 + 17;

// Adds a user, a type item and a defect that refers to both, in that order, because the ids the
// first two adds give are what the defect stores. A wrong id or a missing list stops the run with
// ProjectFillFailure, which MakeHostileDefectProject turns into its error text.
class HostileDefectFiller : public CProjectFiller {
public:
    HostileDefectFiller(CDBDoc& document, uint32_t now) : CProjectFiller(document, now) {}

    void Build() {
        const uint32_t notified = AddUser();
        // Tests name this user by the constant, so a project that already holds more or fewer
        // users than expected must fail here, before the type and the defect are added.
        if (notified != kHostileNotifiedUserId) {
            throw ProjectFillFailure{"the hostile user got the id " + std::to_string(notified)};
        }
        const uint32_t type = AddTypeItem();
        AddDefect(type, notified);
    }

private:
    // A moment days ago at kTimeOfDay (UTC).
    uint32_t AtTimeOfDay(uint32_t days) const {
        const uint32_t day = DaysAgo(days);
        // Drops the seconds since midnight and puts the fixed time in their place: if DaysAgo gave
        // 200000, the remainder 27200 goes, leaving 172800, and adding 52517 (14:35:17) gives
        // 225317. The result can be earlier or later than DaysAgo's own moment, but is on the same
        // day.
        return day - day % kSecondsPerDay + kTimeOfDay;
    }

    uint32_t AddUser() {
        auto person = std::make_unique<CUserRecord>(&document_);
        Name(*person, kHostileNotifiedUser, "hostilepw");
        // The unique_ptr still owns the record during the add, so an exception frees it; release
        // comes only after success, when the table keeps the pointer. The id is read after the add
        // too. AddTypeItem and AddDefect follow the same pattern.
        Check(document_.Users().AddRecord(person.get()), "the hostile user");
        return person.release()->Id();
    }

    uint32_t AddTypeItem() {
        CListItemTable* types = document_.GetPickList(kTypeList);
        if (types == nullptr) throw ProjectFillFailure{"the project has no type list"};
        types->LoadAll(true);
        auto item = std::make_unique<CListItem>(&document_);
        item->SetName(kHostileTypeItem);
        item->SetOrder(kHostileTypeOrder);
        Check(types->AddRecord(item.get()), "the hostile type");
        return item.release()->Id();
    }

    void AddDefect(uint32_t type, uint32_t notified) {
        CListItemTable* products = document_.GetPickList(kProductList);
        if (products == nullptr) throw ProjectFillFailure{"the project has no product list"};
        products->LoadAll(true);
        // The defect takes whichever product comes first, so this file depends on no product name
        // or id; an empty list ends the run before a defect is built.
        CRecord* product = products->RecordAt(1);
        if (product == nullptr) throw ProjectFillFailure{"the project has no product"};

        auto defect = std::make_unique<CDefectRecord>(&document_);
        defect->SetSummary(kHostileDefectSummary);
        defect->SetType(type);
        defect->SetProduct(product->Id());
        const std::string workaround = HostileWorkaround();
        defect->SetWorkaround(workaround.c_str());

        auto entry = std::make_unique<CReportedByEntry>(&document_);
        entry->SetReporter(webtest::kAliceId);
        entry->SetDateFound(AtTimeOfDay(3));
        entry->SetVersionFound("1.0");
        entry->SetDescription(kHostileDescription);
        // The kind and the record set below belong together: the entry is marked as carrying its
        // own configuration, then takes over the released CSystemRecord.
        entry->SetConfigurationKind(CReportedByEntry::kCustomConfiguration);
        auto configuration = std::make_unique<CSystemRecord>(&document_);
        configuration->SetName("Reporter's bench");
        entry->SetCustomConfiguration(configuration.release());
        // The entry is moved in, so everything on it has to be set before this call.
        if (!defect->AddReportedByEntry(std::move(entry))) {
            throw ProjectFillFailure{"the report of the hostile defect was refused"};
        }
        defect->UpdateFoundBySummary();
        defect->SetEnteredBy(webtest::kAliceId);
        defect->SetDateEntered(AtTimeOfDay(3));
        defect->SetAddedTime(AtTimeOfDay(3));

        // The history runs forward: found and entered three days ago, assigned two days ago,
        // commented on one day ago. The last change time set further down equals the comment's, so
        // a new event here needs that time moved with it.
        defect->AddEvent(
            std::make_unique<CAssignEvent>(webtest::kAliceId, AtTimeOfDay(2), kHostileNote));
        defect->AddEvent(std::make_unique<CCommentEvent>(webtest::kErinId, AtTimeOfDay(1),
                                                         "Seen on the bench too."));
        defect->GetNotificationList().InsertAt(1, CDynamicArray::kEndIndex, &notified);

        uint32_t number = 0;
        // The number is drawn before AddRecord so that the record is stored with it already set.
        Check(document_.IncrementCounter(kMisc, kMiscDefectNumberCounter, number),
              "the number of the hostile defect");
        defect->SetNumber(static_cast<int32_t>(number));
        defect->SetLastChangeTime(AtTimeOfDay(1));
        Check(document_.Defects().AddRecord(defect.get()), "the hostile defect");
        CDefectRecord* added = defect.release();
        // Id and number come from different sources, the table and the counter, and both must be
        // 47. This is checked after the add, so a mismatch is reported with the defect already in
        // the table.
        if (added->Id() != kHostileDefectId || number != kHostileDefectId) {
            throw ProjectFillFailure{"the hostile defect got the id " + std::to_string(added->Id()) +
                                     " and the number " + std::to_string(number)};
        }
    }
};

}  // namespace

std::string HostileWorkaround() {
    std::string text = "\r";
    for (int line = 1; text.size() < kHostileWorkaroundBytes; ++line) {
        text += kHostileWorkaroundLine + std::to_string(line) + "\r";
    }
    text.resize(kHostileWorkaroundBytes);
    return text;
}

// Works in two stages: MakeWebTestProject writes the project, then a document of its own attaches
// to that file for the additions. A null error is accepted by the code here, which then reports
// only false. Nothing here takes back records added before a failure, so a test should not use the
// file after false.
bool MakeHostileDefectProject(const std::string& path, std::string* error) {
    if (!MakeWebTestProject(path, error)) return false;
    CDBDoc document;
    const DBStatus attached = document.AttachFile(path);
    if (attached != dbNoError) {
        if (error != nullptr) *error = path + ": attaching failed: " + DBStatusName(attached);
        return false;
    }
    document.Defects().LoadAll(true);
    uint32_t now = kDateNotSet;
    // The document's own clock supplies the moment that the filler's DaysAgo dates are counted
    // from.
    GetNowSeconds(&now, document.Clock());
    try {
        HostileDefectFiller(document, now).Build();
    } catch (const ProjectFillFailure& stop) {
        if (error != nullptr) *error = stop.what;
        return false;
    } catch (DBStatus status) {
        if (error != nullptr) *error = std::string("a store failure: ") + DBStatusName(status);
        return false;
    }
    return true;
}
