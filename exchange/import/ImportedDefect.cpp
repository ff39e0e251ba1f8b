#include "exchange/import/ImportedDefect.h"

#include "core/store/FileFormat.h"
#include "document/DBDoc.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/project/UserRecord.h"

CDefectRecord* StoreImportedDefect(CDBDoc& document, std::unique_ptr<CDefectRecord> defect, bool numbered,
                                   CUserRecord* customer, bool madeCustomer) {
    defect->SetNew(true);
    if (numbered) {
        uint32_t number = 0;
        if (document.IncrementCounter(FourCharCode("misc"), kMiscDefectNumberCounter, number) == dbNoError &&
            number != 0 && number <= 0x7FFFFFFFu) {
            defect->SetNumber(int32_t(number));
        }
    }
    if (document.Defects().AddRecord(defect.get()) != dbNoError) return nullptr;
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
