/*
 * Moves the four defect assignment values between the document's project information and the
 * options. Storing takes exclusive access first, then reads the record afresh, changes only those
 * four values and saves, so other project information written since this document last read it is
 * kept.
 */
#include "app/document/OptionsSave.h"

#include <vector>

#include "app/document/DBDoc.h"
#include "core/containers/FileStream.h"
#include "core/store/RecordStore.h"
#include "records/defects/ProjectInfo.h"

AssignmentSettings GetAssignmentSettings(CDBDoc& document) {
    CProjectInfo& info = document.ProjectInfo();
    return AssignmentSettings{info.NewDefectAssignment(), info.NewDefectAssignee(),
                              info.AfterEventAssignment(), info.AfterEventAssignee()};
}

DBStatus StoreAssignmentSettings(CDBDoc& document, const AssignmentSettings& settings) {
    CRecordStore* store = document.GetRecordStore();
    // Without an open store nothing is read or changed, and the caller gets a status to show.
    if (store == nullptr) return dbNotOpen;
    CExclusiveAccess access(*store, true);
    if (access.Status() != dbNoError) return access.Status();
    std::vector<uint8_t> body;
    const DBStatus read = store->ReadRecord(FourCharCode("misc"), kMiscProjectInfo, body);
    if (read != dbNoError) return read;
    CProjectInfo& info = document.ProjectInfo();
    try {
        CMemoryFile file(body.data(), body.size());
        // This overwrites the document's own project information with the stored copy, so the
        // setters below must come after it.
        info.ReadStream(file);
    } catch (DBStatus status) {
        return status;
    } catch (...) {
        return dbOutOfMemory;
    }
    info.SetNewDefectAssignment(settings.newDefectRule);
    info.SetNewDefectAssignee(settings.newDefectUser);
    info.SetAfterEventAssignment(settings.afterEventRule);
    info.SetAfterEventAssignee(settings.afterEventUser);
    try {
        document.SaveProjectInfo();
    } catch (DBStatus status) {
        return status;
    }
    return access.End(true);
}
