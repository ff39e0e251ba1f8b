/*
 * Stores and loads one person's record as a versioned binary stream, and gives out its fields as
 * text, settings, names and statistics. Write puts out the newest layout, while ReadFields takes a
 * range of versions, fills the fields in stream order and stops where the data ends. Clone sends a
 * record through both, so the two must name the same fields in the same order. Field setters
 * change memory, and the write-back methods at the end also pass the record to the user table.
 * Groups, filters, defects and other persons are reached through the owner document, which may be
 * null.
 */
#include "records/project/UserRecord.h"

#include <cstdio>
#include <new>
#include <type_traits>
#include <utility>

#include "core/RecordTable.h"
#include "core/containers/Compare.h"
#include "core/containers/Dates.h"
#include "core/containers/Messages.h"
#include "core/containers/Numbers.h"
#include "core/containers/ValueStream.h"
#include "core/services/IDBDoc.h"
#include "core/services/Services.h"
#include "core/store/FileFormat.h"
#include "platform/Utf8.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/StreamReader.h"
#include "records/project/FilterRecord.h"
#include "records/project/PasswordScrambler.h"
#include "records/project/UserGroupRecord.h"

namespace {

constexpr uint32_t kUserTable = FourCharCode("user");
constexpr uint32_t kGroupTable = FourCharCode("ugrp");
constexpr uint32_t kFilterTable = FourCharCode("dflt");
constexpr uint32_t kDefectTable = FourCharCode("dfct");

// Ids of the text lists GetFieldText looks its wording up in; the three indexes below belong to
// kFlagTextList.
constexpr int kPhoneTypeList = 20800;
constexpr int kEmailTypeList = 23000;
constexpr int kFlagTextList = 24700;
constexpr int kYesIndex = 1;
constexpr int kNoIndex = 2;
constexpr int kNoneIndex = 3;

constexpr size_t kName = CUserRecord::kNameLimit;
constexpr size_t kMedium = CUserRecord::kMediumLimit;

// The stream versions that added each group.
constexpr uint16_t kDoubleClickVersion = 257;
// Each number is a lower bound: a version 262 stream holds the name order but no notification
// bits. kLongNotesVersion and kScrambledVersion mark a new encoding of fields that older streams
// hold too.
constexpr uint16_t kDeletedMarkVersion = 258;
constexpr uint16_t kFontsVersion = 259;
constexpr uint16_t kCustomerDetailsVersion = 260;
constexpr uint16_t kConfigurationVersion = 261;
constexpr uint16_t kNameOrderVersion = 262;
constexpr uint16_t kNotificationVersion = 263;
constexpr uint16_t kLongNotesVersion = 264;
constexpr uint16_t kListsVersion = 265;
constexpr uint16_t kScrambledVersion = 266;
constexpr uint16_t kMailImportVersion = 267;

// The column lists in stream order, with the columns a new person starts with.
struct ColumnDefaults {
    uint32_t tableCode;
    std::array<uint16_t, 5> ids;  // 0 ends the list
};
// Row i describes columns_[i], and the stream carries the lists by position without a table code.
// Moving a row would therefore give stored lists to the wrong tables.
constexpr std::array<ColumnDefaults, CUserRecord::kColumnListCount> kColumnDefaults = {{
    {FourCharCode("dfct"), {1, 2, 4, 5, 6}},
    {FourCharCode("user"), {1, 2, 11, 0, 0}},
    {FourCharCode("ugrp"), {1, 2, 3, 0, 0}},
    {FourCharCode("scfg"), {1, 2, 3, 0, 0}},
    {FourCharCode("dflt"), {1, 2, 0, 0, 0}},
    {FourCharCode("rprt"), {1, 2, 3, 0, 0}},
    {FourCharCode("task"), {1, 2, 4, 5, 3}},
    {FourCharCode("cust"), {1, 5, 9, 10, 0}},
}};
// A new list has ten entries, the places after the five ids above being 0: the test configuration
// list starts as 1, 2, 3 and seven zeros.
constexpr uint32_t kDefaultColumnPlaces = 10;

// The buffer a scrambled login name or password is worked in: a 255-byte stored text and more.
constexpr size_t kScrambleBuffer = 400;

// The cut falls on a character boundary, so a text over the limit may end a little short of it
// rather than with part of a character.
void Assign(std::string& field, std::string_view text, size_t limit) {
    field.assign(platform::CutAtCharBoundary(text, limit));
}

// The result is taken from the buffer as a C string, so a NUL inside the scrambled form would end
// it early. SetLoginName tests for that before it accepts a name.
std::string Scrambled(const std::string& text) {
    char buffer[kScrambleBuffer];
    ScramblePassword(text.c_str(), buffer, sizeof buffer);
    return buffer;
}

// The decimal value at the start of a posted text.
int32_t DecimalValue(const std::string& text) {
    // Starting at 0 gives callers a defined value when ParseLong stores nothing; the UGRP case of
    // SetFieldByCode refuses 0.
    int32_t value = 0;
    ParseLong(text.c_str(), &value);
    return value;
}

// a, then separator and b when both are set and the whole fits in the limit; b alone when a is
// empty.
std::string JoinNames(const std::string& a, std::string_view separator, const std::string& b) {
    const size_t limit = CUserRecord::kDisplayNameLimit;
    if (a.empty()) return std::string(platform::CutAtCharBoundary(b, limit));
    std::string text(platform::CutAtCharBoundary(a, limit));
    // The second name goes in whole or not at all, so a joined name does not end in a fragment of
    // it. "Lee", ", " and "Ann" need 3 + 2 + 3 = 8 bytes.
    if (!b.empty() && text.size() + separator.size() + b.size() <= limit) {
        text.append(separator);
        text.append(b);
    }
    return text;
}

// Reads the fields of one stream in order and stops for good at the first one the stream no
// longer holds whole: the value functions read missing bytes as zeros, which would fill every
// field after the end of a cut stream with zeros.
class FieldReader {
public:
    // The end is taken once, but the position is asked for at each check. Code that reads the same
    // file directly between two calls, as the notes and column lists do, is thus accounted for.
    explicit FieldReader(CFileStream& file) : file_(file), end_(file.GetLength()) {}

