// The defect notices over a small project: who hears of what, how each person is addressed and
// routed, the templates and their defaults, the save hook, and the quoting of mail text.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "document/DBDoc.h"
#include "core/containers/DynamicArray.h"
#include "core/store/FileFormat.h"
#include "core/store/RecordStore.h"
#include "exchange/mail/MailQueue.h"
#include "exchange/mail/MailTemplates.h"
#include "exchange/mail/Notifications.h"
#include "fakes/FakeServices.h"
#include "records/defects/DefectEvent.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/ReportedByEntry.h"
#include "records/project/AccessControl.h"
#include "records/project/FilterEvaluation.h"
#include "records/project/FilterRecord.h"
#include "records/project/FilterTable.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "platform/Clock.h"
#include "support/TempDir.h"

namespace {

// Short names for the notification bits that the tests combine with | and pass to Person().
// kNotOwn and kOnlyMine narrow what the other bits ask for, so they appear here joined with one of
// them.
constexpr uint32_t kAssigned = CUserRecord::kMailWhenAssigned;
constexpr uint32_t kChanged = CUserRecord::kMailWhenChanged;
constexpr uint32_t kAdded = CUserRecord::kMailWhenAdded;
constexpr uint32_t kNotOwn = CUserRecord::kNoMailAboutOwn;
constexpr uint32_t kOnlyMine = CUserRecord::kOnlyAssignedToMe;

// Splits at carriage returns, the line end of mail bodies here. std::getline yields no extra empty
// line after a final '\r', so "a\rb\r" gives two lines and "" gives none; for a body that ends in
// '\r' the size is therefore the number of its line ends.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line, '\r');) lines.push_back(line);
    return lines;
}

// A new secured project, its administrator logged in, with people added by the tests.
class MailNotifyTest : public testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so no test works on a project that
    // was not created. SMTP is switched on for every test; those that need another choice of
    // transports change settings_ themselves.
    void SetUp() override {
        ASSERT_TRUE(document_.CreateProject(dir_.File("Mail.knr"), 1));
        settings_.EnableSMTP = 1;
        settings_.EMailReturnAddress = "tracker@x";
    }

    // An empty address is replaced by one made from the first name, "ann" giving "ann@x", which is
    // why a test that needs a person without an address clears it afterwards. The record is
    // released from the unique_ptr once the user table has taken it, and the reference returned is
    // used for as long as the document lives.
    CUserRecord& Person(const std::string& first, uint32_t bits, int16_t type = 1,
                        std::string address = "") {
        auto person = std::make_unique<CUserRecord>(&document_);
        person->SetFirstName(first);
        person->SetEmailType(type);
        person->SetEmailAddress(address.empty() ? first + "@x" : address);
        person->SetNotificationBits(bits);
        EXPECT_EQ(document_.Users().AddRecord(person.get()), 0);
        return *person.release();
    }

    // An "Assigned To: me" filter.
    uint32_t AssignedToMeFilter(CUserRecord& owner) {
        // Both fields are set on the same restriction, kAssignedTo. The owner is stored as well,
        // but as AnAssignedToMeFilterTestsTheRecipient shows, "me" is worked out anew for the
        // person who would get the mail.
        auto filter = std::make_unique<CFilterRecord>(&document_);
        filter->SetName("mine");
        filter->SetOwnerId(owner.Id());
        const int16_t restriction = int16_t(FilterRestriction::kAssignedTo);
        filter->SetFilterFieldByCode(FourCharCode("BUTN"), "2", restriction);
        filter->SetFilterFieldByCode(FourCharCode("LIST"), "-1", restriction);
        EXPECT_EQ(document_.Filters().AddRecord(filter.get()), 0);
        return filter.release()->Id();
    }

    // The defect is not added to the document: the test owns it and hands it to the notice
    // functions directly. An assignee is set the way the program records one, by an assign event;
    // without one the defect is unassigned. The number 3000000000 is above the range of a signed
    // 32-bit integer, hence the u.
    std::unique_ptr<CDefectRecord> Defect(int32_t number, CUserRecord* assignee = nullptr) {
        auto defect = std::make_unique<CDefectRecord>(&document_);
        defect->SetNumber(number);
        defect->SetSummary("Crash on save");
        if (assignee != nullptr) defect->AddEvent(std::make_unique<CAssignEvent>(assignee->Id(), 3000000000u));
        return defect;
    }

    // Tests that change settings_ do so before they call this, and the routing test makes a new
    // set for each case.
    NotificationQueues Queues() { return NotificationQueues{mapi_, smtp_, settings_}; }

    // The SMTP recipients' addresses, message by message, and the queue emptied.
    std::vector<std::vector<std::string>> TakeSmtp() {
        // There is one inner list per message, so {{"ann@x", "ben@x"}} is a single message to two
        // people, while two messages would read {{"ann@x"}, {"ben@x"}}. An empty outer list means
        // that no message was queued at all.
        std::vector<std::vector<std::string>> out;
        for (const CMailMessage& message : smtp_.Snapshot()) {
            out.emplace_back();
            for (const CMailRecipient& recipient : message.Recipients()) out.back().push_back(recipient.address);
        }
        // Emptied so that the next call shows just what the next notice queued.
        smtp_.RemoveAll();
        return out;
    }

    // Puts person on defect's notification list.
    static void Notify(CDefectRecord& defect, const CUserRecord& person) {
        // The id goes in at the end and nothing checks whether it is there already, so people
        // stand on the list in the order of the calls.
        const uint32_t id = person.Id();
        defect.GetNotificationList().InsertAt(1, CDynamicArray::kEndIndex, &id);
    }

    // Members are destroyed in reverse order, so the document declared after the folder is gone
    // before the folder that holds its project file.
    TempDir dir_;
    CDBDoc document_;
    MailSettings settings_;
    // No sender works on these two queues, so what a notice puts in stays there for the test to
    // look at.
    CMailQueue mapi_;
    CMailQueue smtp_;
};

