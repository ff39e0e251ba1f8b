// What the makers of ready-made projects share (the demo, the web tests' project): a new secured
// project filled through the project document's own code, never over an existing file, and
// removed again when the filling fails.
//
//   class MyFiller : public CProjectFiller { ... Check(table.AddRecord(r), "record 1"); ... };
//   bool made = MakeFilledProject(path, "the sample project", 30, clock,
//                                 [](CDBDoc& document, uint32_t now) { MyFiller(document, now).Build(); },
//                                 &error);
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/store/DBStatus.h"
#include "platform/Clock.h"

class CDBDoc;
class CDefectRecord;
class CUserRecord;

// Why a project could not be filled; thrown by a filler, it ends the filling.
struct ProjectFillFailure {
    std::string what;
};

// The checks and lookups every filler of a freshly created project needs.
class CProjectFiller {
protected:
    static constexpr uint32_t kSecondsPerDay = 86400;

    CProjectFiller(CDBDoc& document, uint32_t now) : document_(document), now_(now) {}

    // Throws ProjectFillFailure naming what was being stored unless status is 0.
    static void Check(DBStatus status, const std::string& what);
    uint32_t DaysAgo(uint32_t days) const { return now_ - days * kSecondsPerDay; }
    // The id of the new project's pick-list item of that name; a list without it fails.
    uint32_t Item(uint32_t list, std::string_view name);
    // Login name and password, the login name also as first name, no last name; a refusal fails.
    static void Name(CUserRecord& user, std::string_view login, std::string_view password);

    // The administrator the creation made and logged in, renamed "demo" with the password "demo"
    // and stored; one outside the "Administration" group, or none, fails.
    CUserRecord& AdministratorAsDemo();
    // The id of the new project's first product; a project without one fails.
    uint32_t FirstProduct();
    // Numbers the defect from the project's counter, as every defect a user adds is numbered, and
    // stores it, last changed at lastChange; the stored record.
    CDefectRecord& AddNumbered(std::unique_ptr<CDefectRecord> defect, uint32_t lastChange);

    CDBDoc& document_;
    const uint32_t now_;
};

// Creates a secured project at path on clock (with secured false, a single-user project without
// users), runs fill with the document (a secured one's administrator logged in) and the current
// time, and logs the administrator out of the file. False, error set
// (naming the path; what names the project in the texts), when anything is at path already, the
// clock's time lies less than earliestDays after 1904, the creation fails, or fill throws; a file
// this call made is then removed again.
bool MakeFilledProject(const std::string& path, std::string_view what, uint32_t earliestDays,
                       platform::Clock& clock,
                       const std::function<void(CDBDoc& document, uint32_t now)>& fill,
                       std::string* error, bool secured = true);