    bool Byte(uint8_t& value) {
        if (!Holds(1)) return false;
        return ReadByte(file_, &value, false) != 0;
    }
    bool Short(uint16_t& value) {
        if (!Holds(2)) return false;
        return ReadShort(file_, &value, false) != 0;
    }
    // Reads through the unsigned overload and assigns on success alone, so a failed read leaves
    // the caller's value as it was.
    bool Short(int16_t& value) {
        uint16_t word = 0;
        if (!Short(word)) return false;
        value = static_cast<int16_t>(word);
        return true;
    }
    bool Long(uint32_t& value) {
        if (!Holds(4)) return false;
        return ReadLong(file_, &value, false) != 0;
    }
    // A short string of any stored length, whole; the caller cuts it.
    bool RawText(std::string& text) {
        // One length byte bounds the text at 255 bytes, so damaged data cannot ask for a large
        // allocation here.
        uint8_t length = 0;
        if (!Byte(length)) return false;
        if (!Holds(length)) return false;
        text.resize(length);
        if (length != 0 && file_.Read(text.data(), length) != length) return Stop();
        // The text is later handed on as a C string, by WriteText and to UnscramblePassword, and a
        // NUL inside it would end it there.
        for (char& c : text) {
            if (c == '\0') c = ' ';
        }
        return true;
    }
    // The stored text is read to its end before it is cut, so the file stands at the next field
    // even when the text is longer than the limit.
    bool Text(std::string& field, size_t limit) {
        std::string text;
        if (!RawText(text)) return false;
        Assign(field, text, limit);
        return true;
    }
    // For use before something else reads the file directly. A failed check also stops the reader,
    // so the calls after it fail as well.
    bool Has(uint64_t count) { return Holds(count); }
    bool Stop() {
        stopped_ = true;
        return false;
    }
    uint64_t End() const { return end_; }

private:
    bool Holds(uint64_t count) {
        // The position is compared first because a direct read may have gone past the end, and the
        // unsigned subtraction would then wrap to a huge number. With end 100 and position 98, a
        // four-byte read stops the reader, and a one-byte read after it fails too.
        if (stopped_ || end_ < file_.GetPosition() || end_ - file_.GetPosition() < count) {
            stopped_ = true;
        }
        return !stopped_;
    }

    CFileStream& file_;
    const uint64_t end_;
    bool stopped_ = false;
};

// RawText reads this form back: a length byte, then the characters. The text is passed as a C
// string, so it ends at its first NUL.
void WriteText(CFileStream& file, const std::string& text) {
    WritePString(file, text.c_str(), false);
}

}  // namespace

// ---- Construction -------------------------------------------------------------------------------

CUserRecord::CUserRecord(IDBDoc* owner)
    : CRecord(owner), configuration_(std::make_unique<CSystemRecord>(owner)) {
    // Write follows the column pointers without a null test, so all the lists must exist before
    // the constructor ends.
    SetDefaultColumns();
}

// Delegating first gives every field its default, and Read then lays over them what the body
// holds. A body that is cut short still makes a record, with defaults from the cut onward, and the
// caller gets no sign of it.
CUserRecord::CUserRecord(IDBDoc* owner, const uint8_t* body, size_t length)
    : CUserRecord(owner) {
    CMemoryFile file(body, length);
    Read(file);
}

CUserRecord::~CUserRecord() = default;

void CUserRecord::SetDefaultColumns() {
    for (size_t i = 0; i < kColumnListCount; ++i) {
        auto list = std::make_unique<CSerializableArray>(4);
        for (uint32_t place = 0; place < kDefaultColumnPlaces; ++place) {
            const uint32_t id = place < kColumnDefaults[i].ids.size()
                                    ? kColumnDefaults[i].ids[place]
                                    : 0;
            // Appends one element at the end. The list was made for four-byte elements, so the
            // address passed must be that of a 32-bit value.
            list->InsertAt(1, CDynamicArray::kEndIndex, &id);
        }
        columns_[i] = std::move(list);
    }
}

// ---- Stream -------------------------------------------------------------------------------------