using Recipients = std::vector<std::vector<std::string>>;

// ---- Routes ------------------------------------------------------------------------------------

TEST_F(MailNotifyTest, EachEmailTypeIsRoutedByTheTransportsEnabled) {
    // One person, one choice of transports and what must come of it. In the table result 0 means
    // queued, 1 that neither transport is enabled, and 2 that a transport is there but this person
    // cannot be reached by it.
    struct Case {
        int16_t type;
        const char* address;
        int smtp;
        int mapi;
        const char* smtpAddress;  // null: nothing on that queue
        const char* mapiAddress;
        int result;
    };
    // Types 1, 6 and 7 prefer SMTP and fall back to MAPI with "SMTP:" before the address. SMTP
    // refuses "ax" for want of an @, MAPI passes it on. Types 6 and 7 get a domain added when the
    // name has no @: "joe" is completed, "joe@y" stays as it is. Types 2 and 8 go by MAPI alone
    // and unprefixed, and 3, 4 and 5 go by neither.
    const Case cases[] = {
        {1, "a@x", 1, 1, "a@x", nullptr, 0},
        {1, "a@x", 0, 1, nullptr, "SMTP:a@x", 0},
        {1, "a@x", 0, 0, nullptr, nullptr, 1},
        {1, "ax", 1, 0, nullptr, nullptr, 2},
        {1, "ax", 0, 1, nullptr, "SMTP:ax", 0},
        {1, "", 1, 0, nullptr, nullptr, 2},
        {2, "mm", 1, 1, nullptr, "mm", 0},
        {2, "mm", 1, 0, nullptr, nullptr, 2},
        {3, "q@x", 1, 1, nullptr, nullptr, 2},
        {4, "c@x", 1, 1, nullptr, nullptr, 2},
        {5, "p@x", 1, 1, nullptr, nullptr, 2},
        {6, "joe", 1, 0, "joe@aol.com", nullptr, 0},
        {6, "joe@y", 0, 1, nullptr, "SMTP:joe@y", 0},
        {7, "joe", 0, 1, nullptr, "SMTP:joe@compuserve.com", 0},
        {7, "joe", 1, 1, "joe@compuserve.com", nullptr, 0},
        {8, "ex", 1, 1, nullptr, "ex", 0},
        {8, "ex", 1, 0, nullptr, nullptr, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " \"" << c.address << "\" SMTP " << c.smtp
                                        << " MAPI " << c.mapi);
        // Every case adds one more "p" to the same project. The earlier ones do no harm, because
        // the recipients are handed over as an array and not looked up in the user table.
        CUserRecord& person = Person("p", 0, c.type, c.address);
        // Person() has turned the empty address into "p@x", so the case with no address must clear
        // it here.
        if (*c.address == '\0') person.SetEmailAddress("");
        settings_.EnableSMTP = c.smtp;
        settings_.EnableMAPI = c.mapi;
        NotificationQueues queues = Queues();
        std::vector<CUserRecord*> skipped;
        CUserRecord* recipients[] = {&person};
        EXPECT_EQ(SendNotificationMail(queues, "S", "B\r", recipients, nullptr, &skipped), c.result);
        // Skipped people are reported with result 2 alone. With no transport at all, result 1, the
        // list stays empty even though nobody was told.
        EXPECT_EQ(skipped.size(), c.result == 2 ? 1u : 0u);
        // Both queues are checked in every case, so a person reachable both ways must be found on
        // the expected queue and be missing from the other: one message, not two.
        for (auto [queue, expected] : {std::pair{&smtp_, c.smtpAddress}, std::pair{&mapi_, c.mapiAddress}}) {
            const std::vector<CMailMessage> queued = queue->Snapshot();
            if (expected == nullptr) {
                EXPECT_TRUE(queued.empty());
                continue;
            }
            ASSERT_EQ(queued.size(), 1u);
            ASSERT_EQ(queued[0].GetRecipientCount(), 1u);
            EXPECT_EQ(queued[0].Recipients()[0].address, expected);
            EXPECT_EQ(queued[0].Recipients()[0].name, "p");
            // The call names no person as the sender, so the message comes from EMailReturnAddress
            // and has an empty sender name.
            EXPECT_EQ(queued[0].SenderAddress(), "tracker@x");
            EXPECT_EQ(queued[0].SenderName(), "");
            // The queues are shared by all cases; a message left here would break the next case's
            // count.
            queue->RemoveAll();
        }
    }
}

