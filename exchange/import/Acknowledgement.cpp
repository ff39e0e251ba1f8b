/*
 * Fills in the subject and body of the acknowledgement template for an imported defect and hands
 * both to the mail exchange. Each text gets an expander of its own, and both must succeed before
 * anything is sent, so no half-filled message goes out. A failure on the way ends in a plain
 * return that the caller cannot tell from success.
 */
#include "exchange/import/Acknowledgement.h"

#include <optional>

#include "core/services/IMailExchange.h"
#include "document/DBDoc.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/TemplateExpander.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"

namespace {

constexpr int kAcknowledgementTemplate = 1;

// The template text expanded with the defect, then "%SEQN%" and "%MAIL%" put in when asked.
std::optional<std::string> Expand(CDBDoc& document, CDefectRecord& defect, const std::string& text,
                                  const std::string* sequence, const std::string* quoted) {
    CTemplateExpander expander(document.Clock());
    if (expander.ExpandTemplate(&defect, text.data(), static_cast<uint32_t>(text.size())) !=
            CTemplateExpander::kDone ||
        expander.AppendChar(0) != CTemplateExpander::kDone) {
        return std::nullopt;
    }
    // The markers are replaced after the template was expanded, so template codes inside the
    // quoted mail are not expanded. "%MAIL%" comes last, so a "%SEQN%" typed by the reporter stays
    // as written.
    if (sequence != nullptr && expander.ReplaceText("%SEQN%", sequence->c_str()) != CTemplateExpander::kDone) {
        return std::nullopt;
    }
    if (quoted != nullptr && expander.ReplaceText("%MAIL%", quoted->c_str()) != CTemplateExpander::kDone) {
        return std::nullopt;
    }
    return std::string(expander.GetBuffer());
}

}  // namespace

void AcknowledgeImport(CDBDoc& document, IMailExchange& mail, CDefectRecord& defect,
                       CUserRecord& customer, const std::string& sequence, std::string_view text) {
    std::string subject;
    std::string body;
    if (!mail.LoadMailTemplate(document, kAcknowledgementTemplate, subject, body)) return;
    std::string quoted;
    mail.QuoteMailText(text, quoted);
    // Null for both texts: neither marker is replaced in the subject.
    const std::optional<std::string> expandedSubject = Expand(document, defect, subject, nullptr, nullptr);
    const std::optional<std::string> expandedBody = Expand(document, defect, body, &sequence, &quoted);
    if (!expandedSubject || !expandedBody) return;
    // The sender is null when the lookup finds no user record; the mail is handed over all the
    // same.
    auto* sender = dynamic_cast<CUserRecord*>(document.Users().FindById(document.GetCurrentUserId()));
    CUserRecord* const recipients[] = {&customer};
    mail.SendNotificationMail(*expandedSubject, *expandedBody, recipients, sender, nullptr);
}
