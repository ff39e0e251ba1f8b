#include "server/RecordPageData.h"

#include <array>
#include <cstdio>
#include <string_view>
#include <vector>

#include "core/RecordTable.h"
#include "core/containers/CountedString.h"
#include "core/containers/Dates.h"
#include "document/DBDoc.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/project/AccessControl.h"
#include "records/project/FilterRecord.h"
#include "records/project/SystemRecord.h"
#include "records/project/UserGroupRecord.h"
#include "records/project/UserRecord.h"
#include "server/CommandRights.h"
#include "server/ListEncoders.h"
#include "server/WebSession.h"
#include "wire/RecordPageMessages.h"
#include "wire/WireFields.h"
#include "wire/WireProtocol.h"

namespace {

constexpr std::array<std::string_view, 5> kPhoneTypes = {"Work", "Fax", "Home", "Pager", "Mobile"};
constexpr std::array<std::string_view, 8> kEmailTypes = {
    "Internet",   "MS Mail",        "Quick Mail", "ccMail",
    "PowerTalk",  "America Online", "Compuserve", "MS Exchange",
};

// The defect fields of a history row: number, date found, summary, reference, status.
constexpr std::array<uint16_t, 5> kHistoryFields = {1, 8, 2, 25, 6};

void WriteText(wire::ByteSink& out, std::string_view text) {
    out.WriteString16(text, wire::kReplyTextLimit);
}

std::string RecordName(CRecord& record) {
    std::string name;
    record.GetName(name);
    return name;
}

// Whether session may see and change the login of a person: without it the page shows no login
// name and no other group than the person's own.
bool MayEditLogins(const CWebSession& session) {
    return session.HasRight(kRightEditUserLogin);
}

// The group list of a person's page. A person whose group is deleted (still in the table) gets it
// as one more entry, selected, so that the page names it and posting it back keeps it; a session
// that may not edit logins gets the selected entry alone.
void SendPersonGroupOptions(CDBDoc& document, wire::ByteSink& out, const CWebSession& session,
                            CUserRecord& person) {
    const uint32_t groupId = person.GetGroupId();
    CUserGroupRecord* group = groupId == 0 ? nullptr : person.GetGroupRecord();
    if (MayEditLogins(session)) {
        if (group == nullptr || !group->IsDeleted()) {
            SendGroupOptions(document, out, groupId);
            return;
        }
        wire::ByteSink live;
        SendGroupOptions(document, live, groupId);
        wire::OptionList list;
        wire::ByteSource source(live.Bytes());
        list.Decode(source);
        list.entries.push_back({groupId, RecordName(*group)});
        list.Encode(out);
        return;
    }
    wire::OptionList list;
    list.selectedId = groupId;
    if (group != nullptr) {
        list.entries.push_back({groupId, RecordName(*group)});
    } else {
        // No group, or an id that names none: the page shows it as not set.
        list.entries.push_back({groupId, std::string(kNotSetOption)});
    }
    list.Encode(out);
}

bool IsOwnPage(const CWebSession& session, const CUserRecord& user) {
    return user.Id() != 0 && session.GetUserId() == user.Id();
}

// The default filter list of a user's page: "Not Filtered", the public filters, on one's own page
// one's private ones, and a chosen filter the list lacks as kHiddenFilterOption.
void SendUserFilterOptions(CDBDoc& document, wire::ByteSink& out, const CWebSession& session,
                           CUserRecord& user) {
    const uint32_t selectedId = user.GetMailFilterId();
    const CUserRecord* owner = IsOwnPage(session, user) ? &user : nullptr;
    wire::OptionList list;
    list.selectedId = selectedId;
    list.entries.push_back({0, "Not Filtered"});
    bool selectedListed = selectedId == 0;
    if (CRecordTable* filters = document.GetTable(wire::kFilterTableCode)) {
        for (uint32_t i = 1; i <= filters->Count(); ++i) {
            auto* filter = dynamic_cast<CFilterRecord*>(filters->RecordAt(i));
            if (filter == nullptr || !IsOfferedFilter(*filter, owner)) continue;
            list.entries.push_back({filter->Id(), RecordName(*filter)});
            if (filter->Id() == selectedId) selectedListed = true;
        }
    }
    if (!selectedListed) list.entries.push_back({selectedId, kHiddenFilterOption});
    list.Encode(out);
}

// The fields from the first name to the e-mail address, which users and customers share.
void SendPersonFields(CDBDoc& document, wire::ByteSink& out, const CWebSession& session,
                      CUserRecord& person) {
    std::string text;
    person.GetFirstName(text);
    WriteText(out, text);
    person.GetLastName(text);
    WriteText(out, text);
    if (MayEditLogins(session)) {
        person.GetLoginName(text);
    } else {
        text.clear();
    }
    WriteText(out, text);
    // The password never leaves the server: only that there is none, to whoever may edit
    // logins, so that the page can say why the person cannot log in on the web.
    std::string password;
    person.GetPassword(password);
    WriteText(out, password.empty() && MayEditLogins(session) ? wire::kNoPasswordMark : "");
    SendPersonGroupOptions(document, out, session, person);
    SendStringOptions(kPhoneTypes, out, static_cast<uint32_t>(person.GetPhoneType(0)));
    person.GetPhoneNumber(0, text);
    WriteText(out, text);
    SendStringOptions(kPhoneTypes, out, static_cast<uint32_t>(person.GetPhoneType(1)));
    person.GetPhoneNumber(1, text);
    WriteText(out, text);
    SendStringOptions(kEmailTypes, out, static_cast<uint32_t>(person.GetEmailType()));
    person.GetEmailAddress(text);
    WriteText(out, text);
}

void SendNotes(wire::ByteSink& out, CUserRecord& person) {
    out.WriteString16(person.GetNotes().View(), wire::kPersonNoteLimit);
}

// What the customer's page tells of the project's defects, from one walk of them: the counts of
// the statistics texts, and the defects of the customer's history as session may see them, in the
// table's order, each once. A customer not stored yet has no history: id 0 in an entry names
// nobody. Only a defect that names the customer costs more than the counting.
struct CustomerDefects {
    UserStatistics statistics;
    std::vector<CDefectRecord*> history;
};

CustomerDefects WalkCustomerDefects(CDBDoc& document, CWebSession& session,
                                    const CUserRecord& customer) {
    CustomerDefects result;
    const uint32_t id = customer.Id();
    UserStatisticsTally tally(id, customer.GetLastLogout(), UserStatisticsTally::Counts::kReportsOnly);
    document.Defects().VisitLive(id, [&](CDefectRecord& defect, bool namesCustomer) {
        tally.Add(defect);
        if (namesCustomer) result.history.push_back(&defect);
    });
    session.KeepVisibleToUser(result.history);
    result.statistics = tally.Result();
    return result;
}

}  // namespace

