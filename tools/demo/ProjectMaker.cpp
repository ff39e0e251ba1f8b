/*
 * Creates a project at a path where nothing exists yet, lets a caller's function fill it, and
 * tries to remove the file again when a later step fails. The CProjectFiller helpers stop the
 * filling by throwing ProjectFillFailure. FillAndLogOut turns that, and whatever else the filling
 * throws, into a text, with an empty text meaning success. MakeFilledProject closes the document
 * before it acts on that text, so the file is kept or removed only once it is no longer in use
 * here.
 */
#include "tools/demo/ProjectMaker.h"

#include <exception>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "core/containers/Dates.h"
#include "core/store/FileFormat.h"
#include "core/store/RecordStore.h"
#include "document/DBDoc.h"
#include "platform/File.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/defects/ListItem.h"
#include "records/project/AccessControl.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"

// The text in what completes a sentence: user "demo" gives "storing user "demo" failed: ", then
// the status number and its name.
void CProjectFiller::Check(DBStatus status, const std::string& what) {
    if (status == dbNoError) return;
    throw ProjectFillFailure{"storing " + what + " failed: " + std::to_string(status) + " (" +
                             DBStatusName(status) + ")"};
}

uint32_t CProjectFiller::Item(uint32_t list, std::string_view name) {
    const uint32_t id = document_.FindRecordIdByName(list, name);
    // 0 stands for no match, so callers can store the returned id without testing it.
    if (id == 0) {
        throw ProjectFillFailure{"the new project's " + TableCodeText(list, true) +
                                 " list has no item \"" + std::string(name) + "\""};
    }
    return id;
}

void CProjectFiller::Name(CUserRecord& user, std::string_view login, std::string_view password) {
    user.SetFirstName(login);
    user.SetLastName("");
    // A refused login name skips the password. The first and last name are already changed by
    // then, so the record must not be used after the throw.
    if (!user.SetLoginName(login) || !user.SetPassword(password)) {
        throw ProjectFillFailure{"the log-in of user \"" + std::string(login) + "\" was refused"};
    }
}

// Changes the logged-in user's own record in place and returns that record, not a copy.
CUserRecord& CProjectFiller::AdministratorAsDemo() {
    CUserRecord* demo = document_.GetAccessControl()->GetCurrentUser();
    if (demo == nullptr) throw ProjectFillFailure{"the new project has no administrator logged in"};
    Name(*demo, "demo", "demo");
    Check(document_.Users().UpdateRecord(demo), "user \"demo\"");
    // Reached only when the update was stored, since Check throws otherwise.
    document_.NotifyUserChanged(demo, true);
    if (document_.FindRecordIdByName(FourCharCode("ugrp"), "Administration") != demo->GetGroupId()) {
        throw ProjectFillFailure{"the new project's administrator is not in \"Administration\""};
    }
    return *demo;
}

uint32_t CProjectFiller::FirstProduct() {
    CListItemTable* products = document_.GetPickList(FourCharCode("prod"));
    // A missing product list and one without a first record both end as null and share one
    // failure.
    CRecord* first = products != nullptr ? products->RecordAt(1) : nullptr;
    if (first == nullptr) throw ProjectFillFailure{"the new project has no product"};
    return first->Id();
}

CDefectRecord& CProjectFiller::AddNumbered(std::unique_ptr<CDefectRecord> defect,
                                           uint32_t lastChange) {
    const std::string what = "defect \"" + defect->GetSummary() + "\"";
    uint32_t number = 0;
    // The number is taken before the defect is stored; a failed store does not hand it back.
    Check(document_.IncrementCounter(FourCharCode("misc"), kMiscDefectNumberCounter, number),
          "the number of " + what);
    defect->SetNumber(static_cast<int32_t>(number));
    defect->SetLastChangeTime(lastChange);
    // The unique_ptr still owns the defect here, so a throw frees it. Ownership is let go only
    // after the table has accepted the record.
    Check(document_.Defects().AddRecord(defect.get()), what);
    CDefectRecord* added = defect.release();
    document_.NotifyDefectAdded(added);
    return *added;
}

