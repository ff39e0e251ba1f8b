// An event page's date on the whole web road, as alice enters events: a comment for two defects
// of the list, a close on the page of a fixed defect, and a change of the assignment on the
// history tab of an assigned one. A date box left empty or holding what names no day is refused
// with the desktop dialog's words for the kind and nothing of the page reaches the file, which
// kntool reads as a second station; the same route with the page's own date then stores. A page
// whose date field is missing altogether dates a new event today and leaves a changed event its
// day.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/containers/Compare.h"
#include "core/containers/Dates.h"
#include "records/defects/DefectEvent.h"
#include "records/defects/DefectRecord.h"
#include "support/RoadPageTest.h"
#include "support/WebForm.h"

namespace {

using namespace webroad;

// The three places an event is entered from.
enum class Route { List, NewOnPage, ChangeOnPage };

// Defects of the web test project: 2 and 6 open and assigned to bob; 3 fixed (it takes a close);
// 1 open and assigned to alice by its one event.
const std::vector<uint32_t> kListed{2, 6};
constexpr uint32_t kFixedDefect = 3;
constexpr uint32_t kAssignedDefect = 1;

// What a date box may hold that names no day.
enum class NoDay { Empty, NextWeek };

struct NoDayCase {
    const char* name;
    Route route;
    NoDay date;
    const char* message;  // the desktop dialog's, for the route's kind
};

const NoDayCase kNoDayCases[] = {
    {"ListEmpty", Route::List, NoDay::Empty, "Please enter the date this comment was entered."},
    {"ListNextWeek", Route::List, NoDay::NextWeek, "Please enter the date this comment was entered."},
    {"NewOnPageEmpty", Route::NewOnPage, NoDay::Empty, "Please enter the date this defect was closed."},
    {"NewOnPageNextWeek", Route::NewOnPage, NoDay::NextWeek,
     "Please enter the date this defect was closed."},
    {"ChangeOnPageEmpty", Route::ChangeOnPage, NoDay::Empty,
     "Please enter the date this defect was assigned."},
    {"ChangeOnPageNextWeek", Route::ChangeOnPage, NoDay::NextWeek,
     "Please enter the date this defect was assigned."},
};

struct StoredEvent {
    int type = 0;
    uint32_t date = 0;
    std::string notes;
    bool operator==(const StoredEvent&) const = default;
};

void PrintTo(const NoDayCase& c, std::ostream* out) { *out << c.name; }
void PrintTo(Route route, std::ostream* out) { *out << static_cast<int>(route); }

std::ostream& operator<<(std::ostream& out, const StoredEvent& event) {
    return out << "{type " << event.type << ", date " << event.date << ", \"" << event.notes << "\"}";
}

uint32_t NowSeconds() {
    uint32_t now = 0;
    GetNowSeconds(&now);
    return now;
}

class EventDateRoad : public RoadPageTest {
protected:
    // The defects the route enters its event into.
    static std::vector<uint32_t> Defects(Route route) {
        switch (route) {
            case Route::List: return kListed;
            case Route::NewOnPage: return {kFixedDefect};
            case Route::ChangeOnPage: return {kAssignedDefect};
        }
        return {};
    }

    // The history of each defect as the file holds it.
    std::vector<std::vector<StoredEvent>> StoredHistories(Route route) {
        std::vector<std::vector<StoredEvent>> histories;
        for (const uint32_t id : Defects(route)) {
            const std::string body = StoredDefect(id);
            auto defect = std::make_unique<CDefectRecord>(
                reinterpret_cast<const uint8_t*>(body.data()), body.size(), nullptr);
            std::vector<StoredEvent> events;
            for (uint32_t n = 1; n <= defect->GetEventCount(); ++n) {
                const CDefectEvent* event = defect->GetEvent(n);
                const char* notes = event->GetNotes() != nullptr ? event->GetNotes()->GetText() : nullptr;
                events.push_back({event->GetType(), event->GetDate(), notes != nullptr ? notes : ""});
            }
            histories.push_back(std::move(events));
        }
        return histories;
    }

    // The route's event page, reached as alice reaches it, and the defect page it came from (none
    // from the list), which stays open while the event page is shown.
    struct Opened {
        std::string eventPage;
        std::string defectPage;
    };
    Opened OpenEventPage(const std::string& cookie, Route route) {
        switch (route) {
            case Route::List:
                return {ListAction(ShowRowsPerPage(cookie, 100), "listaction_comment", kListed), ""};
            case Route::NewOnPage: {
                const std::string page = OpenDefect(cookie, kFixedDefect);
                return {Post(Form(page).Submit("listaction_close", true)), page};
            }
            case Route::ChangeOnPage: {
                const std::string page = OpenDefect(cookie, kAssignedDefect, 2, 1);
                return {Post(Form(page).Submit("contedit_editdefectaction")), page};
            }
        }
        return {};
    }

