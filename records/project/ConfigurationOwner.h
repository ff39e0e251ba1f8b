// IConfigurationOwner: a record that owns a private computer configuration, as every user and
// customer does (the person's own computer, stored inside the person's stream). A reported-by
// entry whose reporter found the problem on the reporter's own computer reaches that
// configuration through this interface:
//
//   CRecord* reporter = document->FindRecord(FourCharCode("user"), reporterId);
//   auto* owner = dynamic_cast<IConfigurationOwner*>(reporter);
//   CSystemRecord* configuration = owner != nullptr ? owner->GetOwnedConfiguration() : nullptr;
//
// Only the GUI thread uses it.
#pragma once

class CSystemRecord;

class IConfigurationOwner {
public:
    // The owned configuration, or null when the record holds none. It stays the record's: it
    // lives as long as the record does, or until the record replaces it.
    virtual CSystemRecord* GetOwnedConfiguration() = 0;

protected:
    ~IConfigurationOwner() = default;
};
