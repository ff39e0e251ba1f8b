// Resources: the program's pictures, looked up by the resource ids the code names. They are
// drawn here with QPainter when asked for, so no image file has to travel with the program:
//
//   132  the program's icon (main window, report page views)
//   243  the new-assignment icon of the notification area, and
//   244  its second picture: the tray alternates the two while it flashes
//   253  the status bar's mail pane while no mail is being sent
//   254  the mail pane while mail is being sent, and
//   255  its second picture, alternating with 254 at each repaint
//   166  the record windows' "Locked By?" button: a padlock
//   247  the about box's picture, 400 x 200 pixels; its lower right corner stays plain for the
//        version label the about box lays over it
//   128  the main window's tool bar: its buttons' commands and pictures
//   161  a list window's Add button, 162 its View, 163 its Edit and 165 its Delete button
//   171  the defect window's Found By folder tab, 173 its Reproduced, 172 its Configuration and
//        174 its Attachments tab
//   176  the defect window's event buttons: 176 Assign, 177 Estimate, 178 Describe Fix,
//   ...  179 Verify, 180 Re-Open, 181 Close, 182 Release Notes and 183 Add Comments
//   203  the tick in front of a checked item of a checkable list
//   202  the pointer over a checkable list (a cursor)
//
// Icons come at 16 and 32 pixels. Everything here needs a QGuiApplication and runs on the GUI
// thread; nothing is cached, so no picture outlives the application.
#pragma once

#include <cstdint>
#include <vector>

#include <QCursor>
#include <QIcon>
#include <QPixmap>

namespace platform {

class Resources {
public:
    static constexpr int kProgramIcon = 132;
    static constexpr int kNewAssignmentIcon = 243;
    static constexpr int kNewAssignmentIconFlash = 244;
    static constexpr int kMailIdleIcon = 253;
    static constexpr int kMailSendingIcon = 254;
    static constexpr int kMailSendingIconFlash = 255;
    static constexpr int kSaveIcon = 200;
    static constexpr int kNextPageIcon = 167;
    static constexpr int kPreviousPageIcon = 168;
    static constexpr int kLockedByIcon = 166;
    static constexpr int kAboutBitmap = 247;
    static constexpr int kMainToolBar = 128;
    static constexpr int kAddIcon = 161;
    static constexpr int kViewIcon = 162;
    static constexpr int kEditIcon = 163;
    static constexpr int kDeleteIcon = 165;
    static constexpr int kPrintIcon = 169;
    static constexpr int kPreviewIcon = 170;
    static constexpr int kCheckIcon = 203;
    static constexpr int kFoundByTabIcon = 171;
    static constexpr int kConfigurationTabIcon = 172;
    static constexpr int kReproducedTabIcon = 173;
    static constexpr int kAttachmentsTabIcon = 174;
    static constexpr int kAssignIcon = 176;
    static constexpr int kEstimateIcon = 177;
    static constexpr int kFixIcon = 178;
    static constexpr int kVerifyIcon = 179;
    static constexpr int kReopenIcon = 180;
    static constexpr int kCloseDefectIcon = 181;
    static constexpr int kReleaseNotesIcon = 182;
    static constexpr int kCommentIcon = 183;
    static constexpr int kCheckCursor = 202;

    // The icon id, or a null icon for an id that is no icon.
    static QIcon Icon(int id);
    // The icon id drawn at size x size pixels; a null pixmap for an id that is no icon.
    static QPixmap IconPixmap(int id, int size);
    // The cursor id; the arrow for an id that is no cursor.
    static QCursor Cursor(int id);
    // The bitmap id, or a null pixmap.
    static QPixmap Bitmap(int id);

    // One button of a tool bar; command 0 is a separator (and has no icon).
    struct ToolBarButton {
        uint32_t command = 0;
        QIcon icon;
    };
    // The buttons of tool bar id from left to right; empty for an id that is no tool bar.
    static std::vector<ToolBarButton> ToolBar(int id);

    // The ids Icon answers for.
    static std::vector<int> IconIds();
};

}  // namespace platform
