// kntool: a Qt-free developer tool over the system's stored data.
#include "tools/kntool/Commands.h"

#include <cstdio>
#include <string>
#include <vector>

#include "core/services/Services.h"
#include "reports/model/ReportService.h"

namespace {

// Returns the exit status as well as printing, so that main can end with "return Usage()". The
// text goes to stderr, which keeps it out of output a script captures.
int Usage() {
    std::fputs(
        "usage: kntool prefs                      print the preferences\n"
        "       kntool prefs set NAME VALUE       change one preference\n"
        "       kntool store create PATH [--single]\n"
        "       kntool store dump PATH\n"
        "       kntool store add PATH CODE FILE\n"
        "       kntool store read PATH CODE ID\n"
        "       kntool store compact PATH        rebuilds the file at its least size\n"
        "       kntool store hold-lock PATH [--batch CODE]\n"
        "       kntool records demo PATH          a new demo project of real records\n"
        "       kntool records list PATH          the defects, one line each\n"
        "       kntool records show PATH NUMBER   one defect as plain text\n"
        "       kntool demo PATH                  a new demo project, opened at the server\n"
        "                                         program's next start as user demo\n"
        "       kntool web-images DIR             the web pages' button, tab and mark images\n"
        "       kntool gateway show [--port N]    the web gateway's settings\n"
        "       kntool gateway set [--port N] NAME VALUE\n"
        "       kntool fennick-sample FILE        a sample report file of the stand-alone reporter\n"
        "       kntool fennick-sample --program FILE  a reporter program file with an empty settings block\n"
        "       kntool mail-import set PROJECT LOGIN PASSWORD HOST ACCOUNT ACCOUNT-PASSWORD [CHOICE]\n"
        "       kntool import PROJECT LOGIN PASSWORD FILE [--comma] [--skip-first] [--template T.itm]\n"
        "                                         defects from a delimited text file\n"
        "       kntool export PROJECT LOGIN PASSWORD TABLE FILE [--comma] [--headings] [--template T.etm]\n"
        "                                         a table's records to an RFC 4180 text file\n",
        stderr);
    // The import, export and web-images commands also end with 2 for arguments they cannot use,
    // and with 1 when the work itself fails, so a script can tell the two apart.
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // This must come before argv[1] and argv + 2 are used: with argc 2 the range below is empty,
    // but with less it would run backwards.
    if (argc < 2) return Usage();
    const std::string command = argv[1];
    // The program and command names are left out, so the commands count from 0: "kntool web-images
    // out" has argc 3 and gives one argument, args[0] = "out".
    const std::vector<std::string> args(argv + 2, argv + argc);
    // Before any document: a project's report table holds definitions.
    CReportService reports;
    // The pointer is to a local of main, which outlives every command because each one runs inside
    // a return statement below.
    Services().reports = &reports;
    // Names are compared whole and by case, and the command's result becomes the exit status.
    if (command == "prefs") return RunPrefsCommand(args);
    if (command == "store") return RunStoreCommand(args);
    if (command == "records") return RunRecordsCommand(args);
    if (command == "demo") return RunDemoCommand(args);
    if (command == "web-images") return RunWebImagesCommand(args);
    if (command == "gateway") return RunGatewayCommand(args);
    if (command == "fennick-sample") return RunFennickSampleCommand(args);
    if (command == "mail-import") return RunMailImportCommand(args);
    if (command == "import") return RunImportCommand(args);
    if (command == "export") return RunExportCommand(args);
    // Reached only by a name that matched none of the above.
    return Usage();
}