void CUserRecord::Write(CFileStream& file) {
    // The newest version is written whatever version the record was read from, so no group below
    // is conditional. A field added, moved or resized here needs the same change in ReadFields
    // and, unless older streams are to be misread, a new version number.
    WriteShort(file, kStreamVersion, false);
    WriteByte(file, IsDeleted() ? 1 : 0, false);
    WriteText(file, firstName_);
    WriteText(file, lastName_);
    WriteText(file, Scrambled(loginName_));
    WriteText(file, Scrambled(password_));
    notes_.Write(&file);
    // The type is held wider in memory but stored in one byte, which the range accepted by
    // SetPhoneType has to fit.
    for (const Phone& phone : phones_) {
        WriteByte(file, static_cast<uint8_t>(phone.type), false);
        WriteText(file, phone.number);
    }
    WriteLong(file, groupId_, false);
    WriteListSettingsBlock(listSettings_, file);
    WriteByte(file, listSettings_.doubleClickEdits, false);
    WriteDate(file, lastLogout_, false);
    // All the faces come first and then all the sizes; the stream does not keep a font's two
    // values together.
    for (const ReportFont& font : fonts_) WriteText(file, font.face);
    for (const ReportFont& font : fonts_) WriteShort(file, static_cast<uint16_t>(font.size), false);
    WriteByte(file, betaSite_ ? 1 : 0, false);
    WriteText(file, company_);
    WriteText(file, address_);
    WriteShort(file, static_cast<uint16_t>(emailType_), false);
    WriteText(file, emailAddress_);
    // The configuration is a complete stream of its own, starting with its own version and without
    // a length in front. ReadFields depends on both facts.
    configuration_->Write(file);
    WriteShort(file, static_cast<uint16_t>(nameOrder_), false);
    WriteLong(file, notificationBits_, false);
    WriteShort(file, customer_, false);
    WriteLong(file, listSettings_.defectsReserved, false);
    WriteShort(file, static_cast<uint16_t>(listSettings_.customers.sortColumn), false);
    WriteShort(file, static_cast<uint16_t>(listSettings_.customers.secondarySortColumn), false);
    WriteShort(file, static_cast<uint16_t>(listSettings_.customers.direction), false);
    WriteShort(file, static_cast<uint16_t>(rowsPerPage_), false);
    WriteLong(file, mailFilterId_, false);
    // The lists go out in the order of kColumnDefaults.
    for (const auto& list : columns_) list->Write(&file);
    WriteShort(file, reservedWord_, false);
    WriteText(file, pop3Host_);
    WriteText(file, pop3Account_);
    WriteText(file, pop3Password_);
    WriteShort(file, mailImportEnabled_ ? 1 : 0, false);
    WriteShort(file, static_cast<uint16_t>(mailCheckInterval_), false);
    WriteShort(file, acknowledgeSubmitter_, false);
    WriteShort(file, sequenceNumber_, false);
}

// Failures end here and are not reported. The fields read before one keep their new values and the
// later ones stay as they were, so a reload can leave a mixture of old and new.
void CUserRecord::Read(CFileStream& file) {
    try {
        ReadFields(file);
    } catch (const CFileException&) {
    } catch (const std::bad_alloc&) {
    } catch (long) {    // a damaged column list
    } catch (int) {     // a container out of memory
    }
}

