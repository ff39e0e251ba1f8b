// ExportRecords and ExportComments: records of a project written to a delimited text file, one
// record a line, for spreadsheets and other tools.
//
//   ExportRequest request;
//   request.document = &document;
//   request.path = "/home/ann/defects.csv";
//   request.tableCode = FourCharCode("dfct");
//   request.rows = ExportRowsOfTable(document.Defects());
//   request.fieldDelimiter = ',';
//   ExportRecords(request);
//
// The file is RFC 4180: a value is quoted when it holds the field delimiter, a double quote, a CR
// or an LF, or begins or ends with a blank (readers trim blanks outside quotes); a double quote
// inside is doubled; lines end with CR LF. Tabs inside values become blanks. With
// convertLineEnds, each line end inside a value (CR LF, a lone CR or a lone LF) becomes one
// blank. A pick-list field without its item ("<not set>") is written as an empty value, and so
// is a field the table does not know; "<not set>" in any other field is a text and goes out as
// it is.
//
// The file is written under a temporary name in the target's folder and renamed over the target
// once whole: a failure removes what was written, leaves a file that was there as it was, and
// tells the user "Could not create the file.". Progress shows in the status window ("Exporting
// record %d of %d...", changed at most ten times a second). GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "exchange/text/FieldMapEntry.h"

class CDBDoc;
class CRecord;

struct ExportRequest {
    CDBDoc* document = nullptr;
    std::string path;
    uint32_t tableCode = 0;
    // The fields in output order; rows not enabled are left out.
    std::vector<FieldMapEntry> rows;
    char fieldDelimiter = '\t';
    // Carried from the dialog; lines always end with CR LF.
    char recordDelimiter = '\r';
    bool headings = false;
    bool convertLineEnds = false;
    // These records in their order, instead of the table's.
    const std::vector<CRecord*>* records = nullptr;
};

// Writes the file; the number of records written (0 when nothing was, the user told why).
uint32_t ExportRecords(const ExportRequest& request);

// Asks for a file ("Export Comments to File") and writes the comments of the defects there: of
// defects when given, else of every defect of the project.
void ExportComments(CDBDoc& document, const std::vector<CRecord*>* defects);
// One line per comment: the defect's number, the commenter ("Unknown" when gone), the date
// ("\??" when not set) and the notes on one line, tab-separated. False (the user told) when the
// file could not be written.
bool ExportCommentsToFile(CDBDoc& document, const std::vector<CRecord*>* defects,
                          const std::string& path);

// A value as the export writes it (see the top of this file).
std::string ExportValue(std::string_view value, char fieldDelimiter, bool convertLineEnds);
