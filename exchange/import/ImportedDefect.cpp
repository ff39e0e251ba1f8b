#include "exchange/import/ImportedDefect.h"

#include "core/store/FileFormat.h"
#include "document/DBDoc.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"

CDefectRecord* StoreImportedDefect(CDBDoc& document, std::unique_ptr<CDefectRecord> defect, bool numbered,
                                   CUserRecord* customer, bool madeCustomer) {
    defect->SetNew(true);
    // A defect not stored takes back the customer made for it, who was never announced; one that
    // existed before stays.
    auto fail = [&]() -> CDefectRecord* {
        if (madeCustomer && customer != nullptr) document.Users().DeleteRecord(customer, false);
        return nullptr;
    };
    if (numbered) {
        uint32_t number = 0;
        // A counter write that fails fails the import: a defect that should be numbered is never
        // stored without its number.
        if (document.IncrementCounter(FourCharCode("misc"), kMiscDefectNumberCounter, number) != dbNoError) {
            return fail();
        }
        if (number != 0 && number <= 0x7FFFFFFFu) defect->SetNumber(int32_t(number));
    }
    if (document.Defects().AddRecord(defect.get()) != dbNoError) return fail();
    CDefectRecord* added = defect.release();
    if (customer != nullptr) {
        if (madeCustomer) {
            document.NotifyUserAdded(customer);
        } else {
            document.NotifyUserChanged(customer, false);
        }
    }
    document.NotifyDefectAdded(added);
    return added;
}