// ---- Who hears of what -------------------------------------------------------------------------

TEST_F(MailNotifyTest, OwnChangesAreNotToldToThoseWhoAskedNotToHear) {
    CUserRecord& ann = Person("ann", kChanged | kNotOwn);
    CUserRecord& ben = Person("ben", kChanged);
    auto defect = Defect(12);
    NotificationQueues queues = Queues();

    // The last argument is the person who made the change. Ann made this one and asked not to hear
    // of her own, which leaves ben.
    NotifyDefectChanged(queues, document_, *defect, "x", &ann);
    EXPECT_EQ(TakeSmtp(), (Recipients{{"ben@x"}}));
    // Now ben is the author. He did not set kNotOwn and so hears of his own change, and ann hears
    // because it is not hers.
    NotifyDefectChanged(queues, document_, *defect, "x", &ben);
    EXPECT_EQ(TakeSmtp(), (Recipients{{"ann@x", "ben@x"}}));
}

TEST_F(MailNotifyTest, OnlyAssignedToMeHearsOfNewDefectsAssignedToHim) {
    CUserRecord& ann = Person("ann", kAdded | kOnlyMine);
    NotificationQueues queues = Queues();
    // The first defect is assigned to nobody, so kAdded is not enough for ann while kOnlyMine is
    // set; the second is assigned to her and passes.
    auto other = Defect(1);
    NotifyNewDefect(queues, document_, *other, nullptr);
    EXPECT_EQ(TakeSmtp(), Recipients{});
    auto hers = Defect(2, &ann);
    NotifyNewDefect(queues, document_, *hers, nullptr);
    EXPECT_EQ(TakeSmtp(), (Recipients{{"ann@x"}}));
}

