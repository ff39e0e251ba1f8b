// kntool fennick-sample FILE: writes a sample report of the stand-alone reporter, for a person
// trying the report import (scripts/run drops one into the watched folder).
// kntool fennick-sample --program FILE: writes a small program file of the reporter holding an
// empty settings block, for a person trying the Customize Fennick dialog.
#include <clocale>
#include <cstdio>

#include "tools/demo/FennickFileWriter.h"
#include "tools/kntool/Commands.h"

int RunFennickSampleCommand(const std::vector<std::string>& args) {
    const bool program = args.size() == 2 && args[0] == "--program";
    if (args.size() != 1 && !program) {
        std::fputs("usage: kntool fennick-sample [--program] FILE\n", stderr);
        return 2;
    }
    const std::string& path = args.back();
    // The report's date is written as the reporter writes it, in its user's date form, which is
    // the form the desktop server (Qt takes the user's locale) reads back.
    if (!program) std::setlocale(LC_TIME, "");
    if (!(program ? WriteFennickProgramSample(path) : WriteFennickSample(path))) {
        std::fprintf(stderr, "kntool: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
