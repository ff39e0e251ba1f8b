#include "app/dialogs/AppRecordWindows.h"

#include "app/dialogs/ListSetupDialog.h"

int CAppRecordWindows::RunListSetupDialog(CDBDoc& document, const ListSetupRequest& request) {
    return ::RunListSetupDialog(document, request);
}