TEST_F(MailNotifyTest, TheNotificationListAddsPeopleOnceAndDeletedPeopleOnlyFromIt) {
    CUserRecord& ann = Person("ann", kChanged);
    CUserRecord& gone = Person("gone", kChanged);
    // Deleted after being added, with the kChanged bit still set: the first notice below shows
    // that the bit alone no longer reaches this person.
    gone.SetDeleted(true);
    CUserRecord& cal = Person("cal", 0);
    auto defect = Defect(5);
    NotificationQueues queues = Queues();

    NotifyDefectChanged(queues, document_, *defect, "x", nullptr);
    EXPECT_EQ(TakeSmtp(), (Recipients{{"ann@x"}}));

    // Ann now qualifies twice, by her bit and by the list, and must still appear once. The deleted
    // person and cal, who has no bits, get the mail through the list alone. Those found by their
    // bits come first, then the list in its own order.
    Notify(*defect, ann);
    Notify(*defect, gone);
    Notify(*defect, cal);
    NotifyDefectChanged(queues, document_, *defect, "x", nullptr);
    EXPECT_EQ(TakeSmtp(), (Recipients{{"ann@x", "gone@x", "cal@x"}}));
}

// A filter's "me" is the person who would get the mail, not the one who made the change.
TEST_F(MailNotifyTest, AnAssignedToMeFilterTestsTheRecipient) {
    CUserRecord& ann = Person("ann", kChanged);
    CUserRecord& ben = Person("ben", kChanged);
    // Ben has no filter and hears of both defects, which shows that a missing ann below is the
    // work of her filter.
    ann.SetMailFilterId(AssignedToMeFilter(ann));
    NotificationQueues queues = Queues();

    auto hers = Defect(1, &ann);
    NotifyDefectChanged(queues, document_, *hers, "x", &ben);
    EXPECT_EQ(TakeSmtp(), (Recipients{{"ann@x", "ben@x"}}));
    auto his = Defect(2, &ben);
    // Ben is the author of both changes. If "me" meant the author, ann's filter would let this
    // defect through and hold back the one before, the reverse of what is expected.
    NotifyDefectChanged(queues, document_, *his, "x", &ben);
    EXPECT_EQ(TakeSmtp(), (Recipients{{"ben@x"}}));
}

// A mail filter of a period relative to today is resolved when the notice is made, once for all
// who share it: bounds left from an earlier day do not decide.
TEST_F(MailNotifyTest, AMailFiltersRelativeDatesAreThoseOfTheNotice) {
    CUserRecord& ann = Person("ann", kChanged);
    CUserRecord& ben = Person("ben", kChanged);
    auto filter = std::make_unique<CFilterRecord>(&document_);
    filter->SetName("found this year");
    filter->SetOwnerId(ann.Id());
    DateRestriction& found = filter->Restrictions().dateFound;
    // The mode and the period decide; the two resolved bounds set below are stale on purpose. Were
    // they used as they stand, the defect of June 2001 would match and today's would not, so both
    // expectations would fail.
    found.mode = kDateModeRelative;
    found.when = static_cast<int16_t>(RelativeDateKind::kThisYear);
    found.resolvedStart = DateToSeconds(2001, 1, 1, 0, 0, 0);  // as resolved in 2001
    found.resolvedEnd = DateToSeconds(2001, 12, 31, 23, 59, 59);
    ASSERT_EQ(document_.Filters().AddRecord(filter.get()), 0);
    const uint32_t filterId = filter.release()->Id();
    // Ann and ben share one filter record, so resolving it once for the notice has to serve both
    // of them.
    ann.SetMailFilterId(filterId);
    ben.SetMailFilterId(filterId);
    NotificationQueues queues = Queues();

    // The date found is kept on a reported-by entry and not set on the defect directly. The
    // found-by summary is updated after the entry is in, so that it takes account of the new date.
    auto foundWith = [&](uint32_t dateFound) {
        auto defect = Defect(3);
        auto entry = std::make_unique<CReportedByEntry>(&document_);
        entry->SetReporter(ann.Id());
        entry->SetDateFound(dateFound);
        EXPECT_TRUE(defect->AddReportedByEntry(std::move(entry)));
        defect->UpdateFoundBySummary();
        return defect;
    };
    // The system clock is read, so "this year" is the year in which the test runs and no fixed
    // date can go out of season.
    uint32_t now = kDateNotSet;
    GetNowSeconds(&now, platform::SystemClock());
    auto today = foundWith(now);
    NotifyDefectChanged(queues, document_, *today, "x", nullptr);
    EXPECT_EQ(TakeSmtp(), (Recipients{{"ann@x", "ben@x"}}));
    auto longAgo = foundWith(DateToSeconds(2001, 6, 1, 12, 0, 0));
    NotifyDefectChanged(queues, document_, *longAgo, "x", nullptr);
    EXPECT_EQ(TakeSmtp(), Recipients{});
}

