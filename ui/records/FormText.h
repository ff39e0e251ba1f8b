// Multi-line texts between records and the record windows' edits: records keep a lone CR as the
// line end, an edit shows CR LF (Qt hands back LF).
//
//   ShowRecordText(notes, record.GetNotes().GetText());    // CR -> CR LF, then shown
//   record.SetNotes(StoredText(notes));                    // back with CR line ends
//
// GUI thread only.
#pragma once

#include <string>

class QPlainTextEdit;

// Shows text (null as empty) with every lone CR turned into CR LF.
void ShowRecordText(QPlainTextEdit* edit, const char* text);
// The edit's text with every line end (LF, CR LF) turned into one CR.
std::string StoredText(const QPlainTextEdit* edit);
