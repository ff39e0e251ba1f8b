/*
 * Opens the store file afresh, asks for the value's size with one query and fetches its bytes with
 * a second, returning early with the store's code if a step fails.
 */
#include "support/StoredValue.h"

#include <cstdint>

StoredValue ReadStoredValue(const std::string& storePath, const std::string& key,
                            const std::string& name) {
    platform::KeyStore reader(storePath);
    platform::KeyStore::Key opened;
    StoredValue out;
    out.result = reader.OpenKey(key, false, opened);
    if (out.result != 0) return out;
    uint32_t size = 0;
    out.result = reader.QueryValue(opened, name, &out.type, nullptr, &size);
    if (out.result != 0) return out;
    out.bytes.assign(size, '\0');
    out.result = reader.QueryValue(opened, name, &out.type, out.bytes.data(), &size);
    return out;
}