TEST_F(MailNotifyTest, RenumberingFiltersOnlyTheNotificationList) {
    CUserRecord& ann = Person("ann", kChanged);
    CUserRecord& cal = Person("cal", 0);
    CUserRecord& dee = Person("dee", 0);
    // The defect belongs to dee, so the "assigned to me" filters of ann and cal both reject it.
    // Ann asked by her kChanged bit and is told all the same; cal is on the notification list,
    // where the filter does count, and drops out. Dee is on the list without a filter.
    ann.SetMailFilterId(AssignedToMeFilter(ann));
    cal.SetMailFilterId(AssignedToMeFilter(cal));
    auto defect = Defect(7, &dee);
    Notify(*defect, cal);
    Notify(*defect, dee);
    CDefectRecord* defects[] = {defect.get()};
    NotificationQueues queues = Queues();

    NotifyDefectsRenumbered(queues, document_, defects, "7 -> 8");
    // Copied before TakeSmtp() empties the queue, since subject and body are checked afterwards.
    const std::vector<CMailMessage> queued = smtp_.Snapshot();
    EXPECT_EQ(TakeSmtp(), (Recipients{{"ann@x", "dee@x"}}));
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].Subject(), "Defects were renumbered");
    EXPECT_EQ(Lines(queued[0].Body())[0], "7 -> 8");
}

TEST_F(MailNotifyTest, TheAssigneeIsToldWithTheDefectsValues) {
    CUserRecord& ann = Person("ann", kAssigned);
    ann.SetLastName("Lee");
    CUserRecord& ben = Person("ben", 0);
    auto defect = Defect(12, &ben);
    NotificationQueues queues = Queues();

    // The result is 0 although nothing was queued: a person who did not ask to be told is not an
    // error.
    EXPECT_EQ(NotifyAssignee(queues, document_, ben, *defect, &ann), 0);
    EXPECT_EQ(smtp_.GetCount(), 0u);  // ben did not ask

    defect = Defect(12, &ann);
    EXPECT_EQ(NotifyAssignee(queues, document_, ann, *defect, &ben), 0);
    const std::vector<CMailMessage> queued = smtp_.Snapshot();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].Subject(), "Defect 12 has been assigned to you");
    EXPECT_EQ(queued[0].SenderName(), "ben");
    EXPECT_EQ(queued[0].SenderAddress(), "ben@x");
    const std::vector<std::string> lines = Lines(queued[0].Body());
    // This equals the line count of the default template for kind 2 in TheKindsAndTheirDefaults,
    // so filling in the values neither added nor removed a line.
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[2], "Summary: Crash on save");
    EXPECT_EQ(queued[0].Recipients()[0].name, "ann Lee");

    // A sender without an address of its own sends from the return address.
    smtp_.RemoveAll();
    // The name and the address fall back separately: the message still says "ben" but carries the
    // return address.
    ben.SetEmailAddress("");
    EXPECT_EQ(NotifyAssignee(queues, document_, ann, *defect, &ben), 0);
    ASSERT_EQ(smtp_.GetCount(), 1u);
    EXPECT_EQ(smtp_.Snapshot()[0].SenderName(), "ben");
    EXPECT_EQ(smtp_.Snapshot()[0].SenderAddress(), "tracker@x");
}

