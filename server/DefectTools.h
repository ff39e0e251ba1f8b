// The defect list's tools: the next defect number for the renumber page (105), numbering the
// unnumbered (107), renumbering from a start (108), finding by summary or description (109) and
// merging several defects into one (110).
//
// Every tool reads its cookie and checks the project (1) and the session (16) before the rest of
// its request; none counts as the session's activity. Then the right: renumbering and its page
// 63, numbering 62, finding 2, merging 47 (else 5, nothing changed). An id list or find text at
// or above its limit answers 10.
//
// Which defects. An id that names no defect, a deleted one or one the user's group hides is
// passed over. Numbering and renumbering also pass over a defect that another session or station
// holds, or that is this session's open record (it may carry an edit not saved); merging answers
// 255 instead, nothing changed. Each defect is written under the session user's lock.
//
// Failures. The first write, deletion mark or counter that fails stops the tool with 11; what was
// stored before stays, and the defect that failed keeps in memory what the file holds. Numbering
// takes a number only once the defect is locked, so a failure never answers 0.
//
// Notices. Each stored change is posted once (1002 a write, 1003 a merged defect's deletion
// mark), and told to the document. Mail goes through Services().mail when there is one and is
// delivered after the reply: numbering queues "Defect Added" for each defect, renumbering one
// notice after the last defect with every line, merging one notice with the whole text.
//
// Renumbering gives the numbers from the start in list order, passing over numbers that defects
// outside the list keep (deleted ones too); a repeated id is renumbered again. Every number is
// known first: a start of 0, or a number that would pass 0xFFFFFFFE, answers 10, nothing changed.
// The project's last defect number is then raised to the last number given (to start - 1 for
// none), never lowered.
//
// Merging takes each id once; fewer than two defects answer 10. The one with the smallest record
// id takes the others' reports, history and fields and is stored first; then each other is marked
// deleted and leaves the to-do list.
//
// Finding fills the session's defect list, in table order, with the visible defects whose summary
// (where 1) or a report's description (where 2) holds the text regardless of case; an empty text
// or another where finds nothing. The session's filter becomes none and the page starts at row 1.
#pragma once

class CGatewaySocket;

void LoadRenumberDefectsCommand(CGatewaySocket& socket);  // 105
void NumberDefectsCommand(CGatewaySocket& socket);        // 107
void RenumberDefectsCommand(CGatewaySocket& socket);      // 108
void FindDefectsCommand(CGatewaySocket& socket);          // 109
void MergeDefectsCommand(CGatewaySocket& socket);         // 110
