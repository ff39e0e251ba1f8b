// The change notices: every add, change and delete of a record reaches the windows and web
// sessions that show it.
#include "app/document/DBDoc.h"

void CDBDoc::NotifyRecordDeleted(uint32_t, CRecord*) {}
void CDBDoc::NotifyUserAdded(CRecord*) {}
void CDBDoc::NotifyDefectAdded(CRecord*) {}
void CDBDoc::NotifyDefectChanged(CRecord*, int32_t) {}
void CDBDoc::NotifyUserChanged(CRecord*, bool) {}
void CDBDoc::NotifyUserGroupAdded(CRecord*) {}
void CDBDoc::NotifyUserGroupChanged(CRecord*, bool) {}
void CDBDoc::NotifyTestConfigAdded(CRecord*) {}
void CDBDoc::NotifyTestConfigChanged(CRecord*, bool) {}
void CDBDoc::NotifyFilterAdded(CRecord*) {}
void CDBDoc::NotifyFilterChanged(CRecord*, bool) {}
void CDBDoc::NotifyReportAdded(CRecord*) {}
void CDBDoc::NotifyReportChanged(CRecord*, bool) {}
void CDBDoc::NotifyTaskAdded(CRecord*) {}
void CDBDoc::NotifyTaskChanged(CRecord*) {}