TEST_F(MailNotifyTest, NobodyIsToldWithoutATransport) {
    Person("ann", kChanged);
    // SMTP was the one transport the fixture switched on. Ann still wants the notice, so the empty
    // queues come from the missing transport and not from her bits.
    settings_.EnableSMTP = 0;
    auto defect = Defect(1);
    NotificationQueues queues = Queues();
    NotifyDefectChanged(queues, document_, *defect, "x", nullptr);
    EXPECT_EQ(smtp_.GetCount() + mapi_.GetCount(), 0u);
}

// ---- The save hook -----------------------------------------------------------------------------

TEST_F(MailNotifyTest, ASavedDefectTellsOnlyWhatChanged) {
    CUserRecord& ann = Person("ann", kAssigned);
    CUserRecord& ben = Person("ben", kAssigned);
    auto defect = Defect(3, &ann);
    // The defect is assigned to ann throughout; loaded is the assignee it had when it was loaded.
    // Ann again means no new assignment, while ben or nobody means that she must be told. A change
    // text that is not empty gives the change notice. Delivery is journalled last in every case,
    // even when there is nothing new to tell.
    struct Case {
        const char* change;
        CUserRecord* loaded;
        std::vector<std::string> journal;
    };
    const Case cases[] = {
        {"", &ann, {"deliver queued mail"}},
        {"", &ben, {"notify assignee", "deliver queued mail"}},
        {"", nullptr, {"notify assignee", "deliver queued mail"}},
        {"Priority", &ann, {"notify defect changed", "deliver queued mail"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        // Made anew for each case so that its journal starts empty. NotifyDefectSaved is not
        // handed the services; having the fakes in scope is enough for its calls to reach them.
        fakes::FakeServices services;
        NotifyDefectSaved(document_, *defect, c.change, c.loaded);
        EXPECT_EQ(services.journal, c.journal);
    }
}

// ---- Templates ---------------------------------------------------------------------------------

class MailTemplateTableTest : public MailNotifyTest {};

TEST_F(MailTemplateTableTest, TheKindsAndTheirDefaults) {
    const std::pair<int, const char*> subjects[] = {
        {1, "Re: %SUMM%"},
        {2, "Defect %DNUM% has been assigned to you"},
        {3, "Defect %DNUM% has changed"},
        {4, "Defect %DNUM% was added to project"},
        {5, "Defects merged into #%DNUM%"},
        {6, "Defects were renumbered"},
    };
    // Line counts by kind, with kind 1 at index 0.
    const size_t lineCounts[] = {23, 13, 13, 13, 4, 4};
    ASSERT_EQ(MailTemplateKinds().size(), 6u);
    for (auto [kind, subject] : subjects) {
        SCOPED_TRACE(kind);
        // The table must stay in the order of the kinds, entry kind - 1 for each, with the record
        // id equal to the kind. Saved templates are found by that id, so renumbering would detach
        // them from their kind.
        EXPECT_EQ(MailTemplateKinds()[kind - 1].kind, kind);
        EXPECT_EQ(MailTemplateKinds()[kind - 1].recordId, uint32_t(kind));
        std::string readSubject, body;
        // Nothing has been saved in this new project, so the load succeeds with the built-in text.
        // It fails just for a kind that does not exist, as 7 shows below.
        ASSERT_TRUE(LoadMailTemplate(document_, kind, readSubject, body));
        EXPECT_EQ(readSubject, subject);
        EXPECT_EQ(body.back(), '\r');
        EXPECT_EQ(Lines(body).size(), lineCounts[kind - 1]);
    }
    std::string subject, body;
    EXPECT_FALSE(LoadMailTemplate(document_, 7, subject, body));
    EXPECT_EQ(MailTemplateKinds()[2].name, "Defect Changed");
    ASSERT_TRUE(LoadMailTemplate(document_, 1, subject, body));
    // Indexes count from 0: these are the fourteenth and twenty-second of the 23 lines. Adding a
    // line above them in the default text moves them.
    EXPECT_EQ(Lines(body)[13], "   support@velmora.example");
    EXPECT_EQ(Lines(body)[21], "http://www.velmora.example/");
}

TEST_F(MailTemplateTableTest, TheDefaultChangedNoticeReadsAsTheDefect) {
    Person("ann", kChanged);
    auto defect = Defect(12);
    NotificationQueues queues = Queues();
    NotifyDefectChanged(queues, document_, *defect, "", nullptr);
    const std::vector<CMailMessage> queued = smtp_.Snapshot();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].Subject(), "Defect 12 has changed");
    const std::vector<std::string> lines = Lines(queued[0].Body());
    ASSERT_EQ(lines.size(), 13u);
    // rfind with position 0 tests for a prefix. The rest of the line depends on the time of the
    // run and is left alone.
    EXPECT_EQ(lines[0].rfind("Defect 12 changed on ", 0), 0u);
    EXPECT_EQ(lines[10], std::string(71, '-'));
}

