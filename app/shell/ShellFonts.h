// The shell's shared fonts as the dialogs take them. The application object owns the program's
// two 9-point "Helv" fonts, normal and bold, made once at start-up; the dialogs show their
// headings ("Welcome to Korrin Web") in the bold one.
//
//   app.boldFont = platform::CreateFontByKind(1, 9, platform::kFontBold, true);
//   SetBoldDialogFont(&app.boldFont);            // start-up: the dialogs use the app's font
//   label->setFont(BoldDialogFont());
//   SetBoldDialogFont(nullptr);                  // before the app's font goes
//
// Until a font is installed, BoldDialogFont makes the same font itself, each time it is asked.
// GUI thread only.
#pragma once

#include <QFont>

// The bold 9-point font of dialog headings: the installed font, else a new one of the same kind.
QFont BoldDialogFont();

// Installs the font BoldDialogFont answers; the caller keeps it alive while it is installed. Null
// goes back to making one.
void SetBoldDialogFont(const QFont* font);
