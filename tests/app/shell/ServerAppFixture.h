// What the application's tests share: a CServerApp on the offscreen platform with every
// neighbour a fake, prompts from a script, a manual clock, a tray double and a key store of the
// test's own, so that nothing one test remembers (a window placement, a last file) reaches the
// next.
//
//   class MyTest : public ServerAppFixture {};
//   TEST_F(MyTest, Something) {
//       StartWithoutProject();            // first run: File New offered and cancelled
//       OpenNewProject("Demo.knr");       // File New, answered
//       ...
//   }
#pragma once

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/shell/MainFrame.h"
#include "app/shell/ServerApp.h"
#include "core/services/Services.h"
#include "document/prefs/Preferences.h"
#include "fakes/FakeServices.h"
#include "fakes/FakeTrayIcon.h"
#include "platform/Clock.h"
#include "platform/KeyStore.h"
#include "support/ScriptedPromptService.h"
#include "support/TempDir.h"

// Points KORRIN_REGISTRY at a file of its own for its lifetime.
class ScopedRegistry {
public:
    explicit ScopedRegistry(const std::string& path) {
        if (const char* old = std::getenv("KORRIN_REGISTRY")) previous_ = old;
        setenv("KORRIN_REGISTRY", path.c_str(), 1);
    }
    ~ScopedRegistry() {
        if (previous_) {
            setenv("KORRIN_REGISTRY", previous_->c_str(), 1);
        } else {
            unsetenv("KORRIN_REGISTRY");
        }
    }
    ScopedRegistry(const ScopedRegistry&) = delete;
    ScopedRegistry& operator=(const ScopedRegistry&) = delete;

private:
    std::optional<std::string> previous_;
};

// A text value under the preferences' key; nullopt when it is missing.
inline std::optional<std::string> ReadPreferenceText(const std::string& name) {
    platform::KeyStore store = platform::KeyStore::ForProcess();
    platform::KeyStore::Key key;
    if (store.OpenKey(kPreferencesKey, false, key) != 0) return std::nullopt;
    char text[1024] = {};
    uint32_t size = sizeof text;
    platform::ValueType type;
    if (store.QueryValue(key, name, &type, text, &size) != 0 || size == 0) return std::nullopt;
    return std::string(text, size - 1);
}

inline void WritePreferenceText(const std::string& name, const std::string& text) {
    platform::KeyStore store = platform::KeyStore::ForProcess();
    platform::KeyStore::Key key;
    ASSERT_EQ(store.OpenKey(kPreferencesKey, true, key), 0);
    ASSERT_EQ(store.SetValue(key, name, platform::ValueType::Text, text.c_str(),
                             uint32_t(text.size() + 1)),
              0);
}

class ServerAppFixture : public testing::Test {
protected:
    ServerAppFixture() : registry_(dir_.File("registry")), installed_(prompts_) {}

    ~ServerAppFixture() override {
        if (app_ != nullptr) app_->ExitInstance();
        app_.reset();
    }

    // Builds the application (the preferences load now); changes to them go before Start.
    CServerApp& MakeApp() {
        if (app_ == nullptr) {
            app_ = std::make_unique<CServerApp>(clock_);
            app_->SetTrayIcon(&tray_);
            Services().shell = app_.get();
        }
        return *app_;
    }

    // Starts with nothing to open: a first run offers File New, which the script cancels.
    void StartWithoutProject() {
        MakeApp();
        prompts_.ExpectFile("");
        ASSERT_TRUE(app_->InitInstance());
        // Ticks come from the tests alone.
        app_->MainFrame()->TickTimer().stop();
    }

    // File New at the file name in the test's folder: the instructions for a secured project
    // are confirmed, the project information dialog (a fake) cancelled. Answers the path.
    std::string OpenNewProject(const std::string& name) {
        const std::string path = dir_.File(name);
        prompts_.ExpectFile(path);
        ExpectInstructions();
        app_->OnFileNew();
        return path;
    }

    // The instructions shown after a secured project was made, confirmed with OK.
    void ExpectInstructions() {
        prompts_.OnModal([](platform::ModalDialog& dialog) {
            EXPECT_EQ(dialog.Title(), "New Project File Instructions");
            dialog.PressButton(platform::kIdOk);
        });
    }

    CServerApp& App() { return *app_; }
    CMainFrame& Frame() { return *app_->MainFrame(); }
    CPreferences& Prefs() { return app_->Preferences(); }

    TempDir dir_;
    ScopedRegistry registry_;
    fakes::FakeServices services_;
    ScriptedPromptService prompts_;
    ScopedPromptService installed_;
    platform::ManualClock clock_;
    fakes::FakeTrayIcon tray_;
    std::unique_ptr<CServerApp> app_;
};
