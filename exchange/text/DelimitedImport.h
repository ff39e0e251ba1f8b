// ImportDelimitedFile: defects from a delimited text file, one a line, each column converted by
// the field its row of the field map names (FieldMapEntry.h, the initial map in
// InitialImportMap). A line carrying the number of an existing defect updates that defect;
// every other line with content becomes a new defect. Pick-list values the project does not
// know are added to their list; people that match no user or customer become new users.
//
//   const ImportSettings& s = GetImportSettings();
//   uint32_t lines = 0;
//   ... IndexDelimitedFile(...) for lines ...
//   ImportResult r = ImportDelimitedFile(document, path, s.map.data(), s.rowCount,
//                                        s.fieldDelimiter, '\r', lines, s.ignoreFirstRecord,
//                                        s.handleQuotes);
//
// Runs. Lines are taken in runs of at most kImportRunLines lines or kImportRunTicks on the
// document's clock. Each run holds the project file's exclusive access from start to end: it
// reads the last defect number ('misc' 7) afresh, converts its lines and numbers its new defects,
// writes the counter raised to the highest number it gave before its first add, then stores
// what it converted. So numbers stay unique while other stations take numbers between runs, the
// counter never goes down, and a station that dies inside a run may skip numbers but never
// leaves a stored number above the counter. A run's records count as imported once the end of
// its exclusive access answered 0.
//
// Existing defects. A line that names an existing defect fills a copy of it; the defect of the
// table takes the copy's values only once the copy is stored, so an import that stops leaves no
// defect in memory with values the file lacks. A line naming a defect that an earlier line of
// the same run filled waits for the next run, whose copy starts from what that line stored.
//
// Values. Every value ends at its first NUL byte: what stands before it, trimmed as a value is,
// is what the line gives and the defect stores, so a value led by a NUL byte is empty, gives
// nothing and is no content.
//
// History. A line gives at most one event of each kind, none that the line does not hold, and a
// fix's flag that says "No" makes no fix. LineHistory.h files them as one sequence put into the
// defect's history: as the columns read, whatever their order, or, where the line carries a
// status in the column a skipped heading line names (an export's line), so that the status only
// adds to what the line gives: every value some sequence keeps stays, and the defect ends in the
// state and with the assignee the status names where the values allow it.
//
// Look-ups. The number search, the people and the pick lists are looked up in maps built once
// per import and kept in step with its own adds; they answer what a walk of the tables would:
// the last live defect with the number, the first live person with the name (without ASCII
// case), the last live pick-list item with the name (without ASCII case).
//
// Other stations. A line whose defect another station holds locked is skipped; at the end
// "%d records were not imported because they are in use by another user." In a multi-user
// project each updated defect is posted once (1002); adds post nothing.
//
// Announcements. Each new defect is announced to the document (NotifyDefectAdded), each updated
// one as changed; new users as added. Assignments queue their notice through the mail service,
// and the queue is delivered once at the end. The open defect list is refilled at the end.
//
// Failures. A failure of a line (a store write, a file read, memory) ends the import; what was
// stored before it stays, the end steps still run, and the user is told "The import stopped at
// record %d because of an error; the records before it were imported." A read of the project
// file that fails is never taken for what it would have read: a last defect number that cannot
// be read (only a project without one starts from 0), a lock table that cannot tell whether
// another station holds a defect, or a defect that cannot be read again before its copy is
// filled, ends the import before anything of its run is numbered or stored, the reason told
// ("... because the project file could not be read (error 1011) ...").
//
// Progress shows in the status window ("Importing record %d of %d..."), changed at most ten
// times a second; GUI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "exchange/text/FieldMapEntry.h"

class CDBDoc;

inline constexpr uint32_t kImportRunLines = 1000;
inline constexpr uint64_t kImportRunTicks = 15;  // 250 ms

// What an import did, for the tools that print it.
struct ImportResult {
    bool opened = false;            // the file could be opened
    uint32_t lines = 0;             // lines read, an ignored first record included
    uint32_t added = 0;             // new defects stored
    uint32_t updated = 0;           // existing defects written back
    uint32_t usersAdded = 0;        // people made
    uint32_t skippedLocked = 0;     // lines whose defect another station held
    uint32_t skippedLong = 0;       // lines too long to be records
    uint32_t withoutContent = 0;    // lines that gave no field a new defect is made of
    uint32_t numbersNotRead = 0;    // lines with a number in an unticked Defect Number column
    bool firstIgnored = false;      // the first line was passed over as the ignored first record
    uint32_t failedAtRecord = 0;    // the line the import stopped at; 0 when it ran through
    int32_t failedStatus = 0;       // the failed read of the project file that stopped it, else 0
    uint32_t runs = 0;              // exclusive-access runs taken
};

// What the user reads once an import ended, in the Import dialog and from kntool: the lines
// read, with the ignored first record among them, and what they did ("5 lines read, 1 ignored: 3
// defects added, 0 updated, 1 person added."); that no defect was added when none was; and the
// other lines, which made no defect, with their reasons ("1 line made no defect: 1 longer than 1
// MiB."). The counts add up to the lines read.
std::string ImportSummaryText(const ImportResult& result);

// How many lines carried a number in an unticked Defect Number column, each of which added a
// defect rather than updating the one with that number, with howToRead, what reads them where the
// user imports: "2 lines carried a Defect Number that was not read (--numbers reads it)."; empty
// when no line did.
std::string NumbersNotReadText(const ImportResult& result, std::string_view howToRead);

ImportResult ImportDelimitedFile(CDBDoc& document, const std::string& path, const FieldMapEntry* map,
                                 size_t rows, char fieldDelimiter, char recordDelimiter,
                                 uint32_t lineCount, bool ignoreFirstRecord, bool handleQuotes);
