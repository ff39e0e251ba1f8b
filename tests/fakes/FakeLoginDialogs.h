// The log-in dialogs, recording what each was shown with and answering from its own script;
// Cancel when the script has run out.
//
//   fakes::FakeServices services;
//   services.loginDialogs.logonAnswers.Push(user);           // OK with that user
//   services.loginDialogs.setPasswordAnswers.Push("secret");  // OK with that new password
//   services.loginDialogs.enterPasswordAnswers.Push(false);  // Cancel
//
// The log-on dialog can play the user's tries instead: when onLogon is set it is the dialog, and
// its answer (a user for OK, std::nullopt for Cancel) is the dialog's; a test puts names and
// passwords to the access control in it as the real dialog does.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/services/LoginDialogs.h"
#include "fakes/Scripted.h"

namespace fakes {

class FakeLoginDialogs : public ILoginDialogs {
public:
    struct Shown {
        std::string dialog;     // "Enter Password", "Logon" or "Set Password"
        IDBDoc* document;
        std::string password;   // the expected or old password it was given
    };

    bool RunEnterPasswordDialog(IDBDoc& document, std::string_view expectedPassword) override {
        shown.push_back({"Enter Password", &document, std::string(expectedPassword)});
        Note(journal, "enter password dialog");
        return enterPasswordAnswers.Next(false);
    }

    bool RunLogonDialog(IDBDoc& document, CUserRecord*& user) override {
        shown.push_back({"Logon", &document, {}});
        Note(journal, "logon dialog");
        const std::optional<CUserRecord*> answer =
            onLogon ? onLogon(document) : logonAnswers.Next(std::nullopt);
        if (!answer) return false;
        user = *answer;
        return true;
    }

    bool RunSetPasswordDialog(IDBDoc& document, std::string_view oldPassword,
                              std::string& newPassword) override {
        shown.push_back({"Set Password", &document, std::string(oldPassword)});
        Note(journal, "set password dialog");
        std::optional<std::string> answer = setPasswordAnswers.Next(std::nullopt);
        if (!answer) return false;
        newPassword = std::move(*answer);
        return true;
    }

    // The names of the dialogs shown, in order.
    std::vector<std::string> ShownDialogs() const {
        std::vector<std::string> names;
        for (const Shown& s : shown) names.push_back(s.dialog);
        return names;
    }

    // Dialogs run with no answer left, over all scripts.
    int Unscripted() const {
        return enterPasswordAnswers.Unscripted() + logonAnswers.Unscripted() +
               setPasswordAnswers.Unscripted();
    }

    // Answers: true for OK; the user chosen, or std::nullopt for Cancel; the new password typed,
    // or std::nullopt for Cancel.
    ScriptedAnswers<bool> enterPasswordAnswers;
    ScriptedAnswers<std::optional<CUserRecord*>> logonAnswers;
    ScriptedAnswers<std::optional<std::string>> setPasswordAnswers;
    std::function<std::optional<CUserRecord*>(IDBDoc&)> onLogon;

    std::vector<Shown> shown;
    Journal* journal = nullptr;
};

}  // namespace fakes
