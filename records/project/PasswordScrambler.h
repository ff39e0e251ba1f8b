// The stored form of passwords and login names. The access control's project password and every
// user record's login name and password pass through ScramblePassword before they are written
// and through UnscramblePassword after they are read (the POP3 password stays plain).
//
// The scrambling takes no key: it reverses the text, shifts each byte by 1 to 3 according to its
// position, and puts a filler byte after the first byte written and after every third one from
// there. It hides a password from a casual look at the file and nothing more. Stored files depend
// on the exact bytes, so both functions are kept exactly as every earlier program computed them,
// bytes taken modulo 256.
//
//   char stored[100];
//   ScramblePassword("secret", stored, sizeof stored);     // what the record writes
//   char typed[33];
//   UnscramblePassword(stored, typed, sizeof typed);       // "secret" again
//
// A scrambled form can hold a 0 byte (the text "\xFF" scrambles to 00 03), which ends it early as
// a stored text, so that it never unscrambles to what was typed. ScrambledFormHasNul tells such a
// text, and the setters of passwords and login names refuse it rather than store a form that can
// never match.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Writes the scrambled form of text, terminated, into buffer (size bytes). The buffer is left
// empty when text is null or empty, and when the form does not fit: a text of n bytes needs
// n + (n - 1) / 3 + 2 bytes (44 for 32). Nothing at all is written for a null buffer or size 0.
void ScramblePassword(const char* text, char* buffer, size_t size);

// Writes the text back from its scrambled form, terminated, into buffer (size bytes); empty when
// scrambled is null or empty or the text does not fit (a form of 43 bytes needs 33). Nothing at
// all is written for a null buffer or size 0.
void UnscramblePassword(const char* scrambled, char* buffer, size_t size);

// Whether the scrambled form of text holds a 0 byte.
bool ScrambledFormHasNul(std::string_view text);

// The longest password, in bytes.
inline constexpr size_t kPasswordLimit = 32;

// The form in which a new password is kept, the one rule for every place that sets one (the user
// record, the project file's password): the text with A-Z turned to a-z, the folding every
// comparison of passwords uses, so that a password that matched before still matches. False,
// stored untouched, for a text longer than kPasswordLimit bytes (refused rather than cut, so that
// nobody is left with a password other than the one typed) and for one whose lower-case form
// has a scrambled form holding a 0 byte.
bool MakeStoredPassword(std::string_view text, std::string& stored);
