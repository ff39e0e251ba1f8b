#include "server/RecordPageData.h"

// Stand-ins until the record page data is built.
void SendUserPageData(CDBDoc&, wire::ByteSink&, CWebSession&, CUserRecord&) {}
void SendCustomerPageData(CDBDoc&, wire::ByteSink&, CWebSession&, CUserRecord&) {}
void SendTestConfigPageData(CDBDoc&, wire::ByteSink&, CWebSession&, CSystemRecord&) {}
