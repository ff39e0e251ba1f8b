/*
 * Copies the four assignment fields between the project information and a plain struct, in the
 * struct's order of declaration.
 */
#include "document/OptionsSave.h"

#include "document/DBDoc.h"
#include "records/defects/ProjectInfo.h"

AssignmentSettings GetAssignmentSettings(CDBDoc& document) {
    CProjectInfo& info = document.ProjectInfo();
    return AssignmentSettings{info.NewDefectAssignment(), info.NewDefectAssignee(),
                              info.AfterEventAssignment(), info.AfterEventAssignee()};
}

DBStatus StoreAssignmentSettings(CDBDoc& document, const AssignmentSettings& settings) {
    // The lambda holds settings by reference, so it must not be run after this function has
    // returned.
    return document.UpdateProjectInfo([&settings](CProjectInfo& info) {
        info.SetNewDefectAssignment(settings.newDefectRule);
        info.SetNewDefectAssignee(settings.newDefectUser);
        info.SetAfterEventAssignment(settings.afterEventRule);
        info.SetAfterEventAssignee(settings.afterEventUser);
    });
}
