#include "ui/lists/DefectListDrop.h"

#include <exception>
#include <new>
#include <string>

#include "core/containers/FileStream.h"
#include "core/services/Services.h"
#include "document/DBDoc.h"
#include "exchange/import/FennickReport.h"
#include "exchange/import/MailImport.h"
#include "platform/PromptService.h"

namespace {

constexpr const char* kOneRefused =
    "One of the files you dropped on the defect list was not a Fennick or text file.";
constexpr const char* kSomeRefused =
    "Some of the files you dropped on the defect list were not Fennick or text files.";
constexpr const char* kNoMemory = "Could not allocate sufficient memory to import text file.";
constexpr const char* kNotImported = "Could not load bug report.";

// A plain box: the program's title, no icon, one OK button.
void PlainMessage(const std::string& text) {
    platform::Alert(text, "Korrin Web", platform::PromptIcon::None);
}

// Reads a dropped text file whole and hands it to the mail import. False when it was not read
// (too large, or it could not be opened or read); a file too large has been reported.
bool ImportTextFile(CDBDoc& document, const std::string& path) {
    std::string text;
    try {
        CDiskFile file(path, CDiskFile::kReadShared);
        const uint64_t length = file.GetLength();
        if (length > kMaxDroppedTextBytes) throw std::bad_alloc();
        text.resize(static_cast<size_t>(length));
        text.resize(file.ReadUpTo(text.data(), text.size()));
    } catch (const std::bad_alloc&) {
        PlainMessage(kNoMemory);
        return false;
    } catch (const CFileException&) {
        return false;
    }
    // The import stores a mail whole or takes back what it stored before it throws (a full disk,
    // memory running out): the user hears of it, and the drop goes on with the next file.
    try {
        ProcessReceivedMail(document, std::move(text));
    } catch (const std::bad_alloc&) {
        PlainMessage(kNoMemory);
    } catch (const std::exception&) {
        PlainMessage(kNotImported);
    }
    if (IRecordListFrame* list = document.GetListFrame(ListWindowKind::kDefects)) list->Refresh(true);
    return true;
}

}  // namespace

bool IsTextFile(std::string_view path) {
    std::string lower(path);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower.find(".txt") != std::string::npos;
}

DropOutcome ImportDroppedFiles(CDBDoc& document, const std::vector<std::string>& paths) {
    DropOutcome outcome;
    IMailExchange* mail = Services().mail;
    for (const std::string& path : paths) {
        if (path.empty()) continue;
        if (IsFennickFile(path)) {
            try {
                if (mail != nullptr) mail->ImportFennickReport(document, path, true);
            } catch (const std::exception&) {
                PlainMessage(kNotImported);
            }
            ++outcome.fennickFiles;
        } else if (IsTextFile(path)) {
            if (ImportTextFile(document, path)) ++outcome.textFiles;
        } else {
            ++outcome.refused;
        }
    }
    if (outcome.refused == 1) PlainMessage(kOneRefused);
    if (outcome.refused > 1) PlainMessage(kSomeRefused);
    // Once for the whole drop, so that a text file's acknowledgement leaves with the rest.
    if ((outcome.fennickFiles > 0 || outcome.textFiles > 0) && mail != nullptr) {
        mail->DeliverQueuedMail();
    }
    return outcome;
}
