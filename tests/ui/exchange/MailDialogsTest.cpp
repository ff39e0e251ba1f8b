// The mail dialogs over a copy of the demo project: recipients by id through the sorted list,
// the Add Mail Recipients choices, the body's line ends, and the template editor's store.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "core/store/FileFormat.h"
#include "core/store/RecordStore.h"
#include "exchange/mail/MailTemplates.h"
#include "platform/File.h"
#include "platform/ModalDialog.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "support/ScriptedPromptService.h"
#include "support/qt/Driving.h"
#include "ui/exchange/AddMailRecipientsDialog.h"
#include "ui/exchange/EditMailTemplatesDialog.h"
#include "ui/exchange/MailTemplateEditDialog.h"
#include "ui/exchange/SendMailDialog.h"
#include "ui/records/DemoDocument.h"

namespace {

// Creates the folder first because QPixmap::save does not make missing directories. A failed save
// is recorded with EXPECT, so the calling test still runs to its end.
void SaveScreenshot(QWidget& widget, const char* name) {
    std::filesystem::create_directories(KORRIN_SCREENSHOTS);
    EXPECT_TRUE(widget.grab().save(QString(KORRIN_SCREENSHOTS) + "/" + name));
}

using platform::kIdCancel;
using platform::kIdOk;
using platform::ModalDialog;

// Fixture that runs real dialogs without a person at the screen: prompts and modal loops go to
// prompts_, and each test works on its own demo document in its own temporary folder.
class MailDialogsTest : public testing::Test {
protected:
    MailDialogsTest() : installed_(prompts_) {}

    // The script has to be registered before DoModal, which is where the prompt service calls it
    // with the dialog shown and exposed. The dialog is captured by reference, so it must outlive
    // the call, and tests can read its fields afterwards. ASSERT_TRUE returns from the lambda
    // only: if the window never appears the script is skipped, but the test body is not left.
    template <class Dialog>
    int Run(Dialog& dialog, std::function<void(Dialog&)> script) {
        prompts_.OnModal([&dialog, script](ModalDialog&) {
            dialog.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            script(dialog);
        });
        return dialog.DoModal();
    }
    uint32_t IdOf(const char* login) { return demo_.User(login)->Id(); }
    // Finds the first customer in the table without comparing names, so the tests rely on Carla
    // being that record. Records are numbered from 1, hence the inclusive bound; 0 means no
    // customer was found.
    uint32_t CarlaId() {
        CUserTable& people = demo_.Doc().Users();
        for (uint32_t i = 1; i <= people.Count(); ++i) {
            auto* person = static_cast<CUserRecord*>(people.RecordAt(i));
            if (person->IsCustomer()) return person->Id();
        }
        return 0;
    }
    // Reads the rows from top to bottom as displayed, so comparing the result with a literal
    // vector checks the order as well as the content.
    static std::vector<std::string> Entries(QListWidget* list) {
        std::vector<std::string> texts;
        for (int row = 0; row < list->count(); ++row) texts.push_back(list->item(row)->text().toStdString());
        return texts;
    }
    // Asks the record store directly, with the template kind as the record id, instead of going
    // through LoadMailTemplate. ReadRecord returns 0 on success.
    bool HasTemplateRecord(int kind) {
        std::vector<uint8_t> body;
        return demo_.Doc().GetRecordStore()->ReadRecord(FourCharCode("etmp"), kind, body) == 0;
    }

