/*
 * Turns project records into delimited text, one line per record or per comment, and replaces the
 * target file only once the text is whole. Both exports gather their live records through
 * SourceRecords, then hand WriteReplacing a callback that produces the lines. In the record export
 * each field goes through GetFieldText, the fallbacks for unset and long values, and ExportValue
 * for quoting; the comment export is tab-separated and flattens the notes with OnOneLine instead.
 * An exception inside a callback comes back as false from WriteReplacing, which the exports turn
 * into an alert.
 */
#include "exchange/text/TextExport.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#include "core/RecordTable.h"
#include "core/containers/CountedString.h"
#include "core/containers/Dates.h"
#include "core/containers/Messages.h"
#include "core/services/Services.h"
#include "document/DBDoc.h"
#include "exchange/text/BufferedFile.h"
#include "platform/PromptService.h"
#include "records/defects/DefectEvent.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/defects/FixFlagText.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"

namespace {

constexpr uint64_t kProgressTicks = 6;
constexpr const char* kCouldNotCreate = "Could not create the file.";
constexpr std::string_view kNotSet = "<not set>";

// Whether the field shows the name of a pick-list item: there "<not set>" stands for no item (or
// one that is gone) and is written as nothing, so that an import leaves the field unset. In any
// other field "<not set>" is a text somebody wrote.
bool NamesAListItem(uint32_t tableCode, int32_t code) {
    switch (tableCode) {
        case FourCharCode("dfct"):
            // product, type, priority, resolution, reproduced, component, severity, close
            // resolution, disposition
            for (int32_t item : {3, 4, 5, 7, 11, 24, 33, 42, 43}) {
                if (code == item) return true;
            }
            return false;
        case FourCharCode("task"):
            return code == 3;  // priority
        default:
            return false;
    }
}

// The records an export walks: the given list, or the table's.
std::vector<CRecord*> SourceRecords(CDBDoc& document, uint32_t tableCode,
                                    const std::vector<CRecord*>* records) {
    std::vector<CRecord*> source;
    // A given list is taken even when it is empty; only a null pointer falls back to the whole
    // table.
    if (records != nullptr) {
        source = *records;
    } else if (CRecordTable* table = document.GetTable(tableCode)) {
        source.reserve(table->Count());
        // RecordAt counts from 1, so the loop runs up to and including Count().
        for (uint32_t i = 1; i <= table->Count(); ++i) source.push_back(table->RecordAt(i));
    }
    // Null and deleted entries go from either source, so the callers may use each pointer
    // unchecked.
    std::erase_if(source, [](CRecord* record) { return record == nullptr || record->IsDeleted(); });
    return source;
}

// Writes a file through write under a temporary name in path's folder and renames it over path
// when write succeeded; false (nothing left behind, an old file untouched) on any failure.
bool WriteReplacing(const std::string& path, const std::function<void(CBufferedWriter&)>& write) {
    std::string temporary;
    try {
        // The target's own folder keeps the rename within one directory. The writer is local to
        // the try block, so after an exception it is destroyed before the handler removes the
        // file.
        CBufferedWriter out(platform::CreateTemporaryFile(platform::DirectoryName(path)));
        // Still empty if creating the file threw, which tells the handler that there is nothing to
        // remove.
        temporary = out.File().Path();
        write(out);
        // The order matters: buffered bytes must reach the file before it is closed, and the file
        // must be complete before the rename puts it in the target's place.
        out.Flush();
        out.File().Close();
        platform::RenameFile(temporary, path);
        return true;
    } catch (...) {
        if (!temporary.empty()) {
            // The removal may throw as well; swallowing that keeps failure a plain false for the
            // caller.
            try {
                platform::RemoveFile(temporary);
            } catch (...) {
            }
        }
        return false;
    }
}

// Line ends and tabs inside a text as blanks, for texts that must stay on one line.
std::string OnOneLine(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            // CR LF counts as one line end, so it gives one blank and not two.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out.push_back(' ');
        } else if (c == '\n' || c == '\t') {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Shows the current record number in a status window, throttled by the clock. The window opens on
// record 1, hence shown_ starts at 1. A number that comes too soon waits in pending_, replaced by
// later ones; 0 there means none waits. The clock is held by reference and must outlive the
// object.
class CProgress {
public:
    CProgress(platform::Clock& clock, uint32_t total) : clock_(clock), total_(total) {
        window_ = ShowStatusWindow(Text(1));
        shownAt_ = clock_.Ticks();
    }
    // Without this the window could end on an old number: if 9 was shown and 10, the last, came
    // too soon after it, 10 is written here.
    ~CProgress() {
        if (window_ && pending_ != 0) window_->SetText(Text(pending_));
    }
    void Show(uint32_t n) {
        if (!window_ || n == shown_) return;
        const uint64_t now = clock_.Ticks();
        // After a text set at tick 100, a call at tick 105 only parks its number, while one at
        // tick 106 writes it.
        if (now - shownAt_ < kProgressTicks) {
            pending_ = n;
            return;
        }
        shownAt_ = now;
        shown_ = n;
        pending_ = 0;
        window_->SetText(Text(n));
    }

private:
    std::string Text(uint32_t n) const {
        char text[96];
        std::snprintf(text, sizeof text, "Exporting record %u of %u...", n, total_);
        return text;
    }
    platform::Clock& clock_;
    uint32_t total_;
    std::unique_ptr<IStatusWindow> window_;
    uint64_t shownAt_ = 0;
    uint32_t shown_ = 1;
    uint32_t pending_ = 0;
};

}  // namespace

std::string ExportValue(std::string_view value, char fieldDelimiter, bool convertLineEnds) {
    // Tabs become blanks first, so a tab delimiter never needs quotes of its own.
    std::string special = "\"\r\n";
    if (fieldDelimiter != '\t') special.push_back(fieldDelimiter);
    // Readers trim blanks outside quotes, so a value with blanks (or tabs, written as blanks) at
    // either end keeps them inside quotes.
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    // Decided on the value as given, so a line end that is about to become a blank still brings
    // quotes. With a comma as delimiter, 5" pipe, red comes out as "5"" pipe, red". The empty
    // check guards front() and back().
    const bool quoted = value.find_first_of(special) != std::string_view::npos ||
                        (!value.empty() && (blank(value.front()) || blank(value.back())));
    std::string out;
    out.reserve(value.size() + 2);
    if (quoted) out.push_back('"');
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\t') {
            out.push_back(' ');
        } else if (c == '"') {
            out += "\"\"";
        } else if (convertLineEnds && (c == '\r' || c == '\n')) {
            if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    if (quoted) out.push_back('"');
    return out;
}

uint32_t ExportRecords(const ExportRequest& request) {
    if (request.document == nullptr) return 0;
    CDBDoc& document = *request.document;
    if (request.records == nullptr && document.GetTable(request.tableCode) == nullptr) return 0;
    const std::vector<CRecord*> source = SourceRecords(document, request.tableCode, request.records);
    if (source.empty()) {
        AlertBox("No records available to export.");
        return 0;
    }
    // These pointers lead into request.rows, so they hold only as long as the request does.
    std::vector<const FieldMapEntry*> rows;
    for (const FieldMapEntry& row : request.rows) {
        if (row.enabled) rows.push_back(&row);
    }
    const char delimiter = request.fieldDelimiter;
    // Counted inside the callback as lines go to the writer, so it is valid only once
    // WriteReplacing returns true; after a failure 0 is returned instead.
    uint32_t written = 0;
    CProgress progress(document.Clock(), uint32_t(source.size()));
    const bool ok = WriteReplacing(request.path, [&](CBufferedWriter& out) {
        if (request.headings) {
            for (size_t i = 0; i < rows.size(); ++i) {
                if (i != 0) out.Put(delimiter);
                out.Write(ExportValue(rows[i]->Name(), delimiter, request.convertLineEnds));
            }
            out.Write("\r\n");
        }
        std::string text;
        CCountedString longText;
        for (CRecord* record : source) {
            progress.Show(written + 1);
            for (size_t i = 0; i < rows.size(); ++i) {
                // The delimiter goes out before the field is read, so a field without a value
                // still keeps its column: an empty middle one of three gives a,,c.
                if (i != 0) out.Put(delimiter);
                const int32_t code = rows[i]->fieldCode;
                text.clear();
                // Both buffers are shared by all fields and records; without the reset, a long
                // text left from an earlier field could be written for this one.
                longText.SetText("");
                // The range is checked before the cast, because uint16_t(65539) is 3 and would
                // fetch another field.
                if (code <= 0 || code > 0xFFFF || !record->GetFieldText(uint16_t(code), text, &longText)) {
                    continue;
                }
                if (text == kNotSet && NamesAListItem(request.tableCode, code)) text.clear();
                if (text.empty() && (code == kAffectsDocField || code == kAffectsTestPlanField)) {
                    if (const auto* defect = dynamic_cast<const CDefectRecord*>(record)) {
                        text = FixFlagText(*defect, uint16_t(code));
                    }
                }
                // The short text wins, and the long one fills in only where it is empty. The null
                // check is needed because a std::string cannot be assigned from a null pointer.
                if (text.empty() && longText.GetText() != nullptr) text = longText.GetText();
                if (!text.empty()) out.Write(ExportValue(text, delimiter, request.convertLineEnds));
            }
            out.Write("\r\n");
            ++written;
        }
    });
    if (!ok) {
        AlertBox(kCouldNotCreate);
        return 0;
    }
    return written;
}

bool ExportCommentsToFile(CDBDoc& document, const std::vector<CRecord*>* defects,
                          const std::string& path) {
    const std::vector<CRecord*> source = SourceRecords(document, FourCharCode("dfct"), defects);
    // An empty selection raises no alert here: the file is still written, without lines.
    const bool ok = WriteReplacing(path, [&](CBufferedWriter& out) {
        std::string number, name, date;
        for (CRecord* record : source) {
            auto* defect = dynamic_cast<CDefectRecord*>(record);
            if (defect == nullptr) continue;
            // The string is reused, so it is emptied first to keep the previous defect's number
            // out of this one's lines.
            number.clear();
            defect->GetFieldText(CDefectTable::kFieldNumber, number, nullptr);
            for (uint32_t n = 1; n <= defect->GetEventCount(); ++n) {
                const CDefectEvent* event = defect->GetEvent(n);
                if (event == nullptr || event->GetType() != kEventComment) continue;
                // Set anew for each comment, since the string still holds the previous commenter;
                // it stands when the id finds no user record.
                name = "Unknown";
                if (auto* user = dynamic_cast<CUserRecord*>(document.Users().FindById(event->GetUser()))) {
                    user->GetDisplayName(name);
                }
                if (event->GetDate() == kDateNotSet) {
                    date = "\\??";
                } else {
                    FormatDate(event->GetDate(), false, date);
                }
                const char* notes = event->GetNotes()->GetText();
                out.Write(number);
                out.Put('\t');
                out.Write(name);
                out.Put('\t');
                out.Write(date);
                out.Put('\t');
                // A tab or line end left in the notes would split the line into extra columns or
                // rows. Null notes count as empty, as a string_view must not be built from a null
                // pointer.
                out.Write(OnOneLine(notes != nullptr ? notes : ""));
                out.Write("\r\n");
            }
        }
    });
    if (!ok) AlertBox(kCouldNotCreate);
    return ok;
}

void ExportComments(CDBDoc& document, const std::vector<CRecord*>* defects) {
    platform::FileDialog dialog;
    dialog.kind = platform::FileDialogKind::Save;
    dialog.title = "Export Comments to File";
    dialog.defaultExtension = ".txt";
    dialog.filters = {{"Text Files (*.txt)", "*.txt"}, {"All Files (*.*)", "*.*"}};
    dialog.suggestedName = "Untitled";
    dialog.warnOverwrite = true;
    const std::string path = platform::ChooseFile(dialog);
    // Without a chosen path nothing is written and no alert appears.
    if (path.empty()) return;
    ExportCommentsToFile(document, defects, path);
}
