// The last steps every import takes with the defect it made (from a mailed report or a report
// file): the next defect number when the project numbers such imports, the add, and the notices
// of its customer and of the defect itself.
#pragma once

#include <memory>

class CDBDoc;
class CDefectRecord;
class CUserRecord;

// Numbers defect from the project's counter when numbered, stores it, tells the document of the
// customer (added when madeCustomer, else changed) and of the defect as added. The stored defect,
// or null (nothing told, a customer made for it deleted again) when the add or the counter write
// failed.
CDefectRecord* StoreImportedDefect(CDBDoc& document, std::unique_ptr<CDefectRecord> defect, bool numbered,
                                   CUserRecord* customer, bool madeCustomer);
