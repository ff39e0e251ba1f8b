// The defect page's form: ContEditDefect carries out its buttons, AddDefect adds a defect at once.
#include <array>
#include <cstdint>

#include "gateway/GatewayApp.h"

const std::array<const char*, 65> DefectTagTable{{
    "DNUM", "SUMM", "TYPE", "SEVR", "PRIO", "PROD", "STAT", "RESO",
    "FNDD", "FNDB", "FIXV", "DUPL", "REPR", "FNDV",
    "TCFG", "ASSD", "ASST", "FIXD", "FIXB",
    "FIXT", "DOCA", "TPLA", "VERD", "VERB",
    "COMP", "REFR", "NUMR", "DESC", "WRKH",
    "RELH", "RELV", "RELN", "WORK", "ENTD",
    "ENTB", "ESTB", "ESTD", "ESTW", "ESTE",
    "FIXN", "STEP", "MODD", "HWSW", "DSPO",
    "FNAM", "LNAM", "EMAL", "PHON",
    "MODL", "BRND", "OTYP", "OSTP", "OSVR", "CPUT", "CPUS", "RAMS",
    "ROMS", "VIDC", "HDTP", "HDSZ", "CDMD", "MDMD", "PRMD", "SCMD", "ADHW",
}};

void CGatewayApp::HandleContEditDefect(GatewayRequest& request) { HandleUnsupportedCommand(request); }

void CGatewayApp::HandleAddDefect(GatewayRequest& request) { HandleUnsupportedCommand(request); }

wire::WireStatus CGatewayApp::SendDefectUpdate(GatewayRequest& /*request*/, uint32_t /*cookie*/,
                                               uint32_t /*recordId*/, int /*reportedBy*/,
                                               uint8_t /*mode*/) {
    return wire::WireStatus::UnsupportedCommand;
}
