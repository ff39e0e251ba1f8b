// The record edit commands of users, customers, test configurations and user groups: Load, the
// page's UpdateRecord, Save, Cancel, and the one-exchange Add, for the four kinds from one table.
#pragma once

class CGatewaySocket;

void LoadRecordCommand(CGatewaySocket& socket);          // 31/32, 41/42, 51/52, 71/72
void SaveOrCancelRecordCommand(CGatewaySocket& socket);  // 34/35, 44/45, 54/55, 74/75
void UpdateRecordCommand(CGatewaySocket& socket);        // 38 (tasks: ToDoCommands.h)
void AddRecordCommand(CGatewaySocket& socket);           // 39, 49, 59, 79
