// The defect list's tools: the next defect number for the renumber page (105), numbering the
// unnumbered (107), renumbering from a start (108), finding by summary or description (109) and
// merging several defects into one (110).
#pragma once

class CGatewaySocket;

void LoadRenumberDefectsCommand(CGatewaySocket& socket);  // 105
void NumberDefectsCommand(CGatewaySocket& socket);        // 107
void RenumberDefectsCommand(CGatewaySocket& socket);      // 108
void FindDefectsCommand(CGatewaySocket& socket);          // 109
void MergeDefectsCommand(CGatewaySocket& socket);         // 110
