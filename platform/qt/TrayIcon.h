// The notification-area icon by which the program tells a user working elsewhere that defects
// were assigned to them. The application drives it through ITrayIcon, so its timing (the flash
// at each tick, the removal when the user comes back) is tested with a double
// (tests/fakes/FakeTrayIcon.h) on a machine without a tray.
//
//   platform::QtTrayIcon tray;
//   tray.SetActivationCallback([&] { RaiseMainWindow(); tray.Remove(); });
//   shown = tray.Add(243, "New Bug Assignment");   // false without a system tray
//   ...
//   shown = tray.Modify(244);                       // the flash: the icon only
//
// Where the desktop has no system tray (always so on Qt's offscreen platform) Add fails and
// nothing is shown; the caller's shown flag, taken from Add's answer, stays false, so the flash
// never starts. Icons are the program's resources by id (Resources.h). GUI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QSystemTrayIcon;

namespace platform {

class ITrayIcon {
public:
    virtual ~ITrayIcon() = default;

    // Shows icon iconId with tooltip; true when it is shown. Showing it again while it is shown
    // replaces icon and tip.
    virtual bool Add(int iconId, std::string_view tooltip) = 0;
    // Replaces the icon of the shown icon, keeping its tip; false when none is shown or the
    // replacement failed (the icon is gone then).
    virtual bool Modify(int iconId) = 0;
    // Takes the icon away; true when one was shown and is gone now.
    virtual bool Remove() = 0;
    virtual bool IsShown() const = 0;
    // Called when the user clicks the shown icon with either button.
    virtual void SetActivationCallback(std::function<void()> callback) = 0;
};

// The icon on the desktop's system tray.
class QtTrayIcon : public ITrayIcon {
public:
    QtTrayIcon();
    ~QtTrayIcon() override;

    bool Add(int iconId, std::string_view tooltip) override;
    bool Modify(int iconId) override;
    bool Remove() override;
    bool IsShown() const override;
    void SetActivationCallback(std::function<void()> callback) override;

    // Whether this desktop offers a system tray at all.
    static bool IsAvailable();

    // What the tray's activation signal reaches: a click of either button, or a double click,
    // calls the callback; a middle click does nothing.
    enum class Activation { Unknown, Context, DoubleClick, Trigger, MiddleClick };
    void OnActivated(Activation activation);

private:
    std::unique_ptr<QSystemTrayIcon> icon_;
    std::function<void()> callback_;
};

}  // namespace platform
