// Opening a project file, logging in, the list windows, and closing.
#include "app/document/DBDoc.h"

bool CDBDoc::OpenProject(const std::string&, std::optional<std::string_view>,
                         std::optional<std::string_view>) {
    return false;
}
int16_t CDBDoc::LogIn(std::optional<std::string_view>, std::optional<std::string_view>) {
    return -1;
}
void CDBDoc::ReopenListWindows() {}
void CDBDoc::EnsureDefectListShown() {}
void CDBDoc::ShowListWindow(ListWindowKind) {}
void CDBDoc::MarkDefectsSinceLastLogin() {}
void CDBDoc::Close() {}
