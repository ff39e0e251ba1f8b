// Report files of the stand-alone reporter Fennick ("*.fnk") and their import as new defects: one
// file at a time, every new file of a watched folder, and files that arrive as mail attachments.
//
//   FennickReport report;
//   if (ReadFennickFile(path, report)) ... report.bug.summary, report.person.firstName ...
//   ImportFennickReport(document, path, true, nullptr);                 // one file, errors shown
//   int16_t added = ImportFennickFolder(document, "/in", "/done", 2);  // move what was imported
//
// The file (big-endian): "fnck" (not imported yet) or "FNCK" (marked by the folder scan), a 16-bit
// version 1, then sections, each a four-character tag and its contents, up to "****":
//   'pinf' the reporter: version 1, first name, last name, company, address (P-strings), phone 1
//          type (u16) and number, phone 2 type and number, e-mail type (u16) and address;
//   'cinf' the computer: version 1, model, brand, CPU type, CPU speed, disk type, disk size, RAM,
//          OS, OS version, video (P-strings), multiple monitors (u16), then CD-ROM, scanner,
//          modem and printer each as present (u16) and model, other hardware, virtual memory;
//   'binf' the bug: version 1..3, date found, summary, product, version found, type, severity,
//          reproduced (P-strings), description (counted string), from version 2 the steps to
//          reproduce (counted string), from version 3 the component (P-string);
//   'ainf' the attached file (a later one replaces an earlier one): name (P-string), kind, a
//          reserved word, file type, creator, created, modified, size, contents length (u32)
//          and the contents.
// A P-string is a length byte and that many bytes; it is always read whole and its first
// "characters kept" bytes kept (the tables of FennickReport.cpp). A counted string is a 16-bit
// length and the bytes.
//
// Reports come from outside and are read as hostile: a length that runs past the file's end, a
// counted string of 0x8000 bytes or more, an unknown tag or a file that ends before "****" make the
// file corrupt, and nothing is ever allocated beyond the file's own length. A corrupt file is
// imported only when the person answers Yes to "Fennick file %s is corrupt. Import it it anyway?"
// (nobody to ask answers No); the folder scan asks once per file and remembers a No by path, size
// and modification time, so that a scan every second does not ask again about the same file. A
// section whose version word is wrong is passed over as the reporter means it: what follows is
// read as the next tag. Names from reports are display names: '/' and control bytes become '_'.
//
// The reporter is the first live customer whose first and last names equal the report's, in any
// letter case; otherwise a new customer is made, "Unknown" when the report names nobody. A staff
// member is never the reporter: a report naming one makes (or finds) a customer of that name.
//
// A report is imported whole or leaves no trace (ImportedDefect.h, CImportTrail): its attached file
// with all its bytes, its customer (a reporter who cannot be written fails the import), its
// defect with its number and import sequence number; only then its notices and acknowledgement
// are queued. A file of the folder scan is imported once its mark "FNCK" is written: a mark that
// cannot be written takes the import back, and a mark written in part (any letter case of
// "fnck" but "FNCK") reads as not imported, so the next scan imports the file once.
//
// A new defect from a report is announced like any other new defect (CDBDoc::NotifyDefectAdded):
// lists, the workbook and the web sessions see it at once. An existing customer whose computer
// took the report's values is written back (in a multi-user project one change message posted)
// before the customer-changed notice.
//
// Only the GUI thread uses it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/containers/Dates.h"
#include "records/defects/Attachment.h"

class CDBDoc;
class CDefectEvent;
class CDefectRecord;
class CImportTrail;

struct FennickPerson {
    std::string firstName, lastName, company, address;
    int16_t phone1Type = 1;
    std::string phone1;
    int16_t phone2Type = 2;
    std::string phone2;
    int16_t emailType = 1;
    std::string email;
};

struct FennickComputer {
    std::string model, brand, cpuType, cpuSpeed, hardDiskType, hardDiskSize, ram;
    std::string operatingSystem, osVersion, videoController;
    bool multipleMonitors = false;
    bool cdRomPresent = false;
    std::string cdRom;
    bool scannerPresent = false;
    std::string scanner;
    bool modemPresent = false;
    std::string modem;
    bool printerPresent = false;
    std::string printer;
    std::string otherHardware;
    bool virtualMemory = false;
};

struct FennickBug {
    uint16_t version = 0;
    std::string dateFound, summary, product, versionFound, type, severity, reproduced;
    std::string description, steps, component;
};

// Everything one report file gives.
struct FennickReport {
    FennickBug bug;
    FennickPerson person;
    FennickComputer computer;
    bool hasComputer = false;
    // The attached file: its description (kind 1, type and creator "????" until an 'ainf' is read)
    // and its contents.
    CAttachment attachment;
    std::vector<uint8_t> contents;
    bool hasAttachment = false;
};

// Whether the file opens, begins with "fnck" or "FNCK" and its version word is 1.
bool IsFennickFile(const std::string& path);

// Reads a report file into report. False, with nothing shown, for a file that cannot be opened, or
// has another type or version; false when it is corrupt and the person answers No.
bool ReadFennickFile(const std::string& path, FennickReport& report);

// Imports one report file as a new defect with its customer, field values, reported-by entry,
// attachment, acknowledgement and notices. A comment event, when given, is taken over: it gets
// the customer as its user and joins the defect's history. True when a defect was added. With
// showErrors a file that cannot be read alerts "Could not load bug report.". A report that gives
// no readable date found is found on dateIfNone (a mailed report: the message's date).
bool ImportFennickReport(CDBDoc& document, const std::string& path, bool showErrors,
                         CDefectEvent* commentEvent, uint32_t dateIfNone = kDateNotSet);

// A report that came in a mail is taken in two steps, so that the mail is stored whole or not at
// all: first every report of the mail is read and its attached file stored, with the mail's own
// attachments; only when all of that was stored are the defects made.
enum class MailedReportState {
    kReady,      // read, its attached file (if any) stored
    kNotRead,    // not a report that reads (or a corrupt one refused): an attachment of the mail
    kNotStored,  // its attached file could not be stored, and the alert said why
};

// Reads the report at path into report (a corrupt one asks) and stores its attached file. Nothing
// else of the project changes.
MailedReportState PrepareMailedReport(CDBDoc& document, const std::string& path, FennickReport& report);

// Makes the defect of a report PrepareMailedReport readied, as ImportFennickReport does, with what
// it changes, its notices and its acknowledgement on the mail's trail. The defect added; null when
// it was not (its customer, a counter or the defect could not be written), and the stored
// attached file is still the caller's to delete.
CDefectRecord* ImportPreparedReport(CDBDoc& document, FennickReport& report, CDefectEvent* commentEvent,
                                    CImportTrail& trail, uint32_t dateIfNone = kDateNotSet);

// Imports every new report ("fnck") among the regular files of source (links are passed over),
// marks each imported file "FNCK", then by mode moves it to destination (2) or deletes it (3);
// any other mode leaves it. An empty folder name means the current folder. A move never replaces
// a file in the destination: a file whose name is taken there stays in the source, marked. The
// number of files imported.
int16_t ImportFennickFolder(CDBDoc& document, const std::string& source, const std::string& destination,
                            int32_t mode);