    // Declaration order matters from here down: demo_ is built from dir_ and installed_ from
    // prompts_, and destruction runs in reverse, so each outlives what uses it.
    TempDir dir_;
    DemoDocument demo_{dir_};
    ScriptedPromptService prompts_;
    ScopedPromptService installed_;
};

TEST_F(MailDialogsTest, RecipientsAreKeptByIdThroughTheSortedList) {
    CSendMailDialog dialog;
    dialog.document = &demo_.Doc();
    const uint32_t bob = IdOf("bob"), alice = IdOf("alice"), carla = CarlaId();
    // The order differs from the alphabetical one on purpose, so a row number cannot stand in for
    // an index into the ids. 999999 is an id with no matching record.
    dialog.recipientIds = {bob, 999999, carla, alice};
    dialog.body = "Quoted\rtext";
    const int result = Run<CSendMailDialog>(dialog, [&](CSendMailDialog& d) {
        auto* list = d.GetDlgItem<QListWidget>(CSendMailDialog::kRecipients);
        EXPECT_EQ(Entries(list), (std::vector<std::string>{"alice", "bob", "Reyes, Carla"}));
        // The unknown id is gone, and the rest keep the order they were given in, not the order of
        // the list.
        EXPECT_EQ(d.recipientIds, (std::vector<uint32_t>{bob, carla, alice}));
        EXPECT_EQ(d.GetDlgItem<QPlainTextEdit>(CSendMailDialog::kBody)->toPlainText().toStdString(), "Quoted\ntext");

        // Remove the middle name.
        list->item(1)->setSelected(true);
        d.PressButton(CSendMailDialog::kRemove);
        EXPECT_EQ(Entries(list), (std::vector<std::string>{"alice", "Reyes, Carla"}));
        // Row 1 of the list was bob, while index 1 of the ids was carla. Carla surviving shows
        // that the removal goes by id and not by row.
        EXPECT_EQ(d.recipientIds, (std::vector<uint32_t>{carla, alice}));

        // Adding one already listed adds nothing; bob comes back.
        prompts_.OnModal([&](ModalDialog& add) {
            auto& recipients = static_cast<CAddMailRecipientsDialog&>(add);
            auto* candidates = recipients.GetDlgItem<QListWidget>(CAddMailRecipientsDialog::kCandidates);
            for (int row = 0; row < candidates->count(); ++row) {
                const std::string name = candidates->item(row)->text().toStdString();
                // Sets every row explicitly, so any selection the dialog opened with is cleared
                // for the other names.
                candidates->item(row)->setSelected(name == "alice" || name == "bob");
            }
            add.PressButton(kIdOk);
        });
        // Opens the nested dialog, so its handler had to be registered first; it has finished by
        // the time this call returns.
        d.PressButton(CSendMailDialog::kAdd);
        EXPECT_EQ(Entries(list), (std::vector<std::string>{"alice", "bob", "Reyes, Carla"}));
        // Bob's id goes to the end, although the sorted list shows him in the middle.
        EXPECT_EQ(d.recipientIds, (std::vector<uint32_t>{carla, alice, bob}));

        auto* subject = d.GetDlgItem<QWidget>(CSendMailDialog::kSubject);
        subject->setFocus();
        TypeText(subject, "Hello");
        auto* body = d.GetDlgItem<QPlainTextEdit>(CSendMailDialog::kBody);
        body->clear();
        body->setFocus();
        QTest::keyClick(body, Qt::Key_A);
        QTest::keyClick(body, Qt::Key_Return);
        QTest::keyClick(body, Qt::Key_B);
        SaveScreenshot(d, "exchange-send-mail.png");
        EXPECT_FALSE(d.IsEnded());
        d.PressButton(kIdOk);
    });
    EXPECT_EQ(result, kIdOk);
    EXPECT_EQ(dialog.subject, "Hello");
    // The Return key gives a line feed in the editor, but the body is handed back with carriage
    // returns, the reverse of the change made when "Quoted\rtext" was loaded.
    EXPECT_EQ(dialog.body, "a\rb");
}

TEST_F(MailDialogsTest, SendWithNobodyListedStaysOpen) {
    CSendMailDialog dialog;
    dialog.document = &demo_.Doc();
    dialog.recipientIds = {999999};
    // The answer must be queued before Run, since the message comes up while the script is
    // pressing OK.
    prompts_.Expect(platform::PromptAnswer::Ok);
    const int result = Run<CSendMailDialog>(dialog, [&](CSendMailDialog& d) {
        EXPECT_TRUE(d.recipientIds.empty());
        d.PressButton(kIdOk);
        EXPECT_EQ(prompts_.Shown().back().text, "Please add one or more users to the recipient list.");
        EXPECT_FALSE(d.IsEnded());
        // The refused OK left the dialog open, so the script has to end it itself for DoModal to
        // return.
        d.PressButton(kIdCancel);
    });
    EXPECT_EQ(result, kIdCancel);
    EXPECT_TRUE(dialog.recipientIds.empty());
}

TEST_F(MailDialogsTest, AddMailRecipientsListsTheKindsChecked) {
    const std::vector<std::string> users = {"alice", "bob", "demo"};
    struct Case {
        bool users, customers;
        const char* caption;
        std::vector<std::string> entries;
    };
    const std::vector<Case> cases = {
        {true, true, "Available users and customers", {"alice", "bob", "demo", "Reyes, Carla"}},
        {true, false, "Available users", users},
        {false, true, "Available customers", {"Reyes, Carla"}},
        {false, false, "Click users and/or customers checkbox", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        CAddMailRecipientsDialog dialog;
        dialog.document = &demo_.Doc();
        const int result = Run<CAddMailRecipientsDialog>(dialog, [&](CAddMailRecipientsDialog& d) {
            auto* candidates = d.GetDlgItem<QListWidget>(CAddMailRecipientsDialog::kCandidates);
            // Both boxes start checked, so a click is needed only for a kind the case leaves out.
            // The point is near the top-left corner, instead of the centre that QTest clicks by
            // default.
            if (!c.users) QTest::mouseClick(d.GetDlgItem(CAddMailRecipientsDialog::kUsers), Qt::LeftButton, {}, QPoint(5, 5));
            if (!c.customers) {
                QTest::mouseClick(d.GetDlgItem(CAddMailRecipientsDialog::kCustomers), Qt::LeftButton, {}, QPoint(5, 5));
            }
            EXPECT_EQ(d.GetDlgItemText(CAddMailRecipientsDialog::kCaption), c.caption);
            std::vector<std::string> entries = Entries(candidates);
            // Both sides are sorted so that only the content is compared. std::sort goes by
            // character code, which puts "Reyes, Carla" before "alice", unlike the order written
            // in the cases.
            std::sort(entries.begin(), entries.end());
            std::vector<std::string> expected = c.entries;
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(entries, expected);
            ASSERT_EQ(d.shownIds.size(), static_cast<size_t>(candidates->count()));
            // In table order: the ids as the table holds them.
            std::vector<uint32_t> tableOrder;
            CUserTable& people = demo_.Doc().Users();
            for (uint32_t i = 1; i <= people.Count(); ++i) {
                auto* person = static_cast<CUserRecord*>(people.RecordAt(i));
                // Rebuilds the expected ids from the table itself: deleted records are passed
                // over, and each remaining one is checked against the flag for its own kind.
                if (!person->IsDeleted() && (person->IsCustomer() ? c.customers : c.users)) tableOrder.push_back(person->Id());
            }
            EXPECT_EQ(d.shownIds, tableOrder);
            candidates->selectAll();
            d.PressButton(kIdOk);
        });
        EXPECT_EQ(result, kIdOk);
        EXPECT_EQ(dialog.chosenIds, dialog.shownIds);
        // With both kinds off, OK is still accepted and simply yields no ids.
        if (!c.users && !c.customers) EXPECT_TRUE(dialog.chosenIds.empty());
    }
}

TEST_F(MailDialogsTest, TheTemplateEditorStoresOnlyWhatIsConfirmed) {
    // The later checks mean something only if the demo project starts without a stored record for
    // this kind.
    ASSERT_FALSE(HasTemplateRecord(kMailTemplateChanged));
    std::vector<std::string> captions;
    // Opens the template list, selects a row, lets the given function drive the editor, then
    // confirms the outer list with OK. Since that OK is pressed even when the editor was
    // cancelled, the first call below also shows that confirming the list stores nothing by
    // itself.
    const auto edit = [&](int row, std::function<void(ModalDialog&)> editor) {
        CEditMailTemplatesDialog dialog;
        dialog.document = &demo_.Doc();
        Run<CEditMailTemplatesDialog>(dialog, [&](CEditMailTemplatesDialog& d) {
            auto* list = d.GetDlgItem<QListWidget>(CEditMailTemplatesDialog::kTemplates);
            EXPECT_EQ(list->count(), 6);
            list->setCurrentRow(row);
            // Rows count from 0 and template kinds from 1, so row 2 is kind 3.
            EXPECT_EQ(d.GetDlgItemText(CEditMailTemplatesDialog::kDescription),
                      std::string(FindMailTemplateKind(row + 1)->description));
            prompts_.OnModal([&](ModalDialog& opened) {
                captions.push_back(opened.Title());
                editor(opened);
            });
            d.PressButton(CEditMailTemplatesDialog::kEdit);
            d.PressButton(kIdOk);
        });
    };

    edit(2, [](ModalDialog& editor) {
        editor.SetFieldText(CMailTemplateEditDialog::kSubject, "changed");
        editor.PressButton(kIdCancel);
    });
    EXPECT_FALSE(HasTemplateRecord(kMailTemplateChanged));

    edit(2, [](ModalDialog& editor) {
        auto& dialog = static_cast<CMailTemplateEditDialog&>(editor);
        dialog.SetDlgItemText(CMailTemplateEditDialog::kSubject, "Defect %DNUM% changed");
        dialog.GetDlgItem<QPlainTextEdit>(CMailTemplateEditDialog::kBody)->setPlainText("One\nTwo\nThree");
        editor.PressButton(kIdOk);
    });
    EXPECT_EQ(captions.back(), "Edit E-Mail Template - " + std::string(FindMailTemplateKind(3)->name));
    ASSERT_TRUE(HasTemplateRecord(kMailTemplateChanged));
    std::string subject, body;
    ASSERT_TRUE(LoadMailTemplate(demo_.Doc(), kMailTemplateChanged, subject, body));
    EXPECT_EQ(subject, "Defect %DNUM% changed");
    // Line ends are stored as carriage returns, as in the mail body, though the editor was given
    // line feeds.
    EXPECT_EQ(body, "One\rTwo\rThree");

    // A store that fails.
    platform::SetWriteHook([](const platform::WriteHookCall&) {
        platform::WriteHookDecision decision;
        decision.action = platform::WriteHookDecision::Fail;
        return decision;
    });
    prompts_.Expect(platform::PromptAnswer::Ok);
    // Nothing is changed before OK, yet the save is still attempted, and that is what brings up
    // the error.
    edit(0, [](ModalDialog& editor) { editor.PressButton(kIdOk); });
    // The hook is set through a free function and not owned by the fixture, so it is removed here
    // to keep later writes from failing too.
    platform::SetWriteHook(nullptr);
    EXPECT_EQ(prompts_.Shown().back().text, "Database error - cannot save template");
}

}  // namespace
