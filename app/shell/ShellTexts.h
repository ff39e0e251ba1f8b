// Texts the shell's windows share.
#pragma once

// The main window's title without a project, and the title of the program's message boxes.
extern const char kProgramTitle[];
