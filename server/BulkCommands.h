// The commands a list page's checked rows run on the server: delete them (207), copy them (208),
// and turn users into customers (209) and customers into users (210).
//
// Each acts on the records of its ids in the order given, passing over, as if they were not
// found, the records the session's user may not touch: those marked deleted, defects the user
// does not see, another user's private filter, task or report definition, the to-do list's
// mirrors of defects, a customer named under 'user' and a user under 'cust', the session's own
// open record and, for 209, the session's own user. A record that another session or
// station holds is passed over too; the others are locked for the session's user while they are
// written. The first write that fails ends the command with wire::WireStatus::DatabaseError;
// what was stored before stays stored. Each stored change is posted once to the other stations.
#pragma once

class CGatewaySocket;

void DeleteRecordsCommand(CGatewaySocket& socket);            // 207
void DuplicateRecordsCommand(CGatewaySocket& socket);         // 208
void MakeCustomersFromUsersCommand(CGatewaySocket& socket);   // 209
void MakeUsersFromCustomersCommand(CGatewaySocket& socket);   // 210
