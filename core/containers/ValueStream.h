// Big-endian values on a file object: the one way every stored record, and every file of the
// program's own formats, writes and reads its fields.
//
// Record stream convention
// ------------------------
// Every stored record kind, and every file format of the program that says it follows this
// convention, lays out its stream as follows.
//  1. The stream begins with the record's version: an unsigned 16-bit big-endian word. Most record
//     kinds number their versions from 256; a few (to-do tasks, attachments, reported-by entries)
//     from 1.
//  2. The fields follow in a fixed order, each written with the function of its width and form:
//     WriteByte, WriteShort, WriteLong (ids, record references, four-character codes, dates in
//     seconds since 1904 with WriteDate), WriteDouble, short strings (WritePString) for names and
//     short texts of at most 255 characters, counted strings (CCountedString::Write) for notes and
//     descriptions of at most 32,767 characters.
//  3. A writer always writes its newest version and every field of it.
//  4. A reader reads the version and accepts one contiguous range, from the oldest version it
//     still understands up to its own. For a version outside the range it stops reading at once
//     and quietly: the record keeps the values it had (a newly made record its defaults), and
//     nothing is thrown or reported to the caller.
//  5. A field that a later version added is read only when the stream's version is at least that
//     version; otherwise it keeps its default. A field whose form a later version changed (an
//     8-bit-length note that became a 16-bit-length one) is read in the form of the stream's
//     version.
//  6. Most readers and writers pass the swallow flag, so a failing field keeps its value and the
//     rest goes on; a counted string writes its length without it, so its failure reaches the
//     caller. Writers whose failure must end the whole write (a defect's events, reported-by
//     entries and attachments) pass no swallow flag at all.
//
// Failures
// --------
// Every value function answers 1 when it did its work and 0 when it swallowed a failure; a failed
// read leaves the value where it was stored unchanged.
//  - File failures (CFileException) and memory failures (std::bad_alloc) are swallowed (answer 0)
//    when the swallow flag is set and thrown on when it is clear.
//  - The fixed-width functions and the 16-bit-length strings swallow any other failure whatever
//    the flag; the short-string functions let any other failure pass.
//  - Reading at the end of the data is not a failure: bytes missing at the end read as zeros and
//    the answer is 1. A string whose characters run past the end takes the ones that are there.
//
// Text is bytes: lengths count bytes, and nothing here knows about character sets.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/containers/FileStream.h"

// Reverse the byte order of a value in place.
void SwapBytes16(uint16_t* value);
void SwapBytes32(uint32_t* value);
void SwapBytes64(uint64_t* value);

int WriteByte(CFileStream& file, uint8_t value, bool swallow);
int ReadByte(CFileStream& file, uint8_t* value, bool swallow);
int ReadByte(CFileStream& file, int8_t* value, bool swallow);

int WriteShort(CFileStream& file, uint16_t value, bool swallow);
int ReadShort(CFileStream& file, uint16_t* value, bool swallow);
int ReadShort(CFileStream& file, int16_t* value, bool swallow);

int WriteLong(CFileStream& file, uint32_t value, bool swallow);
int ReadLong(CFileStream& file, uint32_t* value, bool swallow);
int ReadLong(CFileStream& file, int32_t* value, bool swallow);

// A date in seconds since 1904; the unset date (0xFFFFFFFF, -1) is stored as FF FF FF FF.
int WriteDate(CFileStream& file, uint32_t value, bool swallow);
int ReadDate(CFileStream& file, uint32_t* value, bool swallow);

// An IEEE double, most significant byte first.
int WriteDouble(CFileStream& file, double value, bool swallow);
int ReadDouble(CFileStream& file, double* value, bool swallow);

// count raw bytes. ReadBytes fills bytes missing at the end with zeros.
int WriteBytes(CFileStream& file, const void* data, size_t count, bool swallow);
int ReadBytes(CFileStream& file, void* data, size_t count, bool swallow);

// A 16-bit big-endian length, then the characters. A text longer than 65535 bytes is stored cut
// to 65535. A null text is stored as an empty one.
int WriteString16(CFileStream& file, const char* text, bool swallow);
// Reads the length and takes at most `most` of its characters into buffer (which holds most + 1)
// and terminates them. The whole stored string is consumed, so a cut string leaves the file at
// the next field.
int ReadString16(CFileStream& file, char* buffer, size_t most, bool swallow);

// The short string: one length byte, min(length, 255), then those characters. A null text is
// stored as an empty one.
int WritePString(CFileStream& file, const char* text, bool swallow);
// Reads the length byte. A string longer than `most` is refused: the answer is 0, the buffer is
// left as it was, and the string is skipped so the file stands at the next field. Otherwise the
// characters are read and terminated (buffer holds most + 1), every NUL among them made a space.
int ReadPString(CFileStream& file, char* buffer, size_t most, bool swallow);

// Writes the characters of text without a length, then spaces up to width when the text is
// shorter (width 0: no padding). For the text, HTML and report outputs; failures pass on.
void WritePaddedString(CFileStream& file, const char* text, size_t width);

// In-memory short strings live in a buffer of 256 bytes. PStringToCString turns a length-prefixed
// string into a terminated one in place; CStringToPString does the reverse, cutting the text to
// 255 characters. Both do nothing for null.
void PStringToCString(char* text);
void CStringToPString(char* text);
