// ReportBug (112): anyone's bug report from the public web form becomes a defect of the open
// project, its submitter a customer (found or made), without a log-in.
//
//   wire::ReportBugRequest report;        // the form's fields by tag
//   ... the gateway sends it; the server answers one status byte ...
//
// The request. The whole tagged record is read first (a record whose marker never arrives ends
// the request without a reply and stores nothing); then the open project is asked for (else 1).
// One report is let through at a time: a report that comes less than kBugReportIntervalTicks of
// the document clock after the last one let through answers 255 and stores nothing, so that a
// script cannot flood the project with defects and customers.
//
// The fields. Every value has its line ends made CR. Each tag goes to the new defect's fields
// (CDefectRecord::SetDefectFieldByCode, reported-by entry 1) with these exceptions: ENTB is
// ignored (an anonymous report names nobody who entered it); the pick-list tags (TYPE, PRIO,
// PROD, COMP, SEVR, DSPO, DISP, REPR) name an existing item by its name, and a name the list
// lacks changes nothing (no item is added); FNDB names a reporter, taken only when the report
// has no submitter of its own; SUMM ends at its first CR. A tag the defect does not know is kept
// as submitter data (KeepSubmitterValue); others are ignored.
//
// The defect. Its entry's reporter is the submitter (FindBugSubmitter, or a new customer made
// from the submitter data), else the customer FNDB names (found among the live customers, or a
// new customer of that name). Anyone may post the form and a report changes the record it
// finds, so a report is never filed under a staff member: one that gives a staff member's name,
// address or log-in gets a customer of its own, and the acknowledgement goes to that customer.
// The form carries no session, so a staff member logged in on the web is no different.
// The entry's contact is the e-mail address, its other hardware text the computer text
// (BugReportComputerText), and an empty summary is made from the description (BugReportSummary).
// When the project numbers imported defects, the defect takes the next number; with the
// preference AssignFennickImportSeqNum (on without preferences) its reference is the next import
// sequence number. The adding rule of the project's automatic assignment
// assigns it to its named user (the rule "to who entered it" names nobody here).
//
// Failures. A customer that cannot be added answers 11 with nothing stored. A counter that
// cannot be taken, or a defect that cannot be added, answers 11 and marks every customer this
// report made deleted again (posted to the other stations). The project file's wait is the
// request's (CRequestScope).
//
// After the defect was added: the document's notices (the defect added; a made customer added,
// a found one changed) and, through Services().mail when there is one, the mail: "Defect
// Assignment" to an assignee, the acknowledgement (template kind 1, with the preference
// AckFennickSubmitter, to a submitter of e-mail type 1 with an address; "%SEQN%" and "%MAIL%"
// filled after the template's own placeholders) and "Defect Added", all without a sender but
// the acknowledgement (the station's logged-in user). The mail goes out after the reply.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class CGatewaySocket;
class CUserTable;
class CUserRecord;

// The shortest time between two reports let through, in ticks of the document clock.
inline constexpr uint64_t kBugReportIntervalTicks = 60;

// The longest summary made from a description, in bytes, before the "..." that may follow it.
inline constexpr size_t kBugSummaryLimit = 125;

// The summary of a report that brought none.
inline constexpr std::string_view kNoSummaryText = "---No summary or description provided---";

// What a report tells of its submitter and of the computer the problem was found on: the tags
// the defect does not take. Values are kept with CR line ends, cut at a character boundary.
struct BugSubmitter {
    std::string firstName;        // FNAM, 63 bytes
    std::string lastName;         // LNAM, 63
    std::string email;            // EMAL, 255
    std::string phone;            // PHON, 63
    std::string model;            // MODL, 255
    std::string brand;            // BRND, 255
    std::string operatingSystem;  // OSTP or OTYP, whichever came later, 63
    std::string osVersion;        // OSVR, 32
    std::string cpuType;          // CPUT, 32
    std::string cpuSpeed;         // CPUS, 32
    std::string ram;              // RAMS, 32
    std::string rom;              // ROMS, 32
    std::string videoController;  // VIDC, 63
    std::string hardDiskType;     // HDTP, 255
    std::string hardDiskSize;     // HDSZ, 32
    std::string cdRom;            // CDMD, 63
    std::string modem;            // MDMD, 63
    std::string printer;          // PRMD, 63
    std::string scanner;          // SCMD, 63
    std::string otherHardware;    // ADHW, any length, lines kept

    // Whether the report names a submitter: a first name, a last name or an e-mail address.
    bool IsNamed() const { return !firstName.empty() || !lastName.empty() || !email.empty(); }
};

// Keeps value (its line ends already CR) as the submitter data of tag: every field but the
// other hardware ends at its first CR, so that no name, address or computer line breaks a line
// of a mail header or of the computer text; then it is cut to its limit. False, nothing kept,
// for a tag that is no submitter data.
bool KeepSubmitterValue(BugSubmitter& submitter, uint32_t tag, std::string_view value);

// The customer a report's submitter is: the first customer of the user table, in table order,
// without the deleted mark, whose first and last names equal the submitter's without regard to
// ASCII case (compared only when the submitter gave a first or a last name), or whose e-mail
// address equals the submitter's (only when one was given). Staff are never matched. The
// submitted values are compared as the record would keep them (cut to its own widths), so that
// a customer made from a report is found again by the next one. Null when none matches or the
// report names nobody.
CUserRecord* FindBugSubmitter(const CUserTable& users, const BugSubmitter& submitter);

// The summary of a report sent without one: the description's first line, at most
// kBugSummaryLimit bytes cut at a character boundary, followed by "..." unless the whole first
// line was taken and a CR ended it; kNoSummaryText for an empty description.
std::string BugReportSummary(std::string_view description);

// The reported-by entry's other hardware and software text: a line "Computer Model: %s\r",
// "Computer Brand: %s\r", "Operating System: %s\r", "OS Version: %s\r", "CPU Type: %s\r",
// "CPU Speed: %s\r", "RAM: %s\r", "ROM: %s\r", "Video Controller: %s\r", "Hard Disk Type: %s\r",
// "Hard Disk Size: %s\r", "CD-ROM: %s\r", "Modem: %s\r", "Printer: %s\r", "Scanner: %s\r" for
// each of those values that is not empty, in that order, then the other hardware text.
std::string BugReportComputerText(const BugSubmitter& submitter);

void ReportBugCommand(CGatewaySocket& socket);  // 112