// Each return below means that the stream ended or cannot be followed further. For a group the
// version lacks, most branches set defaults explicitly, because the record may already hold values
// from an earlier read.
void CUserRecord::ReadFields(CFileStream& file) {
    FieldReader reader(file);
    uint16_t version = 0;
    if (!reader.Short(version)) return;
    // A version outside the range is refused before any field has changed.
    if (version < kOldestStreamVersion || version > kStreamVersion) return;

    uint8_t byte = 0;
    if (version >= kDeletedMarkVersion) {
        if (!reader.Byte(byte)) return;
        SetDeleted(byte != 0);
    } else {
        SetDeleted(false);
    }
    if (!reader.Text(firstName_, kName) || !reader.Text(lastName_, kName)) return;
    if (version >= kScrambledVersion) {
        // The scrambled form is read whole with RawText, since cutting it at the name limit would
        // work on scrambled bytes instead of characters. The limit is applied to the plain text.
        // The buffer of 400 has room for the longest stored text, 255 bytes and a NUL.
        for (std::string* field : {&loginName_, &password_}) {
            std::string stored;
            if (!reader.RawText(stored)) return;
            char plain[kScrambleBuffer];
            UnscramblePassword(stored.c_str(), plain, sizeof plain);
            Assign(*field, plain, kName);
        }
    } else if (!reader.Text(loginName_, kName) || !reader.Text(password_, kName)) {
        return;
    }
    // The check covers just the start of the notes, two bytes or one in the older form. The notes
    // then read the file directly, and the next call on the reader notices if they went past the
    // end.
    if (version >= kLongNotesVersion) {
        if (!reader.Has(2)) return;
        notes_.Read(&file);
    } else {
        if (!reader.Has(1)) return;
        notes_.Read8(&file);
    }
    for (Phone& phone : phones_) {
        // Read into a byte first because the field is wider than its stored form. The value is
        // kept without a range test; GetFieldText makes one before it looks up the type's text.
        if (!reader.Byte(byte)) return;
        phone.type = byte;
        if (!reader.Text(phone.number, kName)) return;
    }
    if (!reader.Long(groupId_)) return;
    // Has keeps the reader's stopped state in step with the block, which is read from the file
    // directly and not through the reader.
    if (!reader.Has(kListSettingsBlockSize) || !ReadListSettingsBlock(file, listSettings_)) return;
    if (version >= kDoubleClickVersion) {
        if (!reader.Byte(listSettings_.doubleClickEdits)) return;
    } else {
        listSettings_.doubleClickEdits = 1;
    }
    if (!reader.Long(lastLogout_)) return;

    if (version >= kFontsVersion) {
        for (ReportFont& font : fonts_) {
            if (!reader.Text(font.face, kMedium)) return;
        }
        // A second loop is needed because the sizes follow the last face. If the stream ends
        // between them, the new faces stand beside the previous sizes.
        for (ReportFont& font : fonts_) {
            if (!reader.Short(font.size)) return;
        }
    } else {
        for (ReportFont& font : fonts_) font = ReportFont{"Arial", 9};
    }

    if (version >= kCustomerDetailsVersion) {
        if (!reader.Byte(byte)) return;
        betaSite_ = byte != 0;
        if (!reader.Text(company_, kMedium) || !reader.Text(address_, kAddressLimit) ||
            !reader.Short(emailType_) || !reader.Text(emailAddress_, kMedium)) {
            return;
        }
    } else {
        betaSite_ = false;
        company_.clear();
        address_.clear();
        emailType_ = 1;
        emailAddress_.clear();
    }

    // An older stream leaves configuration_ as it was, which in a newly constructed record is the
    // default one.
    if (version >= kConfigurationVersion) {
        if (!reader.Has(2)) return;
        // Looks at the configuration's version and goes back, because configuration_->Read has to
        // start at that number.
        const uint64_t start = file.GetPosition();
        uint16_t configurationVersion = 0;
        ReadShort(file, &configurationVersion, false);
        file.Seek(static_cast<int64_t>(start), CFileStream::kBegin);
        // With no length stored in front of the configuration, an unknown version leaves no way to
        // find the fields behind it, so reading ends here.
        if (configurationVersion < CSystemRecord::kOldestStreamVersion ||
            configurationVersion > CSystemRecord::kStreamVersion) {
            return;
        }
        // The inner braces matter: the walker puts the position back when it is destroyed, and
        // that must happen before configuration_ reads from the same file.
        bool whole = false;
        {
            StreamReader walker(file);  // puts the file back where it was
            uint64_t end = 0;
            whole = CSystemRecord::IsWholeStream(walker, end);
        }
        // A configuration that is not whole is still read for what it holds, but the fields after
        // it are given up, since the position is then no longer a reliable start for them.
        configuration_->Read(file);
        if (!whole) return;
    }

    if (version >= kNameOrderVersion) {
        if (!reader.Short(nameOrder_)) return;
    } else {
        nameOrder_ = 1;
    }

    if (version >= kNotificationVersion) {
        // The three values are collected in a local and assigned together, so a stream cut among
        // them does not leave a new sort column with an old direction.
        ListSortSettings customers;
        if (!reader.Long(notificationBits_) || !reader.Short(customer_) ||
            !reader.Long(listSettings_.defectsReserved) || !reader.Short(customers.sortColumn) ||
            !reader.Short(customers.secondarySortColumn) || !reader.Short(customers.direction)) {
            return;
        }
        listSettings_.customers = customers;
    } else {
        // Persons from older streams start with mail on assignment and no other notification bit,
        // and as users rather than customers.
        notificationBits_ = kMailWhenAssigned;
        customer_ = 0;
        listSettings_.defectsReserved = 0;
        listSettings_.customers = ListSortSettings{};
    }

    if (version >= kListsVersion) {
        if (!reader.Short(rowsPerPage_) || !reader.Long(mailFilterId_)) return;
        // A list is built completely in a new array and then takes the old one's place.
        for (auto& list : columns_) {
            // A damaged list throws before it replaces the one the person has.
            if (!reader.Has(8)) return;
            CSerializableArray stored(4);
            stored.Read(&file);
            auto columns = std::make_unique<CSerializableArray>(4);
            for (uint32_t i = 1; i <= stored.Count(); ++i) {
                uint32_t value = 0;
                // Stored lists may have two-byte or four-byte elements. The size is asked for
                // after the read, and both kinds end up as the four-byte elements the rest of the
                // class uses.
                if (stored.ElementSize() == 2) {
                    uint16_t shortValue = 0;
                    stored.GetAt(i, &shortValue);
                    value = shortValue;
                } else {
                    stored.GetAt(i, &value);
                }
                // Just the low 16 bits are kept as the column id: a stored 0x00030002 becomes 2.
                const uint32_t id = value & 0xFFFF;
                columns->InsertAt(1, CDynamicArray::kEndIndex, &id);
            }
            list = std::move(columns);
            if (file.GetPosition() > reader.End()) return;
        }
    } else {
        // Only the mail filter is reset here; the rows per page and the column lists keep what the
        // record held.
        mailFilterId_ = 0;
    }

    if (version >= kMailImportVersion) {
        // The flag takes two bytes in the stream, and any value but 0 counts as on.
        uint16_t enabled = 0;
        if (!reader.Short(reservedWord_) || !reader.Text(pop3Host_, kMedium) ||
            !reader.Text(pop3Account_, kMedium) || !reader.Text(pop3Password_, kMedium) ||
            !reader.Short(enabled)) {
            return;
        }
        mailImportEnabled_ = enabled != 0;
        if (!reader.Short(mailCheckInterval_) || !reader.Short(acknowledgeSubmitter_)) return;
        // The result can be ignored because nothing follows: on a short stream the number keeps
        // its earlier value.
        reader.Short(sequenceNumber_);
    } else {
        reservedWord_ = 1;
        mailImportEnabled_ = false;
        pop3Host_.clear();
        pop3Account_.clear();
        pop3Password_.clear();
        mailCheckInterval_ = kNeverCheckMail;
        acknowledgeSubmitter_ = 1;
        sequenceNumber_ = 1;
    }
}

bool CUserRecord::SerializeToMemory(std::vector<uint8_t>& stream) {
    return SerializeWithWrite(stream);
}

// The copy is made by writing this record and constructing a new one from the bytes. What Write
// leaves out, such as the to-do list's sort values and the two alert bytes, therefore has its
// default in the copy. The result is null when writing or allocating fails.
std::unique_ptr<CUserRecord> CUserRecord::Clone() {
    try {
        CMemoryFile file;
        Write(file);
        const std::vector<unsigned char> bytes = file.TakeData();
        return std::make_unique<CUserRecord>(Owner(), bytes.data(), bytes.size());
    } catch (const CFileException&) {
    } catch (const std::bad_alloc&) {
    } catch (long) {
    } catch (int) {
    }
    return nullptr;
}

// ---- Fields -------------------------------------------------------------------------------------

