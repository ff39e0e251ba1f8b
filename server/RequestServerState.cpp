/*
 * Fills the document's untyped slot on first use; the cast holds only while nothing else is stored
 * there.
 */
#include "server/RequestServerState.h"

#include "document/DBDoc.h"

RequestServerState& RequestServerStateOf(CDBDoc& document) {
    std::shared_ptr<void>& state = document.WebServerState();
    if (state == nullptr) state = std::make_shared<RequestServerState>();
    return *static_cast<RequestServerState*>(state.get());
}
