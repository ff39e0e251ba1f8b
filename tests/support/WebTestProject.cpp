// The web tests' project, stored through the project document as the program stores records:
// its creation, its tables' adds, the defect-number counter and the change notices.
#include "support/WebTestProject.h"

#include <cstdint>
#include <string>

#include "document/DBDoc.h"
#include "support/WebProjectBuilder.h"
#include "tools/demo/ProjectMaker.h"

using webtest::WebProjectBuilder;

bool MakeWebTestProject(const std::string& path, std::string* error, platform::Clock& clock) {
    return MakeFilledProject(path, "the web test project", webtest::kOldestDaysAgo + 40, clock,
                             [](CDBDoc& document, uint32_t now) {
                                 WebProjectBuilder(document, now).Build();
                             },
                             error);
}