bool CUserRecord::GetFieldText(uint16_t fieldId, std::string& text, CCountedString*) {
    const auto phoneText = [](const Phone& phone) {
        std::string type;
        // A type outside the list gives an empty label, so the text then begins with the colon.
        if (phone.type >= 1 && phone.type <= kLastPhoneType) {
            type = IndexedText(kPhoneTypeList, phone.type);
        }
        return type + ": " + phone.number;
    };
    switch (fieldId) {
        case 1: GetDisplayName(text); break;
        case 2: GetGroupName(text); break;
        case 3: text = phoneText(phones_[0]); break;
        case 4: text = phoneText(phones_[1]); break;
        case 5: text = company_; break;
        case 6:
            text = address_;
            // Each line-break character is replaced on its own, so an address keeps its length but
            // a CR LF pair becomes two semicolons: "A", CR, LF, "B" gives "A;;B".
            for (char& c : text) {
                if (c == '\r' || c == '\n') c = ';';
            }
            break;
        case 7: text = IndexedText(kFlagTextList, betaSite_ ? kYesIndex : kNoIndex); break;
        case 8:
            text.clear();
            if (emailType_ >= 1 && emailType_ <= kLastEmailType) {
                text = IndexedText(kEmailTypeList, emailType_);
            }
            break;
        case 9: text = emailAddress_; break;
        case 10:
        case 11: {
            // Each of these two columns goes through the whole defect table for its one number, so
            // filling a list costs persons times defects.
            UserStatistics statistics;
            ComputeStatistics(statistics);
            text = std::to_string(fieldId == 10 ? statistics.reported : statistics.assigned);
            break;
        }
        // An unknown id also clears the text, so a caller that ignores the result does not show
        // the previous field again.
        default: text.clear(); return false;
    }
    return true;
}

// An empty name counts as free, so any number of persons may lack one. This record is passed over
// so that a person can be given their own name again, and deleted persons do not hold on to
// theirs.
bool CUserRecord::LoginNameTaken(const std::string& name) {
    if (name.empty() || Owner() == nullptr) return false;
    CRecordTable* users = Owner()->GetTable(kUserTable);
    if (users == nullptr) return false;
    for (uint32_t i = 1; i <= users->Count(); ++i) {
        auto* other = dynamic_cast<CUserRecord*>(users->RecordAt(i));
        if (other == nullptr || other == this || other->IsDeleted()) continue;
        // Case is ignored, so "ann" is taken when another person has "Ann".
        if (CompareStringsNoCase(other->loginName_.c_str(), name.c_str()) == 0) return true;
    }
    return false;
}

// Gives 0 for a stored value, 3 for an empty text and 2 for a refused one. A 3 does not tell
// whether the field changed: an empty first name clears it, while an empty password, type or mail
// filter keeps the old value. Codes not listed here return what the configuration answers.
int16_t CUserRecord::SetFieldByCode(uint32_t fieldCode, const std::string& text) {
    const int16_t result = text.empty() ? 3 : 0;
    // Generic because the e-mail type and the phone type are fields of different widths. The range
    // is tested on the 32-bit number before it is narrowed, so a large number cannot wrap into a
    // valid type.
    const auto typeCode = [&](auto& field, int32_t last) -> int16_t {
        if (text.empty()) return result;
        const int32_t value = DecimalValue(text);
        if (value < 1 || value > last) return 2;
        field = static_cast<std::remove_reference_t<decltype(field)>>(value);
        return result;
    };
    // Any text that is not empty sets the bit, even "0". The BETA code below differs: it needs a
    // "1" as the first character.
    const auto notificationBit = [&](uint32_t bit) {
        if (text.empty()) {
            notificationBits_ &= ~bit;
        } else {
            notificationBits_ |= bit;
        }
        return result;
    };
    switch (fieldCode) {
        case FourCharCode("FNAM"): SetFirstName(text); return result;
        case FourCharCode("LNAM"): SetLastName(text); return result;
        case FourCharCode("UNAM"): {
            // The name is cut before it is compared, so the test sees it as it will be stored; two
            // long names that differ only past the limit count as the same.
            const std::string name(platform::CutAtCharBoundary(text, kName));
            if (LoginNameTaken(name)) return 2;
            return SetLoginName(name) ? result : 2;
        }
        case FourCharCode("PWRD"):
            // An empty text leaves the password alone, so a form sent back with a blank password
            // box does not erase it.
            if (text.empty()) return 3;
            return SetPassword(text) ? result : 2;
        case FourCharCode("COMP"): SetCompany(text); return result;
        case FourCharCode("ADDR"): SetAddress(text); return result;
        case FourCharCode("EADR"): SetEmailAddress(text); return result;
        case FourCharCode("ETYP"): return typeCode(emailType_, kLastEmailType);
        case FourCharCode("PNM1"): SetPhoneNumber(0, text); return result;
        case FourCharCode("PNM2"): SetPhoneNumber(1, text); return result;
        case FourCharCode("PTP1"): return typeCode(phones_[0].type, kLastPhoneType);
        case FourCharCode("PTP2"): return typeCode(phones_[1].type, kLastPhoneType);
        case FourCharCode("BETA"): betaSite_ = !text.empty() && text[0] == '1'; return result;
        case FourCharCode("MLAS"): return notificationBit(kMailWhenAssigned);
        case FourCharCode("MLED"): return notificationBit(kMailWhenChanged);
        case FourCharCode("MLND"): return notificationBit(kMailWhenAdded);
        case FourCharCode("MLME"): return notificationBit(kNoMailAboutOwn);
        case FourCharCode("FILT"):
            // To remove the filter the text has to be "0", since GetMailFilter takes an id of 0 as
            // none; an empty text changes nothing.
            if (!text.empty()) mailFilterId_ = static_cast<uint32_t>(DecimalValue(text));
            return result;
        case FourCharCode("UGRP"): {
            const int32_t id = DecimalValue(text);
            // A text that gives 0 is refused, so this code cannot take a person out of their
            // group. Whether a group has the id is not tested here.
            if (id == 0) return 2;
            groupId_ = static_cast<uint32_t>(id);
            return result;
        }
        case FourCharCode("NOTE"): notes_.SetFromCString(text); return result;
        default: return configuration_->SetFieldByCode(fieldCode, text);
    }
}

