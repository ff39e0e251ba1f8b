// The counters of the 'misc' table, unique across stations.
#include "app/document/DBDoc.h"

DBStatus CDBDoc::ReadCounter(uint32_t, uint32_t, uint32_t& value) {
    value = 0;
    return dbNoError;
}
DBStatus CDBDoc::WriteCounter(uint32_t, uint32_t, uint32_t) { return dbNoError; }
DBStatus CDBDoc::IncrementCounter(uint32_t, uint32_t, uint32_t& value) {
    value = 0;
    return dbNoError;
}
uint32_t CDBDoc::NextImportSequenceNumber() { return 0; }
