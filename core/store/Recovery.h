// Recovery of a damaged project file: a new project file built from the record headers found in
// it. Every record of a file of version 352 or 358 starts with a 20-byte header ("RcRd", table
// code, record id, body length, checksum), so a record can be found without any index. Records
// are only ever appended, so the last copy of a record in the file is its latest version; a
// deleted record whose bytes are still there comes back too. Files of other versions have no
// record headers and give nothing.
//
//   if (RecoverProjectFile(damaged) == 0) ... the user chose a target and it was built ...
//
// The one-argument form asks the desktop user where to put the new file; the two-argument form
// is the engine under it, for callers that know the target already.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/store/DBStatus.h"
#include "platform/File.h"

// Reads a file forward byte by byte through a buffer of 8192 bytes. The file is opened
// read-only and never written.
//
//   CByteScanner scanner;
//   if (scanner.Start(path, 128) == dbNoError)
//       while (!scanner.AtEnd()) Use(scanner.Position(), scanner.NextByte());
class CByteScanner {
public:
    static constexpr size_t kBufferSize = 8192;

    CByteScanner() = default;
    ~CByteScanner() { End(); }

    CByteScanner(const CByteScanner&) = delete;
    CByteScanner& operator=(const CByteScanner&) = delete;

    // Opens path (1011 when it cannot be opened; 1005 when the buffer cannot be had) and reads
    // the first bytes from startOffset. A start at or past the end leaves the scanner at its end.
    DBStatus Start(const std::string& path, uint64_t startOffset);
    // Whether every byte up to the file's length (taken at Start) has been handed out.
    bool AtEnd() const { return Position() >= length_; }
    // The next byte; refills the buffer when it is used up. Only before AtEnd. Throws
    // platform::FileException when a read fails or the file has become shorter.
    uint8_t NextByte();
    // The file offset of the byte NextByte hands out next.
    uint64_t Position() const { return bufferEnd_ - count_ + next_; }
    // The file's length, taken at Start.
    uint64_t Length() const { return length_; }
    // Closes the file and frees the buffer.
    void End();

private:
    void Fill();

    std::vector<uint8_t> buffer_;
    platform::File file_;
    uint64_t length_ = 0;
    uint64_t bufferEnd_ = 0;  // file offset just past the buffered bytes
    size_t next_ = 0;         // index of the next byte in the buffer
    size_t count_ = 0;        // bytes in the buffer
};

// The name offered for a recovered file: the damaged file's folder and name, " (fixed)", then
// its extension. "/p/Proj.knr" gives "/p/Proj (fixed).knr"; "/p/Proj" gives "/p/Proj (fixed)".
std::string SuggestRecoveredName(const std::string& damagedPath);

// Builds a new multi-user project file at targetPath from the records found in the file at
// damagedPath, and answers 0; or tells the user why not in a message box and answers -2.
// A place qualifies when its header reads "RcRd" with reserved word 0, a record id from 1 to
// 131071, a table code other than 0 and other than "????" (the code of a free directory entry),
// a body length from 1 to 16777215 that lies inside the file and a body that matches the
// header's checksum. Places inside the body of a record already taken are passed over (an
// attachment may hold a whole project file). A record found later replaces one of the same
// table and id found earlier. Afterwards the twenty tables of a project exist: those not found
// are made empty.
//
// The damaged file is only read, and not while another station has it open. The target must not
// be the damaged file, a file another station has open (the open project included) or a file
// this process may not write; an existing target is held locked against every station's Open
// from that check until the new file replaces it. The new file is built under a new name in the
// target's folder and renamed over the target only once it is complete, so a failure leaves an
// existing file at targetPath as it was. Progress shows in a status window of the shell when
// there is one.
int RecoverProjectFile(const std::string& damagedPath, const std::string& targetPath);

// Asks for the target in a save dialog, "Save Recovered Database As" (project files or all
// files, ".knr" added to a bare name, a warning before an existing file is replaced), starting
// at SuggestRecoveredName(damagedPath); then recovers into it as above and answers that result.
// Cancel (and every run without a desktop user) answers -2 with nothing read or written.
int RecoverProjectFile(const std::string& damagedPath);
