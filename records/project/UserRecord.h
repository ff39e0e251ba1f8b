// Users and customers: CUserRecord is one person of the project, either a user (someone who logs
// in, belongs to a user group and works on defects) or a customer (someone who only reports
// defects; a company contact). The customer flag tells them apart; both live in the table 'user'.
//
// Besides the identity and contact data a person carries their own settings: the list settings
// (UserListSettings), three report fonts, a name order, the notification choices, the columns of
// each of their lists, a personal POP3 mail-import account, and one owned test configuration
// (CSystemRecord) that describes their computer.
//
//   CUserRecord* person = new CUserRecord(document);
//   person->SetFirstName("Ann");
//   person->SetLastName("Lee");
//   person->SetLoginName("ann");
//   std::string name;
//   person->GetDisplayName(name);              // "Lee, Ann" in name order 1
//
// Texts. Every text has a limit in bytes (names, login, password and phone numbers 32; company,
// e-mail address, font faces and the POP3 texts 63; address 255). Setters, posted forms and
// stored streams alike cut a longer text to its limit, never inside a UTF-8 character; only a
// new password that is too long is refused instead (SetPassword). The address and the notes end
// their lines with a single CR.
//
// Login names and passwords are kept plain in memory and scrambled in the stream
// (PasswordScrambler.h). A text whose scrambled form would hold a 0 byte could never be read back
// as typed; the setters refuse it.
//
// Stream, version 267, big-endian (P: a short string, one length byte; from: the version that
// added the group, which an older stream lacks):
//
//   u16 version
//   u8 deleted mark                                                        from 258
//   P first name | P last name | P login name | P password                 (from 266 the
//                                                                            last two scrambled)
//   notes: u16 length and characters (from 264; before, an 8-bit length)
//   u8 phone type 1, P number 1 | u8 phone type 2, P number 2
//   u32 group id
//   the 76-byte list settings block (UserListSettings.h)
//   u8 double-click option                                                 from 257
//   date last log-out
//   P font face 1 | P face 2 | P face 3 | u16 size 1 | u16 size 2 | u16 size 3   from 259
//   u8 beta site | P company | P address | u16 e-mail type | P e-mail address   from 260
//   the owned configuration's whole stream                                 from 261
//   u16 name order                                                         from 262
//   u32 notification bits | u16 customer flag | u32 defect list reserved value |
//     u16 customer list sort column, secondary column, direction           from 263
//   u16 rows per page | u32 mail filter id | eight column lists            from 265
//   u16 reserved word | P POP3 host | P POP3 account | P POP3 password |
//     u16 mail import enabled | u16 mail check interval |
//     u16 acknowledge submitter | u16 sequence number                      from 267
//
// Read takes versions 256 to 267: a group the stream lacks takes its default (the owned
// configuration, the rows per page and the column lists keep what they hold). Another version,
// or an owned configuration of a version its reader does not take, stops the reader quietly; so
// does a stream that ends early or a damaged column list: the fields not read keep their values.
// Write lets a failure of the file pass on, so that a half-written person is never taken for a
// whole one: the table then stores nothing (1005) and Clone gives null.
//
// Writing back. StampLastLogout, SetListSettings and the three option setters store the record at
// once through the 'user' table's UpdateRecord; they post no message to other stations (the
// command that called them does). No setter checks access rights.
//
// Only the GUI thread uses people.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Record.h"
#include "core/containers/CountedString.h"
#include "core/containers/Dates.h"
#include "core/services/IRecordWindows.h"
#include "core/store/DBStatus.h"
#include "platform/Clock.h"
#include "records/defects/SerializableArray.h"
#include "records/project/ConfigurationOwner.h"
#include "records/project/PersonContact.h"
#include "records/project/SystemRecord.h"
#include "records/project/UserListSettings.h"

class CDefectRecord;
class CFilterRecord;
class CUserGroupRecord;
class CUserRecord;

