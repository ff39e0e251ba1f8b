// What long operations, the project document, the windows and the request server need of the
// application shell: the status window that shows what they are doing, the status-bar text, the
// registries of record windows (which hear of changes) and of windows that take the one-second
// tick, whether the program is in the background, the new-assignment alert, the open project, and
// the names under which tables are shown to the user.
//
// Long operations run on the GUI thread, so no paint message is handled until they end: every
// text here is drawn at once, inside the call.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class CDBDoc;
class CRecord;
class IRecordWindow;
class ITickWindow;
enum class BroadcastCode : int32_t;

// A small caption-less window with one centred line of text, shown over the main window while a
// long operation runs. Each operation makes its own and never shares it; destroying the object
// closes the window.
class IStatusWindow {
public:
    virtual ~IStatusWindow() = default;

    // Replaces the text and repaints it before returning.
    virtual void SetText(std::string_view text) = 0;
};

class IShell {
public:
    virtual ~IShell() = default;

    // Creates a status window showing text, centred over the main window and painted before this
    // returns. Null when it cannot be made; callers go on without one.
    virtual std::unique_ptr<IStatusWindow> ShowStatusWindow(std::string_view text) = 0;
    // Puts text into the message pane of the main window's status bar and repaints the bar at
    // once; an empty text clears it.
    virtual void ShowStatusText(std::string_view text) = 0;

    // ---- Registries ----------------------------------------------------------------------------
    // Windows register when they are built and unregister when destroyed; the shell never owns
    // them. Both lists may change while they are walked (a window that closes another): a walk
    // goes over the list as it stood and skips the windows that left meanwhile.

    // Appends a record window (or report preview); a window added twice is listed twice and
    // must be removed twice. Nothing for null.
    virtual void AddRecordWindow(IRecordWindow* window) = 0;
    // Removes the first entry of window; nothing for null or a window not listed.
    virtual void RemoveRecordWindow(IRecordWindow* window) = 0;
    // Puts a window first in the tick list, unless it is listed already (it is then left where
    // it is, and ticked once). Nothing for null.
    virtual void AddTickWindow(ITickWindow* window) = 0;
    virtual void RemoveTickWindow(ITickWindow* window) = 0;

    // Hands the change to every registered record window (and report preview), the last
    // registered first; the record is alive during the call and may be null.
    virtual void BroadcastToRecordWindows(BroadcastCode code, CRecord* record) = 0;
    // Repaints every registered record window at once (the name order changed).
    virtual void RepaintAllRecordWindows() = 0;
    // Destroys every registered record window (and report preview), the last registered first;
    // the registry is empty afterwards, also when a window's destruction closed others. Called
    // when the project closes or another user logs in.
    virtual void CloseAllRecordWindows() = 0;
    // Destroys every registered record window that shows record (IRecordWindow::ShowsRecord),
    // the last registered first; the others stay. For a record about to be destroyed, which no
    // window may go on showing. Nothing for null.
    virtual void CloseRecordWindowsShowing(const CRecord* record) = 0;

    // True when the main window is not in front: there is no foreground window, or the
    // foreground window's top-level window is not the main window.
    virtual bool IsInBackground() const = 0;
    // Tells the user in the background that defects were assigned to them: a flashing
    // notification icon, and the sound and the question the logged-in user's options ask for.
    // Nothing while the icon of an earlier alert is still shown.
    virtual void AlertNewAssignment() = 0;

    // ---- The open project (the request server's way to it) --------------------------------------

    // The open project, or null when none is open.
    virtual CDBDoc* GetOpenProject() = 0;
    // The open project when path names its file: both resolved to canonical full paths
    // (symbolic links, "." and ".." followed) and compared exactly, as file names on this system
    // are case-sensitive. Null when no project is open, and for a path that names no existing
    // file.
    virtual CDBDoc* FindOpenProject(std::string_view path) = 0;
};

// Sets text to the name under which the table tableCode is shown in progress texts and questions
// ("Saving %s records...", "%s record #%d is corrupt..."), and answers true. The pick list of
// reproducibility and the test configurations are shown as "Defect", the disposition list as
// "Status". Any other code leaves text as it was and answers false.
inline bool GetTableDisplayName(uint32_t tableCode, std::string& text) {
    struct Entry {
        char code[5];
        const char* name;
    };
    static constexpr Entry kNames[] = {
        {"atch", "Attachment"}, {"comp", "Component"},      {"dfct", "Defect"},
        {"rpro", "Defect"},     {"scfg", "Defect"},         {"dflt", "Filter"},
        {"etmp", "E-mail Template"}, {"misc", "Misc Info"}, {"prio", "Priority"},
        {"prod", "Product"},    {"reso", "Resolution"},     {"rprt", "Report"},
        {"sevr", "Severity"},   {"stat", "Status"},         {"usta", "Status"},
        {"task", "Task"},       {"type", "Type"},           {"ugrp", "User Group"},
        {"user", "User"},
    };
    for (const Entry& entry : kNames) {
        uint32_t code = 0;
        for (int i = 0; i < 4; ++i) {
            code = (code << 8) | static_cast<unsigned char>(entry.code[i]);
        }
        if (code == tableCode) {
            text = entry.name;
            return true;
        }
    }
    return false;
}
