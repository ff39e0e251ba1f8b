/*
 * Turns three settings records (list settings with report fonts, mail import, defect numbering)
 * into bytes and back. Each record starts with a version word, and the order of the write calls is
 * its layout, so a reader must take the fields in that same order. Reading goes through
 * FieldReader, which stops at the first field whose bytes are not all there. Fields a cut-off
 * record lacks mostly keep what the caller passed in, while fields absent from older versions are
 * given fixed values.
 */
#include "document/ProjectSettings.h"

#include <iterator>
#include <vector>

#include "core/containers/ValueStream.h"
#include "platform/Utf8.h"

namespace {

// Reads the fields of one record while every byte of the field is there, and stops for good at
// the first that is not.
class FieldReader {
public:
    explicit FieldReader(CFileStream& file) : file_(file) {}

    uint64_t Left() const {
        const uint64_t length = file_.GetLength();
        const uint64_t position = file_.GetPosition();
        // The lengths are unsigned, so a position at or past the end must give 0 here; the bare
        // subtraction would wrap to a huge count.
        return position < length ? length - position : 0;
    }
    bool Ok() const { return ok_; }

    bool Byte(uint8_t& value) {
        if (!Has(1)) return false;
        ReadByte(file_, &value, false);
        return true;
    }
    bool Short(int16_t& value) {
        if (!Has(2)) return false;
        ReadShort(file_, &value, false);
        return true;
    }
    bool Short(uint16_t& value) {
        if (!Has(2)) return false;
        ReadShort(file_, &value, false);
        return true;
    }
    bool Flag(bool& value) {
        // Goes through a local, so value is left alone when the two bytes are missing. Any stored
        // number but 0 reads as true.
        int16_t stored = 0;
        if (!Short(stored)) return false;
        value = stored != 0;
        return true;
    }
    bool Long(uint32_t& value) {
        if (!Has(4)) return false;
        ReadLong(file_, &value, false);
        return true;
    }
    bool Skip(size_t count) {
        if (!Has(count)) return false;
        file_.Seek(static_cast<int64_t>(count), CFileStream::kCurrent);
        return true;
    }
    bool Sort(ListSortSettings& sort) {
        // Six bytes in this order. If they run out midway, the columns already read stay set.
        return Short(sort.sortColumn) && Short(sort.secondarySortColumn) && Short(sort.direction);
    }
    // A short string read whole and cut to kMaxSettingsText bytes; NULs among its characters
    // become spaces, as in every short string the program reads. A string that runs past the
    // end of the record takes the characters that are there and ends the reading.
    bool Text(std::string& value) {
        uint8_t length = 0;
        if (!Byte(length)) return false;
        std::vector<char> characters(length);
        const size_t got = file_.ReadUpTo(characters.data(), characters.size());
        // Only the state is marked; the method still returns true so that the partial text is
        // kept. With a length byte of 10 and 4 bytes left, value gets those 4 characters and later
        // reads fail. Callers must therefore test Ok() as well as the result.
        if (got < length) ok_ = false;
        for (size_t i = 0; i < got; ++i) {
            if (characters[i] == '\0') characters[i] = ' ';
        }
        value = std::string(
            platform::CutAtCharBoundary(std::string_view(characters.data(), got), kMaxSettingsText));
        return true;
    }

private:
    bool Has(uint64_t count) {
        // Once ok_ is false it stays false, even for a field that would fit: with 3 bytes left a
        // Long fails, and so does a Byte after it. Otherwise later fields would be read from the
        // wrong offset.
        if (ok_ && Left() < count) ok_ = false;
        return ok_;
    }

    CFileStream& file_;
    bool ok_ = true;
};

void WriteText(CFileStream& file, const std::string& text) {
    // Cut to the same limit as in FieldReader::Text, so what is written here is not shortened
    // again on reading.
    const std::string kept(platform::CutAtCharBoundary(text, kMaxSettingsText));
    WritePString(file, kept.c_str(), false);
}

void WriteSort(CFileStream& file, const ListSortSettings& sort) {
    WriteShort(file, static_cast<uint16_t>(sort.sortColumn), false);
    WriteShort(file, static_cast<uint16_t>(sort.secondarySortColumn), false);
    WriteShort(file, static_cast<uint16_t>(sort.direction), false);
}

// A list group of the fixed part: its sort values, then its reserved word.
void WriteGroup(CFileStream& file, const ListSortSettings& sort, uint32_t reserved) {
    WriteSort(file, sort);
    WriteLong(file, reserved, false);
}

bool ReadGroup(FieldReader& in, ListSortSettings& sort, uint32_t& reserved) {
    return in.Sort(sort) && in.Long(reserved);
}

}  // namespace