// A person's part in the defects of the project, as the person's window, renderings and the
// list columns 10 and 11 show it. Only defects that carry no deleted mark count.
struct UserStatistics {
    int32_t total = 0;         // every defect counted
    int32_t reported = 0;      // found by the person, who reported it in one of its entries
    int32_t assigned = 0;      // assigned to the person now
    int32_t fixed = 0;         // last fixed by the person
    double hoursFixing = 0.0;  // the hours to fix of those, where given
    int32_t verified = 0;      // last verified by the person
    int32_t closed = 0;        // last closed by the person
    int32_t reopened = 0;      // whose history holds a re-opening by the person (once each)
    uint32_t lastLogout = 0;   // the person's last log-out; 0 never
    // The latest date found that is set among the defects found by the person; kDateNotSet
    // ("Never") when none is.
    uint32_t lastReported = kDateNotSet;
};

// Counts one person's part in defects handed to it one at a time, so that a caller walking the
// defects for its own ends (a customer's history) counts in the same walk; ComputeStatistics is
// this over every defect of the table. A defect carrying the deleted mark is passed over. The
// person's id 0 (not stored yet) has no part in any defect: the defects are only totalled.
class UserStatisticsTally {
public:
    enum class Counts {
        kAll,
        // The total, the defects reported and the date last reported alone: what a customer's
        // page shows. Spares the walk of each defect's events.
        kReportsOnly,
    };

    explicit UserStatisticsTally(uint32_t personId, uint32_t lastLogout = 0,
                                 Counts counts = Counts::kAll)
        : id_(personId), counts_(counts) {
        statistics_.lastLogout = lastLogout;
    }

    void Add(const CDefectRecord& defect);
    // The counts of the defects added so far.
    UserStatistics Result() const;

private:
    uint32_t id_;
    Counts counts_;
    UserStatistics statistics_;
    // The latest found date so far; 0 until one is set.
    uint32_t lastReported_ = 0;
};

// The texts a person's statistics show, on the web's pages and in the desktop windows alike.
// A count reads "<count> (<whole percent of every live defect>%)", the share truncated and 0 when
// the project has no live defect; the last log-out "Never" or "<short date> at 1:30 PM"; the date
// last reported "Never" or the short date; the hours " 0.00 hrs" (at least five wide, two places).
struct UserStatisticsText {
    enum Index : size_t {
        kLastLogout,
        kReported,
        kAssigned,
        kFixed,
        kVerified,
        kClosed,
        kReopened,
        kLastReported,
        kHoursFixing,
        kCount,
    };
};
std::string CountWithShare(int32_t count, int32_t total);
std::string LastReportedText(uint32_t lastReported);
std::string LastLogoutText(uint32_t lastLogout);
// The nine texts of statistics, in UserStatisticsText's order.
std::array<std::string, UserStatisticsText::kCount> UserStatisticsTexts(const UserStatistics& statistics);
// The nine texts of the person's statistics over every defect of its table (ComputeStatistics).
std::array<std::string, UserStatisticsText::kCount> UserStatisticsTexts(const CUserRecord& person);

class CUserRecord : public CRecord, public IConfigurationOwner, public IPersonContact {
public:
    static constexpr uint16_t kStreamVersion = 267;
    static constexpr uint16_t kOldestStreamVersion = 256;

    // Field limits in bytes.
    static constexpr size_t kNameLimit = 32;      // names, login, password, phone numbers
    static constexpr size_t kMediumLimit = 63;    // company, e-mail address, fonts, POP3 texts
    static constexpr size_t kAddressLimit = 255;
    // The longest display name.
    static constexpr size_t kDisplayNameLimit = 63;

    // Phone types 1..5 (string list 20800: "Work", "Fax", "Home", "Pager", "Mobil").
    static constexpr int32_t kLastPhoneType = 5;
    // E-mail types 1..8 (string list 23000: "Internet" .. "Microsoft Exchange").
    static constexpr int16_t kLastEmailType = 8;

