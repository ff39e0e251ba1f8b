// Files dropped on the defect list become defects: a Fennick report file through the report
// import, a text file read as if it were a received mail through the mail import. Anything else
// is refused, once per drop, with one message that says whether one or several files were not
// taken.
//
//   ImportDroppedFiles(document, {"/tmp/bug.fnk", "/tmp/NOTES.TXT", "/tmp/shot.png"});
//   // two defects; "One of the files you dropped on the defect list was not a Fennick or text
//   // file."; the queued mail delivered once
//
// A text file larger than kMaxDroppedTextBytes is not read: it is answered with "Could not
// allocate sufficient memory to import text file." and the drop goes on with the next file. A
// text file that cannot be opened or read is passed over silently. The queued mail is delivered
// once, after the last file, when any file was imported. GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CDBDoc;

// The largest text file a drop reads whole.
inline constexpr uint64_t kMaxDroppedTextBytes = 16ull << 20;

// Whether the path names a text file: ".txt" anywhere in it, in any case ("report.txt.bak" is).
bool IsTextFile(std::string_view path);

// What one drop did.
struct DropOutcome {
    int fennickFiles = 0;  // handed to the report import, whether it took them or not
    int textFiles = 0;     // read and handed to the mail import
    int refused = 0;       // neither
};

// Imports the dropped files in order; see above.
DropOutcome ImportDroppedFiles(CDBDoc& document, const std::vector<std::string>& paths);
