// MakeReportFixture: the small project the report definition tests run on (made through the
// project document's own code, on a clock standing at 20 March 2001 12:00; build and open it with
// TZ=UTC). dN is (N + 4) March 2001 12:00, so d1 is 5 March.
//
//   people, first names only, in this order: Ann and Bob (users), Cy (customer). A secured
//     project has the administrator "Project Admin" (login admin, no password) before them, and
//     Ann logs in as ann / ann and belongs to "Administration".
//   groups: "Own defects" (members see only what they reported) with Cy; "Bugs only" (its
//     defect-security filter "Bugs" passes type Bug) with Bob.
//   'type' holds Bug and Feature, 'prio' High and Low (orders 1 and 2; the defaults removed).
//   D1 "Crash": found by Ann d1, Bug, High; assigned to Bob d2, fixed by Bob d3, verified by Ann
//     d4, passed.
//   D2 "Add": found by Cy d2, Feature, no priority, marked new; assigned to Ann d2.
//   D3 "Bad": found by Ann d5, Bug, Low; fixed by Bob d5, closed by Ann d6, re-opened by Bob d7.
//   report definitions titled "T", Public and without owner but for Bob's two (below).
#pragma once

#include <cstdint>
#include <string>

class CDBDoc;
class CReportTable;

namespace reportfixture {

// 20 March 2001 12:00 UTC, as a Unix time.
inline constexpr int64_t kNowUnix = 985089600;
inline constexpr const char* kTodayText = "03/20/2001";
inline constexpr const char* kTitle = "T";

// The record ids of an open fixture, looked up by name.
struct Ids {
    uint32_t ann = 0;
    uint32_t bob = 0;
    uint32_t cy = 0;
    uint32_t ownGroup = 0;
    uint32_t bugsGroup = 0;
    uint32_t bugsFilter = 0;
    uint32_t bug = 0;
    uint32_t feature = 0;
    uint32_t high = 0;
    uint32_t low = 0;
    uint32_t d1 = 0;
    uint32_t d2 = 0;
    uint32_t d3 = 0;
};

Ids FixtureIds(CDBDoc& document);

// dN at 12:00, in seconds since 1904 in the local time zone.
uint32_t Day(int n);

// The names of the definitions the fixture stores.
inline constexpr const char* kDetailDefects = "Detail defects";
inline constexpr const char* kDetailUsers = "Detail users";
inline constexpr const char* kDetailCustomers = "Detail customers";
inline constexpr const char* kListDefects = "List defects";      // fields Type, Summary
inline constexpr const char* kListUsers = "List users";          // field Name
inline constexpr const char* kListCustomers = "List customers";  // field Name
// Bob's list reports on defects (field No.): one Private, one Shared.
inline constexpr const char* kBobPrivate = "Bob private";
inline constexpr const char* kBobShared = "Bob shared";
// Over d1 00:00 to d7 23:59:59 (PeriodStart, PeriodEnd), totals on.
inline constexpr const char* kByType = "By type";              // distribution by type
inline constexpr const char* kByUser = "By user";              // distribution, found by user
inline constexpr const char* kDailyStatus = "Daily status";    // trend of status by day

// The first and last second of the tabular definitions' period.
uint32_t PeriodStart();
uint32_t PeriodEnd();

// Adds the detail and list definitions (ReportFixtureRecords.cpp) and the distribution and trend
// definitions (ReportFixtureTabular.cpp) to reports, a table of the fixture's document.
void AddDetailAndListDefinitions(CDBDoc& document, CReportTable& reports, const Ids& ids);
void AddTabularDefinitions(CDBDoc& document, CReportTable& reports, const Ids& ids);

}  // namespace reportfixture

// Makes the fixture at path (which must not exist); true when made, else false with error set.
bool MakeReportFixture(const std::string& path, bool secured, std::string* error = nullptr);