    // Notification bits.
    static constexpr uint32_t kMailWhenAssigned = 1;     // 'MLAS'
    static constexpr uint32_t kMailWhenChanged = 2;      // 'MLED'
    static constexpr uint32_t kMailWhenAdded = 4;        // 'MLND'
    static constexpr uint32_t kNoMailAboutOwn = 8;       // 'MLME'
    static constexpr uint32_t kOnlyAssignedToMe = 16;    // set by the desktop windows only

    // The mail check interval that never checks.
    static constexpr int16_t kNeverCheckMail = 10;

    // The list codes of the column lists, in stream order.
    static constexpr size_t kColumnListCount = 8;

    struct ReportFont {
        std::string face;  // 63
        int16_t size = 9;
    };

    // Every field at its default: phone types 1 and 2, e-mail type 1, name order 1, notification
    // bits 1, fonts "Arial" 9, 20 rows per page, the default columns, an empty configuration of
    // the same owner, the mail import off.
    explicit CUserRecord(IDBDoc* owner);
    // A person read from a stored stream (length bytes at body); the table's factory.
    CUserRecord(IDBDoc* owner, const uint8_t* body, size_t length);
    ~CUserRecord() override;

    // ---- Stream form ----------------------------------------------------------------------

    void Write(CFileStream& file) override;
    void Read(CFileStream& file) override;
    bool SerializeToMemory(std::vector<uint8_t>& stream) override;
    // A new person of the same owner read back from this one's stream (id 0 until the caller
    // sets one); null when writing or building it failed.
    std::unique_ptr<CUserRecord> Clone();

    // ---- Fields as the lists and forms see them ---------------------------------------------

    // Columns: 1 display name, 2 group name, 3 and 4 the phones ("Work: 555"), 5 company,
    // 6 address on one line (every CR and LF a ";"), 7 beta site "Yes" or "No", 8 e-mail type,
    // 9 e-mail address, 10 and 11 the numbers of defects reported and assigned now
    // (ComputeStatistics). A stored phone or e-mail type out of range shows as an empty type
    // text. False with an empty text for any other column.
    bool GetFieldText(uint16_t fieldId, std::string& text, CCountedString* longText) override;
    // Form codes: 'FNAM', 'LNAM', 'UNAM', 'PWRD', 'COMP', 'ADDR', 'EADR', 'PNM1', 'PNM2', 'NOTE'
    // set their text; 'ETYP' (1..8), 'PTP1', 'PTP2' (1..5), 'FILT' take a decimal value and
    // nothing for an empty text; 'BETA' is set by a text beginning with "1"; 'MLAS', 'MLED',
    // 'MLND', 'MLME' set their notification bit for any text and clear it for an empty one;
    // 'UGRP' takes a group id other than 0. Any other code goes to the owned configuration.
    // Answers 0 set, 3 the text was empty (the field is set to empty all the same), 2 refused
    // (nothing changed), 1 a code nobody knows. Refused: a type out of range, 'UGRP' without a
    // group, a login name another live person of the 'user' table holds (ignoring case), a login
    // or password that cannot be scrambled, a password SetPassword refuses. An empty 'PWRD' keeps
    // the password (a browser never posts it back) and answers 3.
    int16_t SetFieldByCode(uint32_t fieldCode, const std::string& text) override;
    // Page 2: a user's four notification check boxes, a customer's beta site; page 3 the owned
    // configuration's multiple-monitors flag, page 4 its four device flags.
    void ClearFormFlags(int16_t formPage) override;

    // ---- Windows ------------------------------------------------------------------------------

    // Open the customer or user window (by the customer flag) on this record alone. Nothing
    // without the record-window service, an owner, or a document behind the owner.
    void OpenEditWindow() override;
    void OpenViewWindow() override;

    // ---- Renderings ---------------------------------------------------------------------------

