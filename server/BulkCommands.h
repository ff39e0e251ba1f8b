// The commands a list page's checked rows run on the server: delete them (207), copy them (208),
// and turn users into customers (209) and customers into users (210).
#pragma once

class CGatewaySocket;

void DeleteRecordsCommand(CGatewaySocket& socket);         // 207
void DuplicateRecordsCommand(CGatewaySocket& socket);      // 208
void ChangeCustomerMarkCommand(CGatewaySocket& socket);    // 209 and 210
