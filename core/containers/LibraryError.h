// The base library's one way of telling somebody that a container call was refused: inserting
// into or removing from a locked array, or a key search on a comparator that has no key form.
//
// The library itself shows nothing. Each program decides where the text goes by installing a
// hook at start-up: the server routes it to a warning box, the gateway installs none and stays
// silent (it has nobody to show a box to). The refused call carries on either way; the hook only
// reports.
#pragma once

// Receives the text of a refusal. Called on the thread whose container refused the call.
using LibraryErrorHook = void (*)(const char* text);

// Installs hook (null silences the library again) and answers the previous one. Safe to call
// from any thread.
LibraryErrorHook SetLibraryErrorHook(LibraryErrorHook hook);

// Hands text to the installed hook, or does nothing when there is none; then returns.
void ReportLibraryError(const char* text);
