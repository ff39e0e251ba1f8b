// The event commands of a defect's history: show one event (EditDefectAction), fetch what a new
// event's page needs (AddDefectAction), store a new event into one or more defects or change an
// existing one (SaveDefectAction), and delete one from the open defect (DeleteDefectAction).
#pragma once

class CGatewaySocket;

void EditDefectActionCommand(CGatewaySocket& socket);    // 17
void DeleteDefectActionCommand(CGatewaySocket& socket);  // 18
void SaveDefectActionCommand(CGatewaySocket& socket);    // 19
void AddDefectActionCommand(CGatewaySocket& socket);     // 20
