// CEnterPasswordDialog: "Enter Password", the password of a single-user project file. The access
// control runs it when such a project opens with a password set, and gives it the document (whose
// file the prompt names) and the password to expect. The dialog stays open until the typed
// password equals the expected one without regard to case (A-Z as a-z) or the user cancels; each
// wrong entry is warned of ("Password incorrect -- please try again.") and the box emptied.
//
//   CEnterPasswordDialog dialog(parent);
//   dialog.SetDocument(&document);
//   dialog.SetExpectedPassword(filePassword);
//   if (dialog.DoModal() == platform::kIdOk) ...     // the password was right
//
// The box hides what is typed and takes at most 32 bytes of UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "platform/qt/Dialog.h"

class IDBDoc;

class CEnterPasswordDialog : public platform::CDialog {
public:
    static constexpr int kTemplateId = 135;
    static constexpr int kPromptText = 1014;
    static constexpr int kPasswordEdit = 1013;

    // No document, nothing expected, nothing typed.
    explicit CEnterPasswordDialog(QWidget* parent = nullptr);

    // The project whose file the prompt names; not owned. Null names no file.
    void SetDocument(IDBDoc* document) { document_ = document; }
    // The password the user must type; at most 32 bytes are kept, cut at a character boundary.
    void SetExpectedPassword(std::string_view password);
    // After OK: the password as typed, in lower case (A-Z as a-z). Empty before.
    void GetPassword(std::string& text) const { text = password_; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(platform::DataExchange& dx) override;

private:
    IDBDoc* document_ = nullptr;
    std::string expected_;
    std::string typed_;
    std::string password_;
};
