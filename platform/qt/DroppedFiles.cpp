/*
 * Watches a widget through an event filter, so it can take dropped files without being subclassed.
 * Enter and move events are accepted only when the data yields a local path, and the drop extracts
 * the paths afresh before calling back. Other events go on to the widget.
 */
#include "platform/qt/DroppedFiles.h"

#include <utility>

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include "platform/qt/QtText.h"

namespace platform {

DroppedFiles::DroppedFiles(QWidget& widget, Callback callback)
    : QObject(&widget), callback_(std::move(callback)) {
    // Qt delivers drag and drop events only to widgets that accept drops, so the filter would see
    // none without this.
    widget.setAcceptDrops(true);
    widget.installEventFilter(this);
}

DroppedFiles* DroppedFiles::Accept(QWidget& widget, Callback callback) {
    return new DroppedFiles(widget, std::move(callback));
}

std::vector<std::string> DroppedFiles::LocalFiles(const QMimeData& data) {
    std::vector<std::string> paths;
    if (!data.hasUrls()) return paths;
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile()) paths.push_back(FromQString(url.toLocalFile()));
    }
    return paths;
}

bool DroppedFiles::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (drag->mimeData() != nullptr && !LocalFiles(*drag->mimeData()).empty()) {
                drag->acceptProposedAction();
                return true;
            }
            break;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const std::vector<std::string> paths =
                drop->mimeData() != nullptr ? LocalFiles(*drop->mimeData())
                                            : std::vector<std::string>();
            // With no local file the drop is left to the widget's own handling.
            if (paths.empty()) break;
            drop->acceptProposedAction();
            if (callback_) callback_(paths);
            return true;
        }
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace platform