void WriteProjectUserSettings(const ProjectUserSettings& settings, CFileStream& file) {
    const UserListSettings& list = settings.list;
    // New fields belong at the end, with a higher version: ReadProjectUserSettings tells by the
    // version which of the last four values a record has.
    WriteShort(file, ProjectUserSettings::kVersion, false);
    WriteLong(file, list.defectFilterId, false);
    WriteLong(file, list.secondId, false);
    WriteSort(file, list.defects);
    WriteLong(file, list.customersReserved, false);
    WriteGroup(file, list.users, list.usersReserved);
    WriteGroup(file, list.userGroups, list.userGroupsReserved);
    WriteGroup(file, list.testConfigs, list.testConfigsReserved);
    WriteGroup(file, list.reports, list.reportsReserved);
    WriteGroup(file, list.filters, list.filtersReserved);
    WriteSort(file, list.tasks);
    WriteByte(file, list.soundAlert, false);
    WriteByte(file, list.dialogAlert, false);
    // A filler byte, which the reader passes over with Skip(1).
    WriteByte(file, 0, false);
    for (const ReportFont& font : settings.fonts) WriteText(file, font.name);
    for (const ReportFont& font : settings.fonts) {
        WriteShort(file, static_cast<uint16_t>(font.size), false);
    }
    WriteShort(file, static_cast<uint16_t>(settings.nameOrder), false);
    // Stored as a two-byte word although the setting is a single byte; the reader narrows it
    // again.
    WriteShort(file, list.doubleClickEdits, false);
    WriteLong(file, list.defectsReserved, false);
    WriteSort(file, list.customers);
}

bool ReadProjectUserSettings(CFileStream& file, ProjectUserSettings& settings) {
    FieldReader in(file);
    // A record this small is not in the versioned form. False tells the caller so, with settings
    // untouched; every later return is true, even when the record breaks off.
    if (in.Left() <= ProjectUserSettings::kRawFormMaxSize) return false;

    uint16_t version = 0;
    in.Short(version);
    // The layout of a newer version is unknown here, so the settings stay as the caller passed
    // them.
    if (version > ProjectUserSettings::kVersion) return true;

    UserListSettings& list = settings.list;
    // The && chain reads from left to right and stops at the first missing field. After the
    // version word this part takes 77 bytes: two ids (8), the defect sort (6), a reserved word
    // (4), five groups of 10, the task sort (6) and three single bytes.
    const bool fixedPart = in.Long(list.defectFilterId) && in.Long(list.secondId) &&
                           in.Sort(list.defects) && in.Long(list.customersReserved) &&
                           ReadGroup(in, list.users, list.usersReserved) &&
                           ReadGroup(in, list.userGroups, list.userGroupsReserved) &&
                           ReadGroup(in, list.testConfigs, list.testConfigsReserved) &&
                           ReadGroup(in, list.reports, list.reportsReserved) &&
                           ReadGroup(in, list.filters, list.filtersReserved) &&
                           in.Sort(list.tasks) && in.Byte(list.soundAlert) &&
                           in.Byte(list.dialogAlert) && in.Skip(1);
    if (!fixedPart) return true;
    for (ReportFont& font : settings.fonts) {
        // A name that was cut off returns true from Text, so Ok() is what ends the reading here.
        if (!in.Text(font.name) || !in.Ok()) return true;
    }
    for (ReportFont& font : settings.fonts) {
        if (!in.Short(font.size)) return true;
    }

    // Records up to version 256 end after the font sizes, so both values are set here instead of
    // read.
    if (version <= 256) {
        settings.nameOrder = 1;
        list.doubleClickEdits = 1;
    } else {
        uint16_t doubleClick = 0;
        if (!in.Short(settings.nameOrder) || !in.Short(doubleClick)) return true;
        // Assigned only when both words were there; a record that ends between them keeps the old
        // double-click setting but has the new name order.
        list.doubleClickEdits = static_cast<uint8_t>(doubleClick);
    }

    const UserListSettings defaults;
    // Version 257 has the two words above but not the last two fields. Version 256 and below
    // arrive here too and get the same defaults.
    if (version <= 257) {
        list.defectsReserved = defaults.defectsReserved;
        list.customers = defaults.customers;
        return true;
    }
    // Whether these are complete makes no difference to the answer, so the result is dropped; the
    // && still keeps the order and stops at a missing field.
    in.Long(list.defectsReserved) && in.Sort(list.customers);
    return true;
}

