// The mail import: mailed bug reports fetched from a POP3 mailbox become defects, the sender a
// customer, the subject the summary, the text the description, attached files attachments. A
// message whose attachments are all reports of the stand-alone reporter is imported through the
// report import instead, the message text joining each report's defect as a comment.
//
//   ImportPop3Mail(document, "mail.example.com:1100", "bugs", "secret");   // one poll
//   ProcessReceivedMail(document, text);                                    // one message
//
// The dialogue (ImportPop3Mail): greeting, USER, PASS, STAT, then for each message (at most
// kMaxMessages a poll) LIST, RETR, the message, its processing and DELE, then QUIT. A message is
// deleted on the server only after what it made was stored: a message that was not stored (it
// answered 0 or threw) stays for the next poll, and so does one whose LIST size is 0 or above
// kMaxMessageSize. The poll says why once, however many messages stay, unless the import said
// it itself: "An error occured while talking to the POP3 server: 9 <code>", the code the errno of
// the write that failed followed by the system's words for it ("9 28 (No space left on
// device)"), -1 for memory running out, 0 for a project that would not store without a failed
// write (a counter another station holds). The server removes deleted
// messages only at QUIT, so every abort sends QUIT and reads its reply, except after a failed
// send or receive or a time-out, when the connection is closed at once. Each wait is at most
// MailTimeout seconds and never more than kMaxWait: a poll holds the one-threaded server, whose
// gateway gives up after 7 seconds. An account or password holding CR or LF is never sent.
//
// A message (ProcessReceivedMail) is read as a whole text with CR LF line ends; bare LF ends are
// made CR LF first. Only its header block (to the first empty line) gives the subject and the
// sender, each the first such field at a line start, in any case, folded lines joined; the
// subject and the sender's name are read as their sender wrote them, RFC 2047 encoded words
// decoded (EncodedWords.h) and any control byte a word brings made a blank. A MIME message is
// split into its parts: an unnamed part whose type begins "text/" is text (decoded), every other
// part an attachment; the message text is its text/plain parts, or every text part when it has
// none. Every attachment ends as an imported report or as an attachment of a defect made from
// the message: a mailed report that does not read (damaged, or refused) is attached there,
// also when the message's other reports were imported. A description is stored with CR line
// ends, cut at kMaxDescription bytes on a character boundary.
//
// A message is stored whole or not at all (ImportedDefect.h, CImportTrail): its attachments and
// its reports' attached files are all stored before any of its defects is made, the numbers of a
// defect are taken just before it is stored, and its notices, the acknowledgements and the
// notices of its reports' defects, are queued only once all of it was stored. A customer made or
// changed for it, a number taken and a defect made are taken back when it is not. When one cannot be stored (a full disk, an
// attachments folder that cannot be written), its alert says why, what was stored of the message
// is deleted, no defect is made, and the message stays on the server for the next poll. So it is
// whenever a message does not make all of its defects, also when its processing ends by a throw:
// the defects of its reports made already are deleted again, what it stored that no stored
// defect names is deleted (a defect the file took before a throw, or one that cannot be deleted,
// keeps what it names), and a delete that fails is written to standard error with the file's
// name. A write that fails, whether it answers an error, writes part of its bytes, or throws, is a
// failure of the message: a MIME message whose temporary copy or part could not be written whole
// is never read as plain text nor stored with a part cut short, and the temporary files are
// deleted whichever way the message ends.
//
// The customer is the first live customer whose e-mail address equals the sender's address or
// whose "First Last" name equals the sender's name (an empty one matches nothing); otherwise a
// new customer is made, "Unknown" when the mail names nobody. A staff member is never the
// sender, since anyone can write a From line. Every new defect is announced as added (lists,
// workbook, web sessions); mailed defects get no "Defect Added" mail and no automatic
// assignment. The acknowledgement, when the Import Mail settings ask for it, quotes the text; its
// "%SEQN%" is the import sequence number, or empty when none was taken.
//
// Only the GUI thread uses it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CAttachment;
class CDBDoc;

inline constexpr size_t kMaxMessages = 1000;
inline constexpr uint64_t kMaxMessageSize = 32ull << 20;
inline constexpr int kMaxWaitSeconds = 5;
inline constexpr size_t kMaxDescription = 32767;

// One poll of the mailbox at host. True when the mailbox held messages. Reports its own failures.
bool ImportPop3Mail(CDBDoc& document, std::string_view host, std::string_view account,
                    std::string_view password);

// Makes what one received message brings: 1 when all of it was stored (a defect, or the defects
// of its reports), 0 when it was not, so that the poll leaves the message on the server. Failures
// of the platform are thrown, once what the message stored for no defect was deleted.
int ProcessReceivedMail(CDBDoc& document, std::string text);

// Makes a defect from a mail. attachments, their contents stored, go to the reported-by entry in
// their order. True when the defect was stored; when it was not, answered or thrown, their stored
// contents are deleted, so that nothing of the mail stays.
bool CreateDefectFromMail(CDBDoc& document, std::string_view subject, std::string_view name,
                          std::string_view address, std::string_view text,
                          std::vector<std::unique_ptr<CAttachment>> attachments);

// Splits a From value into the sender's name and address, each at most 63 bytes; the name's
// encoded words are decoded first.
void SplitMailAddress(std::string_view value, std::string& name, std::string& address);

// The subject and the sender of a message's header block. A sender without a name is named by
// the address.
void GetMailHeaderFields(std::string_view text, std::string& subject, std::string& name,
                         std::string& address);
