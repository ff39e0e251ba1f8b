// Header texts of mail outside ASCII, as mail programs write them: RFC 2047 encoded words in a
// subject or a display name, RFC 2231 extended values in a MIME parameter (a file name).
//
//   DecodeEncodedWords("=?UTF-8?Q?Absturz_beim_?= =?UTF-8?Q?=C3=96ffnen?=")   // "Absturz beim Öffnen"
//   DecodeExtendedValue("UTF-8''%C3%9Cbersicht.pdf", text)                   // text "Übersicht.pdf"
//   EncodeWords("Café", 42)                                                  // "=?UTF-8?B?Q2Fmw6k=?="
//
// Reading. An encoded word is "=?" charset "?" B or Q "?" text "?="; the charset may carry an RFC
// 2231 language ("UTF-8*de"). A word holds no blank and is read up to 1024 characters long (RFC
// 2047 allows 75, which some programs pass). B is Base64 (padding may be left out), Q is
// quoted-printable with "_" for a blank. Known charsets: UTF-8, US-ASCII, ISO-8859-1 and
// ISO-8859-15 (with their usual aliases) and Windows-1252; ISO-8859-1 and US-ASCII are read as
// Windows-1252, as browsers do, since most mail that says either was written by a Windows
// program. Blanks between two encoded words are dropped, and the bytes of adjacent words of one
// charset are joined before they are read, so a character that an encoder split over two words
// comes back whole. A word that is not well-formed, or names another charset, stays as it was
// written, and so does the text around the words; bytes outside encoded words that are not UTF-8
// are read as Windows-1252. The result is UTF-8; control bytes decoded from a word are kept, for
// the caller to judge.
//
// Writing. EncodeWords gives "B" words of UTF-8, each of at most the given number of bytes of
// text and never splitting a character, separated by single blanks (where a header may fold).
//
// Pure functions, any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The header text as UTF-8 with its encoded words decoded (see above).
std::string DecodeEncodedWords(std::string_view text);

// An RFC 2231 extended value, charset "'" language "'" percent-encoded bytes, as UTF-8 in text;
// the charset and the language may be empty.
// False, text untouched, when it is not well-formed or names a charset not known.
bool DecodeExtendedValue(std::string_view value, std::string& text);

// Appends to bytes the bytes of text, where "%" and two hexadecimal digits stand for one byte.
// False, at the first "%" without two digits.
bool PercentDecode(std::string_view text, std::string& bytes);

// The bytes read in charset (a name in any letter case), as UTF-8 in text; an empty charset is
// US-ASCII, bytes outside it read as those outside encoded words. False, text untouched, for a
// charset not known.
bool CharsetToUtf8(std::string_view bytes, std::string_view charset, std::string& text);

// utf8 as encoded words of at most bytesPerWord bytes of text each (at least 1), blank-separated.
std::string EncodeWords(std::string_view utf8, size_t bytesPerWord);

// The standard Base64 of bytes, padded, without line breaks.
std::string Base64Encode(std::string_view bytes);
