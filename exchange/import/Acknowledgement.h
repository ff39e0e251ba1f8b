// The acknowledgement an imported report sends its reporter: the project's "E-Mail
// Acknowledgement" template expanded with the new defect, "%SEQN%" in its body replaced by the
// import sequence number (empty when none was taken) and "%MAIL%" by the reported text quoted
// line by line.
//
//   AcknowledgeImport(document, *Services().mail, *defect, *customer, "17", text);
//
// Only the GUI thread uses it.
#pragma once

#include <string>
#include <string_view>

class CDBDoc;
class CDefectRecord;
class CUserRecord;
class IMailExchange;

// Queues the acknowledgement to the customer alone, from the logged-in user. Nothing when the
// template cannot be had or memory for the expansion runs out.
void AcknowledgeImport(CDBDoc& document, IMailExchange& mail, CDefectRecord& defect,
                       CUserRecord& customer, const std::string& sequence, std::string_view text);