    // The defect page saved as it stands; the list follows.
    void SaveDefectPage(const Opened& opened) {
        if (opened.defectPage.empty()) return;
        const std::string list = Post(Form(opened.defectPage).Submit("OKBtn"));
        EXPECT_TRUE(Contains(list, " Records, Showing ")) << list;
    }
};

class WebEventWithoutADay : public EventDateRoad, public ::testing::WithParamInterface<NoDayCase> {};

TEST_P(WebEventWithoutADay, IsRefusedWithTheKindsMessageAndStoresNothing) {
    const NoDayCase& c = GetParam();
    const std::string cookie = CookieFor("alice");
    const auto before = StoredHistories(c.route);

    const Opened opened = OpenEventPage(cookie, c.route);
    const long messages = MessagesPosted();
    Form event(opened.eventPage);
    const std::string shownDate = event.Value("EDAT");
    ASSERT_NE(shownDate, "") << opened.eventPage;
    event.Set("NOTE", "typed with no day").Set("EDAT", c.date == NoDay::Empty ? "" : "next week");
    const std::string refused = Post(event.Submit("OKBtn"));
    EXPECT_TRUE(Contains(refused, c.message)) << refused;

    // The user leaves the event and saves the defect.
    SaveDefectPage(opened);
    EXPECT_EQ(StoredHistories(c.route), before);
    EXPECT_EQ(MessagesPosted(), messages);

    // The same route with the page's own date stores the event.
    const Opened again = OpenEventPage(cookie, c.route);
    const std::string next =
        Post(Form(again.eventPage).Set("EDAT", shownDate).Set("NOTE", "dated").Submit("OKBtn"));
    EXPECT_FALSE(Contains(next, c.message)) << next;
    SaveDefectPage(again);
    const auto after = StoredHistories(c.route);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        SCOPED_TRACE("defect " + std::to_string(Defects(c.route)[i]));
        const size_t added = c.route == Route::ChangeOnPage ? 0 : 1;
        ASSERT_EQ(after[i].size(), before[i].size() + added);
        int dated = 0;
        for (const StoredEvent& stored : after[i]) {
            EXPECT_NE(stored.date, kDateNotSet) << stored;
            EXPECT_NE(stored.notes, "typed with no day");
            dated += stored.notes == "dated" ? 1 : 0;
        }
        EXPECT_EQ(dated, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Routes, WebEventWithoutADay, ::testing::ValuesIn(kNoDayCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A page posted without its date field: a new event takes today, as the desktop's new events do;
// a changed event keeps its day.
class WebEventWithoutADateField : public EventDateRoad, public ::testing::WithParamInterface<Route> {};

TEST_P(WebEventWithoutADateField, DatesANewEventTodayAndKeepsAChangedEventsDay) {
    const Route route = GetParam();
    const std::string cookie = CookieFor("alice");
    const auto before = StoredHistories(route);
    const uint32_t start = NowSeconds();

    const Opened opened = OpenEventPage(cookie, route);
    const std::string next =
        Post(Form(opened.eventPage).Drop("EDAT").Set("NOTE", "no date field").Submit("OKBtn"));
    EXPECT_FALSE(Contains(next, "Please enter the date")) << next;
    SaveDefectPage(opened);
    const uint32_t end = NowSeconds();

    const auto after = StoredHistories(route);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        SCOPED_TRACE("defect " + std::to_string(Defects(route)[i]));
        if (route == Route::ChangeOnPage) {
            ASSERT_EQ(after[i].size(), before[i].size());
            ASSERT_EQ(after[i][0].notes, "no date field");
            EXPECT_EQ(after[i][0].date, before[i][0].date);
            continue;
        }
        ASSERT_EQ(after[i].size(), before[i].size() + 1);
        int added = 0;
        for (const StoredEvent& stored : after[i]) {
            if (stored.notes != "no date field") continue;
            ++added;
            EXPECT_NE(stored.date, kDateNotSet) << stored;
            EXPECT_GE(CompareDateTimes(stored.date, start, false), 0) << stored;
            EXPECT_LE(CompareDateTimes(stored.date, end, false), 0) << stored;
        }
        EXPECT_EQ(added, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Routes, WebEventWithoutADateField,
                         ::testing::Values(Route::List, Route::NewOnPage, Route::ChangeOnPage),
                         [](const auto& info) {
                             switch (info.param) {
                                 case Route::List: return std::string("List");
                                 case Route::NewOnPage: return std::string("NewOnPage");
                                 case Route::ChangeOnPage: return std::string("ChangeOnPage");
                             }
                             return std::string("Unknown");
                         });

}  // namespace
