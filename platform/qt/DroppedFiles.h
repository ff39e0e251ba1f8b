// DroppedFiles: lets a window take files dragged onto it from the desktop's file manager, as the
// defect window takes attachments.
//
//   platform::DroppedFiles::Accept(*attachmentList, [&](const std::vector<std::string>& paths) {
//       for (const std::string& path : paths) Attach(path);
//   });
//
// A drag is taken when it carries at least one local file; the callback gets the local files'
// paths (UTF-8, in the order dragged) and never a remote address. GUI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QObject>

class QMimeData;
class QWidget;

namespace platform {

class DroppedFiles : public QObject {
public:
    using Callback = std::function<void(const std::vector<std::string>&)>;

    // Makes widget take dropped files from now on; the watcher belongs to widget.
    static DroppedFiles* Accept(QWidget& widget, Callback callback);

    // The local files' paths that data carries.
    static std::vector<std::string> LocalFiles(const QMimeData& data);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DroppedFiles(QWidget& widget, Callback callback);

    Callback callback_;
};

}  // namespace platform
