/*
 * Turns values into big-endian bytes and back on a CFileStream, and turns failures into answers.
 * The fixed-width functions go through WriteBig and ReadBig, which work on unsigned values; signed
 * numbers and doubles travel as the same bits. Guarded or GuardedFamily wraps the work of the
 * functions that answer a code and decides which exceptions become 0. Unless the file fails, a
 * reader consumes the whole stored field even when the caller wants less of it or none, so the
 * next read starts at the next field.
 */
#include "core/containers/ValueStream.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace {

// The fixed-width functions and the 16-bit-length strings: file and memory failures follow the
// flag, anything else is swallowed.
template <typename Body>
int Guarded(bool swallow, Body&& body) {
    try {
        body();
        return 1;
    } catch (const CFileException&) {
        if (swallow) return 0;
        throw;
    } catch (const std::bad_alloc&) {
        if (swallow) return 0;
        throw;
    } catch (...) {
        // Reached even with swallow clear, so a caller that relies on exceptions still has to look
        // at the answer.
        return 0;
    }
}

// The short strings: only the file and memory failures are theirs to swallow.
template <typename Body>
int GuardedFamily(bool swallow, Body&& body) {
    try {
        // The body supplies the answer itself, because a string can be refused with 0 without any
        // exception.
        return body();
    } catch (const CFileException&) {
        if (swallow) return 0;
        throw;
    } catch (const std::bad_alloc&) {
        if (swallow) return 0;
        throw;
    }
}

// Reads exactly count bytes; those missing at the end of the data read as zeros.
void ReadPadded(CFileStream& file, void* buffer, size_t count) {
    size_t got = file.ReadUpTo(buffer, count);
    if (got < count) std::memset(static_cast<unsigned char*>(buffer) + got, 0, count - got);
}

// Moves past count bytes that the caller does not want.
void Skip(CFileStream& file, size_t count) {
    if (count > 0) file.Seek(static_cast<int64_t>(count), CFileStream::kCurrent);
}

