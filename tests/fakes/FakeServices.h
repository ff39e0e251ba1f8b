// Every neighbouring service as a fake, installed in Services() for the lifetime of the object
// and taken out again (the services before it restored) when it goes. All fakes write to one
// journal, so a test can check the order in which a caller reached them.
//
//   fakes::FakeServices services;
//   services.mail.mapi.messageCount = 2;
//   ... code under test ...
//   EXPECT_EQ(services.mail.mapi.saveCalls, 1);
#pragma once

#include "core/services/Services.h"
#include "fakes/FakeListWindows.h"
#include "fakes/FakeLoginDialogs.h"
#include "fakes/FakeMailExchange.h"
#include "fakes/FakePrinting.h"
#include "fakes/FakeRecordWindows.h"
#include "fakes/FakeShell.h"
#include "fakes/FakeWebServer.h"
#include "fakes/Scripted.h"

namespace fakes {

class FakeServices {
public:
    FakeServices() : saved_(Services()) {
        webServer.journal = &journal;
        reports.journal = &journal;
        printer.journal = &journal;
        reportPreview.journal = &journal;
        mail.journal = &journal;
        listWindows.journal = &journal;
        recordWindows.journal = &journal;
        loginDialogs.journal = &journal;
        shell.journal = &journal;

        CServices& services = Services();
        services.webServer = &webServer;
        services.reports = &reports;
        services.printer = &printer;
        services.reportPreview = &reportPreview;
        services.mail = &mail;
        services.mailIndicator = &mailIndicator;
        services.listWindows = &listWindows;
        services.recordWindows = &recordWindows;
        services.loginDialogs = &loginDialogs;
        services.shell = &shell;
    }
    ~FakeServices() { Services() = saved_; }

    FakeServices(const FakeServices&) = delete;
    FakeServices& operator=(const FakeServices&) = delete;

    Journal journal;
    FakeWebServer webServer;
    FakeReports reports;
    FakePrinterService printer;
    FakeReportPreview reportPreview;
    FakeMailExchange mail;
    FakeMailIndicator mailIndicator;
    FakeListWindows listWindows;
    FakeRecordWindows recordWindows;
    FakeLoginDialogs loginDialogs;
    FakeShell shell;

private:
    CServices saved_;
};

}  // namespace fakes
