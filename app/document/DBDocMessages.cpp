// Inter-user messages: posting this station's changes and acting on the other stations'.
#include "app/document/DBDoc.h"

DBStatus CDBDoc::PostChangeMessage(uint32_t, const void*, uint32_t) { return dbNoError; }
DBStatus CDBDoc::PostRecordChange(uint32_t, uint32_t, uint32_t) { return dbNoError; }
bool CDBDoc::HandleUserMessage(const UserMessage&) { return false; }
