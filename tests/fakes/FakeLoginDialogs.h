// The log-in dialogs, recording what each was shown with. The file-password and new-password
// dialogs answer from their scripts (Cancel when a script has run out); the log-on dialog plays
// typed (name, password) attempts through its checker, as the real dialog does: an attempt the
// checker answers 0 closes it with that user, 2, 3, 4 (and any other answer) leave it open for the
// next attempt, and the end of the attempts cancels. Without a checker the log-on cancels:
// korrin_fakes links no records, so the records tests set the real CheckLogin.
//
//   fakes::FakeServices services;
//   services.loginDialogs.checker = [&](std::string_view name, std::string_view password,
//                                       CUserRecord** user) {
//       return access.CheckLogin(name, password, user);
//   };
//   services.loginDialogs.logonAttempts.push_back({"ann", "wrong"});
//   services.loginDialogs.logonAttempts.push_back({"ann", "Secret"});
//   services.loginDialogs.filePasswordAnswers.Push(false);   // Cancel
//   services.loginDialogs.newPasswordAnswers.Push("secret");  // OK with that new password
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/services/ILoginDialogs.h"
#include "fakes/Scripted.h"

namespace fakes {

class FakeLoginDialogs : public ILoginDialogs {
public:
    using Checker =
        std::function<int16_t(std::string_view name, std::string_view password, CUserRecord**)>;

    struct Shown {
        std::string dialog;     // "Enter Password", "Logon" or "Set Password"
        IDBDoc* document;       // null for "Set Password", which is given none
        std::string password;   // the expected or old password it was given
    };

    bool AskFilePassword(IDBDoc& document, std::string_view expected) override {
        shown.push_back({"Enter Password", &document, std::string(expected)});
        Note(journal, "enter password dialog");
        return filePasswordAnswers.Next(false);
    }

    CUserRecord* AskLogon(IDBDoc& document) override {
        shown.push_back({"Logon", &document, {}});
        Note(journal, "logon dialog");
        while (!logonAttempts.empty() && checker) {
            const auto [name, password] = logonAttempts.front();
            logonAttempts.pop_front();
            CUserRecord* user = nullptr;
            const int16_t answer = checker(name, password, &user);
            checks.push_back(answer);
            if (answer == 0) return user;
        }
        logonAttempts.clear();
        return nullptr;
    }

    std::optional<std::string> AskNewPassword(std::string_view oldPassword) override {
        shown.push_back({"Set Password", nullptr, std::string(oldPassword)});
        Note(journal, "set password dialog");
        return newPasswordAnswers.Next(std::nullopt);
    }

    // The names of the dialogs shown, in order.
    std::vector<std::string> ShownDialogs() const {
        std::vector<std::string> names;
        for (const Shown& s : shown) names.push_back(s.dialog);
        return names;
    }

    // Dialogs run with no scripted answer left.
    int Unscripted() const {
        return filePasswordAnswers.Unscripted() + newPasswordAnswers.Unscripted();
    }

    ScriptedAnswers<bool> filePasswordAnswers;                     // true for OK
    ScriptedAnswers<std::optional<std::string>> newPasswordAnswers;  // nothing for Cancel
    std::deque<std::pair<std::string, std::string>> logonAttempts;  // (name, password)
    Checker checker;

    // What the checker answered each attempt, in order.
    std::vector<int16_t> checks;
    std::vector<Shown> shown;
    Journal* journal = nullptr;
};

}  // namespace fakes
