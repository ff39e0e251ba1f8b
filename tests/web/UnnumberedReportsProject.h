// The web test project (support/WebTestProject.h) with one setting changed: defects that come
// from the public bug form are stored without a number, so that numbering them on the defect list
// has something to do. Header-only; needs the project document and korrin_webtestproject.
#pragma once

#include <string>

#include "document/DBDoc.h"
#include "document/ProjectSettings.h"
#include "support/WebTestProject.h"

// Makes the project at path; false with error set when it could not.
inline bool MakeUnnumberedReportsProject(const std::string& path, std::string* error) {
    if (!MakeWebTestProject(path, error)) return false;
    CDBDoc document;
    if (!document.OpenProject(path, "demo", "demo")) {
        if (error != nullptr) *error = "the web test project does not open as demo";
        return false;
    }
    DefectNumberingSettings numbering = document.GetNumbering();
    numbering.numberFennickImports = 0;
    document.SetNumbering(numbering);
    const DBStatus status = document.SaveDefectNumberingSettings();
    document.Close();
    if (status != dbNoError && error != nullptr) {
        *error = "the numbering settings are not stored: " + std::to_string(status);
    }
    return status == dbNoError;
}