void WriteMailImportSettings(const MailImportSettings& settings, CFileStream& file) {
    WriteShort(file, MailImportSettings::kVersion, false);
    WriteText(file, settings.pop3Host);
    WriteText(file, settings.pop3Account);
    WriteText(file, settings.pop3Password);
    // The switches are written as words of 1 or 0, the form FieldReader::Flag takes back.
    WriteShort(file, settings.importOn ? 1 : 0, false);
    WriteShort(file, static_cast<uint16_t>(settings.intervalChoice), false);
    WriteShort(file, settings.ackMailSubmitter ? 1 : 0, false);
    WriteShort(file, settings.assignImportSequenceNumber ? 1 : 0, false);
}

void ReadMailImportSettings(CFileStream& file, MailImportSettings& settings) {
    FieldReader in(file);
    uint16_t version = 0;
    // Without a version, or with a newer one, nothing is changed.
    if (!in.Short(version) || version > MailImportSettings::kVersion) return;
    if (!in.Text(settings.pop3Host) || !in.Ok()) return;
    if (!in.Text(settings.pop3Account) || !in.Ok()) return;
    if (!in.Text(settings.pop3Password) || !in.Ok()) return;
    if (!in.Flag(settings.importOn)) return;
    int16_t choice = 0;
    if (!in.Short(choice)) return;
    // A choice outside 0..kNeverChoice, such as -5, becomes kNeverChoice, so a damaged value does
    // not start imports at some arbitrary interval.
    settings.intervalChoice =
        choice >= 0 && choice <= MailImportSettings::kNeverChoice ? choice
                                                                  : MailImportSettings::kNeverChoice;
    if (!in.Flag(settings.ackMailSubmitter)) return;
    // Records before version 257 end at the acknowledgement flag, so the last setting is switched
    // on instead of read.
    if (version < 257) {
        settings.assignImportSequenceNumber = true;
        return;
    }
    in.Flag(settings.assignImportSequenceNumber);
}

void WriteDefectNumberingSettings(const DefectNumberingSettings& settings, CFileStream& file) {
    WriteShort(file, DefectNumberingSettings::kVersion, false);
    WriteByte(file, settings.numberSubmitted, false);
    WriteByte(file, settings.numberFennickImports, false);
    WriteByte(file, settings.numberMailImports, false);
    WriteByte(file, settings.numberTextImports, false);
}

void ReadDefectNumberingSettings(CFileStream& file, DefectNumberingSettings& settings) {
    FieldReader in(file);
    uint16_t version = 0;  // every version has the same layout
    // A record of only 4 bytes gives the version and the first two switches; the other two keep
    // the caller's values.
    in.Short(version) && in.Byte(settings.numberSubmitted) &&
        in.Byte(settings.numberFennickImports) && in.Byte(settings.numberMailImports) &&
        in.Byte(settings.numberTextImports);
}

int32_t MailImportInterval(int choice) {
    static constexpr int32_t kSeconds[] = {0,     300,   600,   1800,  3600, 7200,
                                           14400, 21600, 28800, 43200, -1};
    // Choice 3 gives 1800 seconds, half an hour. Choice 10 gives the -1 at the end of the table,
    // the same answer as any number outside 0..10. Negative choices must be caught before the
    // array is indexed.
    if (choice < 0 || choice >= static_cast<int>(std::size(kSeconds))) return -1;
    return kSeconds[choice];
}
