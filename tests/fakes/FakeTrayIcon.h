// A notification-area icon that records what the application does with it, on a desktop whose
// tray answers as the test says. Activate plays the user's click on the shown icon.
//
//   fakes::FakeTrayIcon tray;
//   tray.available = false;              // a desktop without a tray: Add fails
//   ... code under test ...
//   EXPECT_EQ(tray.iconIds, (std::vector<int>{243, 244, 243}));
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fakes/Scripted.h"
#include "platform/qt/TrayIcon.h"

namespace fakes {

class FakeTrayIcon : public platform::ITrayIcon {
public:
    // Whether the desktop has a tray: Add and Modify succeed only then.
    bool available = true;
    // Makes the next Modify fail (the icon is gone afterwards), once.
    bool failNextModify = false;
    Journal* journal = nullptr;

    // Every icon shown, in order: the one Add showed, then each Modify's.
    std::vector<int> iconIds;
    std::string tooltip;
    int addCalls = 0;
    int modifyCalls = 0;
    int removeCalls = 0;

    bool Add(int iconId, std::string_view tip) override {
        ++addCalls;
        Note(journal, "tray: add " + std::to_string(iconId));
        if (!available) return false;
        shown_ = true;
        iconIds.push_back(iconId);
        tooltip = std::string(tip);
        return true;
    }
    bool Modify(int iconId) override {
        ++modifyCalls;
        Note(journal, "tray: modify " + std::to_string(iconId));
        if (!shown_) return false;
        if (!available || failNextModify) {
            failNextModify = false;
            shown_ = false;
            return false;
        }
        iconIds.push_back(iconId);
        return true;
    }
    bool Remove() override {
        ++removeCalls;
        Note(journal, "tray: remove");
        const bool was = shown_;
        shown_ = false;
        return was;
    }
    bool IsShown() const override { return shown_; }
    void SetActivationCallback(std::function<void()> callback) override {
        callback_ = std::move(callback);
    }

    // The user clicks the icon: the callback runs when the icon is shown. True when it ran.
    bool Activate() {
        if (!shown_ || !callback_) return false;
        const std::function<void()> callback = callback_;
        callback();
        return true;
    }

private:
    bool shown_ = false;
    std::function<void()> callback_;
};

}  // namespace fakes
