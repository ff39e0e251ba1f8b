// The distribution and trend report definitions of the report fixture.
#include "support/ReportFixture.h"

#include "app/document/DBDoc.h"
#include "reports/model/ReportTable.h"

namespace reportfixture {

void AddTabularDefinitions(CDBDoc&, CReportTable&, const Ids&) {}

}  // namespace reportfixture
