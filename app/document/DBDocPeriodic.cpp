// The periodic work: the file check, the imports and the end of idle web sessions.
#include "app/document/DBDoc.h"

void CDBDoc::DoPeriodicWork() {}
void CDBDoc::CheckForUpdates() {}
void CDBDoc::OnLookForFennickFiles() {}
void CDBDoc::ImportMail() {}
void CDBDoc::ExpireIdleSessions() {}
void CDBDoc::EndWebSession(IWebSession*) {}
std::span<const CDBDoc::Command> CDBDoc::Commands() { return {}; }