namespace {

// The result is false in every case, so callers can report and return in one statement; a null
// error drops the text.
bool Fail(std::string* error, std::string text) {
    if (error != nullptr) *error = std::move(text);
    return false;
}

// Fills the new project, then lets its user go; an empty answer when all was stored.
std::string FillAndLogOut(CDBDoc& document, uint32_t earliestDays,
                          const std::function<void(CDBDoc&, uint32_t)>& fill) {
    std::string failure;
    uint32_t now = kDateNotSet;
    GetNowSeconds(&now, document.Clock());
    // Keeps dates counted back from now from wrapping below zero. With earliestDays 30, now must
    // be at least 2,592,000. The product has 32 bits, so earliestDays must not exceed 49710.
    if (now == kDateNotSet || now < earliestDays * 86400u) {
        failure = "the local time cannot be had";
    } else {
        // No exception from fill may leave this function, or the log-out here and the caller's
        // removal of the file would be skipped.
        try {
            fill(document, now);
        } catch (const ProjectFillFailure& stop) {
            failure = stop.what;
        } catch (DBStatus status) {
            failure = "a store failure: " + std::to_string(status) + " (" +
                      DBStatusName(status) + ")";
        } catch (const std::exception& exception) {
            failure = exception.what();
        } catch (long) {  // a record's memory failure
            failure = "out of memory";
        } catch (...) {
            failure = "an unexpected failure";
        }
    }

    CAccessControl& access = *document.GetAccessControl();
    // Skipped after a failure, and in a project without a current user.
    if (CUserRecord* user = access.GetCurrentUser(); user != nullptr && failure.empty()) {
        // A user left in the file's user block would keep anyone else from logging in as that
        // user until the block noticed this document had gone.
        const DBStatus status = document.GetRecordStore()->UnregisterUser(user->Id());
        if (status != dbNoError) {
            failure = "logging out failed: " + std::to_string(status) + " (" +
                      DBStatusName(status) + ")";
        }
    }
    // Comes last because the id of the current user is needed above; it runs after failures too.
    access.LogOut();
    return failure;
}

}  // namespace

bool MakeFilledProject(const std::string& path, std::string_view what, uint32_t earliestDays,
                       platform::Clock& clock,
                       const std::function<void(CDBDoc& document, uint32_t now)>& fill,
                       std::string* error, bool secured) {
    if (path.empty()) return Fail(error, "no path was given for " + std::string(what));
    std::error_code code;
    // Does not follow links, so even a link to a missing target counts as something at path.
    const std::filesystem::file_status there = std::filesystem::symlink_status(path, code);
    // The type is tested rather than code, because a path that is simply free may set code as
    // well.
    if (there.type() == std::filesystem::file_type::none) {
        return Fail(error, path + ": " + code.message());
    }
    if (there.type() != std::filesystem::file_type::not_found) {
        return Fail(error, path + " exists already; " + std::string(what) +
                               " is only made as a new file");
    }

    auto document = std::make_unique<CDBDoc>(clock);
    if (!document->CreateProject(path, secured ? 1 : 0)) {
        return Fail(error, path + ": the project file could not be created");
    }
    platform::FileIdentity identity;
    std::string failure;
    try {
        // Read while the file is open, to recognise it again before a removal.
        identity = document->GetRecordStore()->GetFile()->Identity();
    } catch (const std::exception& exception) {
        failure = exception.what();
    }
    if (failure.empty()) {
        failure = FillAndLogOut(*document, earliestDays, fill);
    } else {
        document->GetAccessControl()->LogOut();
    }
    document.reset();  // closes the file
    if (failure.empty()) return true;

    // A half-filled project is no use; but a file that is no longer the one made here is not ours.
    try {
        // A default identity means none was read, and then nothing is removed.
        if (identity != platform::FileIdentity{} && platform::FileExists(path) &&
            platform::IdentityOf(path) == identity) {
            platform::RemoveFile(path);
        }
    } catch (const std::exception&) {
        // Nothing more can be done about a file that cannot be removed; the making failed anyway.
    }
    return Fail(error, path + ": " + failure);
}
