// The detail and list report definitions of the report fixture.
#include "support/ReportFixture.h"

#include "app/document/DBDoc.h"
#include "reports/model/ReportTable.h"

namespace reportfixture {

void AddDetailAndListDefinitions(CDBDoc&, CReportTable&, const Ids&) {}

}  // namespace reportfixture
