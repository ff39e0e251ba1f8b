// What the request server keeps about the open project besides its web sessions: the watch on
// cookie guessing (WebLogin.cpp) and the time of the last public bug report let through
// (ReportBug.cpp). The document holds it (CDBDoc::WebServerState) and lets it go when the project
// closes, so a project opened again starts afresh.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

class CDBDoc;

struct RequestServerState {
    // WebLogin's own record of the "no session" answers; made by it on first use.
    std::shared_ptr<void> loginGuesses;
    // The document clock's ticks when the last bug report was let through; none yet while empty.
    std::optional<uint64_t> lastBugReportTicks;
};

// The open project's state, made on first use.
RequestServerState& RequestServerStateOf(CDBDoc& document);