    // The person for a report page, a text file or a web page: the name; a customer's company,
    // beta site and address, or a user's group and, in a multi-user project, login name; the
    // phones, the e-mail address and the notes; the owned configuration (CSystemRecord's own
    // rendering); the statistics (ComputeStatistics), each count with its whole-number share of
    // all the project's defects, and a closing note that names that total. Dates are the short
    // form; a person who never reported shows "Never", and so does a user never logged out.
    //
    // The printed form puts labels in report font 1 with their values after them in font 0 (an
    // empty value adds no item), section headings in font 3 and the note in font 2; second
    // columns start at 4800 twips, the statistics' at 6000. The HTML escapes every value.
    void Print(ILayoutSink& page, int32_t& top) override;
    void GetPlainText(CFileStream& file) override;
    void GetHtml(CFileStream& file) override;

    // ---- Names ----------------------------------------------------------------------------

    // The display name, in the name order the owner answers (last name first without owner).
    void GetName(std::string& text) override;
    void GetDisplayName(std::string& text) const;
    // "Ann Lee": the first name, " " when both are set, the last name.
    void GetFirstLastName(std::string& text) const;
    // "Lee, Ann": the last name, ", " when both are set, the first name.
    // Both keep within kDisplayNameLimit: a name that would not fit is left out with its
    // separator.
    void GetLastFirstName(std::string& text) const;
    // The name of the person's user group, or "None" without one (no id, no owner, no such
    // group, or a group carrying the deleted mark).
    void GetGroupName(std::string& text);

    // ---- The user group -----------------------------------------------------------------------

    // The group of the group id from the owner's 'ugrp' table; null for the id 0, without an
    // owner, or when there is no such group. A group that carries the deleted mark is still
    // found, so that what it withholds holds until it is gone.
    CUserGroupRecord* GetGroupRecord();
    // Whether the person sees only the defects whose first reporter they are: the group's flag;
    // false without a group, true for a group whose stored body could not be read whole.
    bool IsLimitedToOwnDefects();
    // The group's defect-security filter; null without a group or when it names none.
    CFilterRecord* GetGroupFilter();

    // ---- Accessors --------------------------------------------------------------------------

    void GetFirstName(std::string& text) const { text = firstName_; }
    void SetFirstName(std::string_view text);                          // 32
    void GetLastName(std::string& text) const { text = lastName_; }
    void SetLastName(std::string_view text);                           // 32
    // Login name (32, cut): false, nothing changed, for a text that cannot be scrambled.
    void GetLoginName(std::string& text) const { text = loginName_; }
    bool SetLoginName(std::string_view text);
    // The password is kept in lower case (MakeStoredPassword): false, nothing changed, for a
    // text over 32 bytes (refused, never cut) or one that cannot be scrambled. A stored password
    // is read as it was stored; passwords compare without regard to case.
    void GetPassword(std::string& text) const { text = password_; }
    bool SetPassword(std::string_view text);

    // Phones i = 0 or 1 (GetPhoneNumber gives an empty text, the setters do nothing, for another
    // index). Types 1..5: SetPhoneType refuses (false) another one.
    void GetPhoneNumber(int i, std::string& text) const override;
    void SetPhoneNumber(int i, std::string_view text);                 // 32
    int32_t GetPhoneType(int i) const;
    bool SetPhoneType(int i, int32_t type);

    void GetCompany(std::string& text) const { text = company_; }
    void SetCompany(std::string_view text);                            // 63
    void GetAddress(std::string& text) const { text = address_; }
    void SetAddress(std::string_view text);                            // 255
    void GetEmailAddress(std::string& text) const override { text = emailAddress_; }
    void SetEmailAddress(std::string_view text);                       // 63
    int16_t GetEmailType() const { return emailType_; }
    // 1..8; false, nothing changed, for another type.
    bool SetEmailType(int16_t type);
    bool IsBetaSite() const { return betaSite_; }
    void SetBetaSite(bool set) { betaSite_ = set; }

