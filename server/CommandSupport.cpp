#include "server/CommandSupport.h"

#include "app/document/DBDoc.h"
#include "core/containers/Dates.h"
#include "core/services/ListWindows.h"
#include "core/store/FileFormat.h"
#include "records/defects/DefectRecord.h"
#include "records/project/TaskTable.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "server/GatewayConnection.h"
#include "server/WebLogin.h"
#include "server/WebSession.h"
#include "wire/WireProtocol.h"

CWebSession& CheckedSession(uint32_t cookie) {
    CDBDoc& document = RequireOpenProject();
    CWebSession& session = RequireWebSession(document, cookie);
    session.Touch();
    return session;
}

void RequireRight(const CWebSession& session, int right) {
    if (!session.HasRight(right)) throw wire::WireStatus::SecurityError;
}

uint32_t Now(const CDBDoc& document) {
    uint32_t now = 0;
    GetNowSeconds(&now, document.Clock());
    return now;
}

CUserRecord* FindPerson(CDBDoc& document, uint32_t id) {
    if (id == 0) return nullptr;
    return dynamic_cast<CUserRecord*>(document.Users().FindById(id));
}

void RemoveDefectTask(CDBDoc& document, CDefectRecord& defect) {
    if (IRecordListFrame* workbook = document.GetListFrame(ListWindowKind::kWorkbook)) {
        workbook->RemoveDefectTask(&defect);
    } else {
        document.Tasks().RemoveDefectItem(&defect);
    }
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

uint32_t PickListOfTag(uint32_t tag) {
    switch (tag) {
        case FourCharCode("TYPE"): return FourCharCode("type");
        case FourCharCode("PRIO"): return FourCharCode("prio");
        case FourCharCode("SEVR"): return FourCharCode("sevr");
        case FourCharCode("PROD"): return FourCharCode("prod");
        case FourCharCode("COMP"): return FourCharCode("comp");
        case FourCharCode("DISP"):
        case FourCharCode("DSPO"): return FourCharCode("usta");
        case FourCharCode("REPR"): return FourCharCode("rpro");
        default: return 0;
    }
}

std::string WithoutBlanks(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c != ' ' && c != '\t') out.push_back(c);
    }
    return out;
}

bool IsShownDate(std::string_view posted, uint32_t date) {
    std::string shown;
    FormatDate(date, false, shown);
    return WithoutBlanks(posted) == WithoutBlanks(shown);
}
