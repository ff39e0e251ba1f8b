// Storing the Options sheet's part of the project information: only the assignment rules, over
// a fresh copy of the stored record, so that an edit another station stored meanwhile (the
// project's name, its description) is kept rather than overwritten by this station's older copy.
#pragma once

#include <cstdint>

#include "core/store/DBStatus.h"

class CDBDoc;

struct AssignmentSettings {
    uint16_t newDefectRule = 0;     // 0..2
    uint32_t newDefectUser = 0;
    uint16_t afterEventRule = 0;    // 0..3
    uint32_t afterEventUser = 0;

    friend bool operator==(const AssignmentSettings&, const AssignmentSettings&) = default;
};

// The document's current assignment rules.
AssignmentSettings GetAssignmentSettings(CDBDoc& document);

// Under one exclusive access: reads the stored project information into the document's copy,
// sets the four assignment fields and stores it. Answers the first failing status; a failure
// leaves the stored record as it was.
DBStatus StoreAssignmentSettings(CDBDoc& document, const AssignmentSettings& settings);
