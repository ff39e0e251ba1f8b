// The settings records a project keeps in its 'misc' table, and the codecs that move them to and
// from their stored streams. The project document owns the values; these are plain structs it
// copies whole.
//
//   'misc' 3  ProjectUserSettings      list settings, report fonts, name order, double-click
//   'misc' 4  MailImportSettings       the POP3 mail import
//   'misc' 8  DefectNumberingSettings  which ways of adding a defect number it at once
//
// Stored forms (big-endian; a short string is one length byte, then the characters)
// ------------
// ProjectUserSettings, version 258:
//
//   offset  size  content
//    0      2     version
//    2      4     defect list filter id                 list.defectFilterId
//    6      4     second id                             list.secondId
//   10      6     defect list sort: column, secondary, direction
//   16      4     customer list reserved word           list.customersReserved
//   20     10     user list: sort (6), reserved word (4)
//   30     10     user group list, the same
//   40     10     test configuration list, the same
//   50     10     report list, the same
//   60     10     filter list, the same (the whole reserved word)
//   70      6     workbook (to-do list) sort            list.tasks
//   76      1     sound alert
//   77      1     dialog alert
//   78      1     0 (the double-click option has a field of its own below; skipped when read)
//   79    var     report font names 1, 2, 3 (short strings)
//   then   2x3    report font sizes 1, 2, 3
//   then    2     name order
//   then    2     double-click edits                    list.doubleClickEdits
//   then    4     defect list reserved word             list.defectsReserved   (from 258)
//   then    6     customer list sort                    list.customers         (from 258)
//
// Version 256 or older holds nothing after the font sizes: the name order and the double-click
// option read as 1. Version 257 or older ends after the double-click option: the defect list's
// reserved word and the customer list's sort take their defaults. A record of 88 bytes or less is
// an older raw form without a version word; it is refused.
//
// MailImportSettings, version 257: version (2), POP3 host, account and password (short strings;
// the password is plain text), import on (2), interval choice 0..10 (2), acknowledgement mail to
// the sender (2), imported defects take the next import sequence number (2; absent below 257,
// then 1).
//
// DefectNumberingSettings, 6 bytes: version (2; any value is read), then one byte each for
// defects submitted by users, imported from Fennick files, from e-mail and from text files.
//
// Reading
// -------
// A reader takes its record from the stream's position to its end and changes only the fields the
// record holds: a field whose bytes are not all there keeps its value and ends the reading (the
// streams themselves would read missing bytes as zeros). A version newer than the reader's ends
// the reading at once with every field kept. Texts hold at most kMaxSettingsText bytes: a longer
// stored text is read whole, so the fields after it stay in step, and cut at a character
// boundary. Writers store the newest version and cut their texts the same way; a file failure is
// thrown (CFileException), never swallowed.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/containers/FileStream.h"
#include "records/project/UserListSettings.h"

// The texts of the settings records fill 64-byte fields of the document, terminator included.
inline constexpr size_t kMaxSettingsText = 63;

struct ReportFont {
    std::string name;   // empty: the report's own font
    int16_t size = 10;  // points

    friend bool operator==(const ReportFont&, const ReportFont&) = default;
};

struct ProjectUserSettings {
    static constexpr uint16_t kVersion = 258;
    // A record of at most this many bytes is the raw form without a version word.
    static constexpr size_t kRawFormMaxSize = 88;

    UserListSettings list;             // double-click edits included
    std::array<ReportFont, 3> fonts;   // list reports, detail reports, distribution and trend
    int16_t nameOrder = 1;

    friend bool operator==(const ProjectUserSettings&, const ProjectUserSettings&) = default;
};

void WriteProjectUserSettings(const ProjectUserSettings& settings, CFileStream& file);
// False, settings unchanged, for the raw form (kRawFormMaxSize bytes or fewer left in file):
// the caller treats it as a missing record. True otherwise, whatever the reading kept.
bool ReadProjectUserSettings(CFileStream& file, ProjectUserSettings& settings);

struct MailImportSettings {
    static constexpr uint16_t kVersion = 257;
    static constexpr int16_t kNeverChoice = 10;

    std::string pop3Host;
    std::string pop3Account;
    std::string pop3Password;
    bool importOn = false;
    int16_t intervalChoice = kNeverChoice;  // an index into MailImportInterval, 0..10
    bool ackMailSubmitter = true;
    bool assignImportSequenceNumber = true;

    friend bool operator==(const MailImportSettings&, const MailImportSettings&) = default;
};

void WriteMailImportSettings(const MailImportSettings& settings, CFileStream& file);
// A stored interval choice outside 0..10 reads as 10 (never).
void ReadMailImportSettings(CFileStream& file, MailImportSettings& settings);

struct DefectNumberingSettings {
    static constexpr uint16_t kVersion = 1;

    // 0 defers the number: such a defect is stored without one until someone assigns it.
    uint8_t numberSubmitted = 1;      // by users, desktop or web
    uint8_t numberFennickImports = 1;
    uint8_t numberMailImports = 1;
    uint8_t numberTextImports = 1;

    friend bool operator==(const DefectNumberingSettings&,
                           const DefectNumberingSettings&) = default;
};

void WriteDefectNumberingSettings(const DefectNumberingSettings& settings, CFileStream& file);
void ReadDefectNumberingSettings(CFileStream& file, DefectNumberingSettings& settings);

// The seconds between mail imports for an interval choice: 0, 300, 600, 1800, 3600, 7200,
// 14400, 21600, 28800, 43200, -1 (never) for choices 0 to 10; -1 for any other choice.
int32_t MailImportInterval(int choice);
