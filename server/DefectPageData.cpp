#include "server/DefectPageData.h"

#include "records/defects/DefectEvent.h"
#include "records/defects/DefectEventList.h"
#include "records/defects/DefectRecord.h"
#include "server/GatewaySocket.h"
#include "server/WebSession.h"
#include <array>

namespace {

using wire::WireStatus;

struct EventKindRule {
    uint16_t type;
    uint16_t bit;
    int right;
    bool anyState;
    std::array<int16_t, 4> states;  // 0: none
};

constexpr std::array<EventKindRule, 8> kEventRules{{
    {kEventAssign, 0x01, 31, false, {kStateOpen, kStateFixed, kStateFailedVerification, kStateReopened}},
    {kEventEstimate, 0x02, 40, false, {kStateOpen, kStateFailedVerification, kStateReopened, 0}},
    {kEventFix, 0x04, 32, false, {kStateOpen, kStateFailedVerification, kStateReopened, 0}},
    {kEventVerify, 0x08, 33, false, {kStateFixed, 0, 0, 0}},
    {kEventClose, 0x10, 34, false, {kStateOpen, kStateFixed, kStateFailedVerification, kStateReopened}},
    {kEventReopen, 0x20, 35, false, {kStatePassedVerification, kStateClosed, 0, 0}},
    {kEventReleaseNotes, 0x40, 46, true, {0, 0, 0, 0}},
    {kEventComment, 0x80, 41, true, {0, 0, 0, 0}},
}};

const EventKindRule* FindRule(uint16_t type) {
    for (const EventKindRule& rule : kEventRules) {
        if (rule.type == type) return &rule;
    }
    return nullptr;
}

constexpr int kRightAddDefect = 1;
constexpr int kRightEditDefect = 3;
constexpr int kRightEditClosedDefect = 39;

}  // namespace

CDefectRecord* OpenDefect(const CWebSession& session) {
    return static_cast<CDefectRecord*>(session.GetOpenRecord(wire::kDefectTableCode));
}

CDefectRecord& RequireEditableOpenDefect(CWebSession& session, std::optional<uint32_t> recordId,
                                         WireStatus missing, WireStatus mismatch) {
    CDefectRecord* defect = OpenDefect(session);
    if (defect == nullptr) throw missing;
    if (recordId && defect->Id() != *recordId) throw mismatch;
    if (defect->Id() != 0 && !session.HoldsLock()) throw WireStatus::OtherError;
    return *defect;
}

void RequireDefectChangeRight(const CWebSession& session, const CDefectRecord& defect) {
    const int right = defect.Id() == 0 ? kRightAddDefect : kRightEditDefect;
    if (!session.HasRight(right)) throw WireStatus::SecurityError;
}

bool MayChangeDefectFields(const CWebSession& session, const CDefectRecord& defect) {
    if (defect.Id() == 0 || !session.HoldsLock()) return true;
    // The fields stay as they were when the edit began, as the desktop window keeps them: an
    // event that re-opens the defect during the edit does not open them.
    const CDefectRecord* atOpen = session.GetDefectAtOpen();
    const int16_t state = atOpen != nullptr ? atOpen->GetState() : defect.GetState();
    if (state != kStatePassedVerification && state != kStateClosed) return true;
    return session.HasRight(kRightEditClosedDefect);
}

int EventRight(uint16_t eventType) {
    const EventKindRule* rule = FindRule(eventType);
    return rule != nullptr ? rule->right : 0;
}

uint16_t EventButtonBit(uint16_t eventType) {
    const EventKindRule* rule = FindRule(eventType);
    return rule != nullptr ? rule->bit : 0;
}

bool EventAllowedInState(uint16_t eventType, int16_t state) {
    const EventKindRule* rule = FindRule(eventType);
    if (rule == nullptr) return false;
    if (rule->anyState) return true;
    for (const int16_t allowed : rule->states) {
        if (allowed != 0 && allowed == state) return true;
    }
    return false;
}

uint16_t DefectEventButtonMask(const CDefectRecord& defect, const CWebSession& session, bool inUse) {
    if (inUse) return 0;
    if (!session.HasRight(defect.Id() == 0 ? kRightAddDefect : kRightEditDefect)) return 0;
    uint16_t mask = 0;
    for (const EventKindRule& rule : kEventRules) {
        if (session.HasRight(rule.right) && EventAllowedInState(rule.type, defect.GetState())) {
            mask |= rule.bit;
        }
    }
    return mask;
}

// ---- Stand-ins until the page data is built ----

void LoadEditDefectCommand(CGatewaySocket& /*socket*/) { throw WireStatus::UnsupportedCommand; }

void SendDefectEventFields(CDBDoc& /*document*/, wire::ByteSink& /*out*/, const CDefectEvent& /*event*/) {}
