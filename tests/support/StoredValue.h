// Reading back what a key store file holds, as a freshly started program would: a new KeyStore
// object on the file, the key opened without creating it, the value read whole.
//
//   const StoredValue port = ReadStoredValue(path, kPreferencesKey, "Port");
//   EXPECT_EQ(port.result, 0);
//   EXPECT_EQ(port.bytes, std::string("\x63\x00", 2));
#pragma once

#include <string>

#include "platform/KeyStore.h"

struct StoredValue {
    int result = -1;  // 0, or the store's answer when the key or the value could not be read
    platform::ValueType type = platform::ValueType::Binary;
    std::string bytes;  // exactly the stored bytes (a text with its terminator)
};

StoredValue ReadStoredValue(const std::string& storePath, const std::string& key,
                            const std::string& name);
