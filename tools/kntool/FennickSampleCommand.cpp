// kntool fennick-sample FILE: writes a sample report of the stand-alone reporter, for a person
// trying the report import (scripts/run drops one into the watched folder).
#include <cstdio>

#include "tools/demo/FennickFileWriter.h"
#include "tools/kntool/Commands.h"

int RunFennickSampleCommand(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        std::fputs("usage: kntool fennick-sample FILE\n", stderr);
        return 2;
    }
    if (!WriteFennickSample(args[0])) {
        std::fprintf(stderr, "kntool: cannot write %s\n", args[0].c_str());
        return 1;
    }
    return 0;
}
