/*
 * Hands a local path to the desktop's default handler, or to the headless opener when no user can
 * answer or Qt runs offscreen.
 */
#include "platform/qt/QtShellOpen.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

#include "platform/PromptService.h"
#include "platform/qt/QtText.h"

namespace platform {

bool QtShellOpen::Open(const std::string& path) {
    if (!CanPrompt() || QGuiApplication::platformName() == QStringLiteral("offscreen")) return HeadlessShellOpen().Open(path);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(ToQString(path)));
}

}  // namespace platform
