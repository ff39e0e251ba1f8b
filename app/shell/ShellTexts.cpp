// Texts the shell's windows share.
#include "app/shell/ShellTexts.h"

const char kProgramTitle[] = "Korrin Web";