// Call this before the posted fields go to SetFieldByCode. A form does not send the boxes left
// empty, so they can be turned off only by clearing all of the page's boxes first; clearing
// afterwards would undo the ticked ones.
void CUserRecord::ClearFormFlags(int16_t formPage) {
    switch (formPage) {
        case 2:
            if (IsCustomer()) {
                betaSite_ = false;
            } else {
                // Only the boxes the page shows: the desktop's own choice stays.
                notificationBits_ &=
                    ~(kMailWhenAssigned | kMailWhenChanged | kMailWhenAdded | kNoMailAboutOwn);
            }
            break;
        // The two configuration pages have numbers of their own there: pages 3 and 4 of this form
        // are its 1 and 2.
        case 3: configuration_->ClearFormFlags(1); break;
        case 4: configuration_->ClearFormFlags(2); break;
        default: break;
    }
}

// ---- Windows ------------------------------------------------------------------------------------

void CUserRecord::OpenWindow(RecordWindowMode mode) {
    // Customers and users share this class, and the kind chosen here decides which of the two
    // windows opens.
    const RecordWindowKind kind = IsCustomer() ? RecordWindowKind::kCustomer : RecordWindowKind::kUser;
    ::OpenRecordWindow(Owner(), kind, mode, {this});
}

void CUserRecord::OpenEditWindow() {
    OpenWindow(RecordWindowMode::kEdit);
}

void CUserRecord::OpenViewWindow() {
    OpenWindow(RecordWindowMode::kView);
}

// ---- Names --------------------------------------------------------------------------------------

void CUserRecord::GetName(std::string& text) {
    GetDisplayName(text);
}

// The order comes from the document and not from this person's own nameOrder_. An order of 0 gives
// "Ann Lee"; any other value, or a record without an owner, gives "Lee, Ann".
void CUserRecord::GetDisplayName(std::string& text) const {
    const int16_t order = Owner() != nullptr ? Owner()->GetNameOrder() : 1;
    if (order == 0) {
        GetFirstLastName(text);
    } else {
        GetLastFirstName(text);
    }
}

void CUserRecord::GetFirstLastName(std::string& text) const {
    text = JoinNames(firstName_, " ", lastName_);
}

void CUserRecord::GetLastFirstName(std::string& text) const {
    text = JoinNames(lastName_, ", ", firstName_);
}

void CUserRecord::GetGroupName(std::string& text) {
    CUserGroupRecord* group = GetGroupRecord();
    // GetGroupRecord does not test for deletion, so it is done here: a person whose group was
    // deleted is shown as having none.
    if (group == nullptr || group->IsDeleted()) {
        text = IndexedText(kFlagTextList, kNoneIndex);
        return;
    }
    group->GetName(text);
}

// The id alone is stored and the group is looked up at each call. An id that leads to no group
// record gives null, so callers must test the result.
CUserGroupRecord* CUserRecord::GetGroupRecord() {
    if (groupId_ == 0 || Owner() == nullptr) return nullptr;
    return dynamic_cast<CUserGroupRecord*>(Owner()->FindRecord(kGroupTable, groupId_));
}

// A damaged group counts as limited, so a group that could not be read properly narrows what its
// members see instead of widening it. A person without a group is not limited.
bool CUserRecord::IsLimitedToOwnDefects() {
    const CUserGroupRecord* group = GetGroupRecord();
    return group != nullptr && (group->IsLimitedToOwnDefects() || group->IsDamaged());
}

CFilterRecord* CUserRecord::GetGroupFilter() {
    CUserGroupRecord* group = GetGroupRecord();
    return group != nullptr ? group->GetFilterRecord() : nullptr;
}

// ---- Accessors ----------------------------------------------------------------------------------

void CUserRecord::SetFirstName(std::string_view text) { Assign(firstName_, text, kName); }
void CUserRecord::SetLastName(std::string_view text) { Assign(lastName_, text, kName); }

bool CUserRecord::SetLoginName(std::string_view text) {
    // The cut comes before the test because the cut name is what Write will scramble. On a refusal
    // the old name stays.
    const std::string_view cut = platform::CutAtCharBoundary(text, kName);
    if (ScrambledFormHasNul(cut)) return false;
    loginName_.assign(cut);
    return true;
}

bool CUserRecord::SetPassword(std::string_view text) {
    return MakeStoredPassword(text, password_);
}

// The two phones are 0 and 1. Any other index gives an empty text here and is ignored by the
// setter.
void CUserRecord::GetPhoneNumber(int i, std::string& text) const {
    text.clear();
    if (i < 0 || i > 1) return;
    text = phones_[i].number;
}

void CUserRecord::SetPhoneNumber(int i, std::string_view text) {
    if (i < 0 || i > 1) return;
    Assign(phones_[i].number, text, kName);
}

int32_t CUserRecord::GetPhoneType(int i) const {
    // 0 lies outside the valid types, which start at 1, so it cannot be taken for a real one.
    if (i < 0 || i > 1) return 0;
    return phones_[i].type;
}

bool CUserRecord::SetPhoneType(int i, int32_t type) {
    if (i < 0 || i > 1 || type < 1 || type > kLastPhoneType) return false;
    phones_[i].type = type;
    return true;
}