    CCountedString& GetNotes() { return notes_; }
    void SetNotes(const char* text) { notes_.SetText(text); }

    uint32_t GetGroupId() const { return groupId_; }
    void SetGroupId(uint32_t id) { groupId_ = id; }
    uint32_t GetMailFilterId() const { return mailFilterId_; }
    void SetMailFilterId(uint32_t id) { mailFilterId_ = id; }

    bool IsCustomer() const { return customer_ != 0; }
    void SetCustomer(bool customer) { customer_ = customer ? 1 : 0; }
    // 0 first name first, any other value last name first.
    int16_t GetNameOrder() const { return nameOrder_; }
    void SetNameOrder(int16_t order) { nameOrder_ = order; }
    uint32_t GetNotificationBits() const { return notificationBits_; }
    void SetNotificationBits(uint32_t bits) { notificationBits_ = bits; }
    int16_t GetRowsPerPage() const { return rowsPerPage_; }
    void SetRowsPerPage(int16_t rows) { rowsPerPage_ = rows; }

    void GetReportFonts(std::array<ReportFont, 3>& fonts) const { fonts = fonts_; }
    void SetReportFonts(const std::array<ReportFont, 3>& fonts);

    // The person's computer.
    CSystemRecord& GetConfiguration() { return *configuration_; }
    // The same, for a reported-by entry whose reporter used this person's own computer.
    CSystemRecord* GetOwnedConfiguration() override { return configuration_.get(); }

    // The columns of the list of a table code ('dfct', 'user', 'ugrp', 'scfg', 'dflt', 'rprt',
    // 'task', 'cust'): column ids in order, 0 an empty place; null for another code.
    const CSerializableArray* GetColumnArray(uint32_t tableCode) const;
    // The same list, for a caller that changes the person's columns; nothing is written back.
    CSerializableArray* GetColumnList(uint32_t tableCode);
    const CSerializableArray* GetColumnList(uint32_t tableCode) const {
        return GetColumnArray(tableCode);
    }

    // How the person's list of a table code is sorted ('dfct', 'cust', 'user', 'ugrp', 'scfg',
    // 'rprt', 'dflt', 'task'): the column ids of the primary and the secondary sort column (-1
    // none) and the direction (1 ascending, 2 descending). Another code reads 0 and writes
    // nothing. The setters change the settings in memory only: the caller stores the record.
    int16_t GetSortColumn(uint32_t tableCode) const;
    void SetSortColumn(uint32_t tableCode, int16_t column);
    int16_t GetSecondarySortColumn(uint32_t tableCode) const;
    void SetSecondarySortColumn(uint32_t tableCode, int16_t column);
    int16_t GetSortDirection(uint32_t tableCode) const;
    void SetSortDirection(uint32_t tableCode, int16_t direction);

    // ---- The person's filters -----------------------------------------------------------------

    // The filter the mail filter id names: notification mail goes out only for defects that
    // pass it. Null for id 0, without an owner or a filter table, for an id the table does not
    // hold, and for a filter carrying the deleted mark.
    CFilterRecord* GetMailFilter() const;

    // ---- Statistics ---------------------------------------------------------------------------

    // Counts the person's part in every defect of the owner's 'dfct' table that carries no
    // deleted mark (see UserStatistics); walks them all on every call. Without an owner or a
    // defect table the counts are 0. A person not stored yet (id 0) has no part in any defect:
    // id 0 in a defect names nobody. UserStatisticsTally counts the same way one defect at a time.
    void ComputeStatistics(UserStatistics& statistics) const;

    // The date (seconds since 1904) of the last log-out; 0 never.
    uint32_t GetLastLogout() const { return lastLogout_; }
    // Last log-out := now, then the record is written back.
    DBStatus StampLastLogout(const platform::Clock& clock = platform::SystemClock());