TEST_F(MailTemplateTableTest, ASavedTemplateIsUsedAndASecondChangeMarkStays) {
    ASSERT_TRUE(SaveMailTemplate(document_, 3, "Changed: %DNUM%", "%CHNG%\r%CHNG%\r"));
    std::string subject, body;
    ASSERT_TRUE(LoadMailTemplate(document_, 3, subject, body));
    EXPECT_EQ(subject, "Changed: %DNUM%");
    EXPECT_EQ(body, "%CHNG%\r%CHNG%\r");

    Person("ann", kChanged);
    auto defect = Defect(4);
    NotificationQueues queues = Queues();
    NotifyDefectChanged(queues, document_, *defect, "State: Open", nullptr);
    const std::vector<CMailMessage> queued = smtp_.Snapshot();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].Subject(), "Changed: 4");
    // The first %CHNG% takes the change text and the second stays as written, so a template can
    // hold the mark usefully just once.
    EXPECT_EQ(queued[0].Body(), "State: Open\r%CHNG%\r");
}

TEST_F(MailTemplateTableTest, AnUnreadableRecordCountsAsMissing) {
    // Written straight to the store, because SaveMailTemplate would produce a record that can be
    // read. Id 3 is the place of the "Defect Changed" template, and the load must answer with the
    // default text instead of failing.
    const uint8_t broken[] = {0, 1, 0, 40, 'x'};
    ASSERT_EQ(document_.GetRecordStore()->PutRecord(FourCharCode("etmp"), broken, sizeof broken, 3,
                                                    CRecordStore::kPutReplace),
              0);
    std::string subject, body;
    ASSERT_TRUE(LoadMailTemplate(document_, 3, subject, body));
    EXPECT_EQ(subject, "Defect %DNUM% has changed");
}

// ---- Quoting -----------------------------------------------------------------------------------

TEST(QuoteMailTextTest, EveryLineIsQuotedWithItsLineEnd) {
    // A line end may be '\r', '\n' or the pair "\r\n", which counts as one and is not split by a
    // quote mark. Empty lines are quoted too, a last line without an end is quoted, but nothing is
    // added after a final line end or for empty text.
    const std::pair<const char*, const char*> cases[] = {
        {"a\rb\r", ">a\r>b\r"}, {"a\r\nb", ">a\r\n>b"}, {"a\nb", ">a\n>b"}, {"", ""},
        {"\r\r", ">\r>\r"},     {"a\r\n", ">a\r\n"},
    };
    for (auto [text, expected] : cases) {
        SCOPED_TRACE(text);
        // Starts with text of its own to show that the quoted lines are appended and do not
        // replace what is there.
        std::string quoted = "x";
        QuoteMailText(text, quoted);
        EXPECT_EQ(quoted, std::string("x") + expected);
    }
}

}  // namespace