void CUserRecord::SetCompany(std::string_view text) { Assign(company_, text, kMedium); }
void CUserRecord::SetAddress(std::string_view text) { Assign(address_, text, kAddressLimit); }
void CUserRecord::SetEmailAddress(std::string_view text) { Assign(emailAddress_, text, kMedium); }

bool CUserRecord::SetEmailType(int16_t type) {
    if (type < 1 || type > kLastEmailType) return false;
    emailType_ = type;
    return true;
}

void CUserRecord::SetReportFonts(const std::array<ReportFont, 3>& fonts) {
    for (size_t i = 0; i < fonts.size(); ++i) {
        // Faces are cut to the same limit ReadFields applies, so they come back from the stream
        // unchanged; the sizes are taken as given.
        Assign(fonts_[i].face, fonts[i].face, kMedium);
        fonts_[i].size = fonts[i].size;
    }
}

// The index that matches in kColumnDefaults is also the place in columns_, which is why the two
// must stay in the same order. A table without a column list gives null.
const CSerializableArray* CUserRecord::GetColumnArray(uint32_t tableCode) const {
    for (size_t i = 0; i < kColumnListCount; ++i) {
        if (kColumnDefaults[i].tableCode == tableCode) return columns_[i].get();
    }
    return nullptr;
}

// This is the record's own list and not a copy, so edits take effect at once in memory but reach
// the table only with a write-back. A later read of the record replaces the list and leaves the
// pointer invalid.
CSerializableArray* CUserRecord::GetColumnList(uint32_t tableCode) {
    return const_cast<CSerializableArray*>(GetColumnArray(tableCode));
}

// 0 means that the table has no sort settings, which differs from -1, the value for no column.
int16_t CUserRecord::GetSortColumn(uint32_t tableCode) const {
    const ListSortSettings* sort = FindListSortSettings(listSettings_, tableCode);
    return sort != nullptr ? sort->sortColumn : 0;
}

// An unknown table code is ignored without notice. The change stays in memory until a write-back.
void CUserRecord::SetSortColumn(uint32_t tableCode, int16_t column) {
    if (ListSortSettings* sort = FindListSortSettings(listSettings_, tableCode)) {
        sort->sortColumn = column;
    }
}

int16_t CUserRecord::GetSecondarySortColumn(uint32_t tableCode) const {
    const ListSortSettings* sort = FindListSortSettings(listSettings_, tableCode);
    return sort != nullptr ? sort->secondarySortColumn : 0;
}

void CUserRecord::SetSecondarySortColumn(uint32_t tableCode, int16_t column) {
    if (ListSortSettings* sort = FindListSortSettings(listSettings_, tableCode)) {
        sort->secondarySortColumn = column;
    }
}

int16_t CUserRecord::GetSortDirection(uint32_t tableCode) const {
    const ListSortSettings* sort = FindListSortSettings(listSettings_, tableCode);
    return sort != nullptr ? sort->direction : 0;
}

// The direction is stored as given, without a test against the two defined values.
void CUserRecord::SetSortDirection(uint32_t tableCode, int16_t direction) {
    if (ListSortSettings* sort = FindListSortSettings(listSettings_, tableCode)) {
        sort->direction = direction;
    }
}

// A filter that was deleted or cannot be found gives null just as an unset id does, so a caller
// cannot tell these apart.
CFilterRecord* CUserRecord::GetMailFilter() const {
    if (mailFilterId_ == 0 || Owner() == nullptr) return nullptr;
    auto* filter = dynamic_cast<CFilterRecord*>(Owner()->FindRecord(kFilterTable, mailFilterId_));
    if (filter == nullptr || filter->IsDeleted()) return nullptr;
    return filter;
}

// ---- Statistics ---------------------------------------------------------------------------------

