// kntool mail-import set: the Import Mail settings of a project, as the Import Mail dialog stores
// them, for scripts that point a project at a POP3 mailbox.
//
//   kntool mail-import set PROJECT LOGIN PASSWORD HOST ACCOUNT ACCOUNT-PASSWORD [CHOICE]
//
// LOGIN logs in to the project (in a single-user project any name does); the import is switched
// on with HOST ("host", "host:port" or "[v6]:port"), ACCOUNT and ACCOUNT-PASSWORD, and checks at
// the interval CHOICE (0..10, the Import Mail dialog's list; 0 when not given). In a multi-user
// project these are the logged-in user's own settings, stored in the user's record; the
// project's copies take them too.
#include <cstdio>
#include <string>
#include <vector>

#include "core/services/IDBDoc.h"
#include "document/DBDoc.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "tools/kntool/Commands.h"

namespace {

int Usage() {
    std::fputs("usage: kntool mail-import set PROJECT LOGIN PASSWORD HOST ACCOUNT ACCOUNT-PASSWORD [CHOICE]\n", stderr);
    return 2;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "kntool mail-import: %s\n", message.c_str());
    return 1;
}

}  // namespace

int RunMailImportCommand(const std::vector<std::string>& args) {
    if (args.size() < 7 || args.size() > 8 || args[0] != "set") return Usage();
    int choice = 0;
    if (args.size() == 8) {
        try {
            choice = std::stoi(args[7]);
        } catch (...) {
            return Usage();
        }
        if (choice < 0 || choice > 10) return Usage();
    }
    const std::string& project = args[1];
    CDBDoc document;
    if (!document.OpenProject(project, args[2], args[3])) return Fail(project + ": cannot open it as " + args[2]);

    document.SetPop3ImportOn(true);
    document.SetPop3Host(args[4]);
    document.SetPop3Account(args[5]);
    document.SetPop3Password(args[6]);
    document.SetMailImportInterval(int16_t(choice));
    int status = document.SaveMailImportSettings();
    if (status == 0 && document.IsMultiUser()) {
        auto* user = dynamic_cast<CUserRecord*>(document.Users().FindById(document.GetCurrentUserId()));
        if (user == nullptr) {
            document.Close();
            return Fail("no user is logged in");
        }
        user->SetMailImportEnabled(true);
        user->SetPop3Host(args[4]);
        user->SetPop3Account(args[5]);
        user->SetPop3Password(args[6]);
        user->SetMailCheckInterval(int16_t(choice));
        status = document.Users().UpdateRecord(user);
        if (status == 0) document.PostRecordChange(kRecordChangedMessage, FourCharCode("user"), user->Id());
    }
    document.Close();
    if (status != 0) return Fail("the settings could not be stored (" + std::to_string(status) + ")");
    return 0;
}
