// IPersonContact: a record that tells how to reach a person, as every user and customer does.
// Defects stored before reported-by entries existed kept only the reporter's id; when such a
// defect is read, its one entry takes the reporter's e-mail address, or the first phone number
// when there is no address, as its contact:
//
//   CRecord* reporter = document->FindRecord(FourCharCode("user"), reporterId);
//   auto* person = dynamic_cast<const IPersonContact*>(reporter);
//   std::string contact;
//   if (person != nullptr) person->GetEmailAddress(contact);
//
// Only the GUI thread uses it.
#pragma once

#include <string>

class IPersonContact {
public:
    // The person's e-mail address; empty when none is known.
    virtual void GetEmailAddress(std::string& text) const = 0;
    // Phone number i (0 the first, 1 the second); empty when none is known or for another i.
    virtual void GetPhoneNumber(int i, std::string& text) const = 0;

protected:
    ~IPersonContact() = default;
};