namespace {

// Stops at the first match, so a defect the person reopened three times adds 1 to their count and
// not 3. Events are numbered from 1.
bool ReopenedBy(const CDefectRecord& defect, uint32_t id) {
    for (uint32_t n = 1; n <= defect.GetEventCount(); ++n) {
        const CDefectEvent* event = defect.GetEvent(n);
        if (event != nullptr && event->GetType() == kEventReopen && event->GetUser() == id) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Deleted defects are left out of the total too, which keeps the shares in line with the counts.
// With an id of 0 the total is all that is counted, because 0 in a defect's person fields would
// otherwise match.
void UserStatisticsTally::Add(const CDefectRecord& defect) {
    if (defect.IsDeleted()) return;
    ++statistics_.total;
    if (id_ == 0) return;
    const FoundBySummary& found = defect.GetFoundBySummary();
    if (found.foundBy == id_) {
        // The count needs both tests, while the latest date below needs just the first, so the
        // date can move on without the count rising.
        if (defect.NamesReporter(id_)) ++statistics_.reported;
        if (found.dateFound != kDateNotSet && found.dateFound > lastReported_) {
            lastReported_ = found.dateFound;
        }
    }
    // For reports alone the work ends here, which saves going through the defect's events; the
    // remaining counts are not touched.
    if (counts_ == Counts::kReportsOnly) return;
    const DefectWorkflow& workflow = defect.GetWorkflow();
    if (workflow.assignedTo == id_) ++statistics_.assigned;
    if (workflow.fixedBy == id_) {
        ++statistics_.fixed;
        // Negative hours are left out of the sum, though the defect still counts as fixed.
        if (workflow.hoursToFix >= 0.0) statistics_.hoursFixing += workflow.hoursToFix;
    }
    if (workflow.verifiedBy == id_) ++statistics_.verified;
    if (workflow.closedBy == id_) ++statistics_.closed;
    if (ReopenedBy(defect, id_)) ++statistics_.reopened;
}

// Works on a copy, so it may be called between two calls of Add. Inside the tally 0 stands for no
// report so far, because any real date is greater; callers get kDateNotSet instead.
UserStatistics UserStatisticsTally::Result() const {
    UserStatistics statistics = statistics_;
    statistics.lastReported = lastReported_ != 0 ? lastReported_ : kDateNotSet;
    return statistics;
}

namespace {

constexpr const char* kNever = "Never";

std::string ShortDate(uint32_t date) {
    std::string text;
    FormatDate(date, false, text);
    return text;
}

}  // namespace

std::string CountWithShare(int32_t count, int32_t total) {
    // Multiplying before dividing keeps the percentage, and the wider type keeps the product from
    // overflowing. The share is rounded down: 2 of 3 is 200 / 3 = 66, shown as "2 (66%)". A total
    // of 0 gives 0% instead of a division by zero.
    const long long share = total > 0 ? static_cast<long long>(count) * 100 / total : 0;
    return std::to_string(count) + " (" + std::to_string(share) + "%)";
}

std::string LastReportedText(uint32_t lastReported) {
    if (lastReported == kDateNotSet) return kNever;
    const std::string date = ShortDate(lastReported);
    // A date that FormatDate turns into no text is shown like a missing one, rather than as a
    // blank.
    return date.empty() ? std::string(kNever) : date;
}

std::string LastLogoutText(uint32_t lastLogout) {
    // The unset mark differs from the one above: 0 here, kDateNotSet for the last report.
    if (lastLogout == 0) return kNever;
    std::string time;
    FormatTime(lastLogout, false, time);
    return ShortDate(lastLogout) + " at " + time;
}

std::array<std::string, UserStatisticsText::kCount> UserStatisticsTexts(const UserStatistics& statistics) {
    std::array<std::string, UserStatisticsText::kCount> texts;
    const int32_t total = statistics.total;
    texts[UserStatisticsText::kLastLogout] = LastLogoutText(statistics.lastLogout);
    texts[UserStatisticsText::kReported] = CountWithShare(statistics.reported, total);
    texts[UserStatisticsText::kAssigned] = CountWithShare(statistics.assigned, total);
    texts[UserStatisticsText::kFixed] = CountWithShare(statistics.fixed, total);
    texts[UserStatisticsText::kVerified] = CountWithShare(statistics.verified, total);
    texts[UserStatisticsText::kClosed] = CountWithShare(statistics.closed, total);
    texts[UserStatisticsText::kReopened] = CountWithShare(statistics.reopened, total);
    texts[UserStatisticsText::kLastReported] = LastReportedText(statistics.lastReported);
    char hours[64];
    // The number is padded to five characters, so 1.5 hours gives " 1.50 hrs" with a leading
    // space. snprintf cuts a longer text to fit the buffer.
    std::snprintf(hours, sizeof hours, "%5.2f hrs", statistics.hoursFixing);
    texts[UserStatisticsText::kHoursFixing] = hours;
    return texts;
}

// Goes through the whole defect table at each call; with statistics already at hand, use the other
// overload.
std::array<std::string, UserStatisticsText::kCount> UserStatisticsTexts(const CUserRecord& person) {
    UserStatistics statistics;
    person.ComputeStatistics(statistics);
    return UserStatisticsTexts(statistics);
}

// One pass over the defect table feeds a tally for this person. Without an owner or a defect table
// the loop does not run, and the result holds zero counts and the last logout.
void CUserRecord::ComputeStatistics(UserStatistics& statistics) const {
    UserStatisticsTally tally(Id(), lastLogout_);
    CRecordTable* defects = Owner() != nullptr ? Owner()->GetTable(kDefectTable) : nullptr;
    for (uint32_t i = 1; defects != nullptr && i <= defects->Count(); ++i) {
        if (const auto* defect = dynamic_cast<const CDefectRecord*>(defects->RecordAt(i))) {
            tally.Add(*defect);
        }
    }
    statistics = tally.Result();
}

void CUserRecord::SetPop3Host(std::string_view text) { Assign(pop3Host_, text, kMedium); }
void CUserRecord::SetPop3Account(std::string_view text) { Assign(pop3Account_, text, kMedium); }
void CUserRecord::SetPop3Password(std::string_view text) { Assign(pop3Password_, text, kMedium); }

// ---- Write-backs --------------------------------------------------------------------------------

DBStatus CUserRecord::WriteBack() {
    CRecordTable* users = Owner() != nullptr ? Owner()->GetTable(kUserTable) : nullptr;
    if (users == nullptr) return dbNotOpen;
    return users->UpdateRecord(this);
}

DBStatus CUserRecord::StampLastLogout(const platform::Clock& clock) {
    // The new time is set before the write, so it is part of what goes to the table.
    GetNowSeconds(&lastLogout_, clock);
    return WriteBack();
}

DBStatus CUserRecord::SetListSettings(const UserListSettings& settings) {
    // Replaces the whole structure, reserved values and filter id included. Start from a copy of
    // the current settings and change what is needed, or those values are lost.
    listSettings_ = settings;
    return WriteBack();
}

DBStatus CUserRecord::SetSoundAlert(uint8_t on) {
    listSettings_.soundAlert = on;
    return WriteBack();
}

DBStatus CUserRecord::SetDialogAlert(uint8_t on) {
    listSettings_.dialogAlert = on;
    return WriteBack();
}

// Unlike the two alert bytes above, this one is part of the stream, so it outlives the open
// project.
DBStatus CUserRecord::SetDoubleClickEdits(uint8_t on) {
    listSettings_.doubleClickEdits = on;
    return WriteBack();
}