// Fills out from its last byte backwards, lowest bits first: 0x1234 puts 0x34 in out[1], then 0x12
// in out[0]. The result does not depend on the machine's byte order.
template <typename T>
void PutBigEndian(unsigned char* out, T value) {
    for (size_t i = 0; i < sizeof(T); ++i) {
        out[sizeof(T) - 1 - i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

template <typename T>
T GetBigEndian(const unsigned char* in) {
    T value = 0;
    // For the bytes 12 34 value goes from 0x12 to 0x1200 | 0x34 = 0x1234. The cast brings the
    // shifted value back to T, since narrow types are widened to int for the shift.
    for (size_t i = 0; i < sizeof(T); ++i) value = static_cast<T>((value << 8) | in[i]);
    return value;
}

template <typename T>
int WriteBig(CFileStream& file, T value, bool swallow) {
    return Guarded(swallow, [&] {
        unsigned char bytes[sizeof(T)];
        PutBigEndian(bytes, value);
        file.Write(bytes, sizeof bytes);
    });
}

template <typename T>
int ReadBig(CFileStream& file, T* value, bool swallow) {
    return Guarded(swallow, [&] {
        unsigned char bytes[sizeof(T)];
        ReadPadded(file, bytes, sizeof bytes);
        T read = GetBigEndian<T>(bytes);
        // Stored only after the read has succeeded, so an exception leaves the caller's value
        // alone. With a null value the bytes are still consumed.
        if (value) *value = read;
    });
}

}  // namespace

void SwapBytes16(uint16_t* value) {
    if (value) *value = __builtin_bswap16(*value);
}

void SwapBytes32(uint32_t* value) {
    if (value) *value = __builtin_bswap32(*value);
}

void SwapBytes64(uint64_t* value) {
    if (value) *value = __builtin_bswap64(*value);
}

int WriteByte(CFileStream& file, uint8_t value, bool swallow) {
    return WriteBig(file, value, swallow);
}

int ReadByte(CFileStream& file, uint8_t* value, bool swallow) {
    return ReadBig(file, value, swallow);
}

int ReadByte(CFileStream& file, int8_t* value, bool swallow) {
    // The signed overloads store through the unsigned type of the same size, which keeps the bits:
    // a stored FF arrives as -1.
    return ReadBig(file, reinterpret_cast<uint8_t*>(value), swallow);
}

int WriteShort(CFileStream& file, uint16_t value, bool swallow) {
    return WriteBig(file, value, swallow);
}

int ReadShort(CFileStream& file, uint16_t* value, bool swallow) {
    return ReadBig(file, value, swallow);
}

int ReadShort(CFileStream& file, int16_t* value, bool swallow) {
    return ReadBig(file, reinterpret_cast<uint16_t*>(value), swallow);
}

int WriteLong(CFileStream& file, uint32_t value, bool swallow) {
    return WriteBig(file, value, swallow);
}

int ReadLong(CFileStream& file, uint32_t* value, bool swallow) {
    return ReadBig(file, value, swallow);
}

int ReadLong(CFileStream& file, int32_t* value, bool swallow) {
    return ReadBig(file, reinterpret_cast<uint32_t*>(value), swallow);
}

int WriteDate(CFileStream& file, uint32_t value, bool swallow) {
    return WriteBig(file, value, swallow);
}

int ReadDate(CFileStream& file, uint32_t* value, bool swallow) {
    return ReadBig(file, value, swallow);
}

int WriteDouble(CFileStream& file, double value, bool swallow) {
    uint64_t bits;
    // memcpy takes the bit pattern as it is; a cast to an integer would convert the number and
    // lose its fraction.
    std::memcpy(&bits, &value, sizeof bits);
    return WriteBig(file, bits, swallow);
}

int ReadDouble(CFileStream& file, double* value, bool swallow) {
    uint64_t bits = 0;
    int result = ReadBig(file, &bits, swallow);
    // bits is copied only on success, or a swallowed failure would overwrite the caller's value
    // with zero.
    if (result && value) std::memcpy(value, &bits, sizeof bits);
    return result;
}

int WriteBytes(CFileStream& file, const void* data, size_t count, bool swallow) {
    return Guarded(swallow, [&] {
        if (count > 0) file.Write(data, count);
    });
}

int ReadBytes(CFileStream& file, void* data, size_t count, bool swallow) {
    return Guarded(swallow, [&] {
        if (count > 0) ReadPadded(file, data, count);
    });
}

int WriteString16(CFileStream& file, const char* text, bool swallow) {
    return Guarded(swallow, [&] {
        // The length is 16 bits: a longer text is stored cut rather than with a wrapped length
        // that would misplace every later field.
        size_t length = text ? std::min<size_t>(std::strlen(text), 0xFFFF) : 0;
        unsigned char bytes[2];
        PutBigEndian(bytes, static_cast<uint16_t>(length));
        file.Write(bytes, sizeof bytes);
        if (length > 0) file.Write(text, length);
    });
}

int ReadString16(CFileStream& file, char* buffer, size_t most, bool swallow) {
    return Guarded(swallow, [&] {
        unsigned char bytes[2];
        ReadPadded(file, bytes, sizeof bytes);
        size_t length = GetBigEndian<uint16_t>(bytes);
        size_t take = buffer ? std::min(length, most) : 0;
        // The characters are gathered here first, so a read or skip that throws leaves buffer as
        // it was.
        std::string characters(take, '\0');
        size_t got = file.ReadUpTo(characters.data(), take);
        // With a stored length of 10 and most 4, four characters are taken and six skipped. When
        // fewer than take came, the data has ended and there is nothing left to skip.
        if (got == take) Skip(file, length - take);
        if (buffer) {
            std::memcpy(buffer, characters.data(), got);
            buffer[got] = '\0';
        }
    });
}

int WritePString(CFileStream& file, const char* text, bool swallow) {
    return GuardedFamily(swallow, [&] {
        size_t length = text ? std::min<size_t>(std::strlen(text), 255) : 0;
        unsigned char lengthByte = static_cast<unsigned char>(length);
        file.Write(&lengthByte, 1);
        if (length > 0) file.Write(text, length);
        return 1;
    });
}

int ReadPString(CFileStream& file, char* buffer, size_t most, bool swallow) {
    return GuardedFamily(swallow, [&] {
        unsigned char lengthByte = 0;
        ReadPadded(file, &lengthByte, 1);
        size_t length = lengthByte;
        if (length > most || !buffer) {
            Skip(file, length);
            // This 0 looks the same to the caller as a swallowed file failure, though here the
            // file stands at the next field.
            return 0;
        }
        // A length byte is at most 255, so the characters always fit.
        char characters[256];
        size_t got = file.ReadUpTo(characters, length);
        // An inner NUL would end the terminated text early; "a\0b" becomes "a b" and keeps its
        // length.
        std::replace(characters, characters + got, '\0', ' ');
        std::memcpy(buffer, characters, got);
        buffer[got] = '\0';
        return 1;
    });
}

void WritePaddedString(CFileStream& file, const char* text, size_t width) {
    size_t length = text ? std::strlen(text) : 0;
    // The text is written whole even when it is longer than width, so width is a minimum and not a
    // limit.
    if (length > 0) file.Write(text, length);
    static const char kSpaces[64] = {
        ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
        ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
        ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
        ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
    };
    // The test keeps width - length from wrapping when the text is the longer one. A pad of 90
    // goes out as 64 spaces, then 26.
    for (size_t pad = width > length ? width - length : 0; pad > 0;) {
        size_t chunk = std::min(pad, sizeof kSpaces);
        file.Write(kSpaces, chunk);
        pad -= chunk;
    }
}

void PStringToCString(char* text) {
    if (!text) return;
    // Where char is signed, a length byte of 200 would read as -56 and turn into a huge size_t
    // without the cast.
    size_t length = static_cast<unsigned char>(text[0]);
    // Source and target overlap by all but one byte, hence memmove. At length 255 the terminator
    // lands in the last of the 256 bytes.
    std::memmove(text, text + 1, length);
    text[length] = '\0';
}

void CStringToPString(char* text) {
    if (!text) return;
    size_t length = std::min<size_t>(std::strlen(text), 255);
    // The characters move up before the length is stored, because text[0] still holds the first of
    // them. "abc" becomes 3, 'a', 'b', 'c'; no terminator is written after them.
    std::memmove(text + 1, text, length);
    text[0] = static_cast<char>(length);
}
