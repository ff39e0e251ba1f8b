// Random numbers that an outsider cannot guess: login cookies and anything else that names a
// session to a client. They come from the kernel's generator (getrandom), which blocks only until
// the generator is seeded after boot.
//
//   uint32_t counter = 0;
//   if (!platform::SecureRandomUint32(&counter)) return Refuse();   // errno says why
//
// A failure is reported and the output is then not to be used: there is no weaker fall-back, so a
// caller never hands out a guessable number believing it safe.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Fills size bytes at buffer. False (with errno set) when the generator fails; the buffer's bytes
// are then unspecified. Nothing to do for size 0 (true).
bool SecureRandomBytes(void* buffer, size_t size);

// One random 32-bit value, every bit random. False (with errno set, *value untouched) on failure.
bool SecureRandomUint32(uint32_t* value);

}  // namespace platform
