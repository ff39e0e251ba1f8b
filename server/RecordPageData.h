// What the record pages of users, customers and test configurations show: the fields the Load
// commands send after the record page header.
#pragma once

#include "wire/ByteStream.h"

class CDBDoc;
class CSystemRecord;
class CUserRecord;
class CWebSession;

// The user page's fields of user, as session may see them.
void SendUserPageData(CDBDoc& document, wire::ByteSink& out, CWebSession& session, CUserRecord& user);
// The customer page's fields of customer, as session may see them.
void SendCustomerPageData(CDBDoc& document, wire::ByteSink& out, CWebSession& session,
                          CUserRecord& customer);
// The test configuration page's fields.
void SendTestConfigPageData(CDBDoc& document, wire::ByteSink& out, CWebSession& session,
                            CSystemRecord& configuration);
