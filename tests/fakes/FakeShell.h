// A shell that records the status windows and status-bar texts a caller shows, the broadcasts,
// repaints and closes it asks of the record windows, the windows that register with it, and the
// new-assignment alerts; it answers IsInBackground and the open project with values the test
// sets.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/services/IRecordWindows.h"
#include "core/services/Shell.h"
#include "fakes/Scripted.h"

namespace fakes {

// What one status window showed, kept by the shell after the window is gone.
struct StatusWindowLog {
    std::vector<std::string> texts;  // the first text, then every SetText
    bool closed = false;
};

class FakeStatusWindow : public IStatusWindow {
public:
    FakeStatusWindow(std::shared_ptr<StatusWindowLog> log, Journal* journal)
        : log_(std::move(log)), journal_(journal) {}
    ~FakeStatusWindow() override {
        log_->closed = true;
        Note(journal_, "status window: closed");
    }

    void SetText(std::string_view text) override {
        log_->texts.emplace_back(text);
        Note(journal_, "status window: " + std::string(text));
    }

private:
    std::shared_ptr<StatusWindowLog> log_;
    Journal* journal_;
};

class FakeShell : public IShell {
public:
    std::unique_ptr<IStatusWindow> ShowStatusWindow(std::string_view text) override {
        Note(journal, "show status window: " + std::string(text));
        if (failStatusWindows) {
            return nullptr;
        }
        auto log = std::make_shared<StatusWindowLog>();
        log->texts.emplace_back(text);
        statusWindows.push_back(log);
        return std::make_unique<FakeStatusWindow>(log, journal);
    }

    void ShowStatusText(std::string_view text) override {
        statusTexts.emplace_back(text);
        Note(journal, "status text: " + std::string(text));
    }

    void BroadcastToRecordWindows(BroadcastCode code, CRecord* record) override {
        broadcasts.push_back({code, record});
        Note(journal, "broadcast " + std::to_string(static_cast<int>(code)));
        if (!reachesRecordWindows) return;
        // While the notice runs, newest window first, as the application tells them.
        const std::vector<IRecordWindow*> windows = recordWindows;
        for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
            if (std::find(recordWindows.begin(), recordWindows.end(), *it) != recordWindows.end()) {
                (*it)->OnBroadcast(code, record);
            }
        }
    }
    void RepaintAllRecordWindows() override {
        ++repaints;
        Note(journal, "repaint record windows");
    }
    void CloseAllRecordWindows() override {
        ++closeAllRecordWindows;
        Note(journal, "close all record windows");
    }
    void CloseRecordWindowsShowing(const CRecord* record) override {
        closedShowing.push_back(record);
        Note(journal, "close record windows showing");
    }

    bool IsInBackground() const override { return inBackground; }
    void AlertNewAssignment() override {
        ++newAssignmentAlerts;
        Note(journal, "alert new assignment");
    }

    // The registries are plain lists: no window is called back from here but a broadcast's,
    // when reachesRecordWindows is set.
    void AddRecordWindow(IRecordWindow* window) override {
        if (window != nullptr) recordWindows.push_back(window);
    }
    void RemoveRecordWindow(IRecordWindow* window) override {
        auto it = std::find(recordWindows.begin(), recordWindows.end(), window);
        if (it != recordWindows.end()) recordWindows.erase(it);
    }
    void AddTickWindow(ITickWindow* window) override {
        if (window == nullptr) return;
        if (std::find(tickWindows.begin(), tickWindows.end(), window) == tickWindows.end()) {
            tickWindows.insert(tickWindows.begin(), window);
        }
    }
    void RemoveTickWindow(ITickWindow* window) override { std::erase(tickWindows, window); }

    CDBDoc* GetOpenProject() override { return openProject; }
    // The open project for any path the test listed in openProjectPaths.
    CDBDoc* FindOpenProject(std::string_view path) override {
        const bool known = std::find(openProjectPaths.begin(), openProjectPaths.end(),
                                     std::string(path)) != openProjectPaths.end();
        return known ? openProject : nullptr;
    }

    struct Broadcast {
        BroadcastCode code;
        CRecord* record;
    };

    // Answers.
    bool failStatusWindows = false;
    bool inBackground = false;
    // Whether a broadcast is also handed to the registered record windows.
    bool reachesRecordWindows = false;
    CDBDoc* openProject = nullptr;
    std::vector<std::string> openProjectPaths;

    // Calls, in order.
    std::vector<std::shared_ptr<StatusWindowLog>> statusWindows;
    std::vector<std::string> statusTexts;
    std::vector<Broadcast> broadcasts;
    int repaints = 0;
    int closeAllRecordWindows = 0;
    std::vector<const CRecord*> closedShowing;  // the record of each CloseRecordWindowsShowing
    int newAssignmentAlerts = 0;
    std::vector<IRecordWindow*> recordWindows;
    std::vector<ITickWindow*> tickWindows;
    Journal* journal = nullptr;
};

}  // namespace fakes
