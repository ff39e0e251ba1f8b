/*
 * Shows one system tray icon and passes the user's clicks on it to a single callback. The Qt icon
 * is created by the first successful check in Add and then reused: Remove only hides it, and a
 * later Add shows it again. Whether an icon is shown is read from that object, and Modify, Remove
 * and the click handling all depend on it.
 */
#include "platform/qt/TrayIcon.h"

#include <utility>

#include <QSystemTrayIcon>

#include "platform/qt/QtText.h"
#include "platform/qt/Resources.h"

namespace platform {

namespace {

QtTrayIcon::Activation FromReason(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
        case QSystemTrayIcon::Context:
            return QtTrayIcon::Activation::Context;
        case QSystemTrayIcon::DoubleClick:
            return QtTrayIcon::Activation::DoubleClick;
        case QSystemTrayIcon::Trigger:
            return QtTrayIcon::Activation::Trigger;
        case QSystemTrayIcon::MiddleClick:
            return QtTrayIcon::Activation::MiddleClick;
        case QSystemTrayIcon::Unknown:
            break;
    }
    return QtTrayIcon::Activation::Unknown;
}

}  // namespace

QtTrayIcon::QtTrayIcon() = default;

// Defined here, where QSystemTrayIcon is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
QtTrayIcon::~QtTrayIcon() = default;

bool QtTrayIcon::IsAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

bool QtTrayIcon::Add(int iconId, std::string_view tooltip) {
    const QIcon picture = Resources::Icon(iconId);
    // Checked before anything is touched, so a failed Add leaves the present state as it was.
    if (picture.isNull() || !IsAvailable()) return false;
    if (!icon_) {
        icon_ = std::make_unique<QSystemTrayIcon>();
        // Connected only on creation, so repeated Adds do not make one click call the callback
        // several times. The lambda may hold this because the icon, its sender, is owned by this
        // object.
        QObject::connect(icon_.get(), &QSystemTrayIcon::activated, icon_.get(),
                         [this](QSystemTrayIcon::ActivationReason reason) {
                             OnActivated(FromReason(reason));
                         });
    }
    icon_->setIcon(picture);
    icon_->setToolTip(ToQString(tooltip));
    icon_->show();
    return icon_->isVisible();
}

bool QtTrayIcon::Modify(int iconId) {
    if (!IsShown()) return false;
    const QIcon picture = Resources::Icon(iconId);
    if (picture.isNull() || !IsAvailable()) {
        // Taking the icon down keeps the interface's promise that a failed replacement leaves none
        // shown.
        Remove();
        return false;
    }
    icon_->setIcon(picture);
    return true;
}

bool QtTrayIcon::Remove() {
    if (!IsShown()) return false;
    // Hidden, not deleted: Remove is usually called from the icon's own activation signal.
    icon_->hide();
    return true;
}

bool QtTrayIcon::IsShown() const { return icon_ != nullptr && icon_->isVisible(); }

void QtTrayIcon::SetActivationCallback(std::function<void()> callback) {
    callback_ = std::move(callback);
}

void QtTrayIcon::OnActivated(Activation activation) {
    switch (activation) {
        case Activation::Context:
        case Activation::DoubleClick:
        case Activation::Trigger:
            // An activation that arrives after the icon was removed is dropped, as is one with no
            // callback set.
            if (IsShown() && callback_) {
                // A copy: the callback usually takes the icon away, and may set a new callback.
                const std::function<void()> callback = callback_;
                callback();
            }
            break;
        case Activation::Unknown:
        case Activation::MiddleClick:
            break;
    }
}

}  // namespace platform