void ConfigurationBlock(wire::ByteSink& out, const CSystemRecord& configuration) {
    using Getter = void (CSystemRecord::*)(std::string&) const;
    static constexpr std::array<Getter, 11> kTexts = {
        &CSystemRecord::GetModel,           &CSystemRecord::GetBrand,
        &CSystemRecord::GetOperatingSystem, &CSystemRecord::GetOsVersion,
        &CSystemRecord::GetCpuType,         &CSystemRecord::GetCpuSpeed,
        &CSystemRecord::GetRam,             &CSystemRecord::GetRom,
        &CSystemRecord::GetVideoController, &CSystemRecord::GetHardDiskType,
        &CSystemRecord::GetHardDiskSize,
    };
    std::string text;
    for (Getter get : kTexts) {
        (configuration.*get)(text);
        WriteText(out, text);
    }
    out.WriteU16(configuration.HasMultipleMonitors() ? 1 : 0);
    using Device = void (CSystemRecord::*)(bool&, std::string&) const;
    static constexpr std::array<Device, 4> kDevices = {
        &CSystemRecord::GetCdRom, &CSystemRecord::GetModem, &CSystemRecord::GetPrinter,
        &CSystemRecord::GetScanner,
    };
    for (Device get : kDevices) {
        bool present = false;
        (configuration.*get)(present, text);
        out.WriteU16(present ? 1 : 0);
        WriteText(out, text);
    }
    configuration.GetOtherHardware(text);
    WriteText(out, text);
}

void CustomerHistoryRow(wire::ByteSink& out, CDefectRecord& defect) {
    std::string text;
    for (uint16_t field : kHistoryFields) {
        text.clear();
        defect.GetFieldText(field, text, nullptr);
        WriteText(out, text);
    }
}

bool UserPageOffersFilter(CDBDoc& document, const CWebSession& session, CUserRecord& user,
                          uint32_t filterId) {
    if (filterId == 0 || filterId == user.GetMailFilterId()) return true;
    CFilterRecord* filter = FindLiveFilter(document, filterId);
    return filter != nullptr && IsOfferedFilter(*filter, IsOwnPage(session, user) ? &user : nullptr);
}

void SendUserPageData(CDBDoc& document, wire::ByteSink& out, CWebSession& session, CUserRecord& user) {
    SendPersonFields(document, out, session, user);
    out.WriteU32(user.GetNotificationBits() &
                 (CUserRecord::kMailWhenAssigned | CUserRecord::kMailWhenChanged |
                  CUserRecord::kMailWhenAdded | CUserRecord::kNoMailAboutOwn));
    SendUserFilterOptions(document, out, session, user);
    ConfigurationBlock(out, user.GetConfiguration());
    SendNotes(out, user);
    for (const std::string& text : UserStatisticsTexts(user)) WriteText(out, text);
}

void SendCustomerPageData(CDBDoc& document, wire::ByteSink& out, CWebSession& session,
                          CUserRecord& customer) {
    SendPersonFields(document, out, session, customer);
    std::string text;
    customer.GetCompany(text);
    WriteText(out, text);
    out.WriteU16(customer.IsBetaSite() ? 1 : 0);
    customer.GetAddress(text);
    WriteText(out, text);
    ConfigurationBlock(out, customer.GetConfiguration());
    SendNotes(out, customer);
    const CustomerDefects defects = WalkCustomerDefects(document, session, customer);
    WriteText(out, CountWithShare(defects.statistics.reported, defects.statistics.total));
    WriteText(out, LastReportedText(defects.statistics.lastReported));
    out.WriteU32(static_cast<uint32_t>(defects.history.size()));
    for (CDefectRecord* defect : defects.history) CustomerHistoryRow(out, *defect);
}

void SendTestConfigPageData(CDBDoc&, wire::ByteSink& out, CWebSession&, CSystemRecord& configuration) {
    WriteText(out, RecordName(configuration));
    ConfigurationBlock(out, configuration);
}