    void GetListSettings(UserListSettings& settings) const { settings = listSettings_; }
    // The filter of the defect list in the list settings. The setter changes the settings in
    // memory only: the caller stores the record.
    uint32_t GetDefectFilterId() const { return listSettings_.defectFilterId; }
    void SetDefectFilterId(uint32_t id) { listSettings_.defectFilterId = id; }
    // The whole block, in memory only: the caller stores the record (and posts it), once for
    // several settings.
    void TakeListSettings(const UserListSettings& settings) { listSettings_ = settings; }
    // Each copies in and writes the record back; the status of the write (dbNotOpen without an
    // owner or a 'user' table).
    DBStatus SetListSettings(const UserListSettings& settings);
    DBStatus SetSoundAlert(uint8_t on);
    DBStatus SetDialogAlert(uint8_t on);
    DBStatus SetDoubleClickEdits(uint8_t on);

    // The per-person POP3 mail import (texts 63; the password is stored plain).
    bool IsMailImportEnabled() const { return mailImportEnabled_; }
    void SetMailImportEnabled(bool on) { mailImportEnabled_ = on; }
    void GetPop3Host(std::string& text) const { text = pop3Host_; }
    void SetPop3Host(std::string_view text);
    void GetPop3Account(std::string& text) const { text = pop3Account_; }
    void SetPop3Account(std::string_view text);
    void GetPop3Password(std::string& text) const { text = pop3Password_; }
    void SetPop3Password(std::string_view text);
    // An index into the project's mail-import intervals; kNeverCheckMail never.
    int16_t GetMailCheckInterval() const { return mailCheckInterval_; }
    void SetMailCheckInterval(int16_t index) { mailCheckInterval_ = index; }
    // Mail an acknowledgement to the sender of an imported defect.
    bool GetAcknowledgeSubmitter() const { return acknowledgeSubmitter_ != 0; }
    void SetAcknowledgeSubmitter(bool on) { acknowledgeSubmitter_ = on ? 1 : 0; }
    // Put the next import sequence number into an imported defect's reference field.
    bool GetUseSequenceNumber() const { return sequenceNumber_ != 0; }
    void SetUseSequenceNumber(bool on) { sequenceNumber_ = on ? 1 : 0; }

private:
    struct Phone {
        int32_t type = 1;
        std::string number;
    };

    void ReadFields(CFileStream& file);
    void OpenWindow(RecordWindowMode mode);
    DBStatus WriteBack();
    // Whether another person of the 'user' table, not marked deleted, logs in as name.
    bool LoginNameTaken(const std::string& name);
    void SetDefaultColumns();

    std::string password_;
    std::string loginName_;
    std::string firstName_;
    std::string lastName_;
    std::array<Phone, 2> phones_{Phone{1, {}}, Phone{2, {}}};
    CCountedString notes_;
    uint32_t groupId_ = 0;
    UserListSettings listSettings_;
    uint32_t lastLogout_ = 0;
    std::array<ReportFont, 3> fonts_{ReportFont{"Arial", 9}, ReportFont{"Arial", 9},
                                     ReportFont{"Arial", 9}};
    bool betaSite_ = false;
    std::string company_;
    std::string address_;
    int16_t emailType_ = 1;
    std::string emailAddress_;
    int16_t nameOrder_ = 1;
    uint32_t notificationBits_ = kMailWhenAssigned;
    uint16_t customer_ = 0;
    uint32_t mailFilterId_ = 0;
    std::unique_ptr<CSystemRecord> configuration_;
    int16_t rowsPerPage_ = 20;
    std::array<std::unique_ptr<CSerializableArray>, kColumnListCount> columns_;
    uint16_t reservedWord_ = 1;
    bool mailImportEnabled_ = false;
    std::string pop3Host_;
    std::string pop3Account_;
    std::string pop3Password_;
    int16_t mailCheckInterval_ = kNeverCheckMail;
    uint16_t acknowledgeSubmitter_ = 1;
    uint16_t sequenceNumber_ = 1;
};
