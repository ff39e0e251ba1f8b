// What the record pages of users, customers and test configurations show: the fields the Load
// commands send after the record page header.
//
//   SendRecordPageHeader(socket.Reply(), *session);
//   SendUserPageData(document, socket.Reply(), *session, *user);
//
// The fields always travel whole, whichever tab the page shows. Passwords never travel: the
// password field is always empty, and a page posted back with it empty keeps the password. A
// session without the right to edit logins sees no login name and only the person's own group.
// The notes of a person travel uncut (a stored note holds at most 32,767 bytes); every other text
// is cut to wire::kReplyTextLimit at a character boundary.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "wire/ByteStream.h"

class CDBDoc;
class CDefectRecord;
class CSystemRecord;
class CUserRecord;
class CWebSession;

// The entry a filter list shows for a chosen filter that the looking session may not see. Its id
// travels, its name never does, so that posting the page back keeps the choice.
inline constexpr const char* kHiddenFilterOption = "(private filter)";

// The user page's fields of user, as session may see them.
void SendUserPageData(CDBDoc& document, wire::ByteSink& out, CWebSession& session, CUserRecord& user);
// The customer page's fields of customer, as session may see them; the customer's defect history
// holds only the defects the session may see.
void SendCustomerPageData(CDBDoc& document, wire::ByteSink& out, CWebSession& session,
                          CUserRecord& customer);
// The test configuration page's fields.
void SendTestConfigPageData(CDBDoc& document, wire::ByteSink& out, CWebSession& session,
                            CSystemRecord& configuration);

// A computer configuration: eleven texts (model, brand, operating system and version, CPU type
// and speed, RAM, ROM, video, disk type and size), then multiple monitors (u16), then CD-ROM,
// modem, printer and scanner each as a u16 flag and its model, then other hardware and software.
void ConfigurationBlock(wire::ByteSink& out, const CSystemRecord& configuration);

// One defect of a customer's history: its number, date found, summary, reference and status.
void CustomerHistoryRow(wire::ByteSink& out, CDefectRecord& defect);

// Whether the user page of user, looked at by session, offers filterId as the default filter: 0,
// a public filter, a private filter of the session's own user on their own page, or the filter the
// user has chosen already (which goes under kHiddenFilterOption when the list lacks it).
bool UserPageOffersFilter(CDBDoc& document, const CWebSession& session, CUserRecord& user,
                          uint32_t filterId);
