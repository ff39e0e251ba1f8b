// The one place through which the storage core, the records and the project document reach
// their neighbours: the request server, reports, mail and exchange, the list windows, the record
// windows and dialogs, and the application shell.
//
// The program fills Services() once at start-up, before any second thread starts, and leaves it
// alone afterwards; a test fills it with fakes for the time of one test. Every pointer is null
// until filled. A program that has no such neighbour (the developer tool, the gateway, a test of
// the store) leaves it null, and callers treat a null service as a neighbour that shows nothing
// and has nothing open: they skip the call, or take the answer a Cancel would give.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "core/services/IDBDoc.h"
#include "core/services/IListWindows.h"
#include "core/services/ILoginDialogs.h"
#include "core/services/IMailExchange.h"
#include "core/services/IRecordWindows.h"
#include "core/services/IReports.h"
#include "core/services/IWebServer.h"
#include "core/services/Shell.h"

struct CServices {
    IWebServer* webServer = nullptr;
    IReports* reports = nullptr;
    // The application's printer and the report preview frames.
    IPrinterService* printer = nullptr;
    IReportPreview* reportPreview = nullptr;
    IMailExchange* mail = nullptr;
    // Set by the main window; the mail thread reads it, so it is filled before that starts.
    IMailIndicator* mailIndicator = nullptr;
    IListWindows* listWindows = nullptr;
    IRecordWindows* recordWindows = nullptr;
    ILoginDialogs* loginDialogs = nullptr;
    IShell* shell = nullptr;
};

// The process's services; all null until start-up or a test fills them.
inline CServices& Services() {
    static CServices services;
    return services;
}

// A status window showing text, or null when there is no shell (or it could not make one).
inline std::unique_ptr<IStatusWindow> ShowStatusWindow(std::string_view text) {
    IShell* shell = Services().shell;
    return shell != nullptr ? shell->ShowStatusWindow(text) : nullptr;
}

// Replaces the text of a status window; nothing for a null window.
inline void SetStatusWindowText(IStatusWindow* window, std::string_view text) {
    if (window != nullptr) {
        window->SetText(text);
    }
}

// Puts text into the main window's status bar; nothing when there is no shell.
inline void ShowStatusText(std::string_view text) {
    if (IShell* shell = Services().shell) {
        shell->ShowStatusText(text);
    }
}

// Opens a record window of kind in mode on owner's project, stepping through records from
// position; value and taskKind as RecordWindowRequest says. Nothing without the record windows,
// an owner or its document: there is nobody to show it.
inline void OpenRecordWindow(IDBDoc* owner, RecordWindowKind kind, RecordWindowMode mode,
                             std::vector<CRecord*> records, int32_t position = 1,
                             int32_t value = 1, int16_t taskKind = 0) {
    IRecordWindows* windows = Services().recordWindows;
    CDBDoc* document = owner != nullptr ? owner->Document() : nullptr;
    if (windows == nullptr || document == nullptr) return;
    RecordWindowRequest request;
    request.kind = kind;
    request.document = document;
    request.mode = mode;
    request.records = std::move(records);
    request.position = position;
    request.value = value;
    request.taskKind = taskKind;
    windows->OpenRecordWindow(request);
}
